// The process page: the list with the machine's memory, and the polite close of one program.

#include "engine/base/ambiente.h"
#include "engine/formato.h"
#include "host/api/api.h"
#include "tools/processi/processi.h"

#include <cmath>

namespace torvin {

namespace {

// The icon key keeps the raw executable path, while "percorso" is that same path passed through
// Formato::Tilde with the profile folder.
Json VoceJson(const Processi::Voce& v, std::string_view profilo) {
  Json o = Json::object();
  o["pid"] = v.Pid;
  o["cpu"] = Api::UnDecimale(v.Cpu);
  o["mem"] = v.Memoria;
  o["nome"] = v.Nome;
  o["icona"] = v.Percorso;
  o["tempo"] = v.Tempo;
  o["utente"] = v.Utente;
  o["percorso"] = Formato::Tilde(v.Percorso, profilo);
  o["letti"] = v.Letti;
  o["scritti"] = v.Scritti;
  return o;
}

}  // namespace

// Values too large to carry a decimal stay as they are. nearbyint rounds halves to even in the
// default rounding mode.
double Api::UnDecimale(double quota) {
  // The negated comparison also returns NaN unchanged, since every comparison with NaN is false.
  if (!(std::fabs(quota) < 1e16)) return quota;
  // Example: 12.34 becomes 123.4, nearbyint gives 123, and dividing by 10 gives 12.3.
  return std::nearbyint(quota * 10) / 10;
}

// Builds the process page: one entry per process, their count, an always empty "carico" list and
// the time in seconds.
Risposta Api::ProcessiElenco(const Json&) {
  const std::vector<Processi::Voce> voci = Processi::Elenco();
  // Read once and shared by every entry's shortened path.
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  Json processi = Json::array();
  for (const Processi::Voce& v : voci) processi.push_back(VoceJson(v, profilo));
  Json risposta = Json::object();
  risposta["processi"] = std::move(processi);
  risposta["totale"] = voci.size();
  risposta["carico"] = Json::array();
  risposta["t"] = Formato::Secondi(Ambiente::Attuale().OraUnixMs());
  risposta["nota_cpu"] = "%CPU come media fra due letture (fonte: Windows)";
  // When Processi::Memoria reports failure, the "memoria" key is left out of the reply instead of
  // being sent with zeros.
  if (const Processi::StatoMemoria m = Processi::Memoria(); m.Ok) {
    Json segmento = Json::object();
    segmento["etichetta"] = "in uso";
    segmento["valore"] = m.Usata;
    segmento["colore"] = "#3d94a8";
    Json memoria = Json::object();
    memoria["usata"] = m.Usata;
    memoria["totale"] = m.Totale;
    memoria["libera"] = m.Libera;
    memoria["segmenti"] = Json::array({segmento});
    risposta["memoria"] = std::move(memoria);
  }
  return {std::move(risposta), 200};
}

// Only a missing or non-integer pid answers 400; a close that fails still answers 200 with "ok"
// false.
Risposta Api::ProcessiChiudi(const Json& corpo) {
  const std::optional<int> pid = LeggiIntero(corpo, "pid");
  if (!pid) return {Errore(Rifiuto("api.pid_mancante")), 400};
  const std::optional<Rifiuto> errore = Processi::Chiudi(*pid);
  Json risposta = Json::object();
  risposta["ok"] = !errore;
  // A refusal with empty text is replaced by the generic processi.non_riuscito reason.
  if (errore) Nota(risposta, "err", errore->Testo.empty() ? Rifiuto("processi.non_riuscito") : *errore);
  return {std::move(risposta), 200};
}

}  // namespace torvin
