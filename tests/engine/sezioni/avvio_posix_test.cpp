// The startup list and the user's switches over the native stand-in registry and Startup folders.

#include "engine/sezioni/avvio.h"

#include "engine/lingua.h"
#include "supporto/registro_finto.h"

#include <gtest/gtest.h>

namespace torvin {

// Lets gtest print a VoceAvvio when a vector comparison fails; it sits in torvin so that
// argument-dependent lookup finds it next to the type.
void PrintTo(const VoceAvvio& v, std::ostream* os) {
  *os << "{" << v.Nome << " | " << v.Comando << " | " << v.Percorso << " | " << v.Origine << " | " << v.Chiave << " | "
      << v.NomeValore << " | " << v.Sistema << v.Disabilitato << "}";
}

namespace {

using namespace prova;

class AvvioElenco : public ::testing::Test {
 protected:
  AvvioElenco() {
    Lingua::DimenticaCorrente();
    ambiente.finto.cartelle[CartellaNota::DatiRoaming] = registro.macchina.Cartella("Users/prova/AppData/Roaming");
    ambiente.finto.cartelle[CartellaNota::DatiProgrammi] = registro.macchina.Cartella("ProgramData");
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = registro.macchina.Cartella("Users/prova/AppData/Local");
    ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  }
  ~AvvioElenco() override { Lingua::DimenticaCorrente(); }

  // Gives the Startup folder for all users (under ProgramData) or the user's (under Roaming),
  // matching the folders set in the constructor.
  std::string Cartella(bool tutti) {
    return registro.macchina.Sotto(tutti ? "ProgramData/Microsoft/Windows/Start Menu/Programs/Startup"
                                         : "Users/prova/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup");
  }
  // The pointer refers into the given vector; at 465 it is used on a temporary, which lives until
  // the end of that full expression.
  const VoceAvvio* Trova(const std::vector<VoceAvvio>& elenco, const std::string& nome) {
    for (const auto& v : elenco) {
      if (v.Nome == nome) return &v;
    }
    return nullptr;
  }

