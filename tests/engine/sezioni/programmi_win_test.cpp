// The installed programs read from the real registry, with entries the test writes and removes.

#include "engine/sezioni/programmi.h"

#include "supporto/cartella_prova.h"
#include "supporto/disinstallazione_prova_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace torvin {
namespace {

// Unico appends a fresh random_device draw to the base, so each run's key and display name differ
// and a lookup by name cannot hit an entry left by another run.
std::string Unico(const std::string& base) { return base + "-" + std::to_string(std::random_device{}()); }

// Trova is a linear search on an exact Nome match. It returns a pointer into programmi that stays
// valid only while that vector lives, and nullptr when no entry matches; that null is how the
// filtered entries are asserted.
const Programma* Trova(const std::vector<Programma>& programmi, const std::string& nome) {
  const auto p = std::find_if(programmi.begin(), programmi.end(), [&](const Programma& x) { return x.Nome == nome; });
  return p != programmi.end() ? &*p : nullptr;
}

TEST(ProgrammiRegistro, AnEntryOfTheRealRegistryIsReadTypedAndMeasured) {
  prova::CartellaProva t;
  // The folder holds 3000 real bytes while EstimatedSize says 2048, so the expected Peso of 3000
  // with PesoStimato false shows that the measured size wins.
  t.File("App/app.exe", std::string(3000, 'x'));
  const std::string nome = Unico("Torvin Prova");
  prova::VoceDisinstallazione voce(HKEY_CURRENT_USER, KEY_WOW64_64KEY, Unico("TorvinProva"));
  // Every write below needs the key, so the test stops here if it could not be created.
  ASSERT_TRUE(voce.Creata());
  ::SetEnvironmentVariableW(L"TORVIN_PROVA_EDITORE", L"Editore Espanso");
  voce.Testo("DisplayName", nome);
  voce.Testo("Publisher", "%TORVIN_PROVA_EDITORE%", REG_EXPAND_SZ);
  // The padded " 1.2 " is expected back trimmed as "1.2".
  voce.Testo("DisplayVersion", " 1.2 ");
  // The location is written with a trailing backslash, and Cartella is expected without it.
  voce.Testo("InstallLocation", t.Sotto("App") + "\\");
  const std::string app = t.Sotto("App/app.exe");
  // DisplayIcon is written as a quoted path followed by ",0", and Icona is expected to be the bare
  // path.
  voce.Testo("DisplayIcon", std::string(1, '"').append(app).append("\",0"));
  voce.Testo("InstallDate", "20240131");
  voce.Numero("EstimatedSize", 2048);
  const std::string comando = std::string(1, '"').append(t.Sotto("App/unins.exe")).append("\" /x");
  voce.Testo("UninstallString", comando);
  // Parts of other programs and system components are left out, whatever their value's type.
  prova::VoceDisinstallazione parte(HKEY_CURRENT_USER, KEY_WOW64_64KEY, Unico("TorvinParte"));
  parte.Testo("DisplayName", nome + " parte");
  parte.Binario("ParentKeyName");
  prova::VoceDisinstallazione sistema(HKEY_CURRENT_USER, KEY_WOW64_64KEY, Unico("TorvinSistema"));
  sistema.Testo("DisplayName", nome + " sistema");
  sistema.Numero("SystemComponent", 1);

  const auto programmi = Programmi::Elenco([](const std::string&) {}, Annullamento(), true);
  const Programma* p = Trova(programmi, nome);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Editore, "Editore Espanso");
  EXPECT_EQ(p->Versione, "1.2");
  EXPECT_EQ(p->Cartella, t.Sotto("App"));
  EXPECT_EQ(p->Icona, app);
  EXPECT_EQ(p->Peso, 3000);
  EXPECT_FALSE(p->PesoStimato);
  EXPECT_GT(p->Installato, 0);
  // Chiave keeps the hive and the tail from Uninstall onwards, and shortens the middle of the key
  // path.
  EXPECT_EQ(p->Chiave, "HKCU\\\xE2\x80\xA6\\Uninstall\\" + voce.Nome());
  EXPECT_EQ(Trova(programmi, nome + " parte"), nullptr);
  EXPECT_EQ(Trova(programmi, nome + " sistema"), nullptr);

  // AncoraPresente is true while the key exists and false once Togli has removed it, with the same
  // command both times.
  EXPECT_TRUE(Programmi::AncoraPresente("disinstallatore", comando));
  voce.Togli();
  EXPECT_FALSE(Programmi::AncoraPresente("disinstallatore", comando));
}

TEST(ProgrammiRegistro, TheThirtyTwoBitViewIsReadAsSuch) {
  prova::VoceDisinstallazione voce(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, Unico("Torvin32"));
  // Writing under HKLM can fail without elevation, so the test is skipped rather than failed.
  if (!voce.Creata()) GTEST_SKIP() << "HKLM cannot be written here";
  const std::string nome = Unico("Torvin Trentadue");
  voce.Testo("DisplayName", nome);
  const auto programmi = Programmi::Elenco([](const std::string&) {}, Annullamento(), false);
  const Programma* p = Trova(programmi, nome);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Chiave, "HKLM (32 bit)\\\xE2\x80\xA6\\Uninstall\\" + voce.Nome());
  // No UninstallString is written for this entry, and Tipo comes back as "nessuno".
  EXPECT_EQ(p->Tipo, "nessuno");
}

TEST(ProgrammiRegistro, NetworkPathsAreToldApart) {
  const auto& sistema = Programmi::Sistema::Attuale();
  // UNC paths with backslashes, with forward slashes and with the extended-length UNC prefix all
  // count as network paths.
  for (const char* percorso : {"\\\\server\\share\\app", "//server/share/app", "\\\\?\\UNC\\server\\share\\app"}) {
    EXPECT_TRUE(sistema.DiRete(percorso)) << percorso;
  }
  // An extended-length local drive path, an empty string and a relative name are not network
  // paths.
  for (const char* percorso : {"C:\\Windows", "\\\\?\\C:\\Windows", "", "relativo"}) {
    EXPECT_FALSE(sistema.DiRete(percorso)) << percorso;
  }
}

}  // namespace
}  // namespace torvin
