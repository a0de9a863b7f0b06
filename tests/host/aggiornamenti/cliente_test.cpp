// The program's own HTTP client (WinHTTP under wine, sockets natively) against a server on the
// loopback address that answers as slowly, or as crookedly, as each test needs.

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "host/aggiornamenti/sistema.h"
#include "selfcheck/servitore_locale.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace torvin {
namespace {

namespace Prese = Collaudo::Prese;
using Orologio = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One connection at a time on 127.0.0.1: the request is read, then the test's script answers it.
// The script stops when the server is being destroyed.
class ServitoreAdagio {
 public:
  using Copione = std::function<void(std::intptr_t presa, const std::string& richiesta, const std::atomic<bool>& fermo)>;

  explicit ServitoreAdagio(Copione copione) : copione_(std::move(copione)), ascolto_(Prese::Ascolta(0, porta_)) {
    filo_ = std::thread([this] { Ciclo(); });
  }
  ~ServitoreAdagio() {
    fermo_ = true;
    filo_.join();
    Prese::Chiudi(ascolto_);
  }
  std::string Indirizzo(const std::string& percorso) const { return "http://127.0.0.1:" + std::to_string(porta_) + percorso; }
  int Porta() const { return porta_; }

 private:
  void Ciclo() {
    while (!fermo_) {
      const std::intptr_t presa = Prese::Accetta(ascolto_, 50);
      if (presa < 0) continue;
      std::string richiesta;
      char buffer[4096];
      while (richiesta.find("\r\n\r\n") == std::string::npos) {
        const int n = Prese::Ricevi(presa, buffer, sizeof buffer, 2000);
        if (n <= 0) break;
        richiesta.append(buffer, static_cast<std::size_t>(n));
      }
      copione_(presa, richiesta, fermo_);
      Prese::Chiudi(presa);
    }
  }

  Copione copione_;
  int porta_ = 0;
  std::intptr_t ascolto_;
  std::atomic<bool> fermo_{false};
  std::thread filo_;
};

// Waits `durata`, or less when the server stops.
void Pausa(std::chrono::milliseconds durata, const std::atomic<bool>& fermo) {
  const auto fine = Orologio::now() + durata;
  while (!fermo && Orologio::now() < fine) std::this_thread::sleep_for(10ms);
}

std::unique_ptr<Aggiornamenti::Ricezione> Get(const std::string& url, Aggiornamenti::Scadenza scadenza) {
  const auto client = Aggiornamenti::SistemaDelComputer().NuovoClient();
  return client->Get(*Aggiornamenti::LeggiIndirizzo(url), scadenza);
}

std::string LeggiTutto(Aggiornamenti::Ricezione& risposta) {
  std::string corpo;
  char buffer[64];
  while (const std::size_t n = risposta.Leggi(buffer, sizeof buffer)) corpo.append(buffer, n);
  return corpo;
}

TEST(ClienteAggiornamenti, OneDeadlineEndsAServerThatTricklesOrNeverAnswers) {
  // Each byte well within any one read's time-out, the whole far beyond the deadline; the body
  // either begun with the headers, so that some is there at the first read, or not yet.
  for (const bool conIntestazioni : {true, false}) {
    SCOPED_TRACE(conIntestazioni ? "primo byte con le intestazioni" : "intestazioni da sole");
    ServitoreAdagio goccia([conIntestazioni](std::intptr_t presa, const std::string&, const std::atomic<bool>& fermo) {
      const std::string intestazioni = "HTTP/1.0 200 OK\r\nContent-Length: 60\r\n\r\n";
      if (!Prese::Invia(presa, conIntestazioni ? intestazioni + "x" : intestazioni)) return;
      for (int i = conIntestazioni ? 1 : 0; i < 60 && !fermo; ++i) {
        Pausa(100ms, fermo);
        if (!Prese::Invia(presa, "x")) return;
      }
    });
    const auto inizio = Orologio::now();
    {
      const auto risposta = Get(goccia.Indirizzo("/feed"), inizio + 1500ms);
      EXPECT_EQ(risposta->Stato(), 200);
      try {
        const std::string corpo = LeggiTutto(*risposta);
        ADD_FAILURE() << "letto per intero dopo la scadenza: " << corpo.size() << " byte";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("tempo scaduto"), std::string::npos) << e.what();
      }
    }
    EXPECT_LT(Orologio::now() - inizio, 4s);
  }

