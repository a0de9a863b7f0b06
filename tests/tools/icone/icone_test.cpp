/*
 * Tests the icon tools: the PNG encoder takes pixels in blue, green, red, alpha order and writes a
 * file that the test reader prova::LeggiPng decodes back into chunks, size, filtered rows and RGBA
 * bytes. Alpha is taken from a mask only when the icon has none, the CRC is checked against
 * CRC-32, and the data URL is checked as base64 of the file. The CacheIcone fixture swaps the
 * extraction for a lambda that records each path and returns `risultato`, so each test counts how
 * often the cache really extracts. Because the cache outlives every test, each test asks for fresh
 * keys through Unico.
 */
#include "tools/icone/icone.h"

#include "engine/base/base64.h"
#include "engine/base/percorsi.h"
#include "supporto/ambiente_finto.h"
#include "supporto/png_prova.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <cctype>
#include <string>
#include <vector>

namespace torvin {
namespace {

using prova::LeggiPng;

#ifdef _WIN32
// Set as the fake profile folder by the fixture: a key starting with "~" expands to it, which is
// how the expected path at the first cache test is built.
const std::string Profilo = "C:\\Users\\prova";
#else
const std::string Profilo = "/utenti/prova";
#endif

// Pixels in the icon's own order (blue, green, red, alpha), one generator per case.
std::string Pixel(int larghezza, int altezza, auto&& colore) {
  // Rows are walked with y outside and x inside, so the string is row-major with 4 bytes per
  // pixel; a 2x2 image gives 16 bytes.
  std::string pixel;
  for (int y = 0; y < altezza; ++y) {
    for (int x = 0; x < larghezza; ++x) {
      const auto [b, g, r, a] = colore(x, y);
      pixel += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r), static_cast<char>(a)};
    }
  }
  return pixel;
}

// What the PNG must hold for those pixels: red, green, blue, alpha.
std::string Rgba(const std::string& bgra) {
  std::string rgba = bgra;
  // Swapping bytes 0 and 2 of each pixel turns B,G,R,A into R,G,B,A: "\x10\x20\x30\xFF" becomes
  // "\x30\x20\x10\xFF", as the one-pixel test expects.
  for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  return rgba;
}

TEST(Png, OneOpaquePixelInflatesToItsFilterByteAndRgba) {
  const std::string png = Icone::CodificaPng("\x10\x20\x30\xFF", 1, 1);
  const auto im = LeggiPng(png);
  ASSERT_EQ(im.Errore, "");
  EXPECT_EQ(im.Chunk, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(im.Larghezza, 1u);
  EXPECT_EQ(im.Altezza, 1u);
  // The inflated IDAT holds one filter byte 0 before the row, then the RGBA bytes: 5 bytes for a
  // 1x1 image.
  EXPECT_EQ(im.Filtrate, std::string("\x00\x30\x20\x10\xFF", 5));
  // IEND has no data, so its 12 bytes never change.
  EXPECT_EQ(png.substr(png.size() - 12), std::string("\x00\x00\x00\x00IEND\xAE\x42\x60\x82", 12));
}

TEST(Png, PixelsComeBackExactlyWithRedAndBlueSwapped) {
  struct Caso {
    int larghezza, altezza;
  };
  // 256x256 is the largest case; 3x7 is odd and not square, so a width and height swapped anywhere
  // would show.
  for (const Caso c : {Caso{32, 32}, Caso{256, 256}, Caso{3, 7}}) {
    // Every alpha value from 0 to 255 occurs, with colours that tell the channels apart.
    const std::string bgra = Pixel(c.larghezza, c.altezza, [](int x, int y) {
      return std::array<int, 4>{(x * 7) & 0xFF, (y * 5) & 0xFF, (x + y) & 0xFF, (x * 31 + y * 17) & 0xFF};
    });
    const auto im = LeggiPng(Icone::CodificaPng(bgra, c.larghezza, c.altezza));
    ASSERT_EQ(im.Errore, "") << c.larghezza << "x" << c.altezza;
    EXPECT_EQ(im.Larghezza, static_cast<std::uint32_t>(c.larghezza));
    EXPECT_EQ(im.Altezza, static_cast<std::uint32_t>(c.altezza));
    // Each row is width*4 bytes plus its filter byte: for 32x32 that is 32 * 129 = 4128 bytes.
    EXPECT_EQ(im.Filtrate.size(), static_cast<std::size_t>(c.altezza) * (c.larghezza * 4 + 1));
    EXPECT_TRUE(im.Rgba == Rgba(bgra)) << c.larghezza << "x" << c.altezza;
  }
}

TEST(Png, AnIconWithoutAlphaTakesItFromItsMask) {
  // Black in the middle of the mask (drawn), white around it (transparent).
  const std::string colore = Pixel(16, 16, [](int x, int y) { return std::array<int, 4>{x * 16, y * 16, 0x80, 0}; });
  const std::string maschera = Pixel(16, 16, [](int x, int y) {
    const int v = (x >= 4 && x < 12 && y >= 4 && y < 12) ? 0 : 0xFF;
    return std::array<int, 4>{v, v, v, 0};
  });
  std::string pixel = colore;
  ASSERT_TRUE(Icone::SenzaAlfa(pixel));
  // A black mask pixel (0) becomes alpha 255 and a white one (0xFF) becomes alpha 0; the colour
  // bytes are left as drawn, which the loop below checks pixel by pixel.
  Icone::AlfaDallaMaschera(pixel, &maschera);
  const auto im = LeggiPng(Icone::CodificaPng(pixel, 16, 16));
  ASSERT_EQ(im.Errore, "");
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * 16 + x) * 4;
      const bool mezzo = x >= 4 && x < 12 && y >= 4 && y < 12;
      ASSERT_EQ(static_cast<std::uint8_t>(im.Rgba[i + 3]), mezzo ? 255 : 0) << x << "," << y;
      ASSERT_EQ(im.Rgba.substr(i, 3), Rgba(colore).substr(i, 3)) << x << "," << y;
    }
  }
}

