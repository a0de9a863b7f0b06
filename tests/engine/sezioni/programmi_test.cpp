// The installed programs over registry snapshots and stand-in Store packages; sizes, icons and
// logos over real scratch folders.

#include "engine/sezioni/programmi.h"

#include "engine/formato.h"
#include "supporto/byte_prova.h"
#include "supporto/impostazioni_prova.h"
#include "supporto/programmi_finti.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace torvin {
namespace {

using Programmi::Vista;
using prova::Binario;
using prova::Dword;
using prova::Sz;

// A progress callback that throws its texts away.
void Niente(const std::string&) {}

// The known folders point into the scratch tree t, so sizes, icons and logos are read from real
// files. Registry entries and packages are declared through sistema.
class ProgrammiTest : public prova::ConImpostazioni {
 protected:
  ProgrammiTest() {
    ambiente.finto.cartelle[CartellaNota::Profilo] = t.Cartella("prof");
    ambiente.finto.cartelle[CartellaNota::DatiRoaming] = t.Cartella("prof/AppData/Roaming");
    ambiente.finto.cartelle[CartellaNota::Programmi] = t.Cartella("pf");
  }

  // By default only the listing runs; passing true also measures folders.
  std::vector<Programma> Elenco(bool misura = false) { return Programmi::Elenco(Niente, Annullamento(), misura); }

  static std::vector<std::string> Nomi(const std::vector<Programma>& programmi) {
    std::vector<std::string> nomi;
    for (const auto& p : programmi) nomi.push_back(p.Nome);
    return nomi;
  }

