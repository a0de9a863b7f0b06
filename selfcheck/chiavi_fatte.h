#pragma once
// Registry keys the self-test makes when it writes a value where its key was missing. The record
// names them before the write, and they go with the last value the area takes away, at the end of
// its round or by the playback after a kill; each only while it holds nothing, so that a key that
// was there before, or that holds anything of the user's meanwhile, stays.

#include "engine/base/json.h"

#include <string>
#include <vector>

namespace torvin::Collaudo {

// Everything the self-test writes lies below this key of the current user, which it never removes.
inline constexpr const char* SopraLeChiavi = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// The keys that writing to `scritte` would make now: each of them and the keys above it, below
// SopraLeChiavi, that are missing; deepest first. For the record's "chiavi_nuove".
Json ChiaviMancanti(const std::vector<std::string>& scritte);

// The keys an entry's "chiavi_nuove" names (none when it has none: a record of an earlier
// version). Throws Scartata unless each is one of `scritte` or a key above one, below
// SopraLeChiavi: no other key is ever removed on a record's word.
std::vector<std::string> ChiaviFatte(const Json& voce, const std::vector<std::string>& scritte);

// Removes those keys, deepest first, each only while empty; true unless the system refused one (a
// key left because it holds something is where it should be).
bool TogliChiaviFatte(const std::vector<std::string>& chiavi);

}  // namespace torvin::Collaudo
