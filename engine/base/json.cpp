/*
 * Writes and reads the program's JSON values. Scrivi walks a value recursively into compact text,
 * sending strings and keys through ScriviStringa and doubles through ScriviDouble. Every parse
 * first passes TroppoProfondo, which refuses deep nesting before anything is built. LeggiJson then
 * rewraps the library's exceptions as std::runtime_error. The deadline overload drives a SAX parse
 * through CostruttoreEntro so the clock is checked while the tree grows, and ProvaLeggiJson parses
 * without exceptions. Intero32, MembroTesto and MembroSiNo accept a value only when it has the
 * exact JSON kind.
 */
#include "engine/base/json.h"

#include "engine/base/unicode.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace torvin {

namespace {

void ScriviStringa(std::string& uscita, std::string_view testo) {
  static const char cifre[] = "0123456789abcdef";
  const std::string valido = Utf8Valido(testo);
  uscita += '"';
  for (unsigned char c : valido) {
    switch (c) {
      case '"': uscita += "\\\""; break;
      case '\\': uscita += "\\\\"; break;
      case '\b': uscita += "\\b"; break;
      case '\f': uscita += "\\f"; break;
      case '\n': uscita += "\\n"; break;
      case '\r': uscita += "\\r"; break;
      case '\t': uscita += "\\t"; break;
      default:
        if (c < 0x20) {
          uscita += "\\u00";
          uscita += cifre[c >> 4];
          uscita += cifre[c & 0xF];
        } else {
          uscita += static_cast<char>(c);
        }
    }
  }
  uscita += '"';
}

void Scrivi(std::string& uscita, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    // A discarded value, which a failed non-throwing parse leaves, is written as null rather than
    // refused.
    case Json::value_t::discarded:
      uscita += "null";
      break;
    case Json::value_t::boolean:
      uscita += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      uscita += std::to_string(v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      uscita += std::to_string(v.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      ScriviDouble(uscita, v.get<double>());
      break;
    case Json::value_t::string:
      ScriviStringa(uscita, v.get_ref<const std::string&>());
      break;
    case Json::value_t::array: {
      uscita += '[';
      bool primo = true;
      for (const auto& elemento : v) {
        if (!primo) uscita += ',';
        primo = false;
        Scrivi(uscita, elemento);
      }
      uscita += ']';
      break;
    }
    case Json::value_t::object: {
      uscita += '{';
      bool primo = true;
      // Members go out in the order the object iterates them, and each key is escaped like any
      // string.
      for (const auto& [chiave, valore] : v.items()) {
        if (!primo) uscita += ',';
        primo = false;
        ScriviStringa(uscita, chiave);
        uscita += ':';
        Scrivi(uscita, valore);
      }
      uscita += '}';
      break;
    }
    case Json::value_t::binary:
      throw std::runtime_error("dati binari non rappresentabili in JSON");
  }
}

// Checked before parsing, so that a deep value is never built: counts the brackets open outside
// strings. On valid JSON that is the nesting depth; on any other text the parser refuses anyway.
bool TroppoProfondo(std::string_view testo) {
  std::size_t profondita = 0;
  bool in_stringa = false;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    const char c = testo[i];
    if (in_stringa) {
      // Skips the character after a backslash, so an escaped quote does not end the string.
      // Brackets inside strings are never counted.
      if (c == '\\') ++i;
      else if (c == '"') in_stringa = false;
    } else if (c == '"') {
      in_stringa = true;
    } else if (c == '[' || c == '{') {
      if (++profondita > ProfonditaMassimaJson) return true;
    } else if ((c == ']' || c == '}') && profondita > 0) {
      --profondita;
    }
  }
  return false;
}

// The library's own builder of documents, with a look at the clock before the first event and
// every 1,024 after it.
class CostruttoreEntro {
 public:
  // The builder allows exceptions, so a syntax error throws from parse_error just as Json::parse
  // would.
  CostruttoreEntro(Json& radice, std::chrono::steady_clock::time_point scadenza) : dom_(radice, true), scadenza_(scadenza) {}

  bool null() { return Orologio() && dom_.null(); }
  bool boolean(bool v) { return Orologio() && dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return Orologio() && dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return Orologio() && dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& testo) { return Orologio() && dom_.number_float(v, testo); }
  bool string(Json::string_t& v) { return Orologio() && dom_.string(v); }
  bool binary(Json::binary_t& v) { return Orologio() && dom_.binary(v); }
  bool start_object(std::size_t n) { return Orologio() && dom_.start_object(n); }
  bool key(Json::string_t& v) { return Orologio() && dom_.key(v); }
  bool end_object() { return Orologio() && dom_.end_object(); }
  bool start_array(std::size_t n) { return Orologio() && dom_.start_array(n); }
  bool end_array() { return Orologio() && dom_.end_array(); }
  template <class Eccezione>
  bool parse_error(std::size_t posizione, const std::string& ultimo, const Eccezione& e) {
    return dom_.parse_error(posizione, ultimo, e);
  }

