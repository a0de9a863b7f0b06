// Moving the picks of a plan: in units (those that share a set of identical files, or lie in a
// planned folder, together), a folder before what it holds; each set judged once by its copies,
// its copy to keep looked at again right before each move of the set, and each pick checked right
// before its own move, its journal line written between the two.

#include "engine/piano/piano_interno.h"

#include "engine/base/canonico.h"
#include "engine/base/percorsi.h"
#include "engine/base/sostituibile.h"
#include "engine/base/unicode.h"
#include "engine/lingua.h"

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <unordered_map>

namespace torvin::Piano {

namespace {

using Stato = Verifica::Stato;

// What a set came to, judged by all its copies. Cambiata: a copy it picks changed since the scan.
enum class Giudizio { DaFare, Resta, UltimaCopia, TenutaCambiata, Cambiata };
struct Giudicato {
  Giudizio Come = Giudizio::DaFare;
  std::optional<std::size_t> Superstite;  // the copy that stays
  Elenco::Identita SuperstiteOra;         // its identity as read when it was chosen
};

const Osservatore& SenzaOsservatore() {
  static const Osservatore nessuno;
  return nessuno;
}

// An entry of a folder, whatever path reached it: the folder's identity and the name.
struct VoceDi {
  Elenco::Identita Cartella;
  std::string Nome;  // folded: the system matches names ignoring case
  friend bool operator==(const VoceDi&, const VoceDi&) = default;
};
struct HashVoceDi {
  std::size_t operator()(const VoceDi& v) const {
    SipHash h(ChiaveDelProcesso());
    h.AggiungiNumero(v.Cartella.Volume);
    h.AggiungiNumero(v.Cartella.File.Basso);
    h.AggiungiNumero(v.Cartella.File.Alto);
    h.Aggiungi(v.Nome);
    return static_cast<std::size_t>(h.Fine());
  }
};

class Esecuzione {
 public:
  Esecuzione(const Pianificato& piano, Registro::Aperto& registro)
      : piano_(piano), mosse_(piano.Mosse), registro_(registro), fini_(mosso_.Fini), insiemi_(piano.Insiemi.size()) {
    for (const Mossa& m : mosse_) fini_.push_back(m.Prima ? Fine::Doppia : Fine::DaFare);
  }

  Mosso Tutto() {
    if (piano_.Via->TuttoONiente && Attive() > 1 && !TuttoCome()) {
      mosso_.Rifiutato.emplace(409, Rifiuto("piano.cambiato"));
      return std::move(mosso_);
    }
    for (const std::vector<std::size_t>& unita : Unita()) EseguiUnita(unita);
    mosso_.Spostati = cestino_.Concludi();
    return std::move(mosso_);
  }

 private:
  std::size_t Attive() const { return static_cast<std::size_t>(std::count(fini_.begin(), fini_.end(), Fine::DaFare)); }

  // Every path of a group that goes whole or stays, checked before any of them moves: one that
  // changed holds the others where they are.
  bool TuttoCome() {
    bool tutto = true;
    for (std::size_t i = 0; i < mosse_.size(); ++i) {
      if (fini_[i] != Fine::DaFare || Verifica::Esamina(mosse_[i].Vista).Come != Stato::Cambiato) continue;
      fini_[i] = Fine::Cambiata;
      Cambiato(mosse_[i].Vista);
      tutto = false;
    }
    if (tutto) return true;
    for (std::size_t i = 0; i < mosse_.size(); ++i) {
      if (fini_[i] == Fine::Doppia) continue;
      if (fini_[i] == Fine::DaFare) fini_[i] = Fine::Trattenuta;
      mosso_.Turni.push_back(i);
    }
    return false;
  }

  // A pick that changed since the scan, told once.
  void Cambiato(const Verifica::Vista& vista) {
    if (!cambiati_.insert(vista.Percorso).second) return;
    mosso_.Cambiati.push_back(piano_.Mostrato(vista.Percorso));
    // A folder the user was shown: a program that keeps writing there is the likely cause.
    if (vista.Tipo == Genere::Cartella) mosso_.CartellaCambiata = true;
  }

  // How deep a pick lies in planned folders: a folder goes before what it holds.
  std::size_t Livello(std::size_t i) const {
    std::size_t livello = 0;
    for (std::optional<std::size_t> c = mosse_[i].Cartella; c && livello <= mosse_.size(); c = mosse_[*c].Cartella) ++livello;
    return livello;
  }

