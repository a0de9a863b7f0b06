// The feed address, the version comparison, the package host test and the check of the feed.

#include "host/aggiornamenti/aggiornamenti.h"

#include "engine/rifiuto.h"
#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/base/percorsi.h"
#include "engine/lingua.h"
#include "engine/registro.h"
#include "host/aggiornamenti/canale.h"
#include "host/aggiornamenti/firma.h"
#include "host/aggiornamenti/impostazioni_build.h"
#include "host/aggiornamenti/indirizzo.h"
#include "host/aggiornamenti/sistema.h"
#include "host/api/api.h"

#include <chrono>
#include <limits>
#include <stdexcept>

namespace torvin::Aggiornamenti {

namespace {

// A feed is a few hundred bytes; anything far larger is not one.
constexpr std::size_t MassimoFeed = 1 << 20;
// The whole check, from resolving the feed's host to its last byte: the page waits for it.
constexpr auto DurataControllo = std::chrono::seconds(20);
// Counts hops, not requests: Richiedi follows the tenth redirect in a row and throws at the
// eleventh.
constexpr int MassimoRinvii = 10;

// Only these five statuses are followed; any other 3xx, such as 304, reaches the 200-299 test in
// Richiedi and is thrown as an error.
bool Rinvio(int stato) { return stato == 301 || stato == 302 || stato == 303 || stato == 307 || stato == 308; }

std::string_view Rifilato(std::string_view testo) {
  const auto spazio = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!testo.empty() && spazio(testo.front())) testo.remove_prefix(1);
  while (!testo.empty() && spazio(testo.back())) testo.remove_suffix(1);
  return testo;
}

}  // namespace

std::string IndirizzoPredefinito() { return TORVIN_AGG_FEED; }

const std::array<std::string, 4>& DominiAmmessi() {
  static const std::array<std::string, 4> domini = {TORVIN_AGG_DOMINIO_PAGINE, TORVIN_AGG_DOMINIO_PRINCIPALE,
                                                     TORVIN_AGG_DOMINIO_GREZZO, TORVIN_AGG_DOMINIO_PROPRIO};
  return domini;
}

// Any exception from locating or reading the file is swallowed, so an unreadable file or data
// folder falls back to the built-in address instead of failing. IndirizzoAmmesso and
// RinvioDelCanaleAmmesso call this as well, so an edited file changes the host they accept on
// their next call.
std::string IndirizzoCanale() {
  try {
    const auto testo = File::LeggiProprio(Percorsi::Unisci(Registro::CartellaDati(), "aggiornamenti-url.txt"));
    if (testo) {
      // The BOM goes before trimming; a file of only whitespace trims to empty and falls through
      // to the built-in address.
      const std::string_view indirizzo = Rifilato(File::SenzaBom(*testo));
      if (!indirizzo.empty()) return std::string(indirizzo);
    }
  } catch (...) {
  }
  return IndirizzoPredefinito();
}

// Non-digits only separate runs and signs are ignored: "v1.10.3-rc2" gives {1, 10, 3, 2} and "-1"
// gives {1}.
std::vector<std::int32_t> Numeri(std::string_view testo) {
  std::vector<std::int32_t> numeri;
  for (std::size_t i = 0; i < testo.size();) {
    if (testo[i] < '0' || testo[i] > '9') {
      ++i;
      continue;
    }
    std::int64_t valore = 0;
    bool troppo = false;
    for (; i < testo.size() && testo[i] >= '0' && testo[i] <= '9'; ++i) {
      valore = valore * 10 + (testo[i] - '0');
      // The 64-bit accumulator holds one more digit on any value up to INT32_MAX, so this test
      // catches the overflow before it can wrap; the reset keeps the rest of a long run bounded.
      if (valore > std::numeric_limits<std::int32_t>::max()) {
        troppo = true;
        valore = 0;
      }
    }
    numeri.push_back(troppo ? 0 : static_cast<std::int32_t>(valore));
  }
  return numeri;
}

// Number by number, with the shorter list padded by zeros: "1.10" against "1.9" is true (10 > 9),
// "1.2" against "1.2.0" is false because they are equal.
bool PiuNuova(std::string_view a, std::string_view b) {
  const auto x = Numeri(a);
  const auto y = Numeri(b);
  for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    const std::int32_t u = i < x.size() ? x[i] : 0;
    const std::int32_t v = i < y.size() ? y[i] : 0;
    if (u != v) return u > v;
  }
  return false;
}

