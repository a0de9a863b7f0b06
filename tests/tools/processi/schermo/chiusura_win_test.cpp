// The polite close against a program of the test's own, under a display: listed among the
// processes, closed through its window, and every refusal without the program ever being forced.

#include "tools/processi/processi.h"

#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode.h"
#include "engine/base/unicode_win.h"
#include "engine/base/eseguibile_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace torvin::Processi {
namespace {

// The code of why a close did not happen; empty when the program closed.
std::string Perche(int pid) {
  const auto rifiuto = Chiudi(pid);
  return rifiuto ? std::string(rifiuto->Id) : std::string();
}

// torvin_finestra_prova.exe, started beside the tests; ended by force only by the test itself,
// after the check, when it is still running.
class ProgrammaDiProva {
 public:
  explicit ProgrammaDiProva(const std::wstring& modo) {
    const std::wstring programma = CartellaEseguibile() + L"\\torvin_finestra_prova.exe";
    std::wstring riga = L"\"" + programma + L"\" " + modo;
    STARTUPINFOW avvio{};
    avvio.cb = sizeof avvio;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(programma.c_str(), riga.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &avvio, &info)) {
      ADD_FAILURE() << "non parte: " << Stretto(programma) << " (" << ::GetLastError() << ")";
      return;
    }
    processo_.reset(info.hProcess);
    ::CloseHandle(info.hThread);
    pid_ = static_cast<int>(info.dwProcessId);
    // Ready once its window exists (shown or not, as the mode says).
    const bool visibile = modo != L"nascosta";
    for (int i = 0; i < 200 && !Finestra(visibile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Finestra(visibile)) << Stretto(modo);
  }
  ~ProgrammaDiProva() {
    if (processo_ && ::WaitForSingleObject(processo_.get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(processo_.get(), 99);
  }

  int Pid() const { return pid_; }
  bool InVita() const { return processo_ && ::WaitForSingleObject(processo_.get(), 0) == WAIT_TIMEOUT; }
  DWORD Uscita() const {
    DWORD codice = 0;
    ::GetExitCodeProcess(processo_.get(), &codice);
    return codice;
  }
  void Rilascia() { processo_.reset(); }

 private:
  bool Finestra(bool visibile) const {
    for (HWND f = ::FindWindowW(L"TorvinFinestraProva", nullptr); f; f = ::FindWindowExW(nullptr, f, L"TorvinFinestraProva", nullptr)) {
      DWORD proprietario = 0;
      ::GetWindowThreadProcessId(f, &proprietario);
      if (static_cast<int>(proprietario) == pid_ && (!visibile || ::IsWindowVisible(f))) return true;
    }
    return false;
  }

  UnicoHandle processo_;
  int pid_ = 0;
};

TEST(ChiusuraCortese, AProgramOfOurOwnIsListedAndClosesItself) {
  ProgrammaDiProva programma(L"");
  ASSERT_TRUE(programma.InVita());
  const std::vector<Voce> voci = Elenco();
  const auto voce = std::find_if(voci.begin(), voci.end(), [&](const Voce& v) { return v.Pid == programma.Pid(); });
  ASSERT_NE(voce, voci.end());
  EXPECT_EQ(voce->Nome, "torvin_finestra_prova");
  EXPECT_TRUE(FinisceConIC(voce->Percorso, "\\torvin_finestra_prova.exe")) << voce->Percorso;
  EXPECT_GT(voce->Memoria, 0);
  EXPECT_NE(voce->Tempo, "-");

  const auto inizio = std::chrono::steady_clock::now();
  EXPECT_EQ(Chiudi(programma.Pid()), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, std::chrono::milliseconds(AttesaChiusuraMs));
  EXPECT_FALSE(programma.InVita());
  // The code its own window procedure chose: it closed itself, nobody forced it.
  EXPECT_EQ(programma.Uscita(), 7u);

  // While a handle of ours holds it, the id still names that ended process.
  EXPECT_EQ(Perche(programma.Pid()), "processi.chiuso");
  programma.Rilascia();
  EXPECT_EQ(Perche(programma.Pid()), "processi.chiuso");
}

TEST(ChiusuraCortese, EachRefusalSaysWhyAndLeavesTheProgramRunning) {
  struct Caso {
    const wchar_t* modo;
    std::string atteso;
  };
  const Caso casi[] = {
      {L"disabilitata", "processi.rifiutata"},
      {L"nascosta", "processi.senza_finestra"},
      {L"resta", "processi.ancora_aperto"},
  };
  for (const auto& c : casi) {
    ProgrammaDiProva programma(c.modo);
    ASSERT_TRUE(programma.InVita()) << Stretto(c.modo);
    EXPECT_EQ(Perche(programma.Pid()), c.atteso) << Stretto(c.modo);
    EXPECT_TRUE(programma.InVita()) << Stretto(c.modo);
  }
}

TEST(ChiusuraCortese, IdsOfNoProcessAreGone) {
  for (int pid : {0, -5, 0x7FFFFFFC}) EXPECT_EQ(Perche(pid), "processi.chiuso") << pid;
}

}  // namespace
}  // namespace torvin::Processi
