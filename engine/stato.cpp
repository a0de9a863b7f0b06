// The state document of the scan coordinator, and the forms of a finding and an item in it.

#include "engine/base/ambiente.h"
#include "engine/base/hash_testo.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "engine/motore.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string_view>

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

// A name that is not valid Unicode reaches the page with U+FFFD in it, which may be the real name
// of a sibling: the exact form travels beside it, and the routes act on that.
Json PercorsiEsatti(const std::vector<std::string>& percorsi, const std::string& profilo) {
  Json esatti = Json::array();
  bool qualcuno = false;
  for (const auto& p : percorsi) {
    const std::string mostrato = Formato::Tilde(p, profilo);
    const bool diverso = Utf8Valido(mostrato) != mostrato;
    esatti.push_back(diverso ? Json(FormaEsatta(mostrato)) : Json(nullptr));
    qualcuno = qualcuno || diverso;
  }
  return qualcuno ? esatti : Json();
}

Json VoceOggetto(const Voce& v, const std::string& profilo) {
  const std::string mostrato = Formato::Tilde(v.Percorso, profilo);
  Json voce = Json::object();
  voce["path"] = mostrato;
  voce["size"] = v.Peso;
  voce["size_h"] = Formato::TestoPeso(v.Peso);
  voce["when"] = Formato::TestoData(v.Modificato.value_or(0));
  voce["mtime"] = v.Modificato.value_or(0);
  if (Utf8Valido(mostrato) != mostrato) voce["path_esatto"] = FormaEsatta(mostrato);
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
  if (Json esatti = PercorsiEsatti(g.Percorsi, profilo); !esatti.is_null()) gruppo["paths_esatti"] = std::move(esatti);
  // A startup entry's identity, which the page sends back beside the entry's place in the list so
  // that a switch never lands on another entry that a scan put there since.
  if (!g.ChiaveAvvio.empty()) {
    gruppo["chiave"] = g.ChiaveAvvio;
    gruppo["nome_valore"] = g.NomeValore;
  }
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
  for (std::size_t i = 0; i < g.Percorsi.size(); ++i) {
    date.push_back(Formato::TestoData(i < g.Viste.size() ? g.Viste[i].Modificato.value_or(0) : 0));
  }
  gruppo["whens"] = std::move(date);
  if (Json esatti = PercorsiEsatti(g.Percorsi, profilo); !esatti.is_null()) gruppo["paths_esatti"] = std::move(esatti);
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
  return oggetto;
}

Json GruppoOggetto(const Ritrovamento& r, const Gruppo& g, const std::string& profilo) {
  Json gruppo = r.Tipo.empty() ? GruppoDiCopie(g, profilo) : GruppoConTipo(g, profilo);
  // A program also says when it was installed and whether its uninstall runs without a
  // window of its own, which the page tells the user before starting it.
  if (r.Tipo == "apps") {
    gruppo["installato"] = g.Installato;
    gruppo["silenziosa"] = g.Silenziosa;
  }
  return gruppo;
}

// "groups" comes last: the state document writes the groups' parts after the rest.
Json RitrovamentoConGruppi(const Ritrovamento& r, const std::string& profilo) {
  Json oggetto = RitrovamentoOggetto(r, profilo);
  if (!r.Gruppi.empty()) {
    Json gruppi = Json::array();
    for (const auto& g : r.Gruppi) gruppi.push_back(GruppoOggetto(r, *g, profilo));
    oggetto["groups"] = std::move(gruppi);
  }
  return oggetto;
}

// A digest of everything a group's part is written from. Routes and the uninstall watch change
// groups in place, so the part is kept by content, not by a flag someone must remember to set.
// Names come from the disk: the keyed hash keeps anyone from choosing two that share a digest.
class Impronta {
 public:
  void Metti(std::string_view s) { Mescola(HashTesto(s) + s.size()); }
  void Metti(std::uint64_t n) { Mescola(n); }
  void Metti(double d) {
    std::uint64_t bit = 0;
    std::memcpy(&bit, &d, sizeof bit);
    Mescola(bit);
  }
  void Metti(const std::vector<std::string>& elenco) {
    Metti(static_cast<std::uint64_t>(elenco.size()));
    for (const auto& s : elenco) Metti(std::string_view(s));
  }
  std::uint64_t Valore() const { return h_; }