bool IndirizzoAmmesso(std::string_view url, std::string& errore) {
  errore.clear();
  const auto indirizzo = LeggiIndirizzo(url);
  if (!indirizzo) {
    errore = "indirizzo non valido";
    return false;
  }
  if (indirizzo->Schema != "https") {
    errore = "l'aggiornamento si scarica solo da https";
    return false;
  }
  const std::string& host = indirizzo->Host;
  // The configured feed's own host is accepted without the suffix test; an empty host never
  // matches here.
  if (const auto canale = LeggiIndirizzo(IndirizzoCanale()); canale && !canale->Host.empty() && canale->Host == host) {
    return true;
  }
  for (const std::string& dominio : DominiAmmessi()) {
    // A suffix counts only at a label boundary: for a domain "d.tld", "cdn.d.tld" passes because
    // the byte before the suffix is '.', while "xd.tld" fails.
    if (host == dominio || (host.size() > dominio.size() && host.ends_with(dominio) &&
                            host[host.size() - dominio.size() - 1] == '.')) {
      return true;
    }
  }
  errore = "l'aggiornamento non arriva da un indirizzo di Torvin (" + host + ")";
  return false;
}

bool RinvioDelCanaleAmmesso(std::string_view url, std::string& errore) {
  const auto canale = LeggiIndirizzo(IndirizzoCanale());
  const auto indirizzo = LeggiIndirizzo(url);
  // Host and scheme must both equal the channel's, so an https feed cannot lead to plain http on
  // its own host. Only this path clears errore, since IndirizzoAmmesso clears it itself.
  if (canale && indirizzo && !canale->Host.empty() && indirizzo->Host == canale->Host && indirizzo->Schema == canale->Schema) {
    errore.clear();
    return true;
  }
  return IndirizzoAmmesso(url, errore);
}

std::unique_ptr<Ricezione> Richiedi(Client& client, std::string_view url, const Regola& ammesso, Scadenza scadenza) {
  std::string attuale(url);
  for (int rinvii = 0;; ++rinvii) {
    const auto indirizzo = LeggiIndirizzo(attuale);
    if (!indirizzo) throw std::runtime_error("indirizzo non valido: " + attuale);
    auto risposta = client.Get(*indirizzo, scadenza);
    const int stato = risposta->Stato();
    if (Rinvio(stato) && !risposta->Destinazione().empty()) {
      // Tested before following: with rinvii at 10, ten redirects have already been followed, so
      // one more throws.
      if (rinvii == MassimoRinvii) throw std::runtime_error("troppi rinvii a partire da " + std::string(url));
      // A target is resolved against the address just requested and parsed again before the rule
      // judges it, so the rule only sees addresses that parse.
      const auto prossimo = Risolvi(*indirizzo, risposta->Destinazione());
      std::string errore;
      if (!prossimo || !LeggiIndirizzo(*prossimo)) {
        throw std::runtime_error("il server rimanda a un indirizzo non valido: " + risposta->Destinazione());
      }
      if (!ammesso(*prossimo, errore)) throw std::runtime_error("rinvio rifiutato verso " + *prossimo + ": " + errore);
      attuale = *prossimo;
      continue;
    }
    if (stato < 200 || stato > 299) throw std::runtime_error("il server risponde " + std::to_string(stato) + " per " + attuale);
    return risposta;
  }
}

// The feed as the server sent it; JSON null, which counts as no feed, for a body larger than any
// feed, which is not read to its end. The deadline covers the parse as well as the transfer.
Json LeggiFeed() {
  const auto scadenza = std::chrono::steady_clock::now() + DurataControllo;
  std::string testo;
  {
    const auto client = Sistema::Attuale().NuovoClient();
    const auto risposta = Richiedi(*client, IndirizzoCanale(), RinvioDelCanaleAmmesso, scadenza);
    // A declared length over the limit refuses the feed before any byte is read; the loop enforces
    // the same limit on the bytes actually received.
    if (risposta->Lunghezza() > static_cast<std::int64_t>(MassimoFeed)) return Json();
    char buffer[16384];
    while (const std::size_t n = risposta->Leggi(buffer, sizeof buffer)) {
      testo.append(buffer, n);
      // The test follows the append, so at most one 16 KiB buffer beyond the limit is held before
      // giving up.
      if (testo.size() > MassimoFeed) return Json();
    }
  }
  return LeggiJson(File::SenzaBom(testo), scadenza);
}

