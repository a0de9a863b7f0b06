// The maintenance actions' shell start, as a double-click would start the program.

#include "tools/manutenzione/manutenzione.h"

#include "engine/base/errori_win.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <shellapi.h>

namespace torvin::Manutenzione {

namespace {

class PiattaformaWindows final : public Piattaforma {
 public:
  std::optional<std::string> Apri(const std::string& programma) const override {
    // COM is initialised on this thread for the duration of the call, since the shell's handlers
    // for a file may use it; OLE1 DDE is turned off.
    ApartamentoCom com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = Largo(programma);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // NOASYNC makes the shell finish starting before returning, as no message loop follows; NO_UI
    // keeps the shell's own error dialog away so the failure comes back as text.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    // No verb is set, so the file's default verb runs.
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info)) return std::nullopt;
    // GetLastError is read right after the failed call, before anything else can change it.
    return "non riesco ad avviare " + programma + ": " + MessaggioDiSistema(::GetLastError());
  }
  void Pausa(std::uint32_t ms) const override { ::Sleep(ms); }
};

}  // namespace

const Piattaforma& PiattaformaDelProgramma() {
  static const PiattaformaWindows piattaforma;
  return piattaforma;
}

}  // namespace torvin::Manutenzione