 private:
  bool Orologio() {
    // eventi_ starts at 0, so the clock is read on events 0, 1024, 2048 and so on. This bounds
    // both the cost of the checks and the work done past the deadline. The std::runtime_error
    // thrown here is not a Json::exception, so LeggiJson lets it through unchanged.
    if ((eventi_++ & 1023) == 0 && std::chrono::steady_clock::now() >= scadenza_) {
      throw std::runtime_error("JSON non letto entro il tempo concesso");
    }
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::chrono::steady_clock::time_point scadenza_;
  std::uint64_t eventi_ = 0;
};

}  // namespace

void ScriviDouble(std::string& uscita, double valore) {
  if (!std::isfinite(valore)) {
    uscita += "null";
    return;
  }
  // Whole values below 2^53 are exact integers: write them without fraction or exponent.
  if (valore == std::trunc(valore) && std::fabs(valore) < 9007199254740992.0) {
    // For example, 3.0 gives "3" and -0.0 gives "0". 1e20 is whole but not below 2^53, so it goes
    // through to_chars and becomes "1e+20".
    uscita += std::to_string(static_cast<std::int64_t>(valore));
    return;
  }
  char buffer[64];
  // Without a format argument, to_chars writes the shortest text that reads back to the same
  // double, which fits well inside 64 characters.
  const auto esito = std::to_chars(buffer, buffer + sizeof buffer, valore);
  uscita.append(buffer, esito.ptr);
}

std::string TestoJson(const Json& valore) {
  std::string uscita;
  Scrivi(uscita, valore);
  return uscita;
}

Json LeggiJson(std::string_view testo) {
  if (TroppoProfondo(testo)) throw std::runtime_error("JSON non valido: annidato oltre il limite");
  try {
    return Json::parse(testo.begin(), testo.end());
  } catch (const Json::exception& e) {
    // parse_error, and out_of_range for a number beyond a double ("1e400").
    throw std::runtime_error(std::string("JSON non valido: ") + e.what());
  }
}

Json LeggiJson(std::string_view testo, std::chrono::steady_clock::time_point scadenza) {
  if (TroppoProfondo(testo)) throw std::runtime_error("JSON non valido: annidato oltre il limite");
  // Not the parser's callback: its builder scans an object's members each time a member that is
  // itself an object or array ends, which is quadratic in the members.
  Json radice;
  CostruttoreEntro costruttore(radice, scadenza);
  try {
    // A handler that returns false also ends the parse with false; that case is reported as the
    // same invalid-JSON error.
    if (!Json::sax_parse(testo.begin(), testo.end(), &costruttore)) throw std::runtime_error("JSON non valido");
  } catch (const Json::exception& e) {
    throw std::runtime_error(std::string("JSON non valido: ") + e.what());
  }
  return radice;
}

std::optional<Json> ProvaLeggiJson(std::string_view testo) {
  if (TroppoProfondo(testo)) return std::nullopt;
  // With exceptions off, the library returns a discarded value on a syntax error instead of
  // throwing.
  Json valore = Json::parse(testo.begin(), testo.end(), nullptr, false);
  if (valore.is_discarded()) return std::nullopt;
  return valore;
}

std::optional<int> Intero32(const Json& valore) {
  // A non-negative literal may be held unsigned, a negative one only signed.
  if (valore.is_number_unsigned()) {
    const auto v = valore.get<std::uint64_t>();
    // Only the top bound can be crossed here: 3000000000 gives none and 5 gives 5. The signed case
    // below checks both bounds.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(v);
  }
  if (valore.is_number_integer()) {
    const auto v = valore.get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
  }
  return std::nullopt;
}

std::optional<std::string> MembroTesto(const Json& oggetto, std::string_view chiave) {
  if (!oggetto.is_object()) return std::nullopt;
  const auto membro = oggetto.find(chiave);
  // A non-object, a missing member or a member of another kind all give none; e.g. the number 5
  // under the key gives none, not "5".
  if (membro == oggetto.end() || !membro->is_string()) return std::nullopt;
  return membro->get<std::string>();
}

bool MembroSiNo(const Json& oggetto, std::string_view chiave) {
  if (!oggetto.is_object()) return false;
  const auto membro = oggetto.find(chiave);
  // Only a boolean true counts: a missing member, false, the string "true" and 1 all give false.
  return membro != oggetto.end() && membro->is_boolean() && membro->get<bool>();
}

}  // namespace torvin
