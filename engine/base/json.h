#pragma once
// JSON documents of the program: objects keep the order in which keys were added, and a member
// is found by key in constant time, so reading an object costs time linear in its size.

#include "engine/base/mappa_ordinata.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace torvin {

using Json = nlohmann::basic_json<MappaOrdinata>;

// Compact text with no blanks. Strings go out as UTF-8; ill-formed bytes become U+FFFD.
// Doubles take the shortest form that reads back to the same value, whole ones without
// a fraction (0.0 is "0"); NaN and infinities, which JSON cannot hold, become null.
std::string TestoJson(const Json& valore);

// Arrays and objects nested deeper than this are refused: copies and the writer recurse once per
// level, and nothing the program writes comes near it.
inline constexpr std::size_t ProfonditaMassimaJson = 256;

// Parses a whole JSON text; throws std::runtime_error when it is not valid JSON, a number is
// out of range or arrays and objects nest deeper than ProfonditaMassimaJson.
// An integer literal stays an integer (64-bit exact); 1.0 and 1e2 are doubles.
Json LeggiJson(std::string_view testo);

// As LeggiJson, and throws std::runtime_error once `scadenza` has passed, also in the middle of
// the text: a caller with a deadline keeps it while parsing too.
Json LeggiJson(std::string_view testo, std::chrono::steady_clock::time_point scadenza);

// As LeggiJson, none where LeggiJson throws.
std::optional<Json> ProvaLeggiJson(std::string_view testo);

// Whether the bytes from `inizio` to `fine` hold one JSON object that LeggiJson would read, told
// by a parse that builds nothing: however long the text, memory stays that of one token.
template <class Iteratore>
bool OggettoJson(Iteratore inizio, Iteratore fine);

// An integer literal that fits 32 bits; not 1.0, 1e2 or "1".
std::optional<int> Intero32(const Json& valore);

// An object's member read by kind: it counts only when it has the JSON kind asked for.
std::optional<std::string> MembroTesto(const Json& oggetto, std::string_view chiave);
// True only for the JSON value true.
bool MembroSiNo(const Json& oggetto, std::string_view chiave);

// Appends the shortest round-trip text of a double, whole values without a fraction.
void ScriviDouble(std::string& uscita, double valore);

namespace dettaglio {

// Follows the parse's events only to know the value's kind and how deep it nests.
class RiconosciOggetto {
 public:
  bool null() { return Valore(); }
  bool boolean(bool) { return Valore(); }
  bool number_integer(Json::number_integer_t) { return Valore(); }
  bool number_unsigned(Json::number_unsigned_t) { return Valore(); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return Valore(); }
  bool string(Json::string_t&) { return Valore(); }
  bool binary(Json::binary_t&) { return Valore(); }
  bool start_object(std::size_t) { return Apre(true); }
  bool key(Json::string_t&) { return true; }
  bool end_object() { return --profondita_, true; }
  bool start_array(std::size_t) { return Apre(false); }
  bool end_array() { return --profondita_, true; }
  template <class Eccezione>
  bool parse_error(std::size_t, const std::string&, const Eccezione&) { return false; }

 private:
  // A value outside any object: the text is no object.
  bool Valore() const { return profondita_ > 0; }
  bool Apre(bool oggetto) {
    if (profondita_ == 0 && !oggetto) return false;
    return ++profondita_ <= ProfonditaMassimaJson;
  }

  std::size_t profondita_ = 0;
};

}  // namespace dettaglio

template <class Iteratore>
bool OggettoJson(Iteratore inizio, Iteratore fine) {
  dettaglio::RiconosciOggetto riconosci;
  try {
    return Json::sax_parse(std::move(inizio), std::move(fine), &riconosci);
  } catch (const Json::exception&) {
    return false;
  }
}

}  // namespace torvin
