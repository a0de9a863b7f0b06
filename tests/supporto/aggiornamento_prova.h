#pragma once
// A machine for the download and install tests: a profile, a temporary folder and a data folder
// inside a scratch folder, a stand-in network that serves a feed signed with a throwaway key the
// program trusts for the test, and the package the feed points at.

#include "engine/base/base64.h"
#include "engine/base/json.h"
#include "engine/base/sha256.h"
#include "engine/lingua.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "host/aggiornamenti/firma.h"
#include "supporto/aggiornamenti_finto.h"
#include "supporto/cartella_prova.h"

#include <string>

namespace torvin::prova {

inline std::string Sha256Di(std::string_view byte) {
  Sha256 hash;
  hash.Aggiungi(byte.data(), byte.size());
  return hash.Fine();
}

class AggiornamentoDiProva {
 public:
  static constexpr const char* Pacchetto = "https://github.com/torvin/x/releases/download/v9/TorvinLustrex-9.9.9.zip";

  AggiornamentoDiProva() : chiavi_({chiave.Pubblica()}) {
    dati.ambiente.finto.cartelle[CartellaNota::Profilo] = dati.cartella.Cartella("casa");
    dati.ambiente.finto.cartelle[CartellaNota::Download] = dati.cartella.Cartella("casa/Downloads");
    dati.ambiente.finto.cartelle[CartellaNota::Temp] = dati.cartella.Cartella("casa/Temp");
    Lingua::DimenticaCorrente();
    Lingua::Imposta("it");
    Aggiornamenti::AttendiInstallazione();
    Aggiornamenti::ImpostaStato("", 0, "");
  }
  ~AggiornamentoDiProva() {
    Aggiornamenti::AttendiInstallazione();
    Aggiornamenti::ImpostaStato("", 0, "");
    Aggiornamenti::ImpostaAllaChiusura(nullptr);
    Lingua::DimenticaCorrente();
  }

  // Serves a feed for the package bytes (their SHA-256 unless `impronta` says otherwise), signed
  // with the trusted throwaway key, and the package itself.
  void Pubblica(const std::string& pacchetto, RispostaFinta risposta = {}, std::string impronta = "",
                std::string url = Pacchetto) {
    Json feed = {{"versione", "9.9.9"}, {"note", "nota"}, {"note_en", "note"}, {"url", url},
                 {"sha256", impronta.empty() ? Sha256Di(pacchetto) : impronta}};
    feed["firma"] = Base64(chiave.Firma(Firma::Messaggio(feed)));
    RispostaFinta testo;
    testo.corpo = TestoJson(feed);
    rete.Servi(Aggiornamenti::IndirizzoPredefinito(), testo);
    risposta.corpo = pacchetto;
    rete.Servi(url, risposta);
  }

  DatiDiProva dati;
  ReteFinta rete;
  Firma::ChiaveUsaEGetta chiave;

 private:
  Firma::ChiaviSostituite chiavi_;
};

}  // namespace torvin::prova
