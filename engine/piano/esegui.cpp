// Executing a plan: the picks in units (those that share a set of identical files, or lie in a
// planned folder, together), a folder before what it holds; each set judged once by its copies,
// its copy to keep looked at again right before each move of the set, and each pick checked right
// before its own move.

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
using Giudizio = Insieme::Giudizio;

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
  Esecuzione(Pianificato& piano, Applicazione& applica) : piano_(piano), mosse_(piano.Mosse), applica_(applica) {}

  std::vector<Cestino::Spostato> Tutto() {
    if (piano_.TuttoONiente && Attive() > 1 && !TuttoCome()) {
      piano_.Resoconto.Stato = 409;
      piano_.Resoconto.Perche = Rifiuto("piano.cambiato");
      piano_.Resoconto.Errore = piano_.Resoconto.Perche->Testo;
      return {};
    }
    for (const std::vector<std::size_t>& unita : Unita()) EseguiUnita(unita);
    return cestino_.Concludi();
  }

 private:
  std::size_t Attive() const {
    return static_cast<std::size_t>(std::count_if(mosse_.begin(), mosse_.end(), [](const Mossa& m) { return m.Esito == Fine::DaFare; }));
  }

  // Every path of a group that goes whole or stays, checked before any of them moves.
  bool TuttoCome() {
    bool tutto = true;
    for (const Mossa& m : mosse_) {
      if (m.Esito != Fine::DaFare) continue;
      if (Verifica::Esamina(m.Vista).Come == Stato::Cambiato) {
        piano_.Cambiato(m.Vista);
        tutto = false;
      }
    }
    return tutto;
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
      if (mosse_[i].Esito != Fine::DaFare) continue;
      for (const std::size_t s : mosse_[i].Insiemi) {
        const auto [posto, nuovo] = primaDelSet.try_emplace(s, i);
        if (!nuovo) unisci(posto->second, i);
      }
      if (mosse_[i].Cartella) unisci(*mosse_[i].Cartella, i);
    }
    std::map<std::size_t, std::vector<std::size_t>> perCapo;
    for (std::size_t i = 0; i < mosse_.size(); ++i) {
      if (mosse_[i].Esito == Fine::DaFare) perCapo[trova(i)].push_back(i);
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
      Mossa& m = mosse_[i];
      if (m.Esito == Fine::DaFare && m.Cartella &&
          (mosse_[*m.Cartella].Esito == Fine::Spostata || mosse_[*m.Cartella].Esito == Fine::ConLaCartella)) {
        m.Esito = Fine::ConLaCartella;
        applica_.Dopo(i);
        continue;
      }
      if (m.Esito == Fine::DaFare && fermo_) m.Esito = Fine::NonRegistrata;
      if (m.Esito != Fine::DaFare) {
        applica_.Dopo(i);
        continue;
      }
      if (osserva.Controllo) osserva.Controllo(m.Vista.Percorso);
      // The copies to keep, right before a move of their sets.
      for (const std::size_t s : m.Insiemi) {
        if (piano_.Insiemi[s].Come == Giudizio::Resta && !TenutaCome(piano_.Insiemi[s])) Trattieni(unita, s);
      }
      if (m.Esito == Fine::DaFare) Muovi(i, osserva);
      applica_.Dopo(i);
      if (osserva.Spostato) osserva.Spostato(m.Vista.Percorso);
    }
  }

  // One pick, checked right before its own move; its journal line is written between the two,
  // so that a stop at any moment leaves no move that the journal cannot find.
  void Muovi(std::size_t i, const Osservatore& osserva) {
    Mossa& m = mosse_[i];
    const Verifica::Esame esame = Verifica::Esamina(m.Vista);
    const VoceDi voce{esame.Madre, Maiuscolo(Percorsi::Nome(m.Vista.Percorso))};
    if (esame.Come == Stato::Assente && esame.Madre.Nota() && voceSpostate_.count(voce) != 0) {
      // Another path of an entry this request moved (a linked folder, another letter case).
      m.Esito = Fine::ConLaCartella;
    } else if (esame.Come == Stato::Assente) {
      m.Esito = Fine::Sparita;
    } else if (esame.Come == Stato::Cambiato) {
      m.Esito = Fine::Cambiata;
      piano_.Cambiato(m.Vista);
    } else if (LaTenuta(m, esame)) {
      // Now the very file that was to stay.
      m.Esito = Fine::UltimaCopia;
    } else if (!applica_.Prima(i, esame.Madre)) {
      m.Esito = Fine::NonRegistrata;
      fermo_ = true;
    } else {
      if (osserva.Annotato) osserva.Annotato(m.Vista.Percorso);
      if (cestino_.Sposta(m.Vista.Percorso, esame.Madre)) {
        m.Esito = Fine::Spostata;
        if (esame.Madre.Nota()) voceSpostate_.insert(voce);
      } else {
        m.Esito = Fine::Fallita;
      }
    }
  }

  // Whether what stands at the pick now is a copy one of its sets keeps: by identity, else by
  // canonical form; where neither tells, it is taken to be (the set stays whole).
  bool LaTenuta(const Mossa& m, const Verifica::Esame& esame) {
    for (const std::size_t s : m.Insiemi) {
      const Insieme& insieme = piano_.Insiemi[s];
      if (insieme.Come != Giudizio::Resta) continue;
      if (esame.Identita.Nota() && insieme.SuperstiteOra.Nota()) {
        if (esame.Identita == insieme.SuperstiteOra) return true;
        continue;
      }
      const auto questa = Elenco::Canonico(m.Vista.Percorso);
      const auto tenuta = Elenco::Canonico(insieme.Copie[*insieme.Superstite].Percorso);
      if (!questa || !tenuta || *questa == *tenuta) return true;
    }
    return false;
  }

  // The copy a set keeps, looked at again: as the scan saw it, and the same file as when chosen.
  static bool TenutaCome(const Insieme& insieme) {
    const Verifica::Esame esame = Verifica::Esamina(insieme.Copie[*insieme.Superstite]);
    return esame.Come == Stato::Come && (!insieme.SuperstiteOra.Nota() || esame.Identita == insieme.SuperstiteOra);
  }

  // The set's copy to keep changed or is gone: what of the set has not moved yet stays.
  void Trattieni(const std::vector<std::size_t>& unita, std::size_t s) {
    Insieme& insieme = piano_.Insiemi[s];
    const std::size_t tenuta = insieme.Superstite.value_or(0);
    insieme.Come = Giudizio::TenutaCambiata;
    piano_.Resoconto.TenutaCambiata.Aggiungi(piano_.Mostrato(insieme.Copie[tenuta].Percorso));
    for (const std::size_t i : unita) {
      Mossa& m = mosse_[i];
      if (m.Esito == Fine::DaFare && std::find(m.Insiemi.begin(), m.Insiemi.end(), s) != m.Insiemi.end()) {
        m.Esito = Fine::Trattenuta;
      }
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
      Insieme& insieme = piano_.Insiemi[s];
      if (insieme.Come != Giudizio::DaFare) continue;
      std::optional<std::size_t> superstite, daTenereCambiata;
      for (std::size_t c = 0; c < insieme.Copie.size(); ++c) {
        const Verifica::Vista& copia = insieme.Copie[c];
        const Verifica::Esame& esame = esamina(copia);
        if (insieme.Raggiunte[c]) {
          const auto& da = insieme.DaMossa[c];
          if (esame.Come == Stato::Cambiato && da && mosse_[*da].Vista.Percorso == copia.Percorso &&
              mosse_[*da].Esito == Fine::DaFare) {
            mosse_[*da].Esito = Fine::Cambiata;
            piano_.Cambiato(copia);
            insieme.Come = Giudizio::Cambiata;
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
        insieme.Superstite = daTenereCambiata;
        insieme.Come = Giudizio::TenutaCambiata;
        piano_.Resoconto.TenutaCambiata.Aggiungi(piano_.Mostrato(insieme.Copie[*daTenereCambiata].Percorso));
      } else if (insieme.Come == Giudizio::Cambiata) {
        continue;
      } else if (superstite) {
        insieme.Superstite = superstite;
        insieme.SuperstiteOra = esamina(insieme.Copie[*superstite]).Identita;
        insieme.Come = Giudizio::Resta;
      } else {
        insieme.Come = Giudizio::UltimaCopia;
      }
    }
    for (const std::size_t i : unita) {
      Mossa& m = mosse_[i];
      if (m.Esito != Fine::DaFare) continue;
      const auto giudicato = [&](Giudizio g) {
        return std::any_of(m.Insiemi.begin(), m.Insiemi.end(), [&](std::size_t s) { return piano_.Insiemi[s].Come == g; });
      };
      if (giudicato(Giudizio::UltimaCopia)) {
        m.Esito = Fine::UltimaCopia;
      } else if (giudicato(Giudizio::TenutaCambiata) || giudicato(Giudizio::Cambiata)) {
        m.Esito = Fine::Trattenuta;
      }
    }
  }

  Pianificato& piano_;
  std::vector<Mossa>& mosse_;
  Applicazione& applica_;
  Cestino::Spostamento cestino_;  // the slow work that is no check comes before the first check
  std::unordered_set<VoceDi, HashVoceDi> voceSpostate_;  // entries moved so far
  bool fermo_ = false;  // the journal refused a line: nothing more moves
};

}  // namespace

std::vector<Cestino::Spostato> Esegui(Pianificato& piano, Applicazione& applica) {
  return Esecuzione(piano, applica).Tutto();
}

}  // namespace torvin::Piano