 private:
  void Mescola(std::uint64_t x) {
    std::uint64_t h = h_ ^ x;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
    h_ = (h ^ (h >> 31)) + 0x9E3779B97F4A7C15ULL;
  }
  std::uint64_t h_ = 0x6A09E667F3BCC908ULL;
};

// What every group's text depends on beyond the group: the profile folder (paths are shown under
// "~") and the time zone (dates are local; the offsets now and half a year on tell a new zone).
struct Contesto {
  std::string profilo;
  std::uint64_t impronta = 0;
};

Contesto ContestoAttuale() {
  const Ambiente& ambiente = Ambiente::Attuale();
  Contesto c{Profilo()};
  const std::int64_t ora = ambiente.OraUnixMs() / 1000;
  Impronta i;
  i.Metti(std::string_view(c.profilo));
  for (const std::int64_t quando : {ora, ora + 183 * 86400}) i.Metti(static_cast<std::uint64_t>(ambiente.ScostamentoLocale(quando)));
  c.impronta = i.Valore();
  return c;
}

std::uint64_t ImprontaGruppo(const Ritrovamento& r, const Gruppo& g, const Contesto& contesto) {
  Impronta i;
  i.Metti(contesto.impronta);
  i.Metti(std::string_view(r.Tipo));
  i.Metti(g.Percorsi);
  i.Metti(g.Pesi);
  // Only the dates of the copies are shown.
  i.Metti(static_cast<std::uint64_t>(g.Viste.size()));
  for (const Voce& v : g.Viste) i.Metti(v.Modificato.value_or(0));
  for (const std::string* s : {&g.Nome, &g.Dettagli, &g.Icona, &g.Via}) i.Metti(std::string_view(*s));
  i.Metti(static_cast<std::uint64_t>(g.Peso));
  i.Metti(g.Installato);
  i.Metti(static_cast<std::uint64_t>(g.Spento) | static_cast<std::uint64_t>(g.Admin) << 1 |
          static_cast<std::uint64_t>(g.Silenziosa) << 2);
  return i.Valore();
}

// The group's part of the document: the one kept on the group while its digest still matches.
const std::string& TestoGruppo(const Ritrovamento& r, const Gruppo& g, const Contesto& contesto) {
  const std::uint64_t impronta = ImprontaGruppo(r, g, contesto);
  if (!g.NelloStato || g.NelloStato->Impronta != impronta) {
    g.NelloStato =
        std::make_shared<const Gruppo::Scritto>(Gruppo::Scritto{impronta, TestoJson(GruppoOggetto(r, g, contesto.profilo))});
  }
  return g.NelloStato->Testo;
}

// Writes an object's members after others already written: ,"key":value for each.
void AggiungiMembri(std::string& uscita, const Json& oggetto) {
  for (const auto& [chiave, valore] : oggetto.items()) {
    uscita += ',';
    uscita += TestoJson(Json(chiave));
    uscita += ':';
    uscita += TestoJson(valore);
  }
}

// Writes an object leaving it open, so that more members can follow.
void ApriOggetto(std::string& uscita, const Json& oggetto) {
  const std::string testo = TestoJson(oggetto);
  uscita.append(testo, 0, testo.size() - 1);
}

}  // namespace

Json Motore::VoceJson(const Voce& voce) { return VoceOggetto(voce, Profilo()); }

Json Motore::VoceJson(const Voce& voce, const std::string& profilo) { return VoceOggetto(voce, profilo); }

Json Motore::RitrovamentoJson(const Ritrovamento& ritrovamento) {
  return RitrovamentoConGruppi(ritrovamento, Profilo());
}

void Motore::ScriviGruppi(const Ritrovamento& ritrovamento) {
  if (ritrovamento.Gruppi.empty()) return;
  const Contesto contesto = ContestoAttuale();
  for (const auto& g : ritrovamento.Gruppi) TestoGruppo(ritrovamento, *g, contesto);
}

Json Motore::StatoJson(const std::function<Json()>& pagine) { return LeggiJson(*StatoTesto(pagine)); }