TEST(Png, AlphaFromTheMaskOnlyWhenTheIconHasNone) {
  // pixel(alfa) is a 2x2 image where only the pixel at (1,1) has that alpha; pixel(0) has no alpha
  // at all.
  const auto pixel = [](int alfa) { return Pixel(2, 2, [=](int x, int y) { return std::array<int, 4>{1, 2, 3, x + y == 2 ? alfa : 0}; }); };
  // 16 bytes is the right size for a 2x2 mask; the short one below has 8, half of it.
  const std::string nera(16, '\0');
  // One alpha byte set: the pixels stay as drawn, the mask is not looked at.
  std::string conAlfa = pixel(9);
  Icone::AlfaDallaMaschera(conAlfa, &nera);
  EXPECT_EQ(conAlfa, pixel(9));
  // No alpha and no usable mask (none, or one of another size): all opaque.
  const std::string corta(8, '\0');
  for (const std::string* maschera : {static_cast<const std::string*>(nullptr), &corta}) {
    std::string senza = pixel(0);
    Icone::AlfaDallaMaschera(senza, maschera);
    // Without a mask to use, every pixel gets alpha 255 and keeps its colour.
    EXPECT_EQ(senza, Pixel(2, 2, [](int, int) { return std::array<int, 4>{1, 2, 3, 255}; }));
  }
}

TEST(Png, TheCrcIsThePublishedOne) {
  // The check value of CRC-32, and zlib's own over bytes of every value.
  EXPECT_EQ(~Icone::Crc(0xFFFFFFFFu, "123456789"), 0xCBF43926u);
  std::string tutti;
  // 131 is odd, so i*131 modulo 256 runs through every byte value in any 256 consecutive i.
  for (int i = 0; i < 1000; ++i) tutti += static_cast<char>((i * 131) & 0xFF);
  EXPECT_EQ(~Icone::Crc(0xFFFFFFFFu, tutti), crc32(0L, reinterpret_cast<const Bytef*>(tutti.data()), tutti.size()));
}

TEST(Png, PixelsThatDoNotMatchTheSizeAreRefused) {
  // 15 bytes for a 2x2 image that needs 2*2*4 = 16; a 0x0 size is refused even with matching empty
  // data.
  EXPECT_THROW(Icone::CodificaPng(std::string(15, '\0'), 2, 2), std::invalid_argument);
  EXPECT_THROW(Icone::CodificaPng({}, 0, 0), std::invalid_argument);
}

