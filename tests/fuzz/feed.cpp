// The update feed as the check reads it: the text served by a stand-in channel to
// Aggiornamenti::Controlla, then the same text read and signed with a throwaway key the way the
// publisher signs it. The check never throws and never offers a feed it cannot verify; reading
// refuses only with std::runtime_error; a feed signed over its own fields verifies and is offered
// as it is, and stops verifying once any byte of a signed field changes, a byte moves from one
// signed field to the next or another key is asked; members outside the signed ones never matter.

#include "engine/base/base64.h"
#include "engine/base/file.h"
#include "engine/base/json.h"
#include "engine/lingua.h"
#include "fuzz/comune.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "host/aggiornamenti/firma.h"
#include "host/aggiornamenti/sistema.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <stdexcept>

using namespace torvin;
using fuzz::Verifica;

namespace {

// The channel serves the text under test; nothing is recorded, so a run frees all it allocates
// (libFuzzer scans for leaks after any run that does not).
class Canale final : public Aggiornamenti::Sistema {
 public:
  Canale() : sostituito_(*this) {}
  std::string testo;

  std::unique_ptr<Aggiornamenti::Client> NuovoClient() const override { return std::make_unique<Client>(testo); }
  std::string VersioneFile(const std::string&) const override { return ""; }
  void Avvia(const std::string&, const std::string&, const std::string&) const override {}
  void Mostra(const std::string&) const override {}