Json Controlla(const std::vector<std::string>& chiavi) {
  Json risposta = Json::object();
  risposta["attuale"] = Api::VersioneAttuale();
  try {
    const Json feed = LeggiFeed();
    std::string versione;
    if (feed.is_object()) {
      if (const auto membro = feed.find("versione"); membro != feed.end()) {
        // A non-string "versione" throws and ends in the unreachable branch with this text as
        // "dettaglio"; a missing one, or a feed that is no object, such as the null for an
        // oversized body, leads to versione_ignota.
        if (!membro->is_string()) throw std::runtime_error("\"versione\" del feed non e' un testo");
        versione = membro->get<std::string>();
      }
    }
    if (versione.empty()) {
      ScriviRifiuto(risposta, "err", Rifiuto("aggiornamenti.versione_ignota"));
      return risposta;
    }
    // The signature is verified only when the feed offers a newer version; an equal or older one
    // answers "aggiornato" without any key.
    if (!PiuNuova(versione, risposta["attuale"].get<std::string>())) {
      risposta["aggiornato"] = true;
      return risposta;
    }
    std::string motivo;
    if (!Firma::Verifica(feed, chiavi, motivo)) {
      ScriviRifiuto(risposta, "err", Rifiuto("aggiornamenti.non_verificato", {motivo}));
      return risposta;
    }
    risposta["disponibile"] = versione;
    risposta["note"] = Firma::Campo(feed, "note");
    risposta["note_en"] = Firma::Campo(feed, "note_en");
    risposta["url"] = Firma::Campo(feed, "url");
  } catch (const std::exception& e) {
    // Any failure, whether network, redirect, status or JSON, maps to the one unreachable code,
    // with the exception's own text kept in "dettaglio".
    ScriviRifiuto(risposta, "err", Rifiuto("aggiornamenti.irraggiungibile"));
    risposta["dettaglio"] = e.what();
  } catch (...) {
    ScriviRifiuto(risposta, "err", Rifiuto("aggiornamenti.irraggiungibile"));
    risposta["dettaglio"] = "errore sconosciuto";
  }
  return risposta;
}

// No version comparison here: any feed whose signature verifies with Firma::Chiavi() is returned.
std::optional<Json> CanaleFirmato(std::string& errore) {
  errore.clear();
  Json feed;
  try {
    feed = LeggiFeed();
  } catch (...) {
    errore = "canale aggiornamenti non raggiungibile";
    return std::nullopt;
  }
  if (!feed.is_object()) {
    errore = "il canale non risponde con un feed";
    return std::nullopt;
  }
  std::string motivo;
  if (!Firma::Verifica(feed, Firma::Chiavi(), motivo)) {
    errore = Lingua::Formatta("firma.nonverificato", {motivo});
    return std::nullopt;
  }
  return feed;
}

namespace {

bool ImprontaDelFeed(const std::string& calcolata, const Json& feed) {
  const std::string attesa = Firma::Campo(feed, "sha256");
  bool uguale = calcolata.size() == attesa.size();
  for (std::size_t i = 0; uguale && i < attesa.size(); ++i) {
    const auto minuscola = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    uguale = minuscola(calcolata[i]) == minuscola(attesa[i]);
  }
  return uguale;
}

}  // namespace

bool ImprontaGiusta(const std::string& percorso, const Json& feed, std::string& errore) {
  errore.clear();
  // A throw from hashing passes to the caller and leaves the file in place; only a completed hash
  // that differs deletes it.
  if (ImprontaDelFeed(Firma::ImprontaFile(percorso), feed)) return true;
  File::Elimina(percorso);
  errore = Lingua::Testo("firma.pacchetto");
  return false;
}

bool ImprontaGiusta(File::Tenuto& file, const Json& feed, std::string& errore) {
  errore.clear();
  if (ImprontaDelFeed(Firma::ImprontaFile(file), feed)) return true;
  file.Elimina();
  errore = Lingua::Testo("firma.pacchetto");
  return false;
}

}  // namespace torvin::Aggiornamenti
