// The maintenance actions on the real system (under wine): a cache file held open by a program is
// not called cleared, the disk health answers with its failure where PowerShell is missing, and
// a command that fails in a real elevated batch is the action's error.

#include "tools/manutenzione/manutenzione.h"

#include "engine/base/file.h"
#include "engine/lingua.h"
#include "engine/base/unicode_win.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"
#include "tools/esecuzione/esecuzione.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace torvin {
namespace {

// Explorer is neither stopped nor started: the test runs inside the prefix's own.
class SenzaExplorer final : public Esecuzione::Sistema {
 public:
  Esecuzione::EsitoElevato Elevato(const std::string&, const std::string&, std::uint32_t) const override { return {}; }
  Esecuzione::EsitoProcesso Nascosto(const std::string&, const std::string&, std::uint32_t) const override {
    return {"", "", 0, false};
  }
};
class ShellFerma final : public Manutenzione::Piattaforma {
 public:
  std::optional<std::string> Apri(const std::string&) const override { return std::nullopt; }
  void Pausa(std::uint32_t) const override {}
};

TEST(ManutenzioneReale, ACacheFileHeldOpenIsNotCalledCleared) {
  Lingua::DimenticaCorrente();
  prova::CartellaProva t;
  prova::AmbienteDiProva ambiente;
  ambiente.finto.cartelle[CartellaNota::DatiLocali] = t.Cartella("Local");
  ambiente.finto.cartelle[CartellaNota::Windows] = "C:\\windows";
  ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\windows\\system32";
  SenzaExplorer sistema;
  Esecuzione::SistemaSostituito runner(sistema);
  ShellFerma shell;
  Manutenzione::PiattaformaSostituita piattaforma(shell);

  const std::string aperto = t.File("Local/Microsoft/Windows/Explorer/iconcache_32.db", "aperto");
  const std::string libero = t.File("Local/Microsoft/Windows/Explorer/iconcache_16.db", "libero");
  HANDLE h = ::CreateFileW(Largo(aperto).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  const Json parte = Manutenzione::Esegui("icone");
  EXPECT_EQ(parte, (Json{{"ok", true},
                          {"out", "Rimossi 1 file di cache (6 B). Le icone vengono ridisegnate automaticamente.\n"
                                  "1 file di cache sono in uso da un programma e non sono stati rimossi: riprovare dopo "
                                  "aver riavviato il computer."}}));
  EXPECT_FALSE(prova::Esiste(libero));
  // Only the held file left: nothing could be cleared, and the cache is not called empty.
  const Json niente = Manutenzione::Esegui("icone");
  EXPECT_EQ(niente, (Json{{"err", "1 file di cache sono in uso da un programma e non sono stati rimossi: riprovare dopo "
                                   "aver riavviato il computer."},
                          {"codice", "manutenzione.rimasti"},
                          {"valori", {"1"}}}));
  ::CloseHandle(h);
  EXPECT_EQ(Manutenzione::Esegui("icone")["out"], "Rimossi 1 file di cache (6 B). Le icone vengono ridisegnate automaticamente.");
  Lingua::DimenticaCorrente();
}

TEST(ManutenzioneReale, AFailedCommandInARealBatchIsNamedAndTheActionIsNotDone) {
  // Wine's ipconfig knows no /flushdns and ends with 1: once taken as done whatever it answered.
  Lingua::DimenticaCorrente();
  prova::CartellaProva t;
  prova::AmbienteDiProva ambiente;
  wchar_t sistema[MAX_PATH];
  ambiente.finto.cartelle[CartellaNota::Sistema] = Stretto(std::wstring_view(sistema, ::GetSystemDirectoryW(sistema, MAX_PATH)));
  ambiente.finto.cartelle[CartellaNota::Temp] = t.Cartella("temp");
  const std::string passo = "il comando ipconfig /flushdns non è riuscito (codice di uscita 1)";
  EXPECT_EQ(Manutenzione::Esegui("dns"), (Json{{"err", passo}, {"codice", "manutenzione.passi"}, {"valori", {passo}}}));
  EXPECT_TRUE(File::NomiInCartella(t.Sotto("temp")).empty());
  Lingua::DimenticaCorrente();
}

TEST(ManutenzioneReale, DiskHealthWithoutPowerShellAnswersWithItsFailure) {
  // The prefix has no Windows PowerShell: the start fails, or a stand-in prints nothing usable.
  const Json salute = Manutenzione::Esegui("salute");
  EXPECT_FALSE(salute.contains("ok")) << salute;
  ASSERT_TRUE(salute.contains("err")) << salute;
  EXPECT_FALSE(salute["err"].get<std::string>().empty());
}

}  // namespace
}  // namespace torvin
