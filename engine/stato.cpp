// The state document of the scan coordinator, and the forms of a finding and an item in it.

#include "engine/base/ambiente.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "engine/motore.h"

#include <algorithm>

namespace torvin {

namespace {

// The page lists the rest of a finding's items through "/api/voci"; polling stays cheap.
constexpr std::size_t VociNelloStato = 300;

// Thousands of paths go into one document: the profile folder is read once for all of them.
std::string Profilo() { return Ambiente::Attuale().Cartella(CartellaNota::Profilo); }

Json PercorsiMostrati(const std::vector<std::string>& percorsi, const std::string& profilo) {
  Json elenco = Json::array();
  for (const auto& p : percorsi) elenco.push_back(Formato::Tilde(p, profilo));
  return elenco;
}

Json VoceOggetto(const Voce& v, const std::string& profilo) {
  Json voce = Json::object();
  voce["path"] = Formato::Tilde(v.Percorso, profilo);
  voce["size"] = v.Peso;
  voce["size_h"] = Formato::TestoPeso(v.Peso);
  voce["when"] = Formato::TestoData(v.Modificato);
  voce["mtime"] = v.Modificato;
  return voce;
}

Json GruppoConTipo(const Gruppo& g, const std::string& profilo) {
  Json gruppo = Json::object();
  gruppo["name"] = g.Nome;
  gruppo["bundle"] = g.Dettagli;
  gruppo["size"] = g.Peso;
  gruppo["size_h"] = Formato::TestoPeso(g.Peso);
  gruppo["n"] = g.Percorsi.size();
  gruppo["icon_src"] = g.Icona;
  gruppo["url"] = "";
  gruppo["via"] = g.Via;
  gruppo["spento"] = g.Spento;
  gruppo["admin"] = g.Admin;
  Json pesi = Json::array();
  for (const auto& p : g.Pesi) pesi.push_back(p);
  gruppo["pesi"] = std::move(pesi);
  gruppo["deboli"] = Json::array();
  gruppo["paths"] = PercorsiMostrati(g.Percorsi, profilo);
  return gruppo;
}

// A set of identical files: one copy's size and what keeping only one would free.
Json GruppoDiCopie(const Gruppo& g, const std::string& profilo) {
  const std::int64_t spreco = Spreco(g);
  Json gruppo = Json::object();
  gruppo["size"] = g.Peso;
  gruppo["size_h"] = Formato::TestoPeso(g.Peso);
  gruppo["waste"] = spreco;
  gruppo["waste_h"] = Formato::TestoPeso(spreco);
  gruppo["paths"] = PercorsiMostrati(g.Percorsi, profilo);
  // Each copy's date, in the order of the paths ("-" where unknown), so the user can tell them apart.
  Json date = Json::array();
  for (std::size_t i = 0; i < g.Percorsi.size(); ++i) date.push_back(Formato::TestoData(i < g.Modificati.size() ? g.Modificati[i] : 0));
  gruppo["whens"] = std::move(date);
  return gruppo;
}

Json RitrovamentoOggetto(const Ritrovamento& r, const std::string& profilo) {
  const std::int64_t totale = r.Totale();
  Json oggetto = Json::object();
  oggetto["id"] = r.Id;
  oggetto["name"] = r.Nome;
  oggetto["mode"] = r.Modo;
  oggetto["note"] = r.Nota;
  oggetto["hint"] = r.Suggerimento;
  oggetto["unmeasured"] = r.NonMisurato;
  oggetto["total"] = totale;
  oggetto["total_h"] = Formato::TestoPeso(totale);
  oggetto["count"] = r.Conteggio();
  oggetto["kind"] = r.Tipo.empty() ? Json(nullptr) : Json(r.Tipo);
  Json voci = Json::array();
  const std::size_t quante = std::min(r.Voci.size(), VociNelloStato);
  for (std::size_t i = 0; i < quante; ++i) voci.push_back(VoceOggetto(r.Voci[i], profilo));
  oggetto["items"] = std::move(voci);
  if (!r.Gruppi.empty()) {
    Json gruppi = Json::array();
    for (const auto& g : r.Gruppi) {
      Json gruppo = r.Tipo.empty() ? GruppoDiCopie(*g, profilo) : GruppoConTipo(*g, profilo);
      // A program also says when it was installed and whether its uninstall runs without a
      // window of its own, which the page tells the user before starting it.
      if (r.Tipo == "apps") {
        gruppo["installato"] = g->Installato;
        gruppo["silenziosa"] = g->Silenziosa;
      }
      gruppi.push_back(std::move(gruppo));
    }
    oggetto["groups"] = std::move(gruppi);
  }
  return oggetto;
}

}  // namespace

Json Motore::VoceJson(const Voce& voce) { return VoceOggetto(voce, Profilo()); }

Json Motore::VoceJson(const Voce& voce, const std::string& profilo) { return VoceOggetto(voce, profilo); }

Json Motore::RitrovamentoJson(const Ritrovamento& ritrovamento) {
  return RitrovamentoOggetto(ritrovamento, Profilo());
}

Json Motore::StatoJson(const std::function<Json()>& pagine) {
  std::lock_guard<std::mutex> tieni(blocco_);
  if (statoInCache_ && versioneCache_ == versione_) return *statoInCache_;

  const std::string profilo = Profilo();
  Json sezioni = Json::array();
  for (const Meta& m : ElencoSezioni()) {
    const StatoSezione& s = sezioni_.find(m.Id)->second;

    Json ritrovamenti = Json::array();
    std::int64_t totale = 0;
    for (const auto& r : s.Ritrovamenti) {
      Json oggetto = RitrovamentoOggetto(*r, profilo);
      if (r->Modo == "delete") totale += oggetto["total"].get<std::int64_t>();
      ritrovamenti.push_back(std::move(oggetto));
    }

    Json negati = Json::array();
    for (const auto& [cartella, n] : s.NegatiPeggiori) {
      Json voce = Json::object();
      voce["cartella"] = cartella;  // already in display form
      voce["n"] = n;
      negati.push_back(std::move(voce));
    }

    Json sezione = Json::object();
    sezione["id"] = m.Id;
    sezione["name"] = m.Nome;
    sezione["desc"] = m.Desc;
    sezione["scanning"] = s.InCorso;
    sezione["scanned"] = s.Completata;
    sezione["queued"] = std::find(coda_.begin(), coda_.end(), m.Id) != coda_.end();
    sezione["status"] = s.Testo;
    sezione["denied"] = s.Negati;
    sezione["denied_top"] = std::move(negati);
    sezione["last_scan"] = s.UltimaScansione;
    sezione["total"] = totale;
    sezione["total_h"] = Formato::TestoPeso(totale);
    sezione["findings"] = std::move(ritrovamenti);
    if (m.Id == "avvio") {
      std::int64_t gruppi = 0;
      for (const auto& r : s.Ritrovamenti) gruppi += static_cast<std::int64_t>(r->Gruppi.size());
      sezione["avvio_n"] = gruppi;
    }
    const auto app = std::find_if(s.Ritrovamenti.begin(), s.Ritrovamenti.end(),
                                  [](const RitrovamentoPtr& r) { return r->Tipo == "apps"; });
    if (app != s.Ritrovamenti.end()) {
      // A folder shared by several programs counts once per program here, unlike the finding's total.
      std::int64_t somma = 0;
      for (const auto& g : (*app)->Gruppi) somma += g->Peso;
      sezione["apps_n"] = (*app)->Gruppi.size();
      sezione["apps_h"] = Formato::TestoPeso(somma);
    }
    sezioni.push_back(std::move(sezione));
  }

  Json stato = Json::object();
  stato["sections"] = std::move(sezioni);
  stato["busy"] = occupato_;
  stato["ver"] = versione_;
  stato["pagine"] = pagine();
  stato["sistema"] = "windows";
  stato["lingua"] = Lingua::Corrente();
  stato["lingue"] = Lingua::Elenco()["lingue"];

  statoInCache_ = stato;
  versioneCache_ = versione_;
  return stato;
}

}  // namespace torvin