  // The picks in units, each at the place of its first pick; inside one, by depth, then in order.
  std::vector<std::vector<std::size_t>> Unita() const {
    std::vector<std::size_t> capo(mosse_.size());
    std::iota(capo.begin(), capo.end(), 0);
    const std::function<std::size_t(std::size_t)> trova = [&](std::size_t i) {
      while (capo[i] != i) i = capo[i] = capo[capo[i]];
      return i;
    };
    const auto unisci = [&](std::size_t a, std::size_t b) {
      a = trova(a);
      b = trova(b);
      capo[std::max(a, b)] = std::min(a, b);
    };
    std::unordered_map<std::size_t, std::size_t> primaDelSet;
    for (std::size_t i = 0; i < mosse_.size(); ++i) {
      if (fini_[i] != Fine::DaFare) continue;
      for (const std::size_t s : mosse_[i].Insiemi) {
        const auto [posto, nuovo] = primaDelSet.try_emplace(s, i);
        if (!nuovo) unisci(posto->second, i);
      }
      if (mosse_[i].Cartella) unisci(*mosse_[i].Cartella, i);
    }
    std::map<std::size_t, std::vector<std::size_t>> perCapo;
    for (std::size_t i = 0; i < mosse_.size(); ++i) {
      if (fini_[i] == Fine::DaFare) perCapo[trova(i)].push_back(i);
    }
    std::vector<std::vector<std::size_t>> unita;
    for (auto& [primo, membri] : perCapo) {
      std::vector<std::pair<std::size_t, std::size_t>> ordine;
      for (const std::size_t i : membri) ordine.emplace_back(Livello(i), i);
      std::sort(ordine.begin(), ordine.end());
      std::vector<std::size_t> ordinati;
      for (const auto& [livello, i] : ordine) ordinati.push_back(i);
      unita.push_back(std::move(ordinati));
    }
    return unita;
  }

  void EseguiUnita(const std::vector<std::size_t>& unita) {
    std::vector<std::size_t> insiemi;
    for (const std::size_t i : unita) {
      for (const std::size_t s : mosse_[i].Insiemi) {
        if (std::find(insiemi.begin(), insiemi.end(), s) == insiemi.end()) insiemi.push_back(s);
      }
    }
    if (!insiemi.empty()) Giudica(unita, insiemi);
    const Osservatore& osserva = Sostituzione<Osservatore>::Attuale(SenzaOsservatore);
    for (const std::size_t i : unita) {
      const Mossa& m = mosse_[i];
      mosso_.Turni.push_back(i);
      if (fini_[i] == Fine::DaFare && m.Cartella &&
          (fini_[*m.Cartella] == Fine::Spostata || fini_[*m.Cartella] == Fine::ConLaCartella)) {
        fini_[i] = Fine::ConLaCartella;
        continue;
      }
      if (fini_[i] == Fine::DaFare && mosso_.NonRegistrato) fini_[i] = Fine::NonRegistrata;
      if (fini_[i] != Fine::DaFare) continue;
      if (osserva.Controllo) osserva.Controllo(m.Vista.Percorso);
      // The copies to keep, right before a move of their sets.
      for (const std::size_t s : m.Insiemi) {
        if (insiemi_[s].Come == Giudizio::Resta && !TenutaCome(s)) Trattieni(unita, s);
      }
      if (fini_[i] == Fine::DaFare) Turno(i, osserva);
      if (osserva.Spostato) osserva.Spostato(m.Vista.Percorso);
    }
  }