  prova::SistemaDiProva sistema;
};

TEST_F(ProgrammiTest, TheThreeViewsMergeIntoOneListWithoutUpdatesOrParts) {
  auto& f = sistema.finto;
  // Leading and trailing spaces here test that the command is trimmed.
  f.Metti(Vista::Macchina64, "Editor", {{"DisplayName", Sz("Editor")}, {"Publisher", Sz("Acme")},
                                        {"UninstallString", Sz(" C:\\Editor\\unins000.exe ")}});
  // The same program in other letters, without a command: the first one found stays.
  f.Metti(Vista::Utente, "editor-utente", {{"DisplayName", Sz("EDITOR")}, {"Publisher", Sz("acme")}});
  // Only the later one has a command: it takes the earlier one's place.
  f.Metti(Vista::Macchina64, "Tool", {{"DisplayName", Sz("Tool")}, {"Publisher", Sz("X")}});
  f.Metti(Vista::Macchina32, "Tool", {{"DisplayName", Sz("Tool")}, {"Publisher", Sz("X")},
                                      {"UninstallString", Sz("C:\\Tool\\u.exe")}});
  f.Metti(Vista::Macchina32, "Quiet", {{"DisplayName", Sz("Quiet")}, {"QuietUninstallString", Sz("C:\\q.exe /S")},
                                       {"UninstallString", Sz("C:\\q.exe")}});
  f.Metti(Vista::Utente, "Pack", {{"DisplayName", Sz("Pack")}, {"ReleaseType", Sz("Feature Pack")}});
  // Kept: SystemComponent counts only as a REG_DWORD.
  f.Metti(Vista::Utente, "TextComponent", {{"DisplayName", Sz("Text component")}, {"SystemComponent", Sz("1")}});
  // Left out.
  f.Metti(Vista::Macchina64, "Sys", {{"DisplayName", Sz("Sys")}, {"SystemComponent", Dword(1)}});
  f.Metti(Vista::Macchina64, "Part", {{"DisplayName", Sz("Part")}, {"ParentKeyName", Binario()}});
  f.Metti(Vista::Macchina64, "KB1", {{"DisplayName", Sz("KB1")}, {"ReleaseType", Sz("hotFIX")}});
  f.Metti(Vista::Macchina64, "KB2", {{"DisplayName", Sz("KB2")}, {"ReleaseType", Sz(" Security Update ")}});
  f.Metti(Vista::Macchina64, "Nameless", {{"Publisher", Sz("Nobody")}, {"UninstallString", Sz("C:\\n.exe")}});
  f.Metti(Vista::Macchina64, "Blank", {{"DisplayName", Sz("   ")}});

  const auto programmi = Elenco();
  // Dropped entries: a DWORD SystemComponent, any ParentKeyName, release types matching hotfix or
  // security update regardless of case and surrounding spaces, and a missing or blank DisplayName.
  // "Feature Pack" is kept.
  EXPECT_EQ(Nomi(programmi), (std::vector<std::string>{"Editor", "Tool", "Quiet", "Pack", "Text component"}));
  ASSERT_EQ(programmi.size(), 5u);
  EXPECT_EQ(programmi[0].Disinstallazione, "C:\\Editor\\unins000.exe");
  EXPECT_EQ(programmi[0].Chiave, "HKLM\\\xE2\x80\xA6\\Uninstall\\Editor");
  // Tool keeps the second place taken by its 64-bit entry, but its key is that of the 32-bit entry
  // that replaced it.
  EXPECT_EQ(programmi[1].Chiave, "HKLM (32 bit)\\\xE2\x80\xA6\\Uninstall\\Tool");
  EXPECT_EQ(programmi[1].Tipo, "disinstallatore");
  // When an entry has both commands, the quiet one is chosen and marked as silent.
  EXPECT_EQ(programmi[2].Disinstallazione, "C:\\q.exe /S");
  EXPECT_TRUE(programmi[2].Silenziosa);
  EXPECT_FALSE(programmi[0].Silenziosa);
  EXPECT_EQ(programmi[3].Chiave, "HKCU\\\xE2\x80\xA6\\Uninstall\\Pack");
  // An entry with no command is still listed, with type "nessuno" and an empty command.
  EXPECT_EQ(programmi[3].Tipo, "nessuno");
  EXPECT_EQ(programmi[3].Disinstallazione, "");
}

TEST_F(ProgrammiTest, OneEntryReadsIntoAProgram) {
  const std::string icona = t.File("app/App.exe", "MZ");
  struct Caso {
    Programmi::Valori valori;
    std::string cartella;
    std::string icona;
    std::int64_t peso;
  };
  const auto con = [](std::string chiave, Programmi::Valore v) {
    Programmi::Valori valori{{"DisplayName", Sz("App")}};
    valori[chiave] = std::move(v);
    return valori;
  };
  // The folder loses quotes, spaces and trailing backslashes; a non-string value gives no folder.
  // The icon loses quotes and a ",index" suffix, and is kept only if it names an existing file by
  // a full path. EstimatedSize is read as KiB (2048 × 1024 = 2097152), and only as a DWORD: the
  // string case and the Dword(-5) case both give 0.
  const Caso casi[] = {
      {con("InstallLocation", Sz(" \"C:\\Apps\\Suite\\\\\" ")), "C:\\Apps\\Suite", "", 0},
      // The drive root keeps its backslash: "C:" would name the current folder of drive C.
      {con("InstallLocation", Sz("C:\\")), "C:\\", "", 0},
      {con("InstallLocation", Sz("\"D:\\\\\"")), "D:\\", "", 0},
      {con("InstallLocation", Dword(3)), "", "", 0},
      {con("DisplayIcon", Sz("\"" + icona + "\",0")), "", icona, 0},
      {con("DisplayIcon", Sz(icona + ",-101")), "", icona, 0},
      {con("DisplayIcon", Sz(icona)), "", icona, 0},
      {con("DisplayIcon", Sz(t.Sotto("app/Missing.exe") + ",0")), "", "", 0},
      {con("DisplayIcon", Sz("App.exe")), "", "", 0},
      {con("EstimatedSize", Dword(2048)), "", "", 2097152},
      {con("EstimatedSize", Dword(-5)), "", "", 0},
      {con("EstimatedSize", Sz("2048")), "", "", 0},
  };
  for (const auto& c : casi) {
    const auto p = Programmi::DaChiave(c.valori, Vista::Utente, "App");
    ASSERT_TRUE(p);
    // The folder is printed as JSON on failure so that quotes and backslashes in it can be seen.
    EXPECT_EQ(p->Cartella, c.cartella) << TestoJson(Json(p->Cartella));
    EXPECT_EQ(p->Icona, c.icona);
    EXPECT_EQ(p->Peso, c.peso);
    // The size is marked as estimated exactly when a declared size gave some bytes.
    EXPECT_EQ(p->PesoStimato, c.peso > 0);
  }
}

TEST_F(ProgrammiTest, AnIconOnTheNetworkIsNeverOpened) {
  // A mapped remote drive looks like any local path: only the drive type tells.
  const std::string icona = t.File("remota/App.exe", "MZ");
  // Marks the folder as being on a network drive. The icon file exists, yet it is not used.
  sistema.finto.Rete(t.Sotto("remota"));
  const auto p = Programmi::DaChiave({{"DisplayName", Sz("App")}, {"DisplayIcon", Sz(icona)}}, Vista::Utente, "App");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Icona, "");
}

