// The runners on the real platform (under wine): cmd.exe really reads the batch and the hostile
// names in it, reports each command's exit code and never runs a chcp planted where a bare name
// would find it; a batch past its wait keeps its folder and files held; and the hidden process
// drains both pipes, passes on only its pipes and dies with its whole tree at the time-out.

#include "tools/esecuzione/esecuzione.h"

#include "engine/base/file.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode_win.h"
#include "supporto/cartella_prova.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <thread>

namespace torvin {
namespace {

using namespace Esecuzione;
using namespace std::chrono_literals;

std::string Sistema32() {
  wchar_t cartella[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(cartella, MAX_PATH);
  return Stretto(std::wstring_view(cartella, n));
}

std::string Bambino() {
  wchar_t io[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, io, MAX_PATH);
  return Percorsi::Unisci(Percorsi::Madre(Stretto(std::wstring_view(io, n))), "torvin_bambino.exe");
}

bool Vivo(DWORD pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return false;
  const bool vivo = ::WaitForSingleObject(h, 5000) == WAIT_TIMEOUT;
  ::CloseHandle(h);
  return vivo;
}

std::vector<DWORD> Pid(const std::string& file) {
  std::vector<DWORD> pid;
  std::istringstream righe(prova::LeggiTutto(file).value_or(""));
  for (unsigned long p; righe >> p;) pid.push_back(static_cast<DWORD>(p));
  return pid;
}

// Waits for a batch left running to write its report's last line.
bool Finisce(const std::string& resoconto) {
  for (int i = 0; i < 300; ++i) {
    if (prova::LeggiTutto(resoconto).value_or("").ends_with("fatto\r\n")) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class Reale : public ::testing::Test {
 protected:
  Reale() {
    Lingua::DimenticaCorrente();
    ambiente.finto.cartelle[CartellaNota::Sistema] = Sistema32();
    ambiente.finto.cartelle[CartellaNota::Temp] = t.Cartella("100% real & ^ (x) !y!");
  }
  ~Reale() override { Lingua::DimenticaCorrente(); }

  prova::CartellaProva t;
  prova::AmbienteDiProva ambiente;
};

TEST_F(Reale, CmdReadsHostileNamesFromTheBatchExactlyAsWritten) {
  // ASCII only: wine's cmd has no console code page in a hidden run, so "chcp 65001" does not take
  // there and it reads the batch's UTF-8 in the OEM code page (Windows reads it as UTF-8).
  const std::string nomi[] = {"100% real.txt", "%COMSPEC%.txt", "a & b.txt", "^.txt", "!PATH! (1).txt", "a;b=c,d.txt"};
  std::vector<Passo> comandi;
  for (const std::string& nome : nomi) {
    const auto valore = Comando::ValoreBatch(t.Sotto("uscita/" + nome));
    ASSERT_TRUE(valore) << nome;
    comandi.push_back("type nul > " + *valore);
  }
  t.Cartella("uscita");
  const EsitoBatch esito = EseguiBatch({Variante::Firewall, comandi, "", 0});
  EXPECT_TRUE(esito.Fatto) << esito.Errore.value_or("");
  EXPECT_EQ(esito.Errore, std::nullopt);
  std::vector<std::string> creati = File::NomiInCartella(t.Sotto("uscita"));
  std::sort(creati.begin(), creati.end());
  std::vector<std::string> attesi(std::begin(nomi), std::end(nomi));
  std::sort(attesi.begin(), attesi.end());
  EXPECT_EQ(creati, attesi);
  // Done: the work folder went.
  EXPECT_TRUE(File::NomiInCartella(t.Sotto("100% real & ^ (x) !y!")).empty());
}

TEST_F(Reale, TheMaintenanceReportCarriesWhatTheBatchAppendedToIt) {
  const Json risposta = Manutenzione::EseguiElevato({"echo riga dello script>> \"@@SEGNO@@\""}, "Fatto.", "");
  EXPECT_EQ(TestoJson(risposta), R"({"ok":true,"out":"Fatto.\nriga dello script"})");
}

TEST_F(Reale, EachCommandsExitCodeComesBackFromARealBatch) {
  const std::string cmd = Percorsi::Unisci(Sistema32(), "cmd.exe");
  const auto Esce = [&](int codice) { return "\"" + cmd + "\" /d /c exit " + std::to_string(codice); };
  // Every command runs; each is judged by its own code, a builtin one by none of the one before.
  const EsitoBatch esito = EseguiBatch({Variante::Firewall,
                                        {Esce(3), "rem", {Esce(2), {2}}, Esce(-5), "type nul > nul", Esce(0)}, "", 0});
  EXPECT_FALSE(esito.Fatto);
  EXPECT_EQ(esito.Errore, "il comando cmd /d /c exit 3 non è riuscito (codice di uscita 3); "
                          "il comando cmd /d /c exit -5 non è riuscito (codice di uscita -5)");
  // A variable named ERRORLEVEL in the batch's environment does not stand in for the codes.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ERRORLEVEL", L"0"));
  const EsitoBatch mascherato = EseguiBatch({Variante::Firewall, {Esce(4)}, "", 0});
  ::SetEnvironmentVariableW(L"ERRORLEVEL", nullptr);
  EXPECT_EQ(mascherato.Errore, "il comando cmd /d /c exit 4 non è riuscito (codice di uscita 4)");
}

// A copy of the child program planted under a name a batch could look up, and the mark it leaves
// when it runs; both go with the object.
class Piantato {
 public:
  Piantato(const std::string& cartella, const char* nome) : percorso_(Percorsi::Unisci(cartella, nome)) {
    EXPECT_TRUE(::CopyFileW(Largo(Bambino()).c_str(), Largo(percorso_).c_str(), TRUE)) << percorso_;
  }
  ~Piantato() {
    ::DeleteFileW(Largo(percorso_).c_str());
    ::DeleteFileW(Largo(Segno()).c_str());
  }
  Piantato(const Piantato&) = delete;
  Piantato& operator=(const Piantato&) = delete;
  std::string Segno() const { return percorso_ + ".eseguito"; }

 private:
  std::string percorso_;
};

// This process's current folder and PATH, which the elevated batch starts with, for a while.
class PartenzaDelBatch {
 public:
  PartenzaDelBatch(const std::string& cartella, const std::string& inPath) {
    wchar_t corrente[MAX_PATH];
    corrente_.assign(corrente, ::GetCurrentDirectoryW(MAX_PATH, corrente));
    std::wstring path(32767, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    path_ = path;
    EXPECT_TRUE(::SetCurrentDirectoryW(Largo(cartella).c_str()));
    EXPECT_TRUE(::SetEnvironmentVariableW(L"PATH", (Largo(inPath) + L";" + path_).c_str()));
  }
  ~PartenzaDelBatch() {
    ::SetCurrentDirectoryW(corrente_.c_str());
    ::SetEnvironmentVariableW(L"PATH", path_.c_str());
  }
  PartenzaDelBatch(const PartenzaDelBatch&) = delete;
  PartenzaDelBatch& operator=(const PartenzaDelBatch&) = delete;

 private:
  std::wstring corrente_, path_;
};

TEST_F(Reale, AChcpPlantedWhereABareNameWouldBeFoundNeverRuns) {
  const std::string partenza = t.Cartella("partenza"), sentiero = t.Cartella("sentiero");
  const PartenzaDelBatch partenzaDelBatch(partenza, sentiero);
  for (const std::string& cartella : {partenza, sentiero, Percorsi::Madre(Bambino())}) {
    for (const char* nome : {"chcp.com", "chcp.exe"}) {
      SCOPED_TRACE(cartella + "\\" + nome);
      const Piantato piantato(cartella, nome);
      const EsitoBatch esito = EseguiBatch({Variante::Firewall, {"rem"}, "", 0});
      EXPECT_TRUE(esito.Fatto) << esito.Errore.value_or("");
      EXPECT_FALSE(File::EsisteFile(piantato.Segno())) << "the planted chcp ran as the batch's";
    }
  }
  // Where cmd.exe looks a bare name up, the plant would have run: the folder it starts in and PATH.
  for (const std::string& cartella : {partenza, sentiero}) {
    const Piantato piantato(cartella, "chcp.com");
    EseguiBatch({Variante::Firewall, {"chcp 65001 >nul"}, "", 0});
    EXPECT_TRUE(File::EsisteFile(piantato.Segno())) << cartella;
  }
}

TEST_F(Reale, ABatchStillRunningAfterTheWaitKeepsItsFolderAndFinishes) {
  const std::string pid = t.Sotto("pid.txt");
  const auto bambino = Comando::ValoreBatch(Bambino());
  const auto file = Comando::ValoreBatch(pid);
  ASSERT_TRUE(bambino && file);
  const EsitoBatch esito = EseguiBatch({Variante::Firewall, {*bambino + " dormi 4000 " + *file}, "", 1000});
  EXPECT_FALSE(esito.Fatto);
  EXPECT_EQ(esito.Errore, "i comandi non sono stati completati");
  // The batch goes on to its last line in the folder it was left.
  const std::vector<std::string> cartelle = File::NomiInCartella(t.Sotto("100% real & ^ (x) !y!"));
  ASSERT_EQ(cartelle.size(), 1u);
  const std::string segno = t.Sotto("100% real & ^ (x) !y!/" + cartelle[0] + "/fatto.txt");
  EXPECT_TRUE(Finisce(segno)) << prova::LeggiTutto(segno).value_or("");
}

TEST_F(Reale, WhileTheBatchMayStillRunNobodyElseCanRewriteItsFiles) {
  const std::string pid = t.Sotto("pid-tenuto.txt");
  const auto bambino = Comando::ValoreBatch(Bambino());
  const auto file = Comando::ValoreBatch(pid);
  ASSERT_TRUE(bambino && file);
  const EsitoBatch esito =
      EseguiBatch({Variante::Manutenzione, {*bambino + " dormi 4000 " + *file}, "Write-Output 'script'", 1000});
  EXPECT_FALSE(esito.Fatto);
  const std::vector<std::string> cartelle = File::NomiInCartella(t.Sotto("100% real & ^ (x) !y!"));
  ASSERT_EQ(cartelle.size(), 1u);
  const std::string lavoro = t.Sotto("100% real & ^ (x) !y!/" + cartelle[0]);
  const DWORD condivisa = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  for (const char* nome : {"comandi.bat", "azione.ps1", "fatto.txt"}) {
    const std::wstring percorso = Largo(Percorsi::Unisci(lavoro, nome));
    // The report is there to be written to, by the batch; the batch and the script are not.
    HANDLE scrittura = ::CreateFileW(percorso.c_str(), GENERIC_WRITE, condivisa, nullptr, OPEN_EXISTING, 0, nullptr);
    if (std::string_view(nome) == "fatto.txt") {
      EXPECT_NE(scrittura, INVALID_HANDLE_VALUE) << nome;
    } else {
      EXPECT_EQ(scrittura, INVALID_HANDLE_VALUE) << nome;
      EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << nome;
    }
    if (scrittura != INVALID_HANDLE_VALUE) ::CloseHandle(scrittura);
    // None can be taken away and replaced, by a link or anything else.
    EXPECT_FALSE(::DeleteFileW(percorso.c_str())) << nome;
    EXPECT_FALSE(::MoveFileExW(percorso.c_str(), (percorso + L".via").c_str(), 0)) << nome;
    HANDLE lettura = ::CreateFileW(percorso.c_str(), GENERIC_READ, condivisa, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(lettura, INVALID_HANDLE_VALUE) << nome;
    if (lettura != INVALID_HANDLE_VALUE) ::CloseHandle(lettura);
  }
  // Nor can the folder that holds them.
  EXPECT_FALSE(::MoveFileExW(Largo(lavoro).c_str(), Largo(lavoro + "-via").c_str(), 0));
  EXPECT_FALSE(::RemoveDirectoryW(Largo(lavoro).c_str()));
  // cmd.exe reads the held batch to its end, and writes its report.
  const std::string segno = Percorsi::Unisci(lavoro, "fatto.txt");
  EXPECT_TRUE(Finisce(segno)) << prova::LeggiTutto(segno).value_or("");
}

TEST_F(Reale, TheSweepTakesRefusedRunsAndFoldersFromBeforeTheSystemStarted) {
  const std::string temp = t.Cartella("spazzata");
  const std::string rifiutata = t.Cartella("spazzata/torvin-fw-" + std::string(32, '1'));
  t.File("spazzata/torvin-fw-" + std::string(32, '1') + "/non-avviato", "");
  // Two batches that started and never wrote their last line: one last written in 2001.
  const std::string vecchia = t.Cartella("spazzata/torvin-manut-" + std::string(32, '2'));
  t.File("spazzata/torvin-manut-" + std::string(32, '2') + "/comandi.bat", "@echo off\r\n");
  t.File("spazzata/torvin-manut-" + std::string(32, '2') + "/fatto.txt", "avviato\r\n");
  const std::string recente = t.Cartella("spazzata/torvin-manut-" + std::string(32, '3'));
  t.File("spazzata/torvin-manut-" + std::string(32, '3') + "/fatto.txt", "avviato\r\n");
  // Last written in 2001.
  HANDLE h = ::CreateFileW(Largo(vecchia).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME allora{0, 0x01C0A000};
  EXPECT_TRUE(::SetFileTime(h, &allora, &allora, &allora));
  ::CloseHandle(h);

  const std::uint64_t avvio = AvvioDelSistema();
  EXPECT_GT(avvio, (std::uint64_t{0x01C0A000} << 32));
  SpazzaCartelle(temp, avvio);
  EXPECT_FALSE(File::EsisteCartella(rifiutata));
  EXPECT_FALSE(File::EsisteCartella(vecchia));
  EXPECT_TRUE(File::EsisteCartella(recente));
}

TEST_F(Reale, AHiddenProcessGivesBothStreamsAndItsExitCode) {
  const EsitoProcesso esito = EseguiNascosto("cmd.exe", "/d /c echo uscita& echo errore 1>&2& exit /b 3", 20000);
  EXPECT_EQ(esito.Uscita, "uscita\r\n");
  EXPECT_EQ(esito.Errori, "errore \r\n");
  EXPECT_EQ(esito.Codice, 3);
  EXPECT_FALSE(esito.Scaduto);
  EXPECT_EQ(Manutenzione::EseguiNascosto("cmd.exe", "/d /c echo solo errori 1>&2", 20), std::make_pair(std::string("solo errori"), 0));
}

TEST_F(Reale, ConsoleOutputIsReadInTheCodePageItWasWrittenIn) {
  const EsitoProcesso esito = EseguiNascosto("cmd.exe", "/d /c echo àèìòù", 20000);
  EXPECT_EQ(esito.Uscita, "àèìòù\r\n");
}

TEST_F(Reale, BothPipesAreDrainedAtOnce) {
  // Far more than a pipe holds, on both streams in turn: reading one to its end first would stall.
  const EsitoProcesso esito = EseguiNascosto(Bambino(), "scrivi 1000000", 60000);
  EXPECT_FALSE(esito.Scaduto);
  EXPECT_EQ(esito.Codice, 7);
  EXPECT_EQ(esito.Uscita, std::string(1000000, 'o'));
  EXPECT_EQ(esito.Errori, std::string(1000000, 'e'));
}

TEST_F(Reale, OnlyThePipesAreInherited) {
  SECURITY_ATTRIBUTES ereditabile{sizeof(ereditabile), nullptr, TRUE};
  HANDLE evento = ::CreateEventW(&ereditabile, TRUE, FALSE, nullptr);
  ASSERT_NE(evento, nullptr);
  const auto valore = std::to_string(reinterpret_cast<std::uintptr_t>(evento));
  const EsitoProcesso esito = EseguiNascosto(Bambino(), "maniglia " + valore, 20000);
  ::CloseHandle(evento);
  EXPECT_EQ(esito.Codice, 0) << "the child holds our handle " << valore;
}

TEST_F(Reale, ATimeOutKillsTheWholeTree) {
  const std::string pid = t.Sotto("albero.txt");
  const auto inizio = std::chrono::steady_clock::now();
  const EsitoProcesso esito = EseguiNascosto(Bambino(), "albero \"" + pid + "\"", 2000);
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, 20s);
  EXPECT_TRUE(esito.Scaduto);
  EXPECT_EQ(esito.Codice, -1);
  const std::vector<DWORD> processi = Pid(pid);
  ASSERT_EQ(processi.size(), 2u) << "the child and its own child";
  for (DWORD p : processi) EXPECT_FALSE(Vivo(p)) << p;

  EXPECT_EQ(Manutenzione::EseguiNascosto(Bambino(), "dormi 60000 \"" + t.Sotto("altro.txt") + "\"", 1),
            std::make_pair(std::string("l'operazione non ha risposto entro 1 secondi ed è stata interrotta."), -1));
}

// The program that waits for a hidden run killed at any moment, as the Task Manager ends it: while
// its child is made and not yet let run, and while it runs. The child dies with it.
TEST_F(Reale, AKilledParentLeavesNoChildSuspendedOrRunning) {
  wchar_t io[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, io, MAX_PATH);
  const std::string genitore = Percorsi::Unisci(Percorsi::Madre(Stretto(std::wstring_view(io, n))), "torvin_genitore.exe");
  for (const char* momento : {"sospeso", "in-corso"}) {
    SCOPED_TRACE(momento);
    const std::string pid = t.Sotto(std::string("figlio-") + momento + ".txt");
    std::wstring riga = L"\"" + Largo(genitore) + L"\" " + Largo(momento) + L" \"" + Largo(Bambino()) + L"\" \"" + Largo(pid) + L"\"";
    STARTUPINFOW avvio{};
    avvio.cb = sizeof(avvio);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(Largo(genitore).c_str(), riga.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                 nullptr, &avvio, &info));
    ::CloseHandle(info.hThread);
    std::vector<DWORD> figli;
    for (int i = 0; i < 600 && figli.empty(); ++i) {
      std::this_thread::sleep_for(50ms);
      figli = Pid(pid);
    }
    ASSERT_EQ(figli.size(), 1u) << "the child never came";
    EXPECT_TRUE(Vivo(figli[0]));
    EXPECT_TRUE(::TerminateProcess(info.hProcess, 1));
    ::WaitForSingleObject(info.hProcess, 20000);
    ::CloseHandle(info.hProcess);
    EXPECT_FALSE(Vivo(figli[0])) << "the child outlived its parent";
  }
}

TEST_F(Reale, AProgramThatCannotStartIsAnError) {
  EXPECT_THROW(EseguiNascosto(t.Sotto("non-esiste.exe"), "", 1000), std::exception);
  // Wine has no Windows PowerShell: the battery variant turns that into nothing.
  if (!File::EsisteFile(Comando::ProgrammaDiSistema("powershell"))) {
    EXPECT_EQ(Batteria::PowerShell("-NoProfile -Command exit"), std::make_pair(std::string(), -1));
  }
}

}  // namespace
}  // namespace torvin
