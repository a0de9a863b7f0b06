// The journal's lines read from the file's end and in turn, block by block, against the lines of
// the whole text split at once: every way a terminator, a byte-order mark or a long line can fall
// across a block's edge.

#include "engine/registro_righe.h"

#include "engine/base/file.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace torvin {
namespace {

using Registro::Blocchi;

// (offset, text) of every line, the whole text split at once.
std::vector<std::pair<std::int64_t, std::string>> Attese(const std::string& testo) {
  std::vector<std::pair<std::int64_t, std::string>> righe;
  std::size_t inizio = testo.rfind(File::Bom, 0) == 0 ? File::Bom.size() : 0;
  for (std::size_t i = inizio; i < testo.size(); ++i) {
    if (testo[i] != '\n' && testo[i] != '\r') continue;
    righe.emplace_back(inizio, testo.substr(inizio, i - inizio));
    if (testo[i] == '\r' && i + 1 < testo.size() && testo[i + 1] == '\n') ++i;
    inizio = i + 1;
  }
  if (inizio < testo.size()) righe.emplace_back(inizio, testo.substr(inizio));
  return righe;
}

std::vector<std::string> Testi() {
  std::vector<std::string> testi = {
      "", "\n", "\r", "\r\n", "a", "a\n", "a\r\n", "a\r", "a\n\n", "\n\r", "a\n\r", "\r\r\n", "a\r\rb\n",
      "\r\n\r\n", "uno\ndue\r\ntre\rquattro", "uno\ndue\r\ntre\rquattro\r\n", "\n\n\nx",
      // A line longer than every block but the largest, between short ones.
      "corta\n" + std::string(300, 'L') + "\r\nultima", std::string(300, 'L') + "\r", std::string(1000, 'M'),
  };
  // Lines of every short length in every mix of terminators, from a fixed seed.
  std::uint64_t stato = 7;
  for (int n = 0; n < 60; ++n) {
    std::string testo;
    for (int i = 0; i < n; ++i) {
      stato = stato * 6364136223846793005ULL + 1442695040888963407ULL;
      testo += "ab\r\n"[(stato >> 33) % 4];
    }
    testi.push_back(testo);
  }
  const std::size_t senza = testi.size();
  for (std::size_t i = 0; i < senza; ++i) testi.push_back(std::string(File::Bom) + testi[i]);
  return testi;
}

// The text as the journal file, open for reading.
File::LetturaNostra Aperto(const prova::CartellaProva& d, const std::string& testo) {
  File::Nostro esito;
  File::LetturaNostra file = File::LetturaNostra::Apri(d.File("registro.jsonl", testo), esito);
  EXPECT_TRUE(file) << esito.Errore;
  return file;
}

// Blocks of every size up to a few bytes, so that every edge falls everywhere, and the real one.
constexpr std::size_t Misure[] = {1, 2, 3, 7, 64, 65536};

TEST(RegistroRighe, TheLastLinesFromTheEndAreThoseOfTheWholeText) {
  prova::CartellaProva d;
  for (const std::string& testo : Testi()) {
    const File::LetturaNostra file = Aperto(d, testo);
    ASSERT_TRUE(file);
    const auto attese = Attese(testo);
    for (const std::size_t blocco : Misure) {
      for (const std::size_t quante : {1u, 2u, 5u, 200u}) {
        // A bound of 3 bytes makes most lines of the texts long ones.
        for (const std::int64_t limite : {std::int64_t{3}, Registro::LimiteRiga}) {
          SCOPED_TRACE(::testing::Message() << "text " << ::testing::PrintToString(testo) << ", blocks of " << blocco
                                            << ", last " << quante << ", bound " << limite);
          const Registro::Coda coda =
              Registro::UltimeRighe(file, static_cast<std::int64_t>(testo.size()), quante, blocco, limite);
          const std::size_t primo = attese.size() > quante ? attese.size() - quante : 0;
          ASSERT_EQ(coda.Righe.size(), attese.size() - primo);
          std::size_t tenuti = 0;
          for (std::size_t i = 0; i < coda.Righe.size(); ++i) {
            const std::string& attesa = attese[primo + i].second;
            const bool lunga = static_cast<std::int64_t>(attesa.size()) > limite;
            EXPECT_EQ(coda.Lunga(i), lunga);
            EXPECT_EQ(coda.Riga(i), lunga ? std::string() : attesa);
            EXPECT_EQ(coda.InizioRiga(i), attese[primo + i].first);
            if (!lunga) tenuti += attesa.size();
          }
          EXPECT_EQ(coda.Precedenti, primo > 0);
          // Only the lines returned within the bound are held.
          EXPECT_EQ(coda.Byte.size(), tenuti);
        }
      }
    }
  }
}

TEST(RegistroRighe, EveryLineInTurnIsThatOfTheWholeText) {
  prova::CartellaProva d;
  for (const std::string& testo : Testi()) {
    const File::LetturaNostra file = Aperto(d, testo);
    ASSERT_TRUE(file);
    for (const std::size_t blocco : Misure) {
      SCOPED_TRACE(::testing::Message() << "text " << ::testing::PrintToString(testo) << ", blocks of " << blocco);
      Blocchi blocchi(file, blocco);
      std::vector<std::pair<std::int64_t, std::string>> lette;
      for (std::int64_t inizio = Registro::InizioTesto(blocchi);;) {
        const Registro::Estremi riga = Registro::FineRiga(blocchi, inizio);
        if (riga.Prossima == inizio) break;
        // Read back through the cursor a parser uses.
        std::string byte(Registro::Cursore(blocchi, inizio), Registro::Cursore(blocchi, riga.Fine));
        lette.emplace_back(inizio, std::move(byte));
        inizio = riga.Prossima;
      }
      EXPECT_EQ(lette, Attese(testo));
    }
  }
}

TEST(RegistroRighe, OnlyTheLastLinesOfALongFileAreRead) {
  // 20,000 lines, one of them 300 KB long among the last ones.
  std::string testo(File::Bom);
  for (int i = 0; i < 20000; ++i) testo += "{\"id\":\"e" + std::to_string(i) + "\"}\n";
  testo += std::string(300000, 'x') + "\r\n{\"id\":\"fine\"}\n";
  prova::CartellaProva d;
  const File::LetturaNostra file = Aperto(d, testo);
  ASSERT_TRUE(file);
  const Registro::Coda coda = Registro::UltimeRighe(file, static_cast<std::int64_t>(testo.size()), 3);
  ASSERT_EQ(coda.Righe.size(), 3u);
  EXPECT_EQ(coda.Riga(0), "{\"id\":\"e19999\"}");
  EXPECT_EQ(coda.Riga(1).size(), 300000u);
  EXPECT_EQ(coda.Riga(2), "{\"id\":\"fine\"}");
  EXPECT_TRUE(coda.Precedenti);
  EXPECT_LT(coda.Byte.size(), 300100u);
}

}  // namespace
}  // namespace torvin
