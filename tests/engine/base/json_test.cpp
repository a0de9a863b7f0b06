/*
 * Tests the JSON layer. TestoJson writes compact text with members in insertion order. LeggiJson
 * parses text and throws std::runtime_error on bad input, while ProvaLeggiJson returns an empty
 * optional instead. Intero32 gives a value only for integers that fit 32 bits. Numbers must
 * round-trip, doubles in their shortest form and NaN as null. Too-deep nesting and out-of-range
 * numbers must surface as std::runtime_error, never as the parser's own exception. The deadline
 * overload must match the plain parse when the deadline is far off and must throw once it has
 * passed.
 */
#include "engine/base/json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace torvin {
namespace {

TEST(Json, CompactTextKeepsKeyOrderAndHasNoBlanks) {
  Json j = Json::object();
  j["zeta"] = 1;
  j["alfa"] = Json::array({true, nullptr, "x"});
  j["medio"] = Json::object({{"b", 2}, {"a", 1}});
  // Output follows assignment order, not alphabetical order: "zeta" comes before "alfa", and "b"
  // before "a" inside the nested object.
  EXPECT_EQ(TestoJson(j), R"({"zeta":1,"alfa":[true,null,"x"],"medio":{"b":2,"a":1}})");
}

TEST(Json, NumbersReadBackExactly) {
  struct Caso {
    const char* testo;
    bool intero;
    std::optional<int> intero32;
    const char* scritto;
  };
  // The cases straddle the int32 bounds: 2147483648 and -2147483649 still parse as integers, but
  // Intero32 gives nullopt. The int64 extremes stay integers and print unchanged. Any text with a
  // dot or an exponent is a double, so "1.0" is not an integer yet prints as "1", and "-0.0"
  // prints as "0".
  const Caso casi[] = {
      {"1", true, 1, "1"},
      {"-1", true, -1, "-1"},
      {"2147483647", true, 2147483647, "2147483647"},
      {"-2147483648", true, -2147483647 - 1, "-2147483648"},
      {"2147483648", true, std::nullopt, "2147483648"},
      {"-2147483649", true, std::nullopt, "-2147483649"},
      {"9223372036854775807", true, std::nullopt, "9223372036854775807"},
      {"-9223372036854775808", true, std::nullopt, "-9223372036854775808"},
      {"1.0", false, std::nullopt, "1"},
      {"1e2", false, std::nullopt, "100"},
      {"0.1", false, std::nullopt, "0.1"},
      {"-0.0", false, std::nullopt, "0"},
      {"1700000000.123", false, std::nullopt, "1700000000.123"},
      {"123456.789", false, std::nullopt, "123456.789"},
      {"1e300", false, std::nullopt, "1e+300"},
  };
  for (const auto& c : casi) {
    const Json v = LeggiJson(c.testo);
    EXPECT_EQ(v.is_number_integer(), c.intero) << c.testo;
    EXPECT_EQ(Intero32(v), c.intero32) << c.testo;
    EXPECT_EQ(TestoJson(v), c.scritto) << c.testo;
  }
  // Values that are not numbers (a string holding a digit, a bool, null, an array) all give
  // nullopt.
  for (const char* altro : {"\"1\"", "true", "null", "[1]"}) {
    EXPECT_EQ(Intero32(LeggiJson(altro)), std::nullopt) << altro;
  }
}

TEST(Json, DoublesUseTheShortestRoundTripForm) {
  // Each value must compare equal after writing and reading back, including the smallest subnormal
  // and the largest finite double.
  for (double d : {0.1 + 0.2, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -2.5, 1733.5}) {
    const std::string testo = TestoJson(Json(d));
    EXPECT_EQ(LeggiJson(testo).get<double>(), d) << testo;
  }
  EXPECT_EQ(TestoJson(Json(0.0)), "0");
  // NaN has no JSON form, so it is written as null.
  EXPECT_EQ(TestoJson(Json(std::numeric_limits<double>::quiet_NaN())), "null");
  EXPECT_EQ(TestoJson(Json(std::numeric_limits<std::int64_t>::max())), "9223372036854775807");
}

TEST(Json, StringsEscapeControlsAndRepairBadUtf8) {
  EXPECT_EQ(TestoJson(Json("a\"b\\c\n\t\x01")), R"("a\"b\\c\n\t\u0001")");
  EXPECT_EQ(TestoJson(Json("perché")), "\"perché\"");
  // A 0xFF byte is not UTF-8, so it is replaced by EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(TestoJson(Json(std::string("x\xFFy"))), "\"x\xEF\xBF\xBDy\"");
}

TEST(Json, InvalidTextIsRefused) {
  EXPECT_THROW(LeggiJson("{"), std::runtime_error);
  // A trailing comma is refused, while whitespace around a valid value is accepted.
  EXPECT_FALSE(ProvaLeggiJson("[1,]").has_value());
  EXPECT_TRUE(ProvaLeggiJson(" {\"a\": 1} ").has_value());
}

// Wraps "1" in livelli openers and closers; for example, Annidato(2, "[", "]") gives "[[1]]".
std::string Annidato(std::size_t livelli, const std::string& apri, const std::string& chiudi) {
  std::string testo;
  for (std::size_t i = 0; i < livelli; ++i) testo += apri;
  testo += "1";
  for (std::size_t i = 0; i < livelli; ++i) testo += chiudi;
  return testo;
}

TEST(Json, DeepNestingAndOutOfRangeNumbersAreRefusedAsMalformed) {
  const std::size_t limite = 256;  // as documented by LeggiJson
  struct Caso {
    std::string testo;
    bool letto;
  };
  // 256 levels pass and 257 fail. "[{\"b\":" adds two levels per repetition, so 129 repetitions
  // make 258 levels and are refused.
  const Caso casi[] = {
      {Annidato(limite, "[", "]"), true},
      {Annidato(limite, "{\"a\":", "}"), true},
      {Annidato(limite + 1, "[", "]"), false},
      {Annidato(limite / 2 + 1, "[{\"b\":", "}]"), false},
      {Annidato(100000, "{\"body\":", "}"), false},
      // Unbalanced: still refused before the parser builds 100,000 levels.
      {std::string(100000, '['), false},
      // Brackets inside strings, escaped quotes among them, are text, not nesting.
      {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
      {"1e400", false},
      {"[-1e400]", false},
  };
  for (const auto& c : casi) {
    const std::string inizio = c.testo.substr(0, 24);
    // Only the first 24 characters go into failure messages, which keeps them short for the
    // 100,000-level inputs.
    EXPECT_EQ(ProvaLeggiJson(c.testo).has_value(), c.letto) << inizio;
    if (c.letto) {
      const Json v = LeggiJson(c.testo);
      // Every accepted text must survive a write and a re-read unchanged.
      EXPECT_EQ(LeggiJson(TestoJson(v)), v) << inizio;
    } else {
      // The header promises std::runtime_error, not one of the parser's own exceptions.
      try {
        LeggiJson(c.testo);
        ADD_FAILURE() << "letto: " << inizio;
      } catch (const Json::exception&) {
        ADD_FAILURE() << "eccezione del parser: " << inizio;
      } catch (const std::runtime_error&) {
      }
    }
  }
}

TEST(Json, ADeadlineReadsAsTheUsualParseUntilItPasses) {
  std::string grande = "{";
  // Builds one object of 20,000 members m0..m19999, each holding {"v":[i]}, with commas only
  // between members.
  for (int i = 0; i < 20000; ++i) grande += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":{\"v\":[" + std::to_string(i) + "]}";
  grande += "}";
  // Valid texts (the large object, a repeated key, a padded array) are mixed with texts the plain
  // parse refuses, so both branches below run.
  const std::string testi[] = {
      grande, R"({"dup":0,"x":1,"dup":9})", " [1, \"a\", null, true, 2.5] ", "{", "[1,]", "1e400", Annidato(257, "[", "]"),
  };
  const auto lontana = std::chrono::steady_clock::now() + std::chrono::hours(1);
  // A deadline already a second in the past: every call with it must throw.
  const auto passata = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  for (const std::string& testo : testi) {
    const std::string inizio = testo.substr(0, 24);
    const std::optional<Json> atteso = ProvaLeggiJson(testo);
    if (atteso) {
      const Json letto = LeggiJson(testo, lontana);
      EXPECT_EQ(letto, *atteso) << inizio;
      EXPECT_EQ(TestoJson(letto), TestoJson(*atteso)) << inizio;  // the order of members too
    } else {
      EXPECT_THROW(LeggiJson(testo, lontana), std::runtime_error) << inizio;
    }
    try {
      LeggiJson(testo, passata);
      ADD_FAILURE() << "letto dopo la scadenza: " << inizio;
    } catch (const std::runtime_error& e) {
      // The message is checked only for valid texts, because for invalid ones either the syntax
      // error or the deadline may be reported.
      if (atteso) {
        EXPECT_STREQ(e.what(), "JSON non letto entro il tempo concesso") << inizio;
      }
    }
  }
}

}  // namespace
}  // namespace torvin
