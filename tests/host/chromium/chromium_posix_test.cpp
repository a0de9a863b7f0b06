// The shell that starts Chromium, run for real with a stand-in for Chromium: a small script
// that answers every DevTools command on fd 4 and ends when fd 3 ends. The test plays the
// program's side as wine does it: FIFOs opened by path, without waiting for the other end.

#include "host/chromium/chromium.h"

#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace torvin {
namespace {

using namespace std::chrono_literals;

// Answers {"id":N,"result":{}} to each command; notes its environment and arguments first.
constexpr std::string_view FintoChromium =
    "#!/usr/bin/python3\n"
    "import json, os, sys\n"
    "with open(NOTE, 'w') as f:\n"
    "    f.writelines(f'{k}={v}\\n' for k, v in sorted(os.environ.items()))\n"
    "    f.writelines(f'argomento {a}\\n' for a in sys.argv[1:])\n"
    "dentro, fuori, resto = os.fdopen(3, 'rb', 0), os.fdopen(4, 'wb', 0), b''\n"
    "while True:\n"
    "    pezzo = dentro.read(65536)\n"
    "    if not pezzo:\n"
    "        break\n"
    "    resto += pezzo\n"
    "    while b'\\0' in resto:\n"
    "        messaggio, resto = resto.split(b'\\0', 1)\n"
    "        fuori.write(json.dumps({'id': json.loads(messaggio)['id'], 'result': {}}, separators=(',', ':')).encode() + b'\\0')\n";

class Esecuzione {
 public:
  explicit Esecuzione(const std::string& nome = "esecuzione-1") {
    cartella = radice.Cartella(nome);
    note = radice.Sotto("note.txt");
    std::string finto(FintoChromium);
    finto.replace(finto.find("NOTE"), 4, "'" + note + "'");
    finto_ = radice.File("chromium", finto);
    ::chmod(finto_.c_str(), 0755);
  }
  ~Esecuzione() {
    if (comandi >= 0) ::close(comandi);
    if (risposte >= 0) ::close(risposte);
    if (shell > 0) ::waitpid(shell, nullptr, 0);
  }

