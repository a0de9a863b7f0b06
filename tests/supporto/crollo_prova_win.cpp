// TorvinLustrex.exe as its entry runs it, with a deliberate crash: once the file named by
// TORVIN_CROLLO exists, a thread overflows its stack. The end-to-end test under wine checks that
// the process ends at once and that Chromium goes with it.

#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "host/programma.h"
#include "host/programma_win.h"

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Endless on purpose: the stack's overflow is the crash this helper is for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int Sprofonda(int livello) {
  volatile char spazio[4096];
  spazio[0] = static_cast<char>(livello);
  return Sprofonda(livello + 1) + spazio[0];
}
#pragma GCC diagnostic pop

}  // namespace

int wmain(int argc, wchar_t** argv) {
  torvin::Programma::FineAlCrollo();
  wchar_t segnale[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"TORVIN_CROLLO", segnale, MAX_PATH) > 0) {
    std::thread([percorso = std::wstring(segnale)] {
      while (::GetFileAttributesW(percorso.c_str()) == INVALID_FILE_ATTRIBUTES) ::Sleep(50);
      Sprofonda(0);
    }).detach();
  }
  torvin::ApartamentoCom com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::vector<std::string> argomenti;
  for (int i = 1; i < argc; ++i) argomenti.push_back(torvin::Stretto(argv[i]));
  return torvin::Programma::Main(argomenti);
}