std::shared_ptr<const std::string> Motore::StatoTesto(const std::function<Json()>& pagine) {
  std::lock_guard<std::mutex> tieni(blocco_);
  if (statoInCache_ && versioneCache_ == versione_) return statoInCache_;

  const Contesto contesto = ContestoAttuale();
  const std::string& profilo = contesto.profilo;
  const auto scriviGruppi = [&](std::string& uscita, const Ritrovamento& r) {
    uscita += ",\"groups\":[";
    bool primo = true;
    for (const auto& g : r.Gruppi) {
      if (!primo) uscita += ',';
      primo = false;
      uscita += TestoGruppo(r, *g, contesto);
    }
    uscita += ']';
  };

  // Writing 8 MB into memory already touched saves a page fault every 4 KB.
  std::string testo;
  if (statoInCache_ && statoInCache_.use_count() == 1) {
    std::atomic_thread_fence(std::memory_order_acquire);  // the last reader's use ends before this
    testo = std::move(*statoInCache_);
    testo.clear();
  } else if (statoInCache_) {
    testo.reserve(statoInCache_->size() + statoInCache_->size() / 8);
  }
  testo += "{\"sections\":[";
  bool primaSezione = true;
  std::vector<const Ritrovamento*> cestinabili;
  for (const Meta& m : ElencoSezioni()) {
    const StatoSezione& s = sezioni_.find(m.Id)->second;
    for (const auto& r : s.Ritrovamenti) {
      if (r->Modo == "delete") cestinabili.push_back(r.get());
    }

    std::int64_t totale = 0;
    for (const auto& r : s.Ritrovamenti) {
      if (r->Modo == "delete") totale += r->Totale();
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
    // "findings" follows, written from the parts; then what only some sections have.
    Json coda = Json::object();
    // Findings keep the words of their scan: the page tells which ones a new scan would reword.
    if (!s.Ritrovamenti.empty()) coda["lingua"] = s.Lingua;
    if (m.Id == "avvio") {
      std::int64_t gruppi = 0;
      for (const auto& r : s.Ritrovamenti) gruppi += static_cast<std::int64_t>(r->Gruppi.size());
      coda["avvio_n"] = gruppi;
    }
    const auto app = std::find_if(s.Ritrovamenti.begin(), s.Ritrovamenti.end(),
                                  [](const RitrovamentoPtr& r) { return r->Tipo == "apps"; });
    if (app != s.Ritrovamenti.end()) {
      // A folder shared by several programs counts once per program here, unlike the finding's total.
      std::int64_t somma = 0;
      for (const auto& g : (*app)->Gruppi) somma += g->Peso;
      coda["apps_n"] = (*app)->Gruppi.size();
      coda["apps_h"] = Formato::TestoPeso(somma);
    }
    if (!primaSezione) testo += ',';
    primaSezione = false;
    ApriOggetto(testo, sezione);
    testo += ",\"findings\":[";
    for (std::size_t i = 0; i < s.Ritrovamenti.size(); ++i) {
      const Ritrovamento& r = *s.Ritrovamenti[i];
      if (i > 0) testo += ',';
      ApriOggetto(testo, RitrovamentoOggetto(r, profilo));
      if (!r.Gruppi.empty()) scriviGruppi(testo, r);
      testo += '}';
    }
    testo += ']';
    AggiungiMembri(testo, coda);
    testo += '}';
  }
  testo += ']';

  Json resto = Json::object();
  resto["busy"] = occupato_;
  resto["ver"] = versione_;
  resto["pagine"] = pagine();
  resto["sistema"] = "windows";
  resto["lingua"] = Lingua::Corrente();
  resto["lingue"] = Lingua::Elenco()["lingue"];
  // The sections' totals add up what each offers; a file two of them offer is freed only once.
  // Items change only by leaving the list, groups are digested as their parts are written above.
  Impronta da;
  for (const Ritrovamento* r : cestinabili) {
    da.Metti(r->Serie());
    da.Metti(static_cast<std::uint64_t>(r->Voci.size()));
    da.Metti(static_cast<std::uint64_t>(r->Totale()));
    da.Metti(static_cast<std::uint64_t>(r->Gruppi.size()));
    for (const auto& g : r->Gruppi) da.Metti(g->NelloStato ? g->NelloStato->Impronta : ImprontaGruppo(*r, *g, contesto));
  }
  if (da.Valore() != unicoDa_) {
    unico_ = TotaleDistinto(cestinabili);
    unicoDa_ = da.Valore();
  }
  resto["total_unique"] = unico_;
  resto["total_unique_h"] = Formato::TestoPeso(unico_);
  AggiungiMembri(testo, resto);
  testo += '}';

  statoInCache_ = std::make_shared<std::string>(std::move(testo));
  versioneCache_ = versione_;
  return statoInCache_;
}

}  // namespace torvin
