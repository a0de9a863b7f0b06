#include "tools/rete/indirizzo.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

std::string Testo(std::string_view ip) {
  const auto a = LeggiIndirizzo(ip);
  if (!a) return "(non valido)";
  return a->V6 ? TestoIPv6(a->Byte.data()) : TestoIPv4(a->Byte.data());
}

TEST(Indirizzo, Ipv6TextIsTheStandardForm) {
  struct Caso {
    const char* scritto;
    const char* atteso;
  };
  const Caso casi[] = {
      {"0:0:0:0:0:0:0:0", "::"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      // The longest run of zeros goes, not the first one.
      {"2001:db8:0:0:1:0:0:0", "2001:db8:0:0:1::"},
      // Of two equal runs, the first.
      {"2001:0:0:1:0:0:1:1", "2001::1:0:0:1:1"},
      // A single zero group is written as 0, never as "::".
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
      {"fe80:0:0:0:0:0:0:0", "fe80::"},
      {"0:0:0:0:0:0:0:abcd", "::abcd"},
      {"FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      // IPv4-mapped addresses keep their dotted tail; IPv4-compatible ones are plain hexadecimal.
      {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
      {"0:0:0:0:0:ffff:c0a8:0105", "::ffff:192.168.1.5"},
      {"::ffff:0.0.0.0", "::ffff:0.0.0.0"},
      {"::1.2.3.4", "::102:304"},
      {"64:ff9b::192.0.2.33", "64:ff9b::c000:221"},
      // A zone is accepted on input and never written.
      {"fe80::1%12", "fe80::1"},
      {"fe80::1%eth0", "fe80::1"},
      {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
      {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
  };
  for (const auto& c : casi) EXPECT_EQ(Testo(c.scritto), c.atteso) << c.scritto;
}

TEST(Indirizzo, Ipv4IsStrictDottedDecimal) {
  struct Caso {
    const char* scritto;
    const char* atteso;
  };
  const Caso casi[] = {
      {"192.168.1.20", "192.168.1.20"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"256.1.1.1", "(non valido)"},
      {"1.2.3", "(non valido)"},
      {"1.2.3.4.5", "(non valido)"},
      {"1.2.3.", "(non valido)"},
      {".1.2.3", "(non valido)"},
      {"1..2.3", "(non valido)"},
      // A leading zero reads as octal to some parsers: refused rather than guessed.
      {"010.0.0.1", "(non valido)"},
      {"1.2.3.0004", "(non valido)"},
      {" 1.2.3.4", "(non valido)"},
      {"1.2.3.4 ", "(non valido)"},
      {"0x7f.0.0.1", "(non valido)"},
      {"1.2.3.-4", "(non valido)"},
      {"", "(non valido)"},
      {"esempio.it", "(non valido)"},
  };
  for (const auto& c : casi) EXPECT_EQ(Testo(c.scritto), c.atteso) << c.scritto;
}

TEST(Indirizzo, MalformedIpv6IsRefused) {
  for (const char* scritto : {":", ":::", "1::2::3", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "12345::", "g::1", ":1:2:3:4:5:6:7",
                              "1:2:3:4:5:6:7:", "1:2:3:4:5:6:7::8", "::1.2.3", "1.2.3.4::", "::1.2.3.4:5", "fe80::1%",
                              "[::1]", "::ffff:256.0.0.1", "1:2:3:4:5:6:1.2.3.4:8"}) {
    EXPECT_EQ(Testo(scritto), "(non valido)") << scritto;
  }
  // Six groups and a dotted tail make eight.
  EXPECT_EQ(Testo("1:2:3:4:5:6:1.2.3.4"), "1:2:3:4:5:6:102:304");
}

TEST(Indirizzo, AllZeroIsTheUnspecifiedAddressOfEitherFamily) {
  EXPECT_TRUE(LeggiIndirizzo("0.0.0.0")->TuttoZero());
  EXPECT_TRUE(LeggiIndirizzo("::")->TuttoZero());
  EXPECT_FALSE(LeggiIndirizzo("0.0.0.1")->TuttoZero());
  EXPECT_FALSE(LeggiIndirizzo("::ffff:0.0.0.0")->TuttoZero());
  EXPECT_FALSE(LeggiIndirizzo("0.0.0.0")->V6);
  EXPECT_TRUE(LeggiIndirizzo("::ffff:10.0.0.1")->V6);
}

}  // namespace
}  // namespace torvin
