/*
 * Works out which registry keys below SopraLeChiavi in the current user's hive a self-test write
 * would create, checks a record's list of such keys against the paths the test writes, and removes
 * them once empty. Catena gives each written path's own key and the keys above it. ChiaviMancanti
 * and ChiaviFatte both sort their keys deepest first, so TogliChiaviFatte reaches a child before
 * its parent. Only that order lets each parent be empty by the time its turn comes.
 */
#include "selfcheck/chiavi_fatte.h"

#include "engine/base/unicode.h"
#include "engine/sezioni/avvio_sistema.h"
#include "selfcheck/ripristino.h"

#include <algorithm>

namespace torvin::Collaudo {

namespace {

namespace Chiavi = torvin::Avvio::Sistema;
using torvin::Avvio::Alveare;

// `chiave` and the keys above it, below SopraLeChiavi, deepest first; none when it lies elsewhere.
std::vector<std::string> Catena(std::string chiave) {
  // With the trailing backslash, SopraLeChiavi itself never passes the test, so the loop stops
  // before it. For "…CurrentVersion\A\B" it yields "…\A\B" and then "…\A".
  const std::string sotto = std::string(SopraLeChiavi) + "\\";
  std::vector<std::string> catena;
  while (IniziaConIC(chiave, sotto) && chiave.size() > sotto.size()) {
    catena.push_back(chiave);
    // The prefix check guarantees a backslash, so rfind cannot miss here.
    chiave.resize(chiave.rfind('\\'));
  }
  return catena;
}

std::size_t Profondita(const std::string& chiave) { return static_cast<std::size_t>(std::count(chiave.begin(), chiave.end(), '\\')); }

void DallaPiuProfonda(std::vector<std::string>& chiavi) {
  // Stable, so keys of equal depth keep their first-seen order.
  std::stable_sort(chiavi.begin(), chiavi.end(), [](const std::string& a, const std::string& b) { return Profondita(a) > Profondita(b); });
}

bool Tra(const std::vector<std::string>& chiavi, const std::string& chiave) {
  // Registry names compare without regard to case.
  return std::any_of(chiavi.begin(), chiavi.end(), [&](const std::string& c) { return UgualeIC(c, chiave); });
}

}  // namespace

Json ChiaviMancanti(const std::vector<std::string>& scritte) {
  std::vector<std::string> mancanti;
  for (const std::string& scritta : scritte) {
    for (const std::string& chiave : Catena(scritta)) {
      // Writes that share a parent key would otherwise list it once per write.
      if (!Tra(mancanti, chiave) && !Chiavi::EsisteChiave(Alveare::Utente, chiave)) mancanti.push_back(chiave);
    }
  }
  DallaPiuProfonda(mancanti);
  return Json(mancanti);
}

std::vector<std::string> ChiaviFatte(const Json& voce, const std::vector<std::string>& scritte) {
  if (!voce.contains("chiavi_nuove")) return {};
  const Json& nuove = voce["chiavi_nuove"];
  std::vector<std::string> ammesse;
  for (const std::string& scritta : scritte) {
    for (std::string& chiave : Catena(scritta)) ammesse.push_back(std::move(chiave));
  }
  // A list longer than every key the writes could make cannot be one the test wrote.
  if (!nuove.is_array() || nuove.size() > ammesse.size()) throw Scartata("\"chiavi_nuove\" non e' un elenco di chiavi del collaudo");
  std::vector<std::string> chiavi;
  for (const Json& chiave : nuove) {
    if (!chiave.is_string() || !Tra(ammesse, chiave.get<std::string>())) {
      throw Scartata("\"chiavi_nuove\" nomina una chiave che il collaudo non scrive: " + TestoJson(chiave));
    }
    chiavi.push_back(chiave.get<std::string>());
  }
  DallaPiuProfonda(chiavi);
  return chiavi;
}

bool TogliChiaviFatte(const std::vector<std::string>& chiavi) {
  bool tutte = true;
  for (const std::string& chiave : chiavi) {
    // The call comes before `&& tutte` so that every key is still tried after one is refused.
    tutte = Chiavi::EliminaChiaveVuota(Alveare::Utente, chiave) != Chiavi::ChiaveTolta::Rifiutata && tutte;
  }
  return tutte;
}

}  // namespace torvin::Collaudo
