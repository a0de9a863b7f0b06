// The firewall page: the snapshot with its texts, the program chooser, and the changes, which
// run in one elevated batch and are answered inline.

#include "host/api/api.h"

#include "engine/base/ambiente.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "tools/firewall/firewall.h"

namespace torvin {

namespace {

std::string NomeRete(const std::string& profilo) { return Lingua::Testo("fwe." + profilo); }

// Builds one network profile's switch for the page. The note is joined from up to three texts: an
// "in use" prefix, then either the on text (incoming blocked or allowed) or the off text, then a
// block-all suffix. The switch's value is whether the profile is on.
Json Interruttore(const ProfiloFirewall& p) {
  std::string nota = p.InUso ? Lingua::Testo("fwe.inuso") : "";
  nota += p.Acceso ? Lingua::Testo(p.EntrataBloccata ? "fwe.acceso.blocca" : "fwe.acceso.passa") : Lingua::Testo("fwe.spento");
  if (p.BloccaTutto) nota += Lingua::Testo("fwe.bloccotutto");
  Json voce = Json::object();
  voce["id"] = p.Nome;
  voce["nome"] = Lingua::Formatta("fwe.rete", {NomeRete(p.Nome)});
  voce["nota"] = nota;
  voce["valore"] = p.Acceso;
  return voce;
}

// A program's row. Only nonzero counts become labels, so Entrata 3, Uscita 0, Consentite 2,
// Bloccate 1 gives ["3 in entrata", "2 consentono", "1 bloccano"]. The path is shown with the
// profile folder as "~".
Json Programma(const ProgrammaFirewall& p, const std::string& profilo) {
  Json etichette = Json::array();
  const std::pair<std::int32_t, const char*> conti[] = {
      {p.Entrata, " in entrata"}, {p.Uscita, " in uscita"}, {p.Consentite, " consentono"}, {p.Bloccate, " bloccano"}};
  for (const auto& [quante, testo] : conti) {
    if (quante > 0) etichette.push_back(std::to_string(quante) + testo);
  }
  Json voce = Json::object();
  voce["percorso"] = Formato::Tilde(p.Percorso, profilo);
  voce["nome"] = p.Nome;
  // Any active rule counts as permitted, and a single counted Nostre rule is enough to make the
  // row removable.
  voce["permesso"] = p.Attive > 0;
  voce["etichette"] = std::move(etichette);
  voce["rimovibile"] = p.Nostre > 0;
  voce["nostre"] = p.Nostre;
  return voce;
}

// At most one change per entry; anything that is not one is passed over unreported.
std::optional<Firewall::Azione> Azione(const Json& voce) {
  if (!voce.is_object()) return std::nullopt;
  const std::string tipo = Api::LeggiTesto(voce, "tipo").value_or("");
  const bool valore = Api::LeggiSiNo(voce, "valore");
  const std::string percorso = Formato::Espandi(Api::LeggiTesto(voce, "percorso").value_or(""));
  // Switch kinds keep their path and value as sent, even an empty path. Only the kinds below need
  // a path.
  if (tipo == "attivo" || tipo == "dominio" || tipo == "privato" || tipo == "pubblico" || tipo == "programma") {
    return Firewall::Azione{tipo, percorso, valore, "", ""};
  }
  if (percorso.empty()) return std::nullopt;
  if (tipo == "crea") {
    std::string verso = Api::LeggiTesto(voce, "verso").value_or("");
    // A missing or unknown direction becomes "entrambe", so a bare "crea" entry covers both ways.
    if (verso != "entrata" && verso != "uscita") verso = "entrambe";
    return Firewall::Azione{tipo, percorso, valore, verso, ""};
  }
  // A removal ignores any "valore" the page sent.
  if (tipo == "rimuovi") return Firewall::Azione{tipo, percorso, false, "", ""};
  return std::nullopt;
}

}  // namespace

Risposta Api::FirewallStato(const Json&) {
  const StatoFirewall stato = Firewall::Leggi();
  Json risposta = Json::object();
  // A failed read still answers 200 with empty lists, so the page can show the reason instead of a
  // broken request.
  if (!stato.Ok) {
    risposta["disponibile"] = false;
    Nota(risposta, "err", Rifiuto("firewall.lettura", stato.Errore, {stato.Errore}));
    risposta["ascolto"] = Json::array();
    risposta["elenco"] = Json::array();
    return {std::move(risposta), 200};
  }
  // Starts true and stays true only while every profile is on. A snapshot with no profiles
  // therefore counts as all on.
  bool attivo = true;
  const ProfiloFirewall* inUso = nullptr;
  Json interruttori = Json::array();
  for (const ProfiloFirewall& p : stato.Profili) {
    attivo = attivo && p.Acceso;
    // The first profile marked in use names the network in the status line. With none, the status
    // line uses the unknown text.
    if (!inUso && p.InUso) inUso = &p;
    interruttori.push_back(Interruttore(p));
  }
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  Json elenco = Json::array();
  for (const ProgrammaFirewall& p : stato.Programmi) elenco.push_back(Programma(p, profilo));

  risposta["disponibile"] = true;
  risposta["attivo"] = attivo;
  risposta["testata"] = Lingua::Testo("fwe.testata");
  risposta["nota_attivo"] = Lingua::Testo(attivo ? "fwe.tutti" : "fwe.nontutti");
  risposta["stat"] = inUso ? Lingua::Formatta("fwe.stat", {NomeRete(inUso->Nome)}) : Lingua::Testo("fwe.stat.ignota");
  risposta["nota_elenco"] = Lingua::Testo("fwe.elenco");
  risposta["interruttori"] = std::move(interruttori);
  risposta["elenco"] = std::move(elenco);
  risposta["puo_creare"] = true;
  risposta["marchio"] = std::string(Firewall::Marchio);
  // Always an empty list here, on both the failed and the read path.
  risposta["ascolto"] = Json::array();
  return {std::move(risposta), 200};
}

Risposta Api::FirewallScegli(const Json&) {
  const auto scelto = Formato::ScegliFile(Lingua::Testo("fw.scegli.titolo"), Lingua::Testo("fw.scegli.exe"),
                                          Lingua::Testo("fw.scegli.tutti"),
                                          Ambiente::Attuale().Cartella(CartellaNota::Programmi));
  Json risposta = Json::object();
  // A cancelled dialog is not an error: the page gets {"annullato": true} with 200.
  if (!scelto) {
    risposta["annullato"] = true;
    return {std::move(risposta), 200};
  }
  risposta["percorso"] = Formato::Tilde(*scelto);
  risposta["nome"] = Firewall::NomeProgramma(*scelto);
  return {std::move(risposta), 200};
}

Risposta Api::FirewallApplica(const Json& corpo) {
  const Json* voci = LeggiLista(corpo, "azioni");
  // From 1 to 200 entries are accepted. An empty list, a missing list or one longer than 200 is
  // refused with 400 before anything is read.
  if (!voci || voci->empty() || voci->size() > 200) return {Errore(Rifiuto("api.fw_nessuna_modifica")), 400};
  std::vector<Firewall::Azione> azioni;
  for (const Json& voce : *voci) {
    if (auto azione = Azione(voce)) azioni.push_back(std::move(*azione));
  }
  Json risposta = Json::object();
  // Every entry was passed over, so nothing runs. This is answered with 200 and "ok" false, unlike
  // the 400 for a bad list.
  if (azioni.empty()) {
    risposta["ok"] = false;
    Nota(risposta, "err", Rifiuto("api.fw_non_trattabile"));
    return {std::move(risposta), 200};
  }
  // All kept changes go in one call. "ok" is true only when that call returns no refusal.
  const std::optional<Rifiuto> errore = Firewall::Applica(azioni);
  risposta["ok"] = !errore;
  if (errore) Nota(risposta, "err", *errore);
  return {std::move(risposta), 200};
}

}  // namespace torvin
