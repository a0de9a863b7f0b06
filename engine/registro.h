#pragma once
// The program's data folder, where it keeps its own files, and the action journal
// "registro.jsonl" in it: one compact JSON object per line for every move to the Recycle Bin
// and every uninstall note, so that moves can be listed and undone.

#include "engine/cestino.h"
#include "engine/base/file_nostri.h"
#include "engine/base/json.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Registro {

// "TorvinLustrex" in the user's local application data; created by its first writer.
std::string CartellaDati();
// Makes the data folder when it is missing; every writer of a file there calls it first, and
// writes the file as one of ours (engine/base/file_nostri.h). While the process has administrator
// rights a data folder that is a link or junction is refused: the user can make one, and every
// file written there would land where it points.
File::Nostro PreparaCartellaDati();

// Held across every read, append and rewrite of the journal file.
std::mutex& Blocco();

// Journals a move: one item per moved path, with the Recycle Bin entry it became.
void Scrivi(const std::string& azione, const std::vector<Cestino::Spostato>& spostati, std::int64_t byte);
// Journals a note: "tot" 0, "nota" true, one item per line.
void Annota(const std::string& azione, const std::vector<std::string>& righe);
// Appends one entry; a failure is ignored (what it records has already happened).
void Accoda(const Json& voce);
// The entries of the last 200 lines, newest first; unreadable lines are skipped.
Json Leggi();
// The same entries, and how many lines the journal holds in all (empty ones aside), so that a
// reader can say when it shows only the newest. Older lines are counted, never parsed.
struct Ultime {
  Json Voci;
  std::size_t Totale = 0;
};
Ultime LeggiUltime();
// A journal item's path ("orig" or "trash") exactly as it was written. A name that is not valid
// Unicode (a lone surrogate, which Windows names may hold) leaves the JSON text with U+FFFD in
// its place, so the item also keeps the exact bytes, percent-encoded, under the key with
// "_esatto" added; the reader takes them back. None when neither key is there (or either is null);
// a path of another kind than text, or an exact form that does not decode, throws.
std::optional<std::string> PercorsoEsatto(const Json& elemento, std::string_view chiave);

// Rewrites the file with the newest entry of each "id" that is a key replaced by its value;
// unreadable lines are dropped. A failure leaves the file as it was.
void Riscrivi(const std::map<std::string, Json>& sostituzioni);

}  // namespace torvin::Registro