  // Headers that never come: the deadline ends the wait, not the 20-second time-out.
  ServitoreAdagio muto([](std::intptr_t, const std::string&, const std::atomic<bool>& fermo) { Pausa(30s, fermo); });
  const auto inizio = Orologio::now();
  EXPECT_THROW(Get(muto.Indirizzo("/feed"), inizio + 1500ms), std::runtime_error);
  EXPECT_LT(Orologio::now() - inizio, 6s);

  // Without a deadline the same slow server is waited for to the end (the package's download).
  ServitoreAdagio lento([](std::intptr_t presa, const std::string&, const std::atomic<bool>& fermo) {
    if (!Prese::Invia(presa, "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n")) return;
    for (int i = 0; i < 5 && !fermo; ++i) {
      if (!Prese::Invia(presa, "y")) return;
      Pausa(400ms, fermo);
    }
  });
  const auto risposta = Get(lento.Indirizzo("/p.zip"), std::nullopt);
  EXPECT_EQ(LeggiTutto(*risposta), "yyyyy");
}

TEST(ClienteAggiornamenti, ARedirectIsHandedToTheCallerNeverFollowed) {
  std::atomic<int> richieste{0};
  ServitoreAdagio servitore([&richieste](std::intptr_t presa, const std::string&, const std::atomic<bool>&) {
    ++richieste;
    Prese::Invia(presa, "HTTP/1.0 302 Found\r\nLocation: http://localhost:1/altrove.json\r\nContent-Length: 0\r\n\r\n");
  });
  const auto risposta = Get(servitore.Indirizzo("/feed"), Orologio::now() + 10s);
  EXPECT_EQ(risposta->Stato(), 302);
  EXPECT_EQ(risposta->Destinazione(), "http://localhost:1/altrove.json");
  EXPECT_EQ(richieste, 1);
}

// The whole check through the real client: the feed's redirect on its own host is followed, one to
// another host refused.
TEST(ClienteAggiornamenti, TheCheckFollowsOnlyTheRedirectsItMay) {
  prova::DatiDiProva dati;
  int porta = 0;
  ServitoreAdagio servitore([&porta](std::intptr_t presa, const std::string& richiesta, const std::atomic<bool>&) {
    if (richiesta.starts_with("GET /feed ")) {
      Prese::Invia(presa, "HTTP/1.0 301 Moved\r\nLocation: /vero.json\r\nContent-Length: 0\r\n\r\n");
    } else if (richiesta.starts_with("GET /vero.json ")) {
      Prese::Invia(presa, "HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n{\"versione\":\"0.0.1\"}");
    } else if (richiesta.starts_with("GET /fuori ")) {
      Prese::Invia(presa, "HTTP/1.0 302 Found\r\nLocation: http://localhost:" + std::to_string(porta) +
                              "/vero.json\r\nContent-Length: 0\r\n\r\n");
    } else {
      Prese::Invia(presa, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
  });
  porta = servitore.Porta();
  File::CreaCartelle(Registro::CartellaDati());
  const std::string canale = Percorsi::Unisci(Registro::CartellaDati(), "aggiornamenti-url.txt");
  File::Scrivi(canale, servitore.Indirizzo("/feed"));
  EXPECT_EQ(TestoJson(Aggiornamenti::Controlla({})), R"({"attuale":"0.9.9","aggiornato":true})");

  File::Scrivi(canale, servitore.Indirizzo("/fuori"));
  const Json rifiutato = Aggiornamenti::Controlla({});
  EXPECT_EQ(rifiutato.value("dettaglio", ""), "rinvio rifiutato verso http://localhost:" + std::to_string(porta) +
                                                   "/vero.json: l'aggiornamento si scarica solo da https")
      << TestoJson(rifiutato);
}

}  // namespace
}  // namespace torvin
