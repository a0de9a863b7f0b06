#pragma once
// The disk map: what fills one folder of the user's profile, its files and subfolders largest
// first. A request lists one level; the subfolders are measured in the background by one pool of
// threads that every request shares, and the page asks again until the reply no longer carries
// "misurando". A complete reply is kept and served again until a forced refresh or Svuota (the
// coordinator calls it whenever files move).

#include "engine/annullamento.h"
#include "engine/base/elenco.h"
#include "engine/base/json.h"
#include "engine/base/unicode.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace torvin {

class Mappa {
 public:
  // A reply and its status: 200, or {"err"} with 400 (outside the profile), 403 (unreadable) or
  // 404 (no such folder).
  struct Esito {
    Json Risposta;
    int Stato = 200;
  };

  // At most this many entries go in "items"; the total and the measuring cover them all.
  static constexpr std::size_t MassimoVoci = 2000;
  // Subfolders of one folder measured at the same time.
  static constexpr int MisureInsieme = 4;
  // The threads that measure for every request together: the machine's cores, at least 2 and at
  // most 16 (the walks wait on the disk more than on the processor). Folders asked beyond what
  // they can take wait their turn, in the order asked.
  static std::size_t Misuratori();

  // Over the system's folders.
  Mappa();
  // Over another listing (tests); the measurements walk it too.
  explicit Mappa(Elenco::FunzioneDettagliata elenco);
  // Stops the measurements still running and waits for the pool: no thread outlives the map.
  ~Mappa();
  Mappa(const Mappa&) = delete;
  Mappa& operator=(const Mappa&) = delete;

  // `percorso` as the page sends it: a display path ("~", "~/Documents") or a full path; the
  // empty text means "~". `force` drops what is kept for that folder and lists it afresh.
  Esito Cartella(std::string_view percorso, bool force);

  // Forgets every kept reply and measured size; measurements that run go on.
  void Svuota();

  // The full, normalised form of a folder inside the profile (the profile itself included);
  // none for anything else, for a path that cannot be normalised and for a network path.
  static std::optional<std::string> PercorsoConsentito(std::string_view percorso);

 private:
  // One folder's measuring: its names, taken in turn by the pool, at most MisureInsieme at once.
  struct Misura {
    std::string cartella;
    std::vector<std::string> nomi;
    std::size_t prossimo = 0;  // the next name to take
    int attivi = 0;            // measurements running now
    bool interrotta = false;   // one failed: no further name is taken
  };
  using Pesi = std::map<std::string, std::int64_t, std::less<>>;  // subfolder name (exact) -> bytes

  void MisuraSottocartelle(const std::string& cartella, std::vector<std::string> nomi);
  void Lavoratore();

  const Elenco::FunzioneDettagliata elenco_;
  const Elenco::Funzione elencoMisura_;
  const Annullamento chiusura_;  // set by the destructor: the measurements stop at their next folder

  std::mutex blocco_;  // guards the members below, never held while listing or measuring
  std::condition_variable lavoro_;  // a folder queued, or the map closing
  std::unordered_map<std::string, Json, HashIC, UgualeICFn> risultati_;
  std::unordered_map<std::string, Pesi, HashIC, UgualeICFn> parziali_;
  std::unordered_set<std::string, HashIC, UgualeICFn> inMisura_;
  std::list<Misura> coda_;  // the folders being measured, in the order asked; each leaves when done
  std::vector<std::thread> pool_;  // started as work comes, up to Misuratori(); joined by the destructor
  std::size_t inAttesa_ = 0;       // pool threads waiting for work
  bool chiusa_ = false;
};

}  // namespace torvin
