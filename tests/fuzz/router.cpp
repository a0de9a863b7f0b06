// A page message all the way through: the bridge reads it, the router answers it. Every reply
// is one compact UTF-8 JSON object with a known status, and the script that carries it back is
// printable ASCII that cannot end early.

#include "engine/base/json.h"
#include "engine/base/unicode.h"
#include "fuzz/comune.h"
#include "host/api/api.h"
#include "host/finestra/ponte.h"

#include <memory>

using namespace torvin;
using fuzz::Verifica;

namespace {

// Inputs that do not parse as a message are taken as "route<TAB>body", so that every route is
// reached directly too.
std::optional<Ponte::Richiesta> Richiesta(std::string_view testo) {
  if (const auto messaggio = Ponte::LeggiMessaggio(testo)) {
    if (messaggio->Canale != "api") return std::nullopt;
    return Ponte::LeggiRichiesta(messaggio->Dato);
  }
  const std::size_t tab = testo.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  Ponte::Richiesta richiesta;
  richiesta.Percorso = std::string(testo.substr(0, tab));
  const auto corpo = ProvaLeggiJson(testo.substr(tab + 1));
  if (!corpo) return std::nullopt;
  richiesta.Corpo = *corpo;
  return richiesta;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  fuzz::CasaDiProva();
  static Api* api = new Api();  // one router for the whole run, as the program has
  const auto richiesta = Richiesta(fuzz::Testo(dati, n));
  if (!richiesta) return 0;
  const Risposta risposta = api->Gestisci(richiesta->Percorso, richiesta->Corpo);
  Verifica(risposta.Corpo.is_object(), "la risposta è un oggetto");
  const int stato = risposta.Stato;
  // 403 only from the disk map, for a folder it cannot list.
  const bool mappaIlleggibile = stato == 403 && richiesta->Percorso == "/api/mappa";
  Verifica(stato == 200 || stato == 400 || stato == 404 || stato == 409 || stato == 500 || mappaIlleggibile,
           "uno stato noto");
  const std::string testo = Api::TestoJson(risposta.Corpo);
  Verifica(Utf8Valido(testo) == testo, "la risposta è UTF-8 valido");
  Verifica(ProvaLeggiJson(testo).has_value(), "la risposta si rilegge");
  for (const char c : testo) Verifica(static_cast<unsigned char>(c) >= 0x20, "la risposta è compatta, su una riga");
  const std::string script = Ponte::ScriptRisposta(richiesta->Id, stato, testo);
  for (const char c : script) Verifica(c >= 0x20 && c <= 0x7E, "lo script della risposta è ASCII stampabile");
  return 0;
}