 private:
  struct Ricezione final : Aggiornamenti::Ricezione {
    explicit Ricezione(std::string_view t) : resto(t) {}
    int Stato() const override { return 200; }
    std::int64_t Lunghezza() const override { return 0; }
    std::size_t Leggi(char* buffer, std::size_t n) override {
      n = std::min(n, resto.size());
      std::memcpy(buffer, resto.data(), n);
      resto.remove_prefix(n);
      return n;
    }
    std::string_view resto;
  };
  struct Client final : Aggiornamenti::Client {
    explicit Client(std::string_view t) : testo(t) {}
    std::unique_ptr<Aggiornamenti::Ricezione> Get(const Aggiornamenti::Indirizzo&, Aggiornamenti::Scadenza) override {
      return std::make_unique<Ricezione>(testo);
    }
    std::string_view testo;
  };
  Aggiornamenti::SistemaSostituito sostituito_;
};

struct Banco {
  Banco() {
    fuzz::CasaDiProva();
    Lingua::Imposta("it");
  }
  Canale canale;
  Firma::ChiaveUsaEGetta chiave;
  Firma::ChiaveUsaEGetta altra;
  std::vector<std::string> chiavi{chiave.Pubblica()};
};

Banco& Prova() {
  static Banco* banco = new Banco;
  return *banco;
}

Json Chiedi(const std::string& testo, const std::vector<std::string>& chiavi) {
  Prova().canale.testo = testo;
  try {
    const Json esito = Aggiornamenti::Controlla(chiavi);
    const int forme = esito.contains("err") + esito.contains("aggiornato") + esito.contains("disponibile");
    Verifica(esito.is_object() && esito.contains("attuale") && forme == 1, "il controllo risponde in una delle sue forme");
    return esito;
  } catch (...) {
    Verifica(false, "il controllo non lancia");
    return {};
  }
}

bool Verificato(const Json& feed, const std::vector<std::string>& chiavi) {
  std::string motivo;
  const bool valido = Firma::Verifica(feed, chiavi, motivo);
  Verifica(valido == motivo.empty(), "un rifiuto ha il suo motivo, un feed valido nessuno");
  return valido;
}

bool ImprontaInForma(const std::string& impronta) {
  if (impronta.size() != 64) return false;
  for (char c : impronta) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  Banco& banco = Prova();
  const std::string testo(fuzz::Testo(dati, n));
  // Nobody but this process knows the key: whatever the text, nothing is offered.
  Verifica(!Chiedi(testo, banco.chiavi).contains("disponibile"), "un feed non firmato con la chiave non è offerto");

  Json feed;
  try {
    feed = LeggiJson(File::SenzaBom(testo));
  } catch (const std::runtime_error&) {
    return 0;
  } catch (...) {
    Verifica(false, "il feed si rifiuta solo con std::runtime_error");
  }
  if (!feed.is_object()) return 0;

  feed.erase("firma");
  feed["firma"] = Base64(banco.chiave.Firma(Firma::Messaggio(feed)));
  const bool forma = ImprontaInForma(Firma::Campo(feed, "sha256"));
  std::string motivo;
  Verifica(Firma::Verifica(feed, banco.chiavi, motivo) == forma, "un feed firmato verifica se la sua impronta è in forma");
  if (!forma) {
    Verifica(motivo == Lingua::Testo("firma.impronta"), "un'impronta fuori forma si dice tale");
    return 0;
  }
  // Offered exactly as signed when its version is newer.
  const Json risposta = Chiedi(TestoJson(feed), banco.chiavi);
  const std::string versione = Firma::Campo(feed, "versione");
  const auto membro = feed.find("versione");
  const bool nuova = membro != feed.end() && membro->is_string() && !versione.empty() &&
                     Aggiornamenti::PiuNuova(versione, risposta["attuale"].get<std::string>());
  Verifica(risposta.contains("disponibile") == nuova, "un feed firmato e più nuovo è offerto");
  if (nuova) {
    for (const char* campo : {"note", "note_en", "url"}) {
      Verifica(risposta[campo] == Firma::Campo(feed, campo), "l'offerta riporta i campi firmati");
    }
    Verifica(risposta["disponibile"] == versione, "l'offerta riporta la versione firmata");
  }

  // Which field and byte change follows from the input, so the fuzzer reaches every one.
  const std::size_t scelta = std::hash<std::string>{}(testo);
  const std::size_t indice = scelta % Firma::Campi.size();
  const std::string nome(Firma::Campi[indice]);
  std::string valore = Firma::Campo(feed, nome);

  Json cambiato = feed;
  if (valore.empty()) {
    valore = std::string(1, static_cast<char>(scelta >> 8));
  } else {
    const std::size_t dove = (scelta >> 8) % valore.size();
    valore[dove] = static_cast<char>(static_cast<unsigned char>(valore[dove]) ^ (1 + (scelta >> 24) % 255));
  }
  cambiato[nome] = valore;
  Verifica(!Verificato(cambiato, banco.chiavi), "un byte cambiato in un campo firmato non verifica");

  // Each check costs a verification: one more per input, chosen by it.
  switch ((scelta >> 32) % 5) {
    case 0:
      Verifica(!Verificato(feed, {banco.altra.Pubblica()}), "un'altra chiave non verifica");
      break;
    case 1:
      Verifica(Verificato(feed, {"non una chiave", Base64("x"), banco.chiave.Pubblica()}), "una chiave illeggibile si salta");
      break;
    case 2: {
      const std::string primo = Firma::Campo(feed, nome);
      if (indice + 1 == Firma::Campi.size() || primo.empty()) break;
      const std::string prossimo(Firma::Campi[indice + 1]);
      Json spostato = feed;
      spostato[prossimo] = primo.back() + Firma::Campo(feed, prossimo);
      spostato[nome] = primo.substr(0, primo.size() - 1);
      Verifica(!Verificato(spostato, banco.chiavi), "un byte spostato tra due campi firmati non verifica");
      break;
    }
    case 3:
      if (!Firma::Campo(feed, nome).empty()) {
        Json altroTipo = feed;
        altroTipo[nome] = Json::array({Firma::Campo(feed, nome)});
        Verifica(!Verificato(altroTipo, banco.chiavi), "un campo firmato che non è più un testo non verifica");
      }
      break;
    default: {
      Json aggiunto = feed;
      aggiunto[nome + "_" + std::to_string(scelta % 100)] = testo.substr(0, 16);
      aggiunto[std::string(1, static_cast<char>(std::toupper(nome[0]))) + nome.substr(1)] = "maiuscola";
      Verifica(Verificato(aggiunto, banco.chiavi), "i membri non firmati non contano");
    }
  }
  return 0;
}
