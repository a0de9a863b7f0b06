/*
 * Tests the desktop side of Cestino, the Trash folders used outside Windows. It covers parsing a
 * .trashinfo record into its decoded original path, percent-encoding and decoding paths, finding
 * the trash folder from the XDG data folder or the home folder, and mapping between an item in
 * files and its record in info.
 */
#include "engine/cestino_desktop.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

using namespace Cestino;
using namespace std::string_literals;

TEST(CestinoDesktop, ARecordNamesItsDecodedPathOnlyWhenItCanBeTrusted) {
  const std::string data = "DeletionDate=2024-05-01T10:00:00\n";
  struct Caso {
    const char* nome;
    std::string testo;
    std::optional<std::string> atteso;
  };
  // A record yields a path only if it opens with the exact [Trash Info] header and holds one
  // non-empty absolute Path and one DeletionDate. Every line up to the next group must be a key,
  // and every escape must decode to a byte other than NUL.
  const Caso casi[] = {
      {"as wine writes it", "[Trash Info]\nPath=/home/anna/a%20b%25c%20%C3%A8.txt\n" + data, "/home/anna/a b%c è.txt"},
      {"lines ending in CR LF", "[Trash Info]\r\nPath=/a.txt\r\nDeletionDate=2024-05-01T10:00:00\r\n", "/a.txt"},
      {"lower-case escapes, raw UTF-8", "[Trash Info]\nPath=/perch%c3%a9/è.txt\n" + data, "/perché/è.txt"},
      {"comments, blank lines, blanks around =, other keys", "# c\n\n[Trash Info]\n# c\nX=1\nPath = /a.txt\n" + data,
       "/a.txt"},
      {"a later group is not read", "[Trash Info]\nPath=/a.txt\n" + data + "[Altro]\nPath=/b.txt\nriga senza chiave\n",
       "/a.txt"},
      {"no header", "Path=/a.txt\n" + data, std::nullopt},
      {"another group first", "[Altro]\n[Trash Info]\nPath=/a.txt\n" + data, std::nullopt},
      {"a header in another case", "[trash info]\nPath=/a.txt\n" + data, std::nullopt},
      {"a line that is no key", "[Trash Info]\nPath=/a.txt\nrotta\n" + data, std::nullopt},
      {"no path", "[Trash Info]\n" + data, std::nullopt},
      {"an empty path", "[Trash Info]\nPath=\n" + data, std::nullopt},
      {"two paths", "[Trash Info]\nPath=/a.txt\nPath=/b.txt\n" + data, std::nullopt},
      {"no deletion date", "[Trash Info]\nPath=/a.txt\n", std::nullopt},
      {"two deletion dates", "[Trash Info]\nPath=/a.txt\n" + data + data, std::nullopt},
      {"a relative path (another volume's trash)", "[Trash Info]\nPath=home/a.txt\n" + data, std::nullopt},
      {"the root alone", "[Trash Info]\nPath=/\n" + data, std::nullopt},
      {"an escape cut short", "[Trash Info]\nPath=/a%2\n" + data, std::nullopt},
      {"an escape of no hex digits", "[Trash Info]\nPath=/a%zz.txt\n" + data, std::nullopt},
      {"an escaped NUL", "[Trash Info]\nPath=/a%00.txt\n" + data, std::nullopt},
      {"an empty record", "", std::nullopt},
      {"a NUL in the file", "[Trash Info]\nPath=/a\0b.txt\n"s + data, std::nullopt},
  };
  // std::nullopt means the record is not to be trusted.
  for (const auto& c : casi) EXPECT_EQ(Desktop::LeggiInfo(c.testo), c.atteso) << c.nome;
}

TEST(CestinoDesktop, PathsGoThroughTheRecordUnchanged) {
  for (const std::string& percorso : {"/home/anna/a b%c è.txt"s, "/tmp/#?&=+;:,'\"\\[]{}\t\n.txt"s, "/x/ü€😀"s,
                                     "/bytes/\x80\xff"s, "/a/-._~/b"s}) {
    // Encoding and then decoding must give back the same bytes, including invalid UTF-8, tabs and
    // newlines.
    const std::string codificato = Desktop::Codifica(percorso);
    // Only "/" and the unreserved characters stay as they are.
    EXPECT_EQ(codificato.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/%"),
              std::string::npos)
        << codificato;
    EXPECT_EQ(Desktop::Decodifica(codificato), percorso) << codificato;
    EXPECT_EQ(Desktop::LeggiInfo("[Trash Info]\nPath=" + codificato + "\nDeletionDate=2024-05-01T10:00:00\n"), percorso);
  }
  // Each byte outside the kept set becomes % followed by two upper-case hex digits. è is two
  // bytes, hence two escapes.
  EXPECT_EQ(Desktop::Codifica("/a b/è"), "/a%20b/%C3%A8");
  // A lone % is an escape cut short, so it does not decode.
  EXPECT_EQ(Desktop::Decodifica("%"), std::nullopt);
}

TEST(CestinoDesktop, TheTrashFolderFollowsTheBaseDirectoryRules) {
  struct Caso {
    const char* xdg;
    const char* home;
    std::optional<std::string> atteso;
  };
  // An absolute XDG folder gets Trash appended, and a trailing slash is tolerated. An empty or
  // relative one falls back to .local/share/Trash under an absolute home. Without an absolute home
  // there is no folder.
  const Caso casi[] = {
      {"/dati", "/home/anna", "/dati/Trash"},
      {"/dati/", "/home/anna", "/dati/Trash"},
      {"", "/home/anna", "/home/anna/.local/share/Trash"},
      {"relativa/dati", "/home/anna/", "/home/anna/.local/share/Trash"},
      {"", "", std::nullopt},
      {"", "C:\\users\\anna", std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(Desktop::Cartella(c.xdg, c.home), c.atteso) << c.xdg << " | " << c.home;
}

TEST(CestinoDesktop, AnItemAndItsRecordNameEachOther) {
  struct Caso {
    const char* elemento;
    const char* info;
  };
  // The record sits in the sibling info folder, named after the item plus .trashinfo, with either
  // separator. An item already named .trashinfo just gains another suffix.
  const Caso casi[] = {
      {"Z:\\home\\anna\\.local\\share\\Trash\\files\\a b.txt", "Z:\\home\\anna\\.local\\share\\Trash\\info\\a b.txt.trashinfo"},
      {"/dati/Trash/files/cartella", "/dati/Trash/info/cartella.trashinfo"},
      {"/dati/Trash/files/.trashinfo", "/dati/Trash/info/.trashinfo.trashinfo"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(Desktop::InfoDi(c.elemento), c.info) << c.elemento;
    EXPECT_EQ(Desktop::ElementoDi(c.info), c.elemento) << c.info;
  }
  // A "$R" entry is no item of a trash folder; a record is only a ".trashinfo" in "info".
  for (const char* percorso : {"C:\\$Recycle.Bin\\S-1-5-21-1\\$RAB12CD.txt", "/files", "files/a"}) {
    EXPECT_EQ(Desktop::InfoDi(percorso), std::nullopt) << percorso;
  }
  // A record must be a lower-case .trashinfo, with a non-empty name before the suffix, lying
  // directly in a folder named info.
  for (const char* percorso : {"/dati/Trash/info/.trashinfo", "/dati/Trash/info/a.txt", "/dati/Trash/altro/a.trashinfo",
                               "/dati/Trash/info/a.TRASHINFO"}) {
    EXPECT_EQ(Desktop::ElementoDi(percorso), std::nullopt) << percorso;
  }
}

}  // namespace
}  // namespace torvin
