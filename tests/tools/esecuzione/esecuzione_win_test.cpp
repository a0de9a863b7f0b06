// The runners on the real platform (under wine): cmd.exe really reads the batch and the hostile
// names in it, a batch past its wait keeps its folder, and the hidden process drains both pipes,
// passes on only its pipes and dies with its whole tree at the time-out.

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
  std::vector<std::string> comandi;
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

TEST_F(Reale, TheMaintenanceMarkerCarriesWhatTheBatchAppendedToIt) {
  const Json risposta = Manutenzione::EseguiElevato({"echo riga dello script>> \"@@SEGNO@@\""}, "Fatto.", "");
  EXPECT_EQ(TestoJson(risposta), R"({"ok":true,"out":"Fatto.\nriga dello script"})");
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
  for (int i = 0; i < 300 && !File::EsisteFile(segno); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(File::EsisteFile(segno));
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
  for (const char* nome : {"comandi.bat", "azione.ps1"}) {
    const std::wstring percorso = Largo(Percorsi::Unisci(lavoro, nome));
    const DWORD condivisa = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE scrittura = ::CreateFileW(percorso.c_str(), GENERIC_WRITE, condivisa, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(scrittura, INVALID_HANDLE_VALUE) << nome;
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << nome;
    if (scrittura != INVALID_HANDLE_VALUE) ::CloseHandle(scrittura);
    EXPECT_FALSE(::DeleteFileW(percorso.c_str())) << nome;
    HANDLE lettura = ::CreateFileW(percorso.c_str(), GENERIC_READ, condivisa, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(lettura, INVALID_HANDLE_VALUE) << nome;
    if (lettura != INVALID_HANDLE_VALUE) ::CloseHandle(lettura);
  }
  // cmd.exe reads the held batch to its end.
  const std::string segno = Percorsi::Unisci(lavoro, "fatto.txt");
  for (int i = 0; i < 300 && !File::EsisteFile(segno); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(File::EsisteFile(segno));
}

TEST_F(Reale, TheSweepTakesRefusedRunsAndFoldersFromBeforeTheSystemStarted) {
  const std::string temp = t.Cartella("spazzata");
  const std::string rifiutata = t.Cartella("spazzata/torvin-fw-" + std::string(32, '1'));
  t.File("spazzata/torvin-fw-" + std::string(32, '1') + "/non-avviato", "");
  const std::string vecchia = t.Cartella("spazzata/torvin-manut-" + std::string(32, '2'));
  t.File("spazzata/torvin-manut-" + std::string(32, '2') + "/comandi.bat", "@echo off\r\n");
  const std::string recente = t.Cartella("spazzata/torvin-manut-" + std::string(32, '3'));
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

TEST_F(Reale, AProgramThatCannotStartIsAnError) {
  EXPECT_THROW(EseguiNascosto(t.Sotto("non-esiste.exe"), "", 1000), std::exception);
  // Wine has no Windows PowerShell: the battery variant turns that into nothing.
  if (!File::EsisteFile(Comando::ProgrammaDiSistema("powershell"))) {
    EXPECT_EQ(Batteria::PowerShell("-NoProfile -Command exit"), std::make_pair(std::string(), -1));
  }
}

}  // namespace
}  // namespace torvin