TEST(Png, TheDataUrlIsStandardBase64OfTheFile) {
  const std::string png = Icone::CodificaPng(Pixel(5, 3, [](int x, int y) { return std::array<int, 4>{x, y, 7, 200}; }), 5, 3);
  const std::string url = Icone::DataUrl(png);
  const std::string prefisso = "data:image/png;base64,";
  // rfind from position 0 is a starts-with test.
  ASSERT_EQ(url.rfind(prefisso, 0), 0u);
  EXPECT_EQ(url.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(DaBase64(url.substr(prefisso.size())), png);
}

// ---- the cache, with the extraction counted ----

class CacheIcone : public ::testing::Test {
 protected:
  // The profile folder is what "~" expands to in the keys below.
  CacheIcone() { ambiente.finto.cartelle[CartellaNota::Profilo] = Profilo; }

  // The cache lives as long as the process: every test asks for paths of its own.
  static std::string Unico(const std::string& nome) {
    // The counter is static and atomic, so it keeps rising across all fixture instances and no two
    // tests share a key in the process-wide cache.
    static std::atomic<int> n{0};
    return "~/AppData/Local/Prova" + std::to_string(n++) + "/" + nome;
  }

  prova::AmbienteDiProva ambiente;
  std::vector<std::string> estratte;
  std::string risultato = "data:image/png;base64,QUJD";
  // The lambda reads `risultato` at each call, so a test that changes it afterwards changes what
  // the next extraction returns.
  torvin::Icone::EstrazioneSostituita sostituta{[this](const std::string& percorso) {
    estratte.push_back(percorso);
    return risultato;
  }};
};

TEST_F(CacheIcone, OnePathInAnyLetterCaseIsExtractedOnceFromItsFullForm) {
  const std::string chiave = Unico("App/app.exe");
  EXPECT_EQ(torvin::Icone::IconaPng(chiave), risultato);
  std::string maiuscola = chiave;
  for (char& c : maiuscola) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(torvin::Icone::IconaPng(maiuscola), risultato);
  ASSERT_EQ(estratte.size(), 1u);
  // substr(1) drops the "~", so "~/AppData/..." becomes the profile folder followed by
  // "/AppData/...".
  std::string attesa = Profilo + chiave.substr(1);
#ifdef _WIN32
  // On Windows the expected path uses backslashes throughout.
  for (char& c : attesa) c = c == '/' ? '\\' : c;
#endif
  EXPECT_EQ(estratte[0], attesa);
}

TEST_F(CacheIcone, AFailureIsKeptAsTheEmptyTextForTheLifeOfTheProcess) {
  const std::string chiave = Unico("manca.exe");
  // An empty result is how the extraction reports a failure.
  risultato.clear();
  EXPECT_EQ(torvin::Icone::IconaPng(chiave), "");
  // The file appears, the shell would now give an icon: the empty text stays.
  risultato = "data:image/png;base64,QUJD";
  EXPECT_EQ(torvin::Icone::IconaPng(chiave), "");
  EXPECT_EQ(estratte.size(), 1u);

  const std::string lancia = Unico("lancia.exe");
  // This substitute replaces the fixture's for its own scope; the exception is turned into the
  // empty text instead of leaving IconaPng.
  torvin::Icone::EstrazioneSostituita eccezione([](const std::string&) -> std::string { throw std::runtime_error("rotto"); });
  EXPECT_EQ(torvin::Icone::IconaPng(lancia), "");
}

TEST_F(CacheIcone, PathsThatAreNeverOpened) {
  // The length 20 keeps the embedded NUL: "~/a.exe" (7), the NUL (1) and "/../../x.exe" (12).
  const std::string nascosto = std::string("~/a.exe\0/../../x.exe", 20);
  for (const std::string& chiave : {std::string(), std::string("\\\\server\\share\\app.exe"),
                                    std::string("//server/share/app.exe"), std::string("\\\\?\\UNC\\server\\share\\a.exe"),
                                    std::string("\\\\.\\pipe\\torvin"), std::string("\\\\?\\GLOBALROOT\\Device\\Mup\\s\\a.exe"),
                                    nascosto}) {
    EXPECT_EQ(torvin::Icone::IconaPng(chiave), "") << chiave;
  }
  EXPECT_EQ(estratte, std::vector<std::string>{});
}

TEST_F(CacheIcone, ABatchHasOneMemberPerPath) {
  const std::string a = Unico("a.exe");
  const std::string b = Unico("b.exe");
  // The empty key and the repeated a are left out: one member per distinct path, and a is
  // extracted once.
  const Json icone = torvin::Icone::IconePer({a, "", b, a});
  EXPECT_EQ(TestoJson(icone), TestoJson(Json{{a, risultato}, {b, risultato}}));
  EXPECT_EQ(estratte.size(), 2u);
  EXPECT_EQ(TestoJson(torvin::Icone::IconePer({})), "{}");
}

// Its time per key is measured by bench/json.cpp (100,000 keys); here a large batch must answer
// each path once, in the order asked.
TEST_F(CacheIcone, ALargeBatchAnswersEachPathOnceInItsOrder) {
  const std::size_t n = 2000;
  std::vector<std::string> chiavi;
  for (std::size_t i = 0; i < n; ++i) chiavi.push_back(Unico("grande/" + std::to_string(i) + ".exe"));
  // The repeat of key 7 must not move it to the end nor add a member.
  chiavi.push_back(chiavi[7]);  // a repeated path keeps its first place
  const Json icone = torvin::Icone::IconePer(chiavi);
  ASSERT_EQ(icone.size(), n);
  EXPECT_EQ(std::next(icone.begin(), 7).key(), chiavi[7]);
  EXPECT_EQ(std::prev(icone.end()).key(), chiavi[n - 1]);
  EXPECT_EQ(estratte.size(), n);
}

TEST(Percorsi, OtherMachinesAndDevicePathsCountAsRemote) {
  struct Caso {
    const char* percorso;
    bool remoto;
  };
  const Caso casi[] = {
      {"\\\\server\\share\\a.exe", true}, {"//server/share", true},          {"\\\\?\\UNC\\server\\share", true},
      {"\\\\.\\UNC\\server\\share", true}, {"\\\\?\\GLOBALROOT\\Device", true}, {"\\\\.\\pipe\\x", true},
      {"\\\\?\\", true},                   {"C:\\Windows\\notepad.exe", false}, {"\\\\?\\C:\\Windows", false},
      {"\\\\.\\c:\\x", false},             {"/home/prova/a", false},            {"relativo\\a.exe", false},
  };
  for (const Caso& c : casi) EXPECT_EQ(Percorsi::Remoto(c.percorso), c.remoto) << c.percorso;
}

}  // namespace
}  // namespace torvin
