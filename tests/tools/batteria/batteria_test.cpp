// The two battery readings from given power states, and the WMI arithmetic: voltage, signed
// power and current, cycles, capacity rounding and its 32-bit clamp.

#include "tools/batteria/batteria.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

using namespace Batteria;

// By the expected JSON, the last value is a time in seconds: 7500 / 60 gives 125 minutes, shown as
// "2:05"; 76 is the charge percentage.
Alimentazione Portatile() { return {0, 1, 76, 0, 7500}; }

TEST(Batteria, WithoutABatteryBothReadingsSayOnlyThatAndWmiIsNotAsked) {
  // Per these expectations, a missing status, a flag with 128 set, or a percentage of 255 each
  // mean "no battery".
  const std::optional<Alimentazione> casi[] = {
      std::nullopt,              // the call failed
      Alimentazione{1, 128, 255, 0, 0xFFFFFFFF},  // no system battery
      Alimentazione{1, 255, 100, 0, 0xFFFFFFFF},  // status unknown: bit 128 set
      Alimentazione{1, 0, 255, 0, 0xFFFFFFFF},    // percentage unknown
  };
  for (const auto& stato : casi) {
    int chieste = 0;
    EXPECT_EQ(TestoJson(VivaDa(stato)), R"({"presente":false})");
    // chieste counts calls of the WMI callback, which must stay at zero when there is no battery.
    EXPECT_EQ(TestoJson(SchedaDa(stato, [&] { ++chieste; return std::string("tensione=1"); })), R"({"presente":false})");
    EXPECT_EQ(chieste, 0);
  }
}

TEST(Batteria, TheQuickReadingAndTheCardFromThePowerStatus) {
  EXPECT_EQ(TestoJson(VivaDa(Portatile())),
            R"({"presente":true,"carica":76,"collegato":false,"in_carica":false,"minuti":125,"risparmio_attivo":false})");
  EXPECT_EQ(TestoJson(SchedaDa(Portatile(), [] { return std::string(); })),
            R"({"presente":true,"percento":76,"collegato":false,"inCarica":false,"consumo":false,"minuti":125,"tempo":"2:05","risparmio_attivo":false})");

  // On mains and charging, time unknown, saver on.
  const Alimentazione rete{1, 8 | 1, 40, 1, 0xFFFFFFFF};
  // A first value of 1 gives collegato, and bit 8 in the second gives in_carica. A time of
  // 0xFFFFFFFF drops minuti and tempo, and a fourth value of 1 turns the saver on.
  EXPECT_EQ(TestoJson(VivaDa(rete)), R"({"presente":true,"carica":40,"collegato":true,"in_carica":true,"risparmio_attivo":true})");
  EXPECT_EQ(TestoJson(SchedaDa(rete, [] { return std::string(); })),
            R"({"presente":true,"percento":40,"collegato":true,"inCarica":true,"consumo":false,"risparmio_attivo":true})");

  // 59 minutes, a zero time and a saver flag out of range.
  EXPECT_EQ(SchedaDa(Alimentazione{0, 2, 10, 0, 59 * 60 + 59}, [] { return std::string(); })["tempo"], "0:59");
  // A time of zero leaves out both minuti and tempo. A saver value of 2 or 255 is neither 0 nor 1,
  // so risparmio_attivo is left out too.
  const Json zero = SchedaDa(Alimentazione{0, 2, 10, 2, 0}, [] { return std::string(); });
  EXPECT_FALSE(zero.contains("minuti"));
  EXPECT_FALSE(zero.contains("tempo"));
  EXPECT_FALSE(zero.contains("risparmio_attivo"));
  EXPECT_FALSE(VivaDa(Alimentazione{0, 2, 10, 255, 0}).contains("risparmio_attivo"));
}

// The WMI keys a card gets from the query's lines, as compact JSON of the added keys only.
std::string Aggiunte(const std::string& uscita) {
  // Starting from an empty object, the JSON holds only the keys that AggiungiWmi added.
  Json scheda = Json::object();
  AggiungiWmi(scheda, uscita);
  return TestoJson(scheda);
}