TEST_F(ProgrammiTest, AnInstallDateIsEightGregorianDigits) {
  // With a fixed offset of +1 h, local midnight of 2024-01-31 is 23:00 UTC of the day before:
  // 1706659200 − 3600 = 1706655600.
  ambiente.finto.scostamento = [](std::int64_t) { return std::int64_t{3600}; };
  struct Caso {
    Programmi::Valore valore;
    double atteso;
  };
  // Only eight ASCII digits forming a real calendar date count. 2024-02-29 is a leap day and
  // counts; 2023-02-29, month 13 and year 0000 do not, nor do spaces, dashes or a DWORD.
  const Caso casi[] = {
      {Sz("20240131"), Formato::SecondiDaLocale(2024, 1, 31, 0, 0, 0)},
      {Sz("20240229"), Formato::SecondiDaLocale(2024, 2, 29, 0, 0, 0)},
      {Sz("2024-01-31"), 0},
      {Sz(" 20240131"), 0},
      {Sz("2024013 "), 0},
      {Sz("20230229"), 0},
      {Sz("20241301"), 0},
      {Sz("00000101"), 0},
      {Sz("\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4"), 0},  // Arabic-Indic digits are no date here
      {Dword(20240131), 0},
  };
  for (const auto& c : casi) {
    const auto p = Programmi::DaChiave({{"DisplayName", Sz("App")}, {"InstallDate", c.valore}}, Vista::Utente, "App");
    EXPECT_EQ(p->Installato, c.atteso) << c.valore.Testo;
  }
  EXPECT_EQ(Formato::SecondiDaLocale(2024, 1, 31, 0, 0, 0), 1706655600);
}

TEST_F(ProgrammiTest, AnUnreadableEntryEndsItsViewOnly) {
  auto& f = sistema.finto;
  f.Metti(Vista::Macchina64, "Uno", {{"DisplayName", Sz("Uno")}});
  f.Metti(Vista::Macchina64, "Due", {{"DisplayName", Sz("Due")}});
  f.Metti(Vista::Macchina64, "Tre", {{"DisplayName", Sz("Tre")}});
  f.Metti(Vista::Utente, "Quattro", {{"DisplayName", Sz("Quattro")}});
  // Reading fails at "Due", so "Tre" after it in the same view is lost. "Uno" before it and the
  // user view still come through.
  f.Guasta(Vista::Macchina64, "Due");
  EXPECT_EQ(Nomi(Elenco()), (std::vector<std::string>{"Uno", "Quattro"}));

  Annullamento fermo;
  // A flag already set makes Elenco throw before it lists anything.
  fermo.Annulla();
  EXPECT_THROW(Programmi::Elenco(Niente, fermo, false), ScansioneAnnullata);
}

TEST_F(ProgrammiTest, OwnFoldersAreMeasuredOnceEachSharedOnesAndRootsNever) {
  prova::Lunghezza(t, "pf/Suite/a.bin", 10 << 20);
  prova::Lunghezza(t, "pf/Suite/Suite.exe", 5 << 20);
  prova::Lunghezza(t, "pf/Suite/unins000.exe", 20 << 20);
  prova::Lunghezza(t, "pf/Vuota/x/.keep", 0);
  prova::Lunghezza(t, "pf/Remota/a.bin", 1000);
  prova::Lunghezza(t, "pf/loose.bin", 7);
  sistema.finto.Rete(t.Sotto("pf/Remota"));

  const auto programma = [](std::string nome, std::string cartella, std::int64_t stimato = 0) {
    Programma p;
    p.Nome = std::move(nome);
    p.Cartella = std::move(cartella);
    p.Peso = stimato;
    p.PesoStimato = stimato > 0;
    return p;
  };
  // The Suite folder holds 10 + 5 + 20 = 35 MiB.
  std::vector<Programma> programmi;
  // Five parts of one suite declaring one folder: it is measured once, so two folders are
  // measured in all and "misuro 5 di …" never comes.
  for (const std::string& cartella : {t.Sotto("pf/Suite"), t.Sotto("pf/Suite") + "/", t.Sotto("pf/Suite") + "//",
                                      t.Sotto("pf/Suite"), t.Sotto("pf/Suite") + "/"}) {
    programmi.push_back(programma("parte", cartella, 2097152));
  }
#ifndef _WIN32
  // A link to the suite's folder is that folder.
  std::filesystem::create_directory_symlink(prova::Fs(t.Sotto("pf/Suite")), prova::Fs(t.Sotto("pf/Collegata")));
  programmi[4].Cartella = t.Sotto("pf/Collegata");
#endif
  // From index 5 on: vuota, Program Files, Program Files with a slash, profile, remote, missing,
  // relative, drive.
  programmi.push_back(programma("vuota", t.Sotto("pf/Vuota"), 4096));
  programmi.push_back(programma("tutto Program Files", t.Sotto("pf")));
  programmi.push_back(programma("Program Files con barra", t.Sotto("pf") + "/"));
  programmi.push_back(programma("profilo", t.Sotto("prof")));
  programmi.push_back(programma("remota", t.Sotto("pf/Remota"), 10));
  programmi.push_back(programma("mancante", t.Sotto("pf/Manca")));
  // Relative to whatever folder this process runs in: never measured.
  programmi.push_back(programma("relativa", "Suite"));
  // A bare drive letter is relative to that drive's current folder, so it is never measured.
  programmi.push_back(programma("unità", "C:"));

  // The callback guards testi with a lock, so calls from more than one thread would not race.
  std::mutex m;
  std::vector<std::string> testi;
  Programmi::Misura(programmi, [&](const std::string& s) {
    std::lock_guard<std::mutex> l(m);
    testi.push_back(s);
  }, Annullamento());

  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(programmi[i].Peso, 35 << 20) << i;
    EXPECT_FALSE(programmi[i].PesoStimato);
    // The main program, not its larger uninstaller.
    EXPECT_EQ(programmi[i].Icona, t.Sotto("pf/Suite/Suite.exe"));
  }
  // An empty folder measures 0 bytes, so the declared 4096 is kept and stays marked as estimated.
  EXPECT_EQ(programmi[5].Peso, 4096);  // measures 0: the declared size stays
  EXPECT_TRUE(programmi[5].PesoStimato);
  // Program roots, the profile, missing, relative and bare-drive paths all measure 0. The network
  // folder (index 9) keeps its declared 10 bytes.
  for (int i = 6; i < 13; ++i) EXPECT_EQ(programmi[i].Peso, i == 9 ? 10 : 0) << programmi[i].Nome;
  EXPECT_EQ(programmi[9].Icona, "");
  // testi.front() is evaluated only when the expectation fails, and it prints the unexpected text.
  EXPECT_TRUE(testi.empty()) << testi.front();
}

