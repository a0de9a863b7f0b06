#pragma once
// One request being resolved into picks: each route's rules (rotte.cpp) look its findings up and
// name what it moves with the operations here; then the picks are tied, by what the things are,
// to the sets of identical files and the planned folders they reach (risolvi.cpp).

#include "engine/piano/luoghi.h"
#include "engine/piano/piano_interno.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace torvin::Piano {

class Risoluzione {
 public:
  Risoluzione(Motore& motore, const Richiesta& richiesta, Pianificato& piano)
      : motore_(motore), richiesta_(richiesta), piano_(piano) {}

  // Each route, in rotte.cpp: what it names, under the coordinator's lock; false: refused.
  bool Categoria();
  bool Selezione();
  bool Gruppo();
  bool Tieni();
  bool TieniTutti();
  bool Copie();

  // The sets of identical files and the planned folders each pick reaches.
  void Collega();
  // The refusal, when a route refused.
  std::optional<Esito> Rifiutato() { return std::move(rifiuto_); }

 private:
  // The finding of that id, when the user may move what it lists (Spostabile); the coordinator
  // locks for the look-up itself.
  RitrovamentoPtr Trova(const std::string& id) const;
  std::unique_lock<std::mutex> Blocca() const { return std::unique_lock<std::mutex>(motore_.Blocco()); }
  bool Rifiuta(int stato, torvin::Rifiuto perche);
  // A group named by its index is the one the user looked at only while it holds what was shown.
  bool ComeMostrato(const torvin::Gruppo& g, const std::optional<std::vector<std::string>>& visti) const {
    return !visti || ComeVisto(g, *visti, piano_.Profilo);
  }
  void Salta(std::string come) { piano_.Saltati.push_back(std::move(come)); }

  // The parts a route names, each counted once however often it is named.
  void Voci(const RitrovamentoPtr& r);                         // every loose item of the finding
  void UnaVoce(const RitrovamentoPtr& r, const torvin::Voce& v);  // one of its items
  // Paths of one group; `tenuta`: the copy a set keeps.
  void NominaGruppo(const RitrovamentoPtr& r, const GruppoPtr& g, std::optional<std::string> tenuta,
                    const std::vector<std::string>& via);

  std::optional<std::size_t> Aggiungi(const Verifica::Vista& vista, const RitrovamentoPtr& r, const GruppoPtr& g,
                                      std::int64_t byte);
  std::size_t InsiemeDi(const GruppoPtr& g, const std::vector<Verifica::Vista>& copie);
  void Lega(std::size_t mossa, std::size_t insieme);
  void Doppia(const std::string& percorso);
  // The planned folder the path lies in, walking up from its real parent by identity; none when
  // in none; -1 when that cannot be told.
  std::optional<std::ptrdiff_t> CartellaDi(const std::string& percorso);

  Motore& motore_;
  const Richiesta& richiesta_;
  Pianificato& piano_;
  std::optional<Esito> rifiuto_;
  Luoghi dove_;  // what the disk says of each path, read once for this stage
  std::unordered_map<std::string, std::size_t, HashTestoFn, std::equal_to<>> perPercorso_;  // exact path -> pick
  std::unordered_set<const Ritrovamento*> tutte_;    // findings named whole
  std::unordered_set<const torvin::Voce*> voci_;     // items named one by one
  std::unordered_set<const torvin::Gruppo*> gruppi_;
  std::unordered_map<const torvin::Gruppo*, std::size_t> perGruppo_;  // -> its set
  PerLuogo<std::size_t> perLuogo_;                                    // picks by what they are
  PerLuogo<std::size_t> cartelle_;                                    // planned folders by what they are
  bool cartellaIgnota_ = false;  // a planned folder nothing tells the place of
  bool sceltaIgnota_ = false;    // a pick nothing tells the place of
};

}  // namespace torvin::Piano
