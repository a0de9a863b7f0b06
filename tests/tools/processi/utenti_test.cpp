/*
 * Tests how Mappa turns session records (session, pid, optional identifier text) into a
 * pid-to-user map, naming identifiers through the function it is given. It also tests the helpers
 * NomeNoto, SenzaDominio and NomeSid that produce those names. Records whose identifier gets an
 * empty name are left out, as are records without an identifier outside session 0.
 */
#include "tools/processi/utenti.h"

#include <gtest/gtest.h>

namespace torvin::Utenti {
namespace {

const std::string Anna = "S-1-5-21-1004336348-1177238915-682003330-1001";
const std::string Altro = "S-1-5-21-1004336348-1177238915-682003330-1002";
const std::string Perso = "S-1-5-21-1-2-3-4444";

TEST(Utenti, RecordsMapToShortNamesAndServiceWords) {
  std::map<std::string, int> chieste;
  // Counts calls per identifier, to prove each one is named only once however many records carry
  // it.
  auto nome = [&](const std::string& sid) -> std::string {
    ++chieste[sid];
    if (auto noto = NomeNoto(sid)) return *noto;
    if (sid == Anna) return SenzaDominio("PORTATILE\\anna");
    if (sid == Altro) return SenzaDominio("UFFICIO\\marco");
    return "";
  };
  // Pid 4 appears twice, first without an identifier in session 0, later with S-1-5-19. Pid 950
  // has no identifier in session 3, and Perso gets an empty name; all of these drop out.
  const std::vector<Record> record = {
      {1, 100, Anna},         {1, 101, Anna},        {0, 4, std::nullopt},  {0, 600, "S-1-5-18"},
      {0, 700, "S-1-5-19"},   {0, 800, "S-1-5-20"},  {2, 900, Altro},       {3, 950, std::nullopt},
      {1, 960, Perso},        {1, 961, Perso},       {0, 4, "S-1-5-19"},
  };
  const auto utenti = Mappa(record, nome);
  const std::map<int, std::string> attesi = {
      {100, "anna"},
      {101, "anna"},
      // A later record of the same id replaces the earlier one.
      {4, "servizio locale"},
      {600, "sistema"},
      {700, "servizio locale"},
      {800, "servizio di rete"},
      // Another user's session is included.
      {900, "marco"},
  };
  EXPECT_EQ(utenti, attesi);
  // Each identifier is named once per call, also the one that has no name.
  for (const auto& [sid, volte] : chieste) EXPECT_EQ(volte, 1) << sid;
  // Six distinct identifiers: Anna, Altro, Perso and the three service accounts.
  EXPECT_EQ(chieste.size(), 6u);
}

TEST(Utenti, SessionZeroWithoutIdentifierIsTheSystem) {
  const auto utenti = Mappa({{0, 4, std::nullopt}, {1, 5, std::nullopt}}, [](const std::string&) { return std::string("x"); });
  // Session 1 without an identifier gives no entry, even though the naming function would answer.
  EXPECT_EQ(utenti, (std::map<int, std::string>{{4, "sistema"}}));
}

TEST(Utenti, ServiceAccountsAndDomainsAreNamedAsThePageShowsThem) {
  EXPECT_EQ(NomeNoto("S-1-5-18"), "sistema");
  EXPECT_EQ(NomeNoto("S-1-5-19"), "servizio locale");
  EXPECT_EQ(NomeNoto("S-1-5-20"), "servizio di rete");
  EXPECT_EQ(NomeNoto("S-1-5-180"), std::nullopt);
  // The match is exact and case sensitive, so a longer number or lower case is not recognised.
  EXPECT_EQ(NomeNoto("s-1-5-18"), std::nullopt);
  EXPECT_EQ(SenzaDominio("PORTATILE\\anna"), "anna");
  // Only the text after the last backslash is kept; text without a backslash stays as it is.
  EXPECT_EQ(SenzaDominio("A\\B\\c"), "c");
  EXPECT_EQ(SenzaDominio("Everyone"), "Everyone");
  EXPECT_EQ(NomeSid("S-1-5-20"), "servizio di rete");
}

}  // namespace
}  // namespace torvin::Utenti
