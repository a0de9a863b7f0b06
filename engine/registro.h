#pragma once
// The program's data folder, where it keeps its own files, and the action journal
// "registro.jsonl" in it: one compact JSON object per line for every move to the Recycle Bin
// and every uninstall note, so that moves can be listed and undone.

#include "engine/cestino.h"
#include "engine/json.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace torvin::Registro {

// "TorvinLustrex" in the user's local application data; created by its first writer.
std::string CartellaDati();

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
// Rewrites the file with each entry whose "id" is a key replaced by its value; unreadable
// lines are dropped. A failure leaves the file as it was.
void Riscrivi(const std::map<std::string, Json>& sostituzioni);

}  // namespace torvin::Registro
