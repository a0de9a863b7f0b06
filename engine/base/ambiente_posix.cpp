// The native build's environment: the Linux user's home stands for the profile, so tests and
// benchmarks can point the program at a scratch tree with HOME.

#include "engine/base/ambiente.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace torvin {

namespace {

// An unset variable and one set to the empty text both give the empty string, so callers cannot
// tell the two apart.
std::string Variabile(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? std::string(v) : std::string();
}

// Returns the path only when a folder is there: a file of that name, a missing path or a failed
// check all give the empty text, and the error code keeps the check from throwing.
std::string SeEsiste(const std::string& percorso) {
  std::error_code ec;
  return std::filesystem::is_directory(percorso, ec) ? percorso : std::string();
}

class AmbientePosix final : public Ambiente {
 public:
  std::string Cartella(CartellaNota quale) const override {
    const std::string casa = Variabile("HOME");
    // Without a home every folder of the profile is unknown; "/AppData/Local" would be some
    // other place.
    const bool profilo = quale == CartellaNota::Profilo || quale == CartellaNota::DatiLocali ||
                         quale == CartellaNota::DatiRoaming || quale == CartellaNota::DatiLocaliBassi ||
                         quale == CartellaNota::Desktop || quale == CartellaNota::Documenti ||
                         quale == CartellaNota::Musica || quale == CartellaNota::Immagini ||
                         quale == CartellaNota::Video || quale == CartellaNota::Download ||
                         quale == CartellaNota::Recenti;
    // A relative HOME such as "me" also counts as no home, since only a leading '/' passes; Temp
    // and the machine folders are left out of the list and are still answered.
    if (profilo && !casa.starts_with('/')) return {};
    switch (quale) {
      case CartellaNota::Profilo: return casa;
      case CartellaNota::DatiLocali: return casa + "/AppData/Local";
      case CartellaNota::DatiRoaming: return casa + "/AppData/Roaming";
      // Not tied to the profile: an unset or empty TMPDIR gives "/tmp".
      case CartellaNota::Temp: {
        const std::string t = Variabile("TMPDIR");
        return t.empty() ? "/tmp" : t;
      }
      case CartellaNota::Desktop: return SeEsiste(casa + "/Desktop");
      case CartellaNota::Documenti: return SeEsiste(casa + "/Documents");
      case CartellaNota::Musica: return SeEsiste(casa + "/Music");
      case CartellaNota::Immagini: return SeEsiste(casa + "/Pictures");
      case CartellaNota::Video: return SeEsiste(casa + "/Videos");
      case CartellaNota::Download: return SeEsiste(casa + "/Downloads");
      case CartellaNota::Recenti: return SeEsiste(casa + "/AppData/Roaming/Microsoft/Windows/Recent");
      // Like the two data folders above, LocalLow is given whether or not it exists; the other
      // profile folders go through SeEsiste and come back empty when missing.
      case CartellaNota::DatiLocaliBassi: return casa + "/AppData/LocalLow";
      // Machine folders have no native counterpart; a test may lay them out under $TORVIN_MACCHINA.
      case CartellaNota::DatiProgrammi: return SeEsiste(Variabile("TORVIN_MACCHINA") + "/ProgramData");
      case CartellaNota::Programmi: return SeEsiste(Variabile("TORVIN_MACCHINA") + "/Program Files");
      case CartellaNota::Programmi86: return SeEsiste(Variabile("TORVIN_MACCHINA") + "/Program Files (x86)");
      case CartellaNota::Windows: return SeEsiste(Variabile("TORVIN_MACCHINA") + "/Windows");
      case CartellaNota::Sistema: return SeEsiste(Variabile("TORVIN_MACCHINA") + "/Windows/System32");
    }
    // Reached only for a value outside the enumeration.
    return {};
  }

  std::int64_t OraUnixMs() const override {
    using namespace std::chrono;
    // Milliseconds since 1970 from the system clock; duration_cast drops any remainder below a
    // millisecond.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }

  std::int64_t ScostamentoLocale(std::int64_t unixSecondi) const override {
    const std::time_t t = static_cast<std::time_t>(unixSecondi);
    std::tm locale{};
    // localtime_r applies the zone's rule of that instant, so a summer date and a winter date can
    // differ by an hour; a failed conversion is taken as no offset.
    if (!localtime_r(&t, &locale)) return 0;
    // Seconds east of UTC, e.g. 7200 for a date under Central European summer time.
    return locale.tm_gmtoff;
  }

  std::string Locale() const override {
    // "it_CH.UTF-8" -> "it-CH"
    std::string v = Variabile("LC_ALL");
    // LC_ALL wins; LANG is read only when LC_ALL is unset or empty, and no other LC_ variable is
    // consulted.
    if (v.empty()) v = Variabile("LANG");
    // Cuts at the first '.' or '@', dropping codeset and modifier: "de_DE@euro" becomes "de_DE"
    // and then "de-DE".
    const auto punto = v.find_first_of(".@");
    if (punto != std::string::npos) v.resize(punto);
    // These name no user locale, so they count as unknown, as an unset LANG does.
    if (v == "C" || v == "POSIX") return {};
    for (char& c : v) {
      if (c == '_') c = '-';
    }
    return v;
  }

  // Qualified with torvin:: so the call reaches the free helper above rather than this member,
  // whose name hides it.
  std::string Variabile(const std::string& nome) const override { return torvin::Variabile(nome.c_str()); }
};

}  // namespace

const Ambiente& AmbienteDelSistema() {
  // Built on the first call and shared by every caller; it holds no state of its own.
  static const AmbientePosix sistema;
  return sistema;
}

}  // namespace torvin
