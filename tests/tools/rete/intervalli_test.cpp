/*
 * Tests the network range list: parsing one "address/prefix" entry with its label, matching an
 * address against a list, reading a JSON file of groups, choosing among candidate files, and the
 * file shipped with the page. DaCoppia turns one pair into a Rete. DaTesto builds a list from a
 * whole JSON text, skipping malformed entries but giving up the file when its layout is wrong.
 * Carica tries paths in order and keeps the first list that is not empty. EtichettaIn returns the
 * label of the first range that contains an address, with generic labels translated through
 * Lingua.
 */
#include "tools/rete/intervalli.h"

#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace torvin {
namespace {

using Intervalli::DaCoppia;
using Intervalli::DaTesto;
using Intervalli::EtichettaIn;

// Builds a list from literal pairs. The test fails for any pair DaCoppia refuses, while the good
// ones are still returned.
std::vector<Intervalli::Rete> Elenco(std::initializer_list<std::pair<const char*, const char*>> coppie) {
  std::vector<Intervalli::Rete> elenco;
  for (const auto& [testo, nome] : coppie) {
    auto rete = DaCoppia(testo, nome);
    EXPECT_TRUE(rete) << testo;
    if (rete) elenco.push_back(*rete);
  }
  return elenco;
}

TEST(Intervalli, AnEntryBecomesARangeOnlyWhenWellFormed) {
  struct Caso {
    const char* testo;
    const char* nome;
    bool valido;
    int bit;
  };
  // The prefix must fall within 0..32 for IPv4 and 0..128 for IPv6. "-0" is accepted as 0 but "-1"
  // is refused. An empty name, a missing or extra slash, and an overflowing number are all
  // refused.
  const Caso casi[] = {
      {"10.0.0.0/8", "rete locale", true, 8},
      {"fe80::/10", "link locale", true, 10},
      {"::/0", "tutto", true, 0},
      {"0.0.0.0/0", "tutto", true, 0},
      {"1.2.3.4/32", "uno", true, 32},
      {"::1/128", "uno", true, 128},
      // The prefix is a decimal integer with optional blanks and sign.
      {"10.0.0.0/ 8 ", "x", true, 8},
      {"10.0.0.0/+8", "x", true, 8},
      {"10.0.0.0/-0", "x", true, 0},
      {"10.0.0.0/-1", "x", false, 0},
      {"10.0.0.0/33", "x", false, 0},
      {"::/129", "x", false, 0},
      {"10.0.0.0", "x", false, 0},
      {"10.0.0.0/8/1", "x", false, 0},
      {"/8", "x", false, 0},
      {"10.0.0.0/", "x", false, 0},
      {"10.0.0.0/x", "x", false, 0},
      {"10.0.0.0/8.0", "x", false, 0},
      {"10.0.0.0/99999999999", "x", false, 0},
      {"10.0.0/8", "x", false, 0},
      {"10.0.0.0/8", "", false, 0},
  };
  for (const auto& c : casi) {
    const auto rete = DaCoppia(c.testo, c.nome);
    // Asserted, so a wrongly accepted entry stops before its Bit is read.
    ASSERT_EQ(rete.has_value(), c.valido) << c.testo;
    if (rete) {
      EXPECT_EQ(rete->Bit, c.bit) << c.testo;
    }
  }
  // An IPv6 range stores its 16 address bytes. An IPv4 one stores 4, with the host bits exactly as
  // written (77 here).
  const auto v6 = DaCoppia("2a00:1450::/32", "Google");
  ASSERT_TRUE(v6);
  EXPECT_TRUE(v6->V6);
  EXPECT_EQ(v6->Indirizzo.size(), 16u);
  EXPECT_EQ(DaCoppia("192.168.1.77/24", "x")->Indirizzo, (std::vector<std::uint8_t>{192, 168, 1, 77}));
}

TEST(Intervalli, MatchingFollowsThePrefixBitsAndTheFileOrder) {
  prova::DatiDiProva dati;
  Lingua::DimenticaCorrente();
  const auto elenco = Elenco({
      {"10.0.0.0/8", "primo"},
      {"10.1.0.0/16", "secondo"},       // never reached: the wider range comes first
      {"192.168.1.77/24", "casa"},      // host bits in the file play no part
      {"8.8.4.0/23", "ventitre"},
      {"172.16.0.0/12", "dodici"},
      {"203.0.113.9/32", "uno solo"},
      {"2001:db8::1/128", "uno solo v6"},
      {"2a00:1450::/32", "Google"},
      {"fe80::/10", "link locale"},
      {"0.0.0.0/0", "tutto v4"},
  });
  struct Caso {
    const char* ip;
    const char* atteso;
  };
  const Caso casi[] = {
      {"10.1.2.3", "primo"},
      {"192.168.1.5", "casa"},
      {"192.168.2.5", "tutto v4"},
      {"8.8.5.255", "ventitre"},
      {"8.8.6.0", "tutto v4"},
      {"172.31.255.255", "dodici"},
      {"172.32.0.0", "tutto v4"},
      {"203.0.113.9", "uno solo"},
      {"203.0.113.8", "tutto v4"},
      {"2001:db8::1", "uno solo v6"},
      {"2001:db8::2", ""},
      {"2a00:1450:400c:c07::6d", "Google"},
      {"2a00:1451::1", ""},
      {"febf:ffff::1", "link locale"},
      {"fec0::1", ""},
      // An IPv4 range never matches an IPv6 address, not even a mapped one.
      {"::ffff:10.0.0.1", ""},
      // Prefix 0 matches the whole family, but the all-zero address has no label.
      {"1.2.3.4", "tutto v4"},
      {"0.0.0.0", ""},
      {"::", ""},
      {"", ""},
      {"non un indirizzo", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(EtichettaIn(elenco, c.ip), c.atteso) << c.ip;
}

TEST(Intervalli, GenericLabelsFollowTheLanguageAndNamesDoNot) {
  prova::DatiDiProva dati;
  Lingua::DimenticaCorrente();
  // The first six labels are generic names that Lingua translates. "Cloudflare" and the
  // differently capitalised "Rete Locale" are left as written.
  const auto elenco = Elenco({{"192.168.0.0/16", "rete locale"},
                              {"127.0.0.0/8", "questo computer"},
                              {"169.254.0.0/16", "link locale"},
                              {"224.0.0.0/4", "multicast"},
                              {"100.64.0.0/10", "rete dell'operatore"},
                              {"1.1.1.0/24", "Cloudflare"},
                              {"11.0.0.0/8", "Rete Locale"}});
  // Imposta reports success, so the language switch is asserted before labels are compared.
  ASSERT_TRUE(Lingua::Imposta("it"));
  EXPECT_EQ(EtichettaIn(elenco, "192.168.1.20"), "rete locale");
  EXPECT_EQ(EtichettaIn(elenco, "100.64.0.1"), "rete dell'operatore");
  ASSERT_TRUE(Lingua::Imposta("en"));
  EXPECT_EQ(EtichettaIn(elenco, "192.168.1.20"), "local network");
  EXPECT_EQ(EtichettaIn(elenco, "127.0.0.1"), "this computer");
  EXPECT_EQ(EtichettaIn(elenco, "169.254.3.4"), "link-local");
  EXPECT_EQ(EtichettaIn(elenco, "239.255.255.250"), "multicast");
  EXPECT_EQ(EtichettaIn(elenco, "100.127.0.1"), "carrier network");
  EXPECT_EQ(EtichettaIn(elenco, "1.1.1.1"), "Cloudflare");
  // Generic labels are matched exactly: another spelling is a name of its own.
  EXPECT_EQ(EtichettaIn(elenco, "11.2.3.4"), "Rete Locale");
}

TEST(Intervalli, AFileKeepsItsGoodEntriesAndSkipsTheBadOnes) {
  // Three bytes are placed before the JSON, to show DaTesto accepts text that begins with them.
  const std::string testo = std::string("\xEF\xBB\xBF") + R"({
    "gruppi": [
      "non un gruppo",
      {"nome": "senza intervalli"},
      {"intervalli": "non una lista"},
      {"intervalli": [
        ["10.0.0.0/8", "primo", "ignorato"],
        ["10.0.0.0/33", "troppo"],
        ["10.0.0.0", "senza prefisso"],
        ["10.0.0.0/8/1", "due barre"],
        ["/8", "senza indirizzo"],
        ["10.0.0.0/x", "prefisso non numerico"],
        ["11.0.0.0/8", ""],
        ["12.0.0.0/8", null],
        [null, "nullo"],
        ["13.0.0.0/8"],
        "non una voce",
        {"0": "13.0.0.0/8", "1": "oggetto"}
      ]},
      {"altro": 1, "intervalli": [["fe80::/10", "link locale"]]}
    ]
  })";
  const auto elenco = DaTesto(testo);
  // Only two entries survive. "primo" keeps its first two elements and ignores the third.
  // fe80::/10 comes from a group that also has an unrelated key. Everything else is skipped:
  // non-object groups, missing or non-list "intervalli", bad ranges, empty or null names, short
  // entries, and entries that are not arrays.
  ASSERT_EQ(elenco.size(), 2u);
  EXPECT_EQ(elenco[0].Nome, "primo");
  EXPECT_EQ(elenco[1].Nome, "link locale");
  EXPECT_TRUE(elenco[1].V6);
}

TEST(Intervalli, AFileOfAnotherLayoutIsGivenUpWhole) {
  // Unlike the skipped entries above, these make the whole file yield nothing: a name that is a
  // number, bool or array; an address that is a number; "gruppi" that is not an array or has
  // another capitalisation; a top-level array; a trailing comma; empty text.
  for (const char* testo : {
           R"({"gruppi": [{"intervalli": [["10.0.0.0/8", "buono"], ["11.0.0.0/8", 5]]}]})",
           R"({"gruppi": [{"intervalli": [["10.0.0.0/8", "buono"], [8, "otto"]]}]})",
           R"({"gruppi": [{"intervalli": [["10.0.0.0/8", "buono"], ["11.0.0.0/8", true]]}]})",
           R"({"gruppi": [{"intervalli": [["10.0.0.0/8", "buono"], ["11.0.0.0/8", ["x"]]]}]})",
           R"({"gruppi": {"intervalli": [["10.0.0.0/8", "buono"]]}})",
           R"({"Gruppi": [{"intervalli": [["10.0.0.0/8", "buono"]]}]})",
           R"([{"intervalli": [["10.0.0.0/8", "buono"]]}])",
           R"({"gruppi": [{"intervalli": [["10.0.0.0/8", "buono"],]}]})",
           "",
       }) {
    EXPECT_TRUE(DaTesto(testo).empty()) << testo;
  }
}

TEST(Intervalli, TheFirstCandidateThatYieldsARangeWins) {
  // A missing file, a file whose only range is invalid, and broken JSON are each passed over. The
  // first file that yields a range wins, so "altro" is never used.
  prova::CartellaProva cartella;
  const std::string assente = cartella.Sotto("assente.json");
  const std::string vuoto = cartella.File("vuoto.json", R"({"gruppi": [{"intervalli": [["10.0.0.0/33", "no"]]}]})");
  const std::string rotto = cartella.File("rotto.json", "{non json");
  const std::string buono = cartella.File("buono.json", R"({"gruppi": [{"intervalli": [["10.0.0.0/8", "buono"]]}]})");
  const std::string altro = cartella.File("altro.json", R"({"gruppi": [{"intervalli": [["10.0.0.0/8", "altro"]]}]})");

  const auto [fonte, elenco] = Intervalli::Carica({assente, vuoto, rotto, buono, altro});
  EXPECT_EQ(fonte, buono);
  ASSERT_EQ(elenco.size(), 1u);
  EXPECT_EQ(elenco[0].Nome, "buono");

  const auto [nessuna, niente] = Intervalli::Carica({assente, vuoto, rotto});
  // When no candidate yields a range, the source reads "(non trovato)" and the list is empty.
  EXPECT_EQ(nessuna, "(non trovato)");
  EXPECT_TRUE(niente.empty());
}

TEST(Intervalli, CandidatesAreBesideTheProgramInItsPageFolderAndAbove) {
  const std::string base = Intervalli::CartellaProgramma();
  ASSERT_FALSE(base.empty());
  // Three candidates, in this order: beside the program, in its "interfaccia" folder, then in the
  // parent folder.
  EXPECT_EQ(Intervalli::Percorsi(),
            (std::vector<std::string>{Percorsi::Unisci(base, "intervalli-rete.json"),
                                      Percorsi::Unisci(Percorsi::Unisci(base, "interfaccia"), "intervalli-rete.json"),
                                      Percorsi::Unisci(Percorsi::Unisci(base, ".."), "intervalli-rete.json")}));
}

// The file that ships with the page: what the self-test and the page count on.
TEST(Intervalli, TheShippedFileNamesWhatThePageAndTheSelfTestExpect) {
  prova::DatiDiProva dati;
  Lingua::DimenticaCorrente();
  ASSERT_TRUE(Lingua::Imposta("it"));
  // Reaches the shipped file from this source file's own location in the tree.
  const std::string percorso = prova::Testo(std::filesystem::path(__FILE__).parent_path() / "../../../interfaccia/intervalli-rete.json");
  const auto [fonte, elenco] = Intervalli::Carica({percorso});
  ASSERT_EQ(fonte, percorso);
  EXPECT_GE(elenco.size(), 100u);
  // Every entry of the file is a range: a typo would silently drop one.
  const std::string testo = prova::LeggiTutto(percorso).value();
  // Counts each `["` in the raw text as one entry, on the assumption that every range pair opens
  // that way. Any entry the parser dropped makes the two counts differ.
  std::size_t voci = 0;
  for (std::size_t i = testo.find("[\""); i != std::string::npos; i = testo.find("[\"", i + 1)) ++voci;
  EXPECT_EQ(elenco.size(), voci);

  struct Caso {
    const char* ip;
    const char* atteso;
  };
  const Caso casi[] = {
      {"8.8.8.8", "Google"},       {"8.8.4.1", "Google"},       {"8.8.5.1", ""},
      {"1.1.1.1", "Cloudflare"},   {"17.253.144.10", "Apple"},  {"2a00:1450:400c:c07::6d", "Google"},
      {"192.168.1.30", "rete locale"}, {"10.1.2.3", "rete locale"}, {"172.20.0.1", "rete locale"},
      {"127.0.0.1", "questo computer"}, {"::1", "questo computer"}, {"fe80::1", "link locale"},
      {"169.254.10.1", "link locale"}, {"224.0.0.251", "multicast"}, {"ff02::fb", "multicast"},
      {"100.64.1.1", "rete dell'operatore"}, {"fd00::1", "rete locale"},
      {"203.0.113.7", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(EtichettaIn(elenco, c.ip), c.atteso) << c.ip;
}

}  // namespace
}  // namespace torvin