TEST_F(ProgrammiTest, TheIconOfAMeasuredFolderIsItsLargestProgram) {
  prova::Lunghezza(t, "p/Unins000.EXE", 3000);
  prova::Lunghezza(t, "p/piccolo.exe", 10);
  prova::Lunghezza(t, "p/primo.exe", 200);
  prova::Lunghezza(t, "p/secondo.exe", 200);
  prova::Lunghezza(t, "p/grande.dll", 5000);
  prova::Lunghezza(t, "p/sotto/enorme.exe", 9000);
  // Only .exe files directly in the folder take part, and the uninstaller is skipped whatever its
  // letter case. So the .dll and the .exe in the subfolder lose despite being larger, and the tie
  // at 200 bytes may go to either file.
  const std::string scelto = Programmi::Eseguibile(t.Sotto("p"));
  EXPECT_TRUE(scelto == t.Sotto("p/primo.exe") || scelto == t.Sotto("p/secondo.exe")) << scelto;
  EXPECT_EQ(Programmi::Eseguibile(t.Sotto("nessuna")), "");
}

TEST_F(ProgrammiTest, StoreAppsWithoutFrameworksResourcesOrSystemPackages) {
  const std::string cartella = t.Cartella("WindowsApps/Note_1.2.3.4_x64__abc");
  prova::Lunghezza(t, "WindowsApps/Note_1.2.3.4_x64__abc/Note.exe", 3000);
  t.File("WindowsApps/Note_1.2.3.4_x64__abc/Assets/Square44x44Logo.png");
  t.File("WindowsApps/Note_1.2.3.4_x64__abc/Assets/StoreLogo.png");
  t.File("WindowsApps/Note_1.2.3.4_x64__abc/Assets/Wide310x150Logo.png");
  t.File("WindowsApps/Note_1.2.3.4_x64__abc/Assets/Splash.png");
  prova::Lunghezza(t, "prof/AppData/Local/Packages/Note_abc/LocalState/db", 500);
  auto framework = prova::App("Runtime_abc", "Runtime");
  framework.Framework = true;
  auto risorsa = prova::App("Runtime.it_abc", "Lingua");
  risorsa.Risorsa = true;
  auto shell = prova::App("Shell_abc", "Shell");
  shell.DiSistema = true;
  // Of the five packages, Runtime, Lingua and Shell are left out as framework, resource and system
  // packages.
  sistema.finto.Pacchetti({prova::App("Note_abc", "Note", cartella, "1.2.3.4"), framework, risorsa, shell,
                           prova::App("Old_abc", "Old", "", "2.0.0.0", "Pub")});
  sistema.finto.Metti(Vista::Utente, "Reg", {{"DisplayName", Sz("Reg")}, {"EstimatedSize", Dword(1)}});

  const auto misurati = Elenco(true);
  // The order agrees with the sizes: Note measures 3504 bytes, Reg declares 1 KiB, and Old has no
  // folder.
  EXPECT_EQ(Nomi(misurati), (std::vector<std::string>{"Note", "Reg", "Old"}));
  const Programma& note = misurati[0];
  EXPECT_EQ(note.Tipo, "store");
  EXPECT_EQ(note.Id, "Note_abc");
  EXPECT_EQ(note.Chiave, "pacchetto Note_abc");
  EXPECT_EQ(note.Versione, "1.2.3.4");
  EXPECT_EQ(note.Peso, 3000 + 4 + 500);  // the installed folder and the data folder
  // Of the pictures, StoreLogo.png is the shortest name holding "logo"; Splash.png holds neither
  // "logo" nor "icon".
  EXPECT_EQ(note.Icona, t.Sotto("WindowsApps/Note_1.2.3.4_x64__abc/Assets/StoreLogo.png"));
  EXPECT_EQ(note.Disinstallazione, "");
  EXPECT_EQ(note.Installato, 0);
  // Old has no install folder, so there is nowhere to look for a logo.
  EXPECT_EQ(misurati[2].Icona, "");

  // The leftover check wants names only: nothing is measured for it.
  const auto nomi = Elenco(false);
  EXPECT_EQ(Nomi(nomi), (std::vector<std::string>{"Reg", "Note", "Old"}));
  EXPECT_EQ(nomi[1].Peso, 0);
  // The logo is found even when nothing is measured.
  EXPECT_EQ(nomi[1].Icona, note.Icona);

  sistema.finto.Rompi();
  // When the package query fails, the Store list comes back empty instead of throwing.
  EXPECT_TRUE(Programmi::DelloStore(Niente, Annullamento(), true).empty());
}