// Units as these cases show: 11500 mV gives 11.5 V, and 15000 mW discharging gives potenza 15 with
// corrente -15000 / 11.5 = -1304.35 mA. Charging gives a positive current. A zero cycle count, an
// empty name and a zero design capacity are all left out.
TEST(Batteria, TheWmiArithmetic) {
  struct Caso {
    const char* nome;
    std::string uscita;
    std::string chiavi;
  };
  // Capacity is full / design × 100, rounded half to even: 45250 gives 90.5 and becomes 90, while
  // 45750 gives 91.5 and becomes 92. Huge results clamp to 2147483647. A repeated line keeps its
  // last value, and keys come out in a fixed order regardless of input order.
  const Caso casi[] = {
      {"in scarica con la tensione", "tensione=11500\r\ncarica=0\r\nscarica=15000\r\n",
       R"({"tensione":11.5,"potenza":15,"corrente":-1304.3478260869565,"corrente_ma":-1304.3478260869565})"},
      {"in carica", "tensione=12000\ncarica=24000\nscarica=0",
       R"({"tensione":12,"potenza":24,"corrente":2000,"corrente_ma":2000})"},
      // Without a voltage "corrente" stays in milliwatts and "corrente_ma" is 0.
      {"senza tensione", "tensione=\ncarica=0\nscarica=8000", R"({"potenza":8,"corrente":-8000,"corrente_ma":0})"},
      {"ferma", "tensione=12000\ncarica=0\nscarica=0", R"({"tensione":12,"potenza":0,"corrente":0,"corrente_ma":0})"},
      {"ferma senza tensione", "carica=0\nscarica=0", R"({"potenza":0,"corrente":0,"corrente_ma":0})"},
      {"velocità ignote", "tensione=12000\ncarica=\nscarica=x", R"({"tensione":12})"},
      {"una sola velocità nota e zero", "carica=0\nscarica=", "{}"},
      {"cicli", "cicli=312", R"({"cicli":312})"},
      {"cicli zero", "cicli=0", "{}"},
      {"capacità 90", "progetto=50000\npiena=45000", R"({"capacita":90})"},
      {"capacità 90.25", "progetto=50000\npiena=45125", R"({"capacita":90})"},
      {"capacità 90.5 alla pari", "progetto=50000\npiena=45250", R"({"capacita":90})"},
      {"capacità 91.5 alla pari", "progetto=50000\npiena=45750", R"({"capacita":92})"},
      {"capacità oltre i 32 bit", "progetto=1\npiena=9000000000000", R"({"capacita":2147483647})"},
      {"capacità senza progetto", "progetto=0\npiena=45000", "{}"},
      {"nome", "nome= DELL 5XJ28 ", R"({"nome":"DELL 5XJ28"})"},
      {"nome vuoto", "nome=", "{}"},
      {"ordine e riga ripetuta", "nome=B\ncicli=5\npiena=40\nprogetto=50\ncicli=7\ntensione=+10000\n",
       R"({"tensione":10,"cicli":7,"capacita":80,"nome":"B"})"},
      {"righe senza chiave", "=12\nxyz\n tensione = 9000 ", R"({"tensione":9})"},
      {"niente", "", "{}"},
  };
  for (const Caso& c : casi) EXPECT_EQ(Aggiunte(c.uscita), c.chiavi) << c.nome;
}

TEST(Batteria, TheCardTakesTheWmiKeysAfterItsOwnAndNeverATemperature) {
  // temperatura and the zero cycle count must not appear; the expected list fixes the WMI keys
  // after the card's own.
  const Json scheda = SchedaDa(Portatile(), [] {
    return std::string("tensione=11500\ncarica=0\nscarica=15000\ncicli=0\nprogetto=50000\npiena=45000\nnome=Batteria\ntemperatura=30\n");
  });
  std::vector<std::string> chiavi;
  for (const auto& [k, v] : scheda.items()) chiavi.push_back(k);
  EXPECT_EQ(chiavi, (std::vector<std::string>{"presente", "percento", "collegato", "inCarica", "consumo", "minuti", "tempo",
                                              "risparmio_attivo", "tensione", "potenza", "corrente", "corrente_ma",
                                              "capacita", "nome"}));
  // The quick reading's carica and the card's percento come from the same percentage.
  EXPECT_EQ(VivaDa(Portatile())["carica"], scheda["percento"]);
}

}  // namespace
}  // namespace torvin
