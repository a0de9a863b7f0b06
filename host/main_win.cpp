// The executable's entry: the main thread joins a single-threaded COM apartment first, since
// the window, WebView2 and the shell dialogs rely on it.

#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "host/programma.h"
#include "host/programma_win.h"

#include <windows.h>

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  torvin::Programma::FineAlCrollo();
  torvin::ApartamentoCom com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::vector<std::string> argomenti;
  for (int i = 1; i < argc; ++i) argomenti.push_back(torvin::Stretto(argv[i]));
  return torvin::Programma::Main(argomenti);
}