TEST_F(ProgrammiTest, ALogoIsTheShortestLogoOrIconPicture) {
  t.File("a/icon-big.PNG");
  t.File("a/AppLogo.png");
  t.File("a/logo.jpg");
  t.File("a/x.png");
  // AppLogo.png (11 characters) beats icon-big.PNG (12), and logo.jpg is passed over although it
  // is shorter, so only .png pictures qualify, matched regardless of case. An empty or missing
  // folder gives "".
  EXPECT_EQ(Programmi::Logo(t.Sotto("a")), t.Sotto("a/AppLogo.png"));
  EXPECT_EQ(Programmi::Logo(""), "");
  EXPECT_EQ(Programmi::Logo(t.Sotto("nessuna")), "");
}

TEST_F(ProgrammiTest, AProgramIsStillThereWhileAnEntryHoldsItsCommand) {
  auto& f = sistema.finto;
  f.Metti(Vista::Macchina32, "Hidden", {{"SystemComponent", Dword(1)}, {"UninstallString", Sz(" \"C:\\A\\u.exe\" /x ")}});
  f.Metti(Vista::Utente, "Quiet", {{"QuietUninstallString", Sz("C:\\B\\u.exe /S")}});
  f.Pacchetti({prova::App("Note_abc", "Note")});
  struct Caso {
    const char* tipo;
    const char* ident;
    bool atteso;
  };
  // An empty command counts as present. A command matches an entry's plain or quiet command
  // regardless of case and surrounding spaces, even on a hidden SystemComponent entry, but only as
  // a whole. A Store id matches the package id regardless of case.
  const Caso casi[] = {
      {"disinstallatore", "", true},
      {"disinstallatore", "\"c:\\a\\U.EXE\" /X", true},
      {"disinstallatore", "C:\\B\\u.exe /S", true},
      {"disinstallatore", "C:\\B\\u.exe", false},
      {"store", "note_ABC", true},
      {"store", "Other_abc", false},
  };
  for (const auto& c : casi) EXPECT_EQ(Programmi::AncoraPresente(c.tipo, c.ident), c.atteso) << c.ident;

  f.Togli(Vista::Macchina32, "Hidden");
  // With the entry gone, the same command no longer finds a program.
  EXPECT_FALSE(Programmi::AncoraPresente("disinstallatore", "\"C:\\A\\u.exe\" /x"));
  // A registry or package manager that cannot be asked: still there, as far as anyone knows.
  f.Rompi();
  EXPECT_TRUE(Programmi::AncoraPresente("disinstallatore", "\"C:\\A\\u.exe\" /x"));
  EXPECT_TRUE(Programmi::AncoraPresente("store", "Other_abc"));
}

}  // namespace
}  // namespace torvin