  // One pick, checked right before its own move; its journal line is written between the two,
  // so that a stop at any moment leaves no move that the journal cannot find. A line the journal
  // cannot take stops the request there: nothing after it moves.
  void Turno(std::size_t i, const Osservatore& osserva) {
    const Mossa& m = mosse_[i];
    const Verifica::Esame esame = Verifica::Esamina(m.Vista);
    const VoceDi voce{esame.Madre, Maiuscolo(Percorsi::Nome(m.Vista.Percorso))};
    if (esame.Come == Stato::Assente && esame.Madre.Nota() && voceSpostate_.count(voce) != 0) {
      // Another path of an entry this request moved (a linked folder, another letter case).
      fini_[i] = Fine::ConLaCartella;
    } else if (esame.Come == Stato::Assente) {
      fini_[i] = Fine::Sparita;
    } else if (esame.Come == Stato::Cambiato) {
      fini_[i] = Fine::Cambiata;
      Cambiato(m.Vista);
    } else if (LaTenuta(m, esame)) {
      // Now the very file that was to stay.
      fini_[i] = Fine::UltimaCopia;
    } else if (!registro_.Aggiungi(m.Vista.Percorso, esame.Madre, m.Byte)) {
      fini_[i] = Fine::NonRegistrata;
      mosso_.NonRegistrato = registro_.Perche();
    } else {
      if (osserva.Annotato) osserva.Annotato(m.Vista.Percorso);
      if (cestino_.Sposta(m.Vista.Percorso, esame.Madre)) {
        fini_[i] = Fine::Spostata;
        if (esame.Madre.Nota()) voceSpostate_.insert(voce);
      } else {
        fini_[i] = Fine::Fallita;
      }
    }
  }

  // Whether what stands at the pick now is a copy one of its sets keeps: by identity, else by
  // canonical form; where neither tells, it is taken to be (the set stays whole).
  bool LaTenuta(const Mossa& m, const Verifica::Esame& esame) const {
    for (const std::size_t s : m.Insiemi) {
      const Giudicato& giudicato = insiemi_[s];
      if (giudicato.Come != Giudizio::Resta) continue;
      if (esame.Identita.Nota() && giudicato.SuperstiteOra.Nota()) {
        if (esame.Identita == giudicato.SuperstiteOra) return true;
        continue;
      }
      const auto questa = Elenco::Canonico(m.Vista.Percorso);
      const auto tenuta = Elenco::Canonico(piano_.Insiemi[s].Copie[*giudicato.Superstite].Percorso);
      if (!questa || !tenuta || *questa == *tenuta) return true;
    }
    return false;
  }

  // The copy a set keeps, looked at again: as the scan saw it, and the same file as when chosen.
  bool TenutaCome(std::size_t s) const {
    const Giudicato& giudicato = insiemi_[s];
    const Verifica::Esame esame = Verifica::Esamina(piano_.Insiemi[s].Copie[*giudicato.Superstite]);
    return esame.Come == Stato::Come && (!giudicato.SuperstiteOra.Nota() || esame.Identita == giudicato.SuperstiteOra);
  }

  // The set's copy to keep changed or is gone: what of the set has not moved yet stays.
  void Trattieni(const std::vector<std::size_t>& unita, std::size_t s) {
    Giudicato& giudicato = insiemi_[s];
    giudicato.Come = Giudizio::TenutaCambiata;
    mosso_.TenuteCambiate.Aggiungi(piano_.Mostrato(piano_.Insiemi[s].Copie[giudicato.Superstite.value_or(0)].Percorso));
    for (const std::size_t i : unita) {
      const std::vector<std::size_t>& suoi = mosse_[i].Insiemi;
      if (fini_[i] == Fine::DaFare && std::find(suoi.begin(), suoi.end(), s) != suoi.end()) fini_[i] = Fine::Trattenuta;
    }
  }

