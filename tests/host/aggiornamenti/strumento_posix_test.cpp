// The publisher's offline tool (scripts/firma-feed.py) and the program agree on the signed bytes:
// a key it makes and a feed it signs verify here, and its feed is the program's JSON.

#include "engine/base/file.h"
#include "host/aggiornamenti/firma.h"
#include "supporto/aggiornamento_prova.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace torvin {
namespace {

// Runs `comando` in the shell and returns everything it printed on standard output. A nonzero exit
// fails the test but the output still comes back, and a failed popen gives "".
std::string Esegui(const std::string& comando) {
  std::string uscita;
  FILE* p = ::popen(comando.c_str(), "r");
  if (!p) return uscita;
  char buffer[512];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) uscita.append(buffer, n);
  EXPECT_EQ(::pclose(p), 0) << comando;
  return uscita;
}

TEST(StrumentoDiFirma, AKeyItMakesAndAFeedItSignsVerifyInTheProgram) {
  prova::CartellaProva cartella;
  // The script is found three folders above this source file's own path, as given by __FILE__.
  const std::string strumento =
      (std::filesystem::path(__FILE__).parent_path() / "../../../scripts/firma-feed.py").lexically_normal().string();
  const std::string privata = cartella.Sotto("editore.pem");
  // "chiave" writes the private key to `privata` and prints the public key used to verify below.
  std::string pubblica = Esegui("python3 '" + strumento + "' chiave '" + privata + "'");
  while (!pubblica.empty() && pubblica.back() == '\n') pubblica.pop_back();
  ASSERT_EQ(pubblica.size(), 124u) << pubblica;
  // No permission bit except the owner's read and write may be set on the private key.
  EXPECT_EQ(std::filesystem::status(privata).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read |
                                                                                              std::filesystem::perms::owner_write);
  // It never replaces a key.
  EXPECT_NE(std::system(("python3 '" + strumento + "' chiave '" + privata + "' 2>/dev/null").c_str()), 0);

  const std::string pacchetto = cartella.File("TorvinLustrex-9.9.9.zip", "il pacchetto");
  const std::string feed = cartella.File("version-windows.json", R"({"versione":"9.9.9","note":"Novità «così» — “sì”",
    "note_en":"New","url":"https://torvin.github.io/a/TorvinLustrex-9.9.9.zip","altro":[1,2]})");
  // Signing rewrites the feed in place and adds the package's SHA-256, which is checked just
  // after.
  Esegui("python3 '" + strumento + "' firma '" + privata + "' '" + feed + "' --pacchetto '" + pacchetto + "'");
  const Json firmato = LeggiJson(prova::LeggiTutto(feed).value_or(""));
  EXPECT_EQ(Firma::Campo(firmato, "sha256"), prova::Sha256Di("il pacchetto"));
  // Fields the tool does not know about come through untouched.
  EXPECT_EQ(firmato["altro"], Json::array({1, 2}));
  std::string motivo;
  EXPECT_TRUE(Firma::Verifica(firmato, {pubblica}, motivo)) << motivo;
  Json cambiato = firmato;
  // Only one accented letter becomes plain, so a signature over the notes' exact text must fail.
  cambiato["note"] = "Novita «così» — “sì”";
  EXPECT_FALSE(Firma::Verifica(cambiato, {pubblica}, motivo));
}

}  // namespace
}  // namespace torvin