  prova::RegistroFinto registro;
  prova::AmbienteDiProva ambiente;
};

TEST_F(AvvioElenco, TheFiveSourcesAreReadWithTheirKeysAndLabels) {
  const std::string upd = registro.macchina.File("Tools/upd.exe");
  // Type 1 is a plain string, and type 2 is an expandable one whose %...% part is filled from the
  // environment set just below and unset after reading.
  registro.Valore("HKCU", ChiaveRun, "Updater", 1, "\"" + upd + "\" /silent");
  registro.Valore("HKLM", ChiaveRun, "Driver", 1, "C:\\Driver\\d.exe");
  registro.Valore("HKLM", ChiaveRun32, "vecchio32", 2, "%TORVIN_PROVA_CARTELLA%\\v.exe -x");
  ::setenv("TORVIN_PROVA_CARTELLA", "C:\\Vecchi", 1);
  // Desktop.INI and the subfolder are not entries; a folder entry is named without its extension,
  // while NomeValore keeps the file name whole.
  registro.macchina.File("Users/prova/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Notes.lnk");
  registro.macchina.File("Users/prova/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Desktop.INI");
  registro.macchina.Cartella("Users/prova/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/sottocartella");
  registro.macchina.File("ProgramData/Microsoft/Windows/Start Menu/Programs/Startup/avvia.cmd");

  const std::vector<VoceAvvio> elenco = Avvio::Elenco();
  ::unsetenv("TORVIN_PROVA_CARTELLA");
  const std::string notes = Cartella(false) + "/Notes.lnk";
  const std::string avvia = Cartella(true) + "/avvia.cmd";
  const std::vector<VoceAvvio> attese = {
      {"avvia", avvia, avvia, "Esecuzione automatica per tutti gli utenti", "HKLM\\" + ApprovatoCartella, "avvia.cmd", true, false},
      {"Driver", "C:\\Driver\\d.exe", "", "chiave Run della macchina", "HKLM\\" + ApprovatoRun, "Driver", true, false},
      {"Notes", notes, notes, "Esecuzione automatica dell'utente", "HKCU\\" + ApprovatoCartella, "Notes.lnk", false, false},
      {"Updater", "\"" + upd + "\" /silent", upd, "chiave Run dell'utente", "HKCU\\" + ApprovatoRun, "Updater", false, false},
      {"vecchio32", "C:\\Vecchi\\v.exe -x", "", "chiave Run a 32 bit", "HKLM\\" + ApprovatoRun32, "vecchio32", true, false},
  };
  EXPECT_EQ(elenco, attese);

  // In English the labels change, nothing else.
  Lingua::Imposta("en");
  EXPECT_EQ(Trova(Avvio::Elenco(), "Notes")->Origine, "user Startup folder");
}

TEST_F(AvvioElenco, ValuesWithoutACommandAreNotEntries) {
  // The key's default value, an empty or blank string, a binary value and a number are all
  // skipped; only "buona" remains, with its command kept untrimmed.
  registro.Valore("HKCU", ChiaveRun, "", 1, "C:\\predefinito.exe");  // the key's default value
  registro.Valore("HKCU", ChiaveRun, "vuota", 1, "");
  registro.Valore("HKCU", ChiaveRun, "spazi", 1, "   ");
  registro.Valore("HKCU", ChiaveRun, "binaria", 3, "433A5C782E657865");
  registro.Valore("HKCU", ChiaveRun, "numero", 4, "01000000");
  registro.Valore("HKCU", ChiaveRun, "buona", 1, "  C:\\x.exe  ");
  const auto elenco = Avvio::Elenco();
  ASSERT_EQ(elenco.size(), 1u);
  EXPECT_EQ(elenco[0].Nome, "buona");
  EXPECT_EQ(elenco[0].Comando, "  C:\\x.exe  ");  // as stored
}

TEST_F(AvvioElenco, TheOffRecordReadsByItsFirstByte) {
  const struct {
    const char* nome;
    unsigned tipo;
    const char* dati;  // hexadecimal for REG_BINARY
    bool spenta;
  } casi[] = {
      {"spenta-ora", 3, "03000000B0C47FC64717DA01", true},
      {"accesa", 3, "020000000000000000000000", false},
      {"sei", 3, "06", false},
      {"sette", 3, "07", true},
      {"uno-solo", 3, "01", true},
      {"vuota", 3, "", false},
      {"testo", 1, "03", false},
      {"senza-valore", 0, nullptr, false},
  };
  for (const auto& c : casi) {
    registro.Valore("HKCU", ChiaveRun, c.nome, 1, "C:\\x.exe");
    if (c.dati) registro.Valore("HKCU", ApprovatoRun, c.nome, c.tipo, c.dati);
  }
  const auto elenco = Avvio::Elenco();
  for (const auto& c : casi) {
    const VoceAvvio* v = Trova(elenco, c.nome);
    ASSERT_NE(v, nullptr) << c.nome;
    EXPECT_EQ(v->Disabilitato, c.spenta) << c.nome;
    EXPECT_EQ(Avvio::Spenta(Avvio::Alveare::Utente, ApprovatoRun, c.nome), c.spenta) << c.nome;
  }
  // The record is looked up under the entry's own source: an HKLM record does not switch off a user entry.
  registro.Valore("HKCU", ChiaveRun, "altrove", 1, "C:\\x.exe");
  registro.Valore("HKLM", ApprovatoRun, "altrove", 3, "03");
  EXPECT_FALSE(Trova(Avvio::Elenco(), "altrove")->Disabilitato);
}

TEST_F(AvvioElenco, UserEntriesAreWrittenAtOnceAndMachineOnesElevated) {
  ambiente.finto.oraMs = 1'700'000'000'123;
  registro.Valore("HKCU", ChiaveRun, "Uno", 1, "C:\\uno.exe");
  registro.macchina.File("Users/prova/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Due.lnk");
  registro.Valore("HKLM", ChiaveRun, "Tre", 1, "C:\\tre.exe");
  std::vector<VoceAvvio> elenco = Avvio::Elenco();
  ASSERT_EQ(elenco.size(), 3u);

  // The native stand-in of the approval prompt says no: only the user's two are handled.
  auto [errore, n] = Avvio::Applica(elenco, false);
  EXPECT_EQ(errore, "hai annullato la richiesta di amministratore: gli elementi di sistema non sono stati toccati");
  EXPECT_EQ(n, 2);
  const Json spenta = {{"nome", "Uno"}, {"tipo", 3}, {"dati", "03000000B0C47FC64717DA01"}};
  EXPECT_EQ(registro.Dato("HKCU", ApprovatoRun, "Uno"), spenta);
  // A Startup-folder entry is switched off under the folder approval key, keyed by its file name
  // with the extension.
  EXPECT_EQ(registro.Dato("HKCU", ApprovatoCartella, "Due.lnk")["dati"], "03000000B0C47FC64717DA01");
  EXPECT_EQ(registro.Dato("HKLM", ApprovatoRun, "Tre"), nullptr);

  elenco = Avvio::Elenco();
  EXPECT_TRUE(Trova(elenco, "Uno")->Disabilitato);
  EXPECT_TRUE(Trova(elenco, "Due")->Disabilitato);
  EXPECT_FALSE(Trova(elenco, "Tre")->Disabilitato);

  // On again: the same value is rewritten, not added twice, and the entries stay listed.
  std::tie(errore, n) = Avvio::Applica({*Trova(elenco, "Uno")}, true);
  EXPECT_EQ(errore, std::nullopt);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(registro.Dato("HKCU", ApprovatoRun, "Uno")["dati"], "020000000000000000000000");
  EXPECT_FALSE(Trova(Avvio::Elenco(), "Uno")->Disabilitato);
  EXPECT_EQ(Avvio::Elenco().size(), 3u);
}

// Each entry becomes one group whose single path is the full command with weight 0; Spento comes
// from the approval record, and Admin is set only in the machine finding.
TEST_F(AvvioElenco, TheSectionSplitsUserAndMachineEntriesIntoTwoFindings) {
  registro.Valore("HKCU", ChiaveRun, "Uno", 1, "C:\\uno.exe --x");
  registro.Valore("HKCU", ApprovatoRun, "Uno", 3, "03");
  registro.Valore("HKLM", ChiaveRun, "Tre", 1, "C:\\tre.exe");
  const auto ritrovamenti = Scansione::Avvio();
  ASSERT_EQ(ritrovamenti.size(), 2u);
  const Ritrovamento& utente = *ritrovamenti[0];
  const Ritrovamento& sistema = *ritrovamenti[1];
  EXPECT_EQ(utente.Id, "startup-user");
  EXPECT_EQ(utente.Nome, "Elementi di avvio dell'utente");
  EXPECT_EQ(utente.Modo, "delete");
  EXPECT_EQ(utente.Tipo, "avvio");
  EXPECT_TRUE(utente.Nota.starts_with("Programmi avviati automaticamente"));
  EXPECT_EQ(sistema.Id, "startup-system");
  EXPECT_EQ(sistema.Nome, "Elementi di avvio di tutti gli utenti");
  EXPECT_EQ(sistema.Tipo, "avvio-sys");
  EXPECT_TRUE(utente.Voci.empty());
  ASSERT_EQ(utente.Gruppi.size(), 1u);
  ASSERT_EQ(sistema.Gruppi.size(), 1u);
  const Gruppo& g = *utente.Gruppi[0];
  EXPECT_EQ(g.Nome, "Uno");
  EXPECT_EQ(g.Dettagli, "chiave Run dell'utente");
  EXPECT_EQ(g.Peso, 0);
  EXPECT_EQ(g.Icona, "");
  EXPECT_EQ(g.Percorsi, std::vector<std::string>{"C:\\uno.exe --x"});
  EXPECT_EQ(g.Pesi, std::vector<std::string>{""});
  EXPECT_TRUE(g.Spento);
  EXPECT_FALSE(g.Admin);
  EXPECT_EQ(g.ChiaveAvvio, "HKCU\\" + ApprovatoRun);
  EXPECT_EQ(g.NomeValore, "Uno");
  EXPECT_TRUE(sistema.Gruppi[0]->Admin);
  EXPECT_FALSE(sistema.Gruppi[0]->Spento);

  // Nothing starts at sign-in: both findings are still there, empty.
  prova::RegistroFinto vuoto;
  const auto nessuno = Scansione::Avvio();
  ASSERT_EQ(nessuno.size(), 2u);
  EXPECT_TRUE(nessuno[0]->Gruppi.empty());
  EXPECT_TRUE(nessuno[1]->Gruppi.empty());
}

}  // namespace
}  // namespace torvin