  // Every set the unit touches, judged by all its copies. A copy that changed since the scan
  // keeps the set whole: one the request does not reach is a copy that was to stay (as is the
  // kept one, where the route names it, changed or gone); one it picks stays where it is, named,
  // and holds the rest of its set. Otherwise a copy must stay that the request does not reach and
  // that is as the scan saw it (the kept one, where the route names it); none there: the set would
  // lose its last copy. The picks of a set that fails any of these stay.
  void Giudica(const std::vector<std::size_t>& unita, const std::vector<std::size_t>& insiemi) {
    std::unordered_map<std::string, Verifica::Esame, HashTestoFn, std::equal_to<>> esami;
    const auto esamina = [&](const Verifica::Vista& v) -> const Verifica::Esame& {
      auto [posto, nuovo] = esami.try_emplace(v.Percorso);
      if (nuovo) posto->second = Verifica::Esamina(v);
      return posto->second;
    };
    // What the unit would move, by what it is now: a copy that is one of them is no copy that stays.
    std::unordered_set<Elenco::Identita, Elenco::HashIdentita> mossi;
    for (const std::size_t i : unita) {
      if (mosse_[i].Vista.Tipo == Genere::Cartella) continue;
      const Verifica::Esame& esame = esamina(mosse_[i].Vista);
      if (esame.Identita.Nota()) mossi.insert(esame.Identita);
    }
    for (const std::size_t s : insiemi) {
      const Insieme& insieme = piano_.Insiemi[s];
      Giudicato& giudicato = insiemi_[s];
      if (giudicato.Come != Giudizio::DaFare) continue;
      std::optional<std::size_t> superstite, daTenereCambiata;
      for (std::size_t c = 0; c < insieme.Copie.size(); ++c) {
        const Verifica::Vista& copia = insieme.Copie[c];
        const Verifica::Esame& esame = esamina(copia);
        if (insieme.Raggiunte[c]) {
          const auto& da = insieme.DaMossa[c];
          if (esame.Come == Stato::Cambiato && da && mosse_[*da].Vista.Percorso == copia.Percorso && fini_[*da] == Fine::DaFare) {
            fini_[*da] = Fine::Cambiata;
            Cambiato(copia);
            giudicato.Come = Giudizio::Cambiata;
          }
          continue;
        }
        if (esame.Identita.Nota() && mossi.count(esame.Identita) != 0) continue;
        const bool tenuta = insieme.Tenuta && copia.Percorso == *insieme.Tenuta;
        if (insieme.Tenuta && !tenuta) {
          if (esame.Come == Stato::Cambiato && !daTenereCambiata) daTenereCambiata = c;
          continue;
        }
        if (esame.Come == Stato::Come) {
          if (!superstite) superstite = c;
        } else if ((esame.Come == Stato::Cambiato || tenuta) && !daTenereCambiata) {
          daTenereCambiata = c;
        }
      }
      if (daTenereCambiata) {
        giudicato.Superstite = daTenereCambiata;
        giudicato.Come = Giudizio::TenutaCambiata;
        mosso_.TenuteCambiate.Aggiungi(piano_.Mostrato(insieme.Copie[*daTenereCambiata].Percorso));
      } else if (giudicato.Come == Giudizio::Cambiata) {
        continue;
      } else if (superstite) {
        giudicato.Superstite = superstite;
        giudicato.SuperstiteOra = esamina(insieme.Copie[*superstite]).Identita;
        giudicato.Come = Giudizio::Resta;
      } else {
        giudicato.Come = Giudizio::UltimaCopia;
      }
    }
    for (const std::size_t i : unita) {
      if (fini_[i] != Fine::DaFare) continue;
      const std::vector<std::size_t>& suoi = mosse_[i].Insiemi;
      const auto giudicato = [&](Giudizio g) {
        return std::any_of(suoi.begin(), suoi.end(), [&](std::size_t s) { return insiemi_[s].Come == g; });
      };
      if (giudicato(Giudizio::UltimaCopia)) {
        fini_[i] = Fine::UltimaCopia;
      } else if (giudicato(Giudizio::TenutaCambiata) || giudicato(Giudizio::Cambiata)) {
        fini_[i] = Fine::Trattenuta;
      }
    }
  }

  const Pianificato& piano_;
  const std::vector<Mossa>& mosse_;
  Registro::Aperto& registro_;
  Mosso mosso_;
  std::vector<Fine>& fini_;          // what became of each pick, in mosso_
  std::vector<Giudicato> insiemi_;   // per set of the plan
  std::unordered_set<std::string, HashTestoFn, std::equal_to<>> cambiati_;  // picks told as changed
  Cestino::Spostamento cestino_;  // the slow work that is no check comes before the first check
  std::unordered_set<VoceDi, HashVoceDi> voceSpostate_;  // entries moved so far
};

}  // namespace

Mosso Muovi(const Pianificato& piano, Registro::Aperto& registro) { return Esecuzione(piano, registro).Tutto(); }

Mosso NienteMosso(const Pianificato& piano, Rifiuto perche) {
  Mosso mosso;
  for (std::size_t i = 0; i < piano.Mosse.size(); ++i) {
    mosso.Fini.push_back(piano.Mosse[i].Prima ? Fine::Doppia : Fine::NonRegistrata);
    if (!piano.Mosse[i].Prima) mosso.Turni.push_back(i);
  }
  mosso.NonRegistrato = perche;
  mosso.Rifiutato.emplace(500, std::move(perche));
  return mosso;
}

}  // namespace torvin::Piano
