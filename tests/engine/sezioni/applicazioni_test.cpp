// The finding of installed programs: one group per program, the detail line, the note on shared
// folders; and the section end to end over stand-in programs.

#include "engine/sezioni/applicazioni.h"

#include "engine/lingua.h"
#include "engine/motore.h"
#include "supporto/impostazioni_prova.h"
#include "supporto/programmi_finti.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace torvin {
namespace {

Programma Da(std::string nome, std::string editore, std::string versione, std::string cartella, std::int64_t peso,
             std::string tipo = "disinstallatore") {
  Programma p;
  p.Nome = std::move(nome);
  p.Editore = std::move(editore);
  p.Versione = std::move(versione);
  p.Cartella = std::move(cartella);
  p.Peso = peso;
  p.Tipo = std::move(tipo);
  p.Chiave = "HKLM\\\xE2\x80\xA6\\Uninstall\\" + p.Nome;
  if (p.Tipo == "disinstallatore") p.Disinstallazione = "C:\\" + p.Nome + "\\u.exe /x";
  return p;
}

class AppsTest : public prova::ConImpostazioni {};

TEST_F(AppsTest, EveryProgramIsAGroupWithItsDetailLine) {
  Programma stimato = Da("Stimato", "Acme", "", "C:\\Manca", 2097152);
  stimato.PesoStimato = true;
  Programma store = Da("Note", "", "1.2.3.4", "C:\\WindowsApps\\Note", 3000, "store");
  store.Id = "Note_abc";
  store.Chiave = "pacchetto Note_abc";
  Programma silenziosa = Da("Zitto", "Z", "", "", 0);
  silenziosa.Silenziosa = true;
  silenziosa.Installato = 1706655600;
  // The six programs cover a measured one, an estimated weight, a Store package, a declared folder
  // that is missing with weight 0, one without an uninstaller and a silent one; the checks at 334
  // show the groups keep this input order.
  const auto r = Scansione::Apps({Da("Editor", "Acme", "2.4.1", "C:\\Apps\\Editor", 10485760), stimato, store,
                                  Da("Senza", "", "", "C:\\Manca", 0), Da("Vecchio", "V", "", "", 0, "nessuno"), silenziosa});
  EXPECT_EQ(r->Id, "apps");
  EXPECT_EQ(r->Modo, "report");
  EXPECT_EQ(r->Tipo, "apps");
  EXPECT_EQ(r->Nota, Lingua::Testo("rit.apps.d"));
  // A report of programs carries only groups, so the loose item list stays empty.
  EXPECT_TRUE(r->Voci.empty());
  ASSERT_EQ(r->Gruppi.size(), 6u);

  struct Atteso {
    std::string dettagli;
    std::vector<std::string> percorsi;
    std::vector<std::string> pesi;
    std::string via;
    std::string bersaglio;
  };
  // The weight column is formatted from bytes: 10485760 / 1048576 gives "10.0 MiB", 2097152 gives
  // "2.0 MiB", and 3000 / 1024 ≈ 2.93 gives "2.9 KiB"; weight 0 and the registry-key path both get
  // "". A program with no folder lists only its key, and a silent one with no version shows just
  // its publisher.
  const Atteso attesi[] = {
      {"Acme \xC2\xB7 versione 2.4.1", {"C:\\Apps\\Editor", "HKLM\\\xE2\x80\xA6\\Uninstall\\Editor"}, {"10.0 MiB", ""},
       "disinstallatore", "C:\\Editor\\u.exe /x"},
      {"Acme \xC2\xB7 peso stimato dal programma", {"C:\\Manca", "HKLM\\\xE2\x80\xA6\\Uninstall\\Stimato"}, {"2.0 MiB", ""},
       "disinstallatore", "C:\\Stimato\\u.exe /x"},
      {"editore non dichiarato \xC2\xB7 versione 1.2.3.4 \xC2\xB7 dallo Store di Windows",
       {"C:\\WindowsApps\\Note", "pacchetto Note_abc"}, {"2.9 KiB", ""}, "store", "Note_abc"},
      {"editore non dichiarato \xC2\xB7 peso non misurato: la cartella dichiarata non c'\xC3\xA8",
       {"C:\\Manca", "HKLM\\\xE2\x80\xA6\\Uninstall\\Senza"}, {"", ""}, "disinstallatore", "C:\\Senza\\u.exe /x"},
      {"V \xC2\xB7 senza disinstallatore", {"HKLM\\\xE2\x80\xA6\\Uninstall\\Vecchio"}, {""}, "nessuno", ""},
      {"Z", {"HKLM\\\xE2\x80\xA6\\Uninstall\\Zitto"}, {""}, "disinstallatore", "C:\\Zitto\\u.exe /x"},
  };
  for (std::size_t i = 0; i < 6; ++i) {
    const Gruppo& g = *r->Gruppi[i];
    EXPECT_EQ(g.Dettagli, attesi[i].dettagli) << i;
    EXPECT_EQ(g.Percorsi, attesi[i].percorsi) << i;
    EXPECT_EQ(g.Pesi, attesi[i].pesi) << i;
    EXPECT_EQ(g.Via, attesi[i].via) << i;
    EXPECT_EQ(g.Bersaglio, attesi[i].bersaglio) << i;
  }
  // For the Store package the target is the package Id, not an uninstall command.
  EXPECT_EQ(r->Gruppi[2]->Disinstallazione, "");
  EXPECT_EQ(r->Gruppi[0]->Disinstallazione, "C:\\Editor\\u.exe /x");

  // What the page is told of a program, besides the common group keys.
  const Json json = Motore::RitrovamentoJson(*r);
  EXPECT_EQ(json["groups"][5]["installato"], 1706655600);
  EXPECT_EQ(json["groups"][5]["silenziosa"], true);
  EXPECT_EQ(json["groups"][0]["silenziosa"], false);
  // In the JSON sent to the page, the backslashes of a path are turned into forward slashes.
  EXPECT_EQ(json["groups"][4]["paths"], Json::array({"HKLM/\xE2\x80\xA6/Uninstall/Vecchio"}));
}

// The note grows by one sentence when measured programs declare the same folder, matched ignoring
// case and a trailing separator; one shared folder takes the singular wording and two take "2
// cartelle sono dichiarate".
TEST_F(AppsTest, TheNoteSaysWhenMeasuredFoldersAreShared) {
  const auto nota = [](const std::vector<Programma>& programmi) { return Scansione::Apps(programmi)->Nota; };
  const std::string base = Lingua::Testo("rit.apps.d");
  const std::string coda = " da pi\xC3\xB9 programmi: nel totale conta una volta sola, altrimenti prometterebbe il doppio "
                           "dello spazio che c'\xC3\xA8.";
  EXPECT_EQ(nota({}), base);
  EXPECT_EQ(nota({Da("A", "", "", "C:\\Apps\\Suite", 10), Da("B", "", "", "c:\\apps\\suite\\", 10)}),
            base + " Una cartella \xC3\xA8 dichiarata" + coda);
  EXPECT_EQ(nota({Da("A", "", "", "C:\\S", 10), Da("B", "", "", "C:\\S", 10), Da("C", "", "", "C:\\T", 1),
                  Da("D", "", "", "C:\\T\\", 1)}),
            base + " 2 cartelle sono dichiarate" + coda);
  // Only one of them measured: nothing is counted twice.
  EXPECT_EQ(nota({Da("A", "", "", "C:\\S", 10), Da("B", "", "", "C:\\S", 0)}), base);
  // With no programs there are no groups, and the note (see 358) is the base text alone.
  EXPECT_TRUE(Scansione::Apps({})->Gruppi.empty());
}

// End to end: one user-view registry entry points at a real folder holding a 1000-byte exe, so the
// group's weight is 1000 and that exe becomes its icon.
TEST_F(AppsTest, TheSectionGivesProgramsThenLeftovers) {
  ambiente.finto.cartelle[CartellaNota::Profilo] = t.Cartella("prof");
  ambiente.finto.cartelle[CartellaNota::DatiRoaming] = t.Cartella("prof/AppData/Roaming");
  prova::SistemaDiProva sistema;
  sistema.finto.Metti(Programmi::Vista::Utente, "Editor",
                      {{"DisplayName", prova::Sz("Editor")}, {"InstallLocation", prova::Sz(t.Cartella("prof/Editor"))}});
  t.File("prof/Editor/editor.exe", std::string(1000, 'x'));

  Motore motore;
  ASSERT_TRUE(motore.AvviaScansione("applicazioni"));
  // The scan runs in the background; the loop waits up to 2000 × 5 ms = 10 s, and a scan that is
  // still busy after that fails the Completata check below.
  for (int i = 0; i < 2000 && motore.Occupato(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const StatoSezione s = motore.Sezione("applicazioni");
  EXPECT_TRUE(s.Completata) << s.Testo;
  // Programs come first, then the leftovers finding.
  ASSERT_EQ(s.Ritrovamenti.size(), 2u);
  EXPECT_EQ(s.Ritrovamenti[0]->Id, "apps");
  EXPECT_EQ(s.Ritrovamenti[1]->Id, "app-leftovers");
  ASSERT_EQ(s.Ritrovamenti[0]->Gruppi.size(), 1u);
  EXPECT_EQ(s.Ritrovamenti[0]->Gruppi[0]->Peso, 1000);
  EXPECT_EQ(s.Ritrovamenti[0]->Gruppi[0]->Icona, t.Sotto("prof/Editor/editor.exe"));
}

}  // namespace
}  // namespace torvin
