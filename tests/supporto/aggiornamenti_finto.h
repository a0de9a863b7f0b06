#pragma once
// A stand-in machine for the update: GETs answered from a table of addresses, a version resource,
// and an installer start and an Explorer window that are only recorded. In force for the object's lifetime.

#include "host/aggiornamenti/sistema.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvin::prova {

struct RispostaFinta {
  int stato = 200;
  std::string corpo;
  bool conLunghezza = true;  // send a Content-Length
  std::string destinazione;  // the Location header
  std::size_t interrompiDopo = std::string::npos;  // fail the transfer after these bytes
  std::function<void()> primaDelCorpo;             // runs when the headers are in
  std::function<void()> aOgniLettura;              // runs before each read of the body
};

class ReteFinta final : public Aggiornamenti::Sistema {
 public:
  ReteFinta() : sostituito_(*this) {}

  // By the address as written, without the scheme's default port.
  void Servi(const std::string& url, RispostaFinta risposta) {
    std::lock_guard<std::mutex> tenuto(blocco_);
    risposte_[url] = std::move(risposta);
  }
  void Versione(std::string v) {
    std::lock_guard<std::mutex> tenuto(blocco_);
    versione_ = std::move(v);
  }
  struct Avvio {
    std::string programma, argomenti, cartella;
  };
  std::vector<Avvio> Avvii() const {
    std::lock_guard<std::mutex> tenuto(blocco_);
    return avvii_;
  }
  std::vector<std::string> Mostrati() const {
    std::lock_guard<std::mutex> tenuto(blocco_);
    return mostrati_;
  }
  std::vector<std::string> Richieste() const {
    std::lock_guard<std::mutex> tenuto(blocco_);
    return richieste_;
  }
  // The deadline each GET was given, in the order of Richieste.
  std::vector<Aggiornamenti::Scadenza> Scadenze() const {
    std::lock_guard<std::mutex> tenuto(blocco_);
    return scadenze_;
  }
  bool avvioFallisce = false;
  // Run when the version resource is read and when the installer is started, before recording.
  std::function<void(const std::string& programma)> allaVersione;
  std::function<void(const Avvio& avvio)> allAvvio;

  std::unique_ptr<Aggiornamenti::Client> NuovoClient() const override { return std::make_unique<ClientFinto>(*this); }
  std::string VersioneFile(const std::string& programma) const override {
    if (allaVersione) allaVersione(programma);
    std::lock_guard<std::mutex> tenuto(blocco_);
    return versione_;
  }
  void Avvia(const std::string& programma, const std::string& argomenti, const std::string& cartella) const override {
    if (avvioFallisce) throw std::runtime_error("avvio negato");
    if (allAvvio) allAvvio({programma, argomenti, cartella});
    std::lock_guard<std::mutex> tenuto(blocco_);
    avvii_.push_back({programma, argomenti, cartella});
  }
  void Mostra(const std::string& file) const override {
    std::lock_guard<std::mutex> tenuto(blocco_);
    mostrati_.push_back(file);
  }

 private:
  class RicezioneFinta final : public Aggiornamenti::Ricezione {
   public:
    explicit RicezioneFinta(RispostaFinta r) : r_(std::move(r)) {}
    int Stato() const override { return r_.stato; }
    std::int64_t Lunghezza() const override { return r_.conLunghezza ? static_cast<std::int64_t>(r_.corpo.size()) : 0; }
    std::string Destinazione() const override { return r_.destinazione; }
    std::size_t Leggi(char* buffer, std::size_t n) override {
      if (r_.aOgniLettura) r_.aOgniLettura();
      if (posizione_ >= r_.interrompiDopo) throw std::runtime_error("connessione caduta");
      // Small pieces, so progress moves through several steps.
      n = std::min({n, r_.corpo.size() - posizione_, std::size_t{1000}, r_.interrompiDopo - posizione_});
      std::memcpy(buffer, r_.corpo.data() + posizione_, n);
      posizione_ += n;
      return n;
    }

   private:
    RispostaFinta r_;
    std::size_t posizione_ = 0;
  };

  class ClientFinto final : public Aggiornamenti::Client {
   public:
    explicit ClientFinto(const ReteFinta& s) : s_(s) {}
    std::unique_ptr<Aggiornamenti::Ricezione> Get(const Aggiornamenti::Indirizzo& i, Aggiornamenti::Scadenza scadenza) override {
      const bool predefinita = (i.Schema == "https" && i.Porta == 443) || (i.Schema == "http" && i.Porta == 80);
      // By append: GCC 12 warns falsely (-Wrestrict) on a literal plus std::to_string.
      std::string url = i.Schema + "://" + i.Host;
      if (!predefinita) url.append(":").append(std::to_string(i.Porta));
      url += i.Percorso;
      RispostaFinta r;
      {
        std::lock_guard<std::mutex> tenuto(s_.blocco_);
        s_.richieste_.push_back(url);
        s_.scadenze_.push_back(scadenza);
        const auto trovata = s_.risposte_.find(url);
        if (trovata == s_.risposte_.end()) throw std::runtime_error("host sconosciuto: " + url);
        r = trovata->second;
      }
      if (r.primaDelCorpo) r.primaDelCorpo();
      return std::make_unique<RicezioneFinta>(std::move(r));
    }

   private:
    const ReteFinta& s_;
  };

  mutable std::mutex blocco_;
  std::map<std::string, RispostaFinta> risposte_;
  std::string versione_;
  mutable std::vector<Avvio> avvii_;
  mutable std::vector<std::string> richieste_;
  mutable std::vector<Aggiornamenti::Scadenza> scadenze_;
  mutable std::vector<std::string> mostrati_;
  Aggiornamenti::SistemaSostituito sostituito_;
};

}  // namespace torvin::prova
