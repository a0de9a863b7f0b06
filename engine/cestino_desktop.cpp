/*
 * Reads and builds the freedesktop trash layout without keeping any state. Cartella picks the
 * user's trash folder from XDG_DATA_HOME or HOME. LeggiInfo parses a record and passes its Path
 * value through Decodifica, and Codifica writes paths in the escaped form that Decodifica reads.
 * InfoDi and ElementoDi map an item under "files" to its record under "info" and back.
 */
#include "engine/cestino_desktop.h"

#include "engine/base/percorsi.h"

namespace torvin::Cestino::Desktop {

namespace {

// Trims only spaces and tabs, so a line holding nothing else counts as blank.
std::string_view Spogliato(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of one hex digit in either case; -1 for any other character, which Decodifica treats
// as a malformed escape.
int Cifra(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps a lone "/" and drops the rest, so "/home/u//" becomes "/home/u" before a suffix is
// appended.
std::string SenzaBarreFinali(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return std::string(p);
}

}  // namespace

std::optional<std::string> Cartella(std::string_view xdgDataHome, std::string_view home) {
  // The base directory specification ignores a relative XDG_DATA_HOME.
  if (!xdgDataHome.empty() && xdgDataHome.front() == '/') return SenzaBarreFinali(xdgDataHome) + "/Trash";
  // Reached when XDG_DATA_HOME is empty or relative.
  if (!home.empty() && home.front() == '/') return SenzaBarreFinali(home) + "/.local/share/Trash";
  return std::nullopt;
}

std::optional<std::string> Decodifica(std::string_view valore) {
  std::string byte;
  byte.reserve(valore.size());
  for (std::size_t i = 0; i < valore.size(); ++i) {
    char c = valore[i];
    if (c == '%') {
      // Needs two characters after the "%": for "a%4" (size 3, i = 1), 3 >= 3 rejects it.
      if (i + 2 >= valore.size()) return std::nullopt;
      const int alto = Cifra(valore[i + 1]);
      const int basso = Cifra(valore[i + 2]);
      if (alto < 0 || basso < 0) return std::nullopt;
      // "%2F" gives 2*16+15 = 47, which is '/'.
      c = static_cast<char>(alto * 16 + basso);
      i += 2;
    }
    // A literal NUL or one produced by "%00" makes the whole value invalid.
    if (c == '\0') return std::nullopt;
    byte.push_back(c);
  }
  return byte;
}

std::string Codifica(std::string_view percorso) {
  static constexpr char Esadecimali[] = "0123456789ABCDEF";
  std::string testo;
  for (const char c : percorso) {
    // Taken as unsigned so a byte above 0x7F splits into its two nibbles: 0xC3 becomes "%C3".
    const auto u = static_cast<unsigned char>(c);
    const bool libero = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' ||
                        c == '.' || c == '_' || c == '~' || c == '/';
    if (libero) {
      testo.push_back(c);
    } else {
      testo.push_back('%');
      testo.push_back(Esadecimali[u >> 4]);
      testo.push_back(Esadecimali[u & 0xF]);
    }
  }
  return testo;
}

std::optional<std::string> LeggiInfo(std::string_view testo) {
  bool nelGruppo = false;
  bool gruppoVisto = false;
  std::optional<std::string_view> percorso;
  std::optional<std::string_view> data;
  while (!testo.empty()) {
    const std::size_t fine = testo.find('\n');
    std::string_view riga = testo.substr(0, fine);
    // A last line without a newline takes the rest of the text.
    testo.remove_prefix(fine == std::string_view::npos ? testo.size() : fine + 1);
    if (!riga.empty() && riga.back() == '\r') riga.remove_suffix(1);
    // A "#" counts only as the very first character; an indented "#" line must then hold a key.
    if (Spogliato(riga).empty() || riga.front() == '#') continue;
    if (riga.front() == '[') {
      // Only the first group is the record's; what follows any other group is not read.
      if (gruppoVisto) break;
      // The header must match exactly, with no spaces around it.
      if (riga != "[Trash Info]") return std::nullopt;
      nelGruppo = gruppoVisto = true;
      continue;
    }
    // A key line before any group rejects the record.
    if (!nelGruppo) return std::nullopt;
    const std::size_t uguale = riga.find('=');
    if (uguale == std::string_view::npos) return std::nullopt;
    const std::string_view chiave = Spogliato(riga.substr(0, uguale));
    const std::string_view valore = Spogliato(riga.substr(uguale + 1));
    // Other keys are skipped; a second Path or DeletionDate rejects the record.
    std::optional<std::string_view>* campo = chiave == "Path" ? &percorso : chiave == "DeletionDate" ? &data : nullptr;
    if (!campo) continue;
    if (*campo) return std::nullopt;
    *campo = valore;
  }
  // DeletionDate is only required to be non-empty, never parsed.
  if (!percorso || percorso->empty() || !data || data->empty()) return std::nullopt;
  auto decodificato = Decodifica(*percorso);
  // A relative path belongs to the trash of another volume, which names it from that volume's top.
  if (!decodificato || decodificato->size() < 2 || decodificato->front() != '/') return std::nullopt;
  return decodificato;
}

std::optional<std::string> InfoDi(std::string_view elemento) {
  const std::string cartella = Percorsi::Madre(elemento);
  const std::string_view nome = Percorsi::Nome(elemento);
  // Maps "X/files/N" to "X/info/N.trashinfo"; an empty name or a parent not named "files" gives
  // none.
  if (nome.empty() || Percorsi::Nome(cartella) != "files") return std::nullopt;
  const std::string cestino = Percorsi::Madre(cartella);
  if (cestino.empty()) return std::nullopt;
  return Percorsi::Unisci(Percorsi::Unisci(cestino, "info"), std::string(nome) + std::string(Estensione));
}

std::optional<std::string> ElementoDi(std::string_view info) {
  const std::string_view nome = Percorsi::Nome(info);
  // The name must end in ".trashinfo" with something before it: "a.trashinfo" gives item "a",
  // ".trashinfo" alone gives none.
  if (nome.size() <= Estensione.size() || nome.substr(nome.size() - Estensione.size()) != Estensione) return std::nullopt;
  const std::string cartella = Percorsi::Madre(info);
  const std::string cestino = Percorsi::Madre(cartella);
  if (Percorsi::Nome(cartella) != "info" || cestino.empty()) return std::nullopt;
  return Percorsi::Unisci(Percorsi::Unisci(cestino, "files"), nome.substr(0, nome.size() - Estensione.size()));
}

}  // namespace torvin::Cestino::Desktop