  // Starts the shell as the program does, with a variable of the program's own that must not
  // reach Chromium.
  void Avvia(bool finestra) {
    Chromium::Avvio avvio;
    avvio.Cartella = cartella;
    avvio.Finestra = finestra;
    avvio.Display = ":42";
    std::vector<std::string> riga = Chromium::Riga(avvio);
    for (auto& parte : riga) {
      if (parte == Chromium::Eseguibile) parte = finto_;
    }
    std::vector<char*> argv;
    for (auto& parte : riga) argv.push_back(parte.data());
    argv.push_back(nullptr);
    std::vector<std::string> ambiente{"PATH=/usr/bin:/bin", "TORVIN_SEGRETO=1", "HOME=/casa/del/programma"};
    std::vector<char*> envp;
    for (auto& v : ambiente) envp.push_back(v.data());
    envp.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&shell, "/bin/sh", nullptr, nullptr, argv.data(), envp.data()), 0);
  }

  // As the program: the command end first, which opens only once the shell holds its reading
  // end, then the signal byte; then the reading end, which opens whether or not a writer exists.
  void Apri() {
    const auto scadenza = std::chrono::steady_clock::now() + 10s;
    while ((comandi = ::open(Chromium::FifoComandi(cartella).c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), scadenza);
      std::this_thread::sleep_for(5ms);
    }
    ::fcntl(comandi, F_SETFL, 0);
    ASSERT_EQ(::write(comandi, &Chromium::SegnaleComandi, 1), 1);
    while ((risposte = ::open(Chromium::FifoRisposte(cartella).c_str(), O_RDONLY | O_NONBLOCK)) < 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), scadenza);
      std::this_thread::sleep_for(5ms);
    }
    ::fcntl(risposte, F_SETFL, 0);
  }

  void Invia(std::string_view testo) {
    std::string cornice(testo);
    cornice += '\0';
    ASSERT_EQ(::write(comandi, cornice.data(), cornice.size()), static_cast<ssize_t>(cornice.size()));
  }

  // One message, or "" at the end of the pipe or after ten seconds without one. Ends read
  // before the writer opened are skipped.
  std::string Leggi() {
    std::string messaggio;
    const auto scadenza = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < scadenza) {
      pollfd attesa{risposte, POLLIN, 0};
      if (::poll(&attesa, 1, 100) <= 0) continue;
      char c;
      const ssize_t n = ::read(risposte, &c, 1);
      if (n == 1) {
        ricevuto_ = true;
        if (c == '\0') return messaggio;
        messaggio += c;
        continue;
      }
      if (n == 0 && !ricevuto_ && messaggio.empty()) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      return {};
    }
    return {};
  }

  // True once the shell has ended, within the time.
  bool Finita(std::chrono::milliseconds tempo = 10000ms) {
    const auto scadenza = std::chrono::steady_clock::now() + tempo;
    while (std::chrono::steady_clock::now() < scadenza) {
      int stato = 0;
      if (::waitpid(shell, &stato, WNOHANG) == shell) {
        shell = 0;
        codice = WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  prova::CartellaProva radice;
  std::string cartella;
  std::string note;
  pid_t shell = 0;
  int codice = -1;
  int comandi = -1;
  int risposte = -1;

 private:
  std::string finto_;
  bool ricevuto_ = false;
};

TEST(ChromiumShell, ThePipeWorksBothWaysAndEndingItEndsChromiumAndRemovesTheRun) {
  Esecuzione e;
  e.Avvia(true);
  e.Apri();
  e.Invia(R"({"id":1,"method":"Browser.getVersion","params":{}})");
  EXPECT_EQ(e.Leggi(), R"({"id":1,"result":{}})");
  e.Invia(R"({"id":2,"method":"Target.getTargets","params":{}})");
  EXPECT_EQ(e.Leggi(), R"({"id":2,"result":{}})");

  const std::string note = prova::LeggiTutto(e.note).value_or("");
  const std::string casa = e.cartella + "/casa";
  EXPECT_NE(note.find("DISPLAY=:42\n"), std::string::npos) << note;
  EXPECT_NE(note.find("HOME=" + casa + "\n"), std::string::npos) << note;
  EXPECT_NE(note.find("XDG_CONFIG_HOME=" + casa + "/.config\n"), std::string::npos) << note;
  EXPECT_EQ(note.find("TORVIN_SEGRETO"), std::string::npos) << note;
  EXPECT_EQ(note.find("/casa/del/programma"), std::string::npos) << note;
  EXPECT_NE(note.find("argomento --remote-debugging-pipe\n"), std::string::npos) << note;
  // The renderer's sandbox goes only for root, which it cannot run as.
  EXPECT_EQ(note.find("argomento --no-sandbox\n") != std::string::npos, ::geteuid() == 0) << note;
  EXPECT_EQ(prova::LeggiTutto(e.cartella + "/profilo/Default/Preferences"), R"({"translate":{"enabled":false}})");

  // The program ends: Chromium sees its pipe end, quits, and the run's folder goes.
  ::close(e.comandi);
  e.comandi = -1;
  EXPECT_EQ(e.Leggi(), "");
  ASSERT_TRUE(e.Finita());
  EXPECT_FALSE(prova::Esiste(e.cartella));
}

TEST(ChromiumShell, ChromiumStartsOnlyOnceTheProgramHoldsItsCommandEnd) {
  Esecuzione e;
  e.Avvia(true);
  // The FIFOs are there, Chromium is not: it could read the end of a pipe nobody writes yet.
  const auto scadenza = std::chrono::steady_clock::now() + 10s;
  while (!prova::Esiste(Chromium::FifoRisposte(e.cartella)) && std::chrono::steady_clock::now() < scadenza) {
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(prova::Esiste(e.note));
  e.Apri();
  e.Invia(R"({"id":1,"method":"Browser.getVersion","params":{}})");
  EXPECT_EQ(e.Leggi(), R"({"id":1,"result":{}})");
  EXPECT_TRUE(prova::Esiste(e.note));
}

TEST(ChromiumShell, AProgramGoneBeforeOpeningItsEndLeavesNothingRunning) {
  Esecuzione e;
  e.Avvia(false);
  // The shell gives up after its 30 seconds; Chromium never started.
  ASSERT_TRUE(e.Finita(45000ms));
  EXPECT_NE(e.codice, 0);
  EXPECT_FALSE(prova::Esiste(e.cartella));
  EXPECT_FALSE(prova::Esiste(e.note));
}

TEST(ChromiumShell, AFolderThatIsNotARunsIsLeftAlone) {
  Esecuzione e("profilo-utente");
  e.radice.File("profilo-utente/documento.txt", "da non toccare");
  e.Avvia(true);
  ASSERT_TRUE(e.Finita());
  EXPECT_NE(e.codice, 0);
  EXPECT_TRUE(prova::Esiste(e.cartella + "/documento.txt"));
  EXPECT_FALSE(prova::Esiste(e.cartella + "/canale"));
  EXPECT_FALSE(prova::Esiste(e.note));
}

}  // namespace
}  // namespace torvin
