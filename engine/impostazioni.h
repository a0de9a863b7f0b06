#pragma once
// The six user settings that tune the scans, kept in impostazioni.json in the data folder and
// checked against fixed limits on every read and write.

#include "engine/base/json.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace torvin::Impostazioni {

// Key -> value, always the six keys in their fixed order.
using Valori = std::vector<std::pair<std::string, int>>;

// The current values (read from the file once, then cached).
Valori Leggi();
// Takes from the body every member whose value counts; writes the file; returns the new values.
Valori Salva(const Json& corpo);
// Drops the cache and deletes the file; the defaults hold from now on.
Valori Ripristina();
// {"valori": {...}, "default": {...}, "limiti": {key: [min, max]}}
Json Descrivi();

const Valori& Predefiniti();
const std::vector<std::pair<std::string, std::pair<int, int>>>& Limiti();

// One value by key from a set of values (the default when absent).
int Valore(const Valori& valori, const std::string& chiave);

// "dup_min_mb" and "large_min_mb" in bytes.
std::int64_t SogliaDuplicati();
std::int64_t SogliaGrandi();

// Forgets the cached values (tests that change the data folder between cases).
void DimenticaCache();

}  // namespace torvin::Impostazioni
