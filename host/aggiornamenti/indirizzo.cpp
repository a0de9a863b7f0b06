/*
 * Reads absolute addresses into a normalised Indirizzo, resolves redirect references against one,
 * decodes percent escapes and judges names for a Windows folder. LeggiIndirizzo first refuses
 * unprintable text, then splits scheme, authority and path; it hands the host to NomeHost or
 * LetteraleIPv6 and fills in default ports. Risolvi rebuilds an origin from an Indirizzo's fields
 * and joins a reference to it, giving text that is meant to pass LeggiIndirizzo again.
 * NomeFileValido adds the device-name test of NomeDispositivo to its own UTF-8, character and
 * trailing checks. The helpers look only at ASCII, so no other byte counts as a letter or digit.
 */
#include "host/aggiornamenti/indirizzo.h"

#include "engine/base/unicode.h"

#include <array>

namespace torvin::Aggiornamenti {

namespace {

bool Lettera(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool Cifra(char c) { return c >= '0' && c <= '9'; }
char Minuscola(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns 0 to 15 for a hexadecimal digit and -1 for any other character; callers use the value
// both as a test and as a number.
int ValoreEsadecimale(char c) {
  if (Cifra(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Host names as DNS writes them: labels of letters, digits, "-" and "_", one optional final dot.
std::optional<std::string> NomeHost(std::string_view testo) {
  // Only one final dot is dropped: "a.b." becomes "a.b", while "a.." becomes "a." and is refused
  // at the end of the loop.
  if (!testo.empty() && testo.back() == '.') testo.remove_suffix(1);
  if (testo.empty()) return std::nullopt;
  std::string host;
  // The flag is true at the start and after each dot, so a dot met while it is still true means an
  // empty label, as in ".a" or "a..b".
  bool inizioEtichetta = true;
  for (char c : testo) {
    if (c == '.') {
      if (inizioEtichetta) return std::nullopt;  // an empty label
      inizioEtichetta = true;
    } else if (Lettera(c) || Cifra(c) || c == '-' || c == '_') {
      inizioEtichetta = false;
    } else {
      return std::nullopt;
    }
    host += Minuscola(c);
  }
  if (inizioEtichetta) return std::nullopt;
  return host;
}

std::optional<std::string> LetteraleIPv6(std::string_view testo) {
  // At least two characters must sit between the brackets, so "[::]" is the shortest form
  // accepted. Each inner character must be a hexadecimal digit, ":" or ".", and is lowered.
  if (testo.size() < 4 || testo.front() != '[' || testo.back() != ']') return std::nullopt;
  std::string host = "[";
  for (char c : testo.substr(1, testo.size() - 2)) {
    if (!(ValoreEsadecimale(c) >= 0 || c == ':' || c == '.')) return std::nullopt;
    host += Minuscola(c);
  }
  return host + "]";
}

// Device names that Windows opens in place of a file of that name, with any extension.
bool NomeDispositivo(std::string_view nome) {
  // The base is the text before the first dot with trailing spaces removed, so "nul .txt" is
  // tested as "nul".
  std::string_view base = nome.substr(0, nome.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> semplici = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view d : semplici) {
    if (UgualeIC(base, d)) return true;
  }
  // COM0-9 and LPT0-9, with the superscript digits ¹ ² ³ that Windows also takes.
  if (base.size() < 4 || !(IniziaConIC(base, "COM") || IniziaConIC(base, "LPT"))) return false;
  // Because base has at least 4 bytes, the tail is never empty. The superscripts are matched as
  // their two-byte UTF-8 forms.
  const std::string_view coda = base.substr(3);
  return (coda.size() == 1 && Cifra(coda[0])) || coda == "\xC2\xB9" || coda == "\xC2\xB2" || coda == "\xC2\xB3";
}

}  // namespace

std::optional<Indirizzo> LeggiIndirizzo(std::string_view testo) {
  for (char c : testo) {
    // Whether char is signed or unsigned, bytes from 0x80 up are caught: as negative values by the
    // first test, or by the second.
    if (c <= 0x20 || c >= 0x7F || c == '\\') return std::nullopt;
  }
  const std::size_t duepunti = testo.find(':');
  // The scheme must be non-empty and start with a letter, so ":x" and "1a:x" are refused.
  if (duepunti == std::string_view::npos || duepunti == 0 || !Lettera(testo[0])) return std::nullopt;
  Indirizzo indirizzo;
  for (char c : testo.substr(0, duepunti)) {
    if (!(Lettera(c) || Cifra(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    indirizzo.Schema += Minuscola(c);
  }
  std::string_view resto = testo.substr(duepunti + 1);
  // The fragment is cut off before anything else, so nothing after "#" can reach the host or the
  // path.
  resto = resto.substr(0, resto.find('#'));
  const bool web = indirizzo.Schema == "http" || indirizzo.Schema == "https";
  if (!resto.starts_with("//")) {
    // http and https need an authority. Any other scheme keeps the rest as its path, with an empty
    // host and port 0.
    if (web) return std::nullopt;
    indirizzo.Percorso = std::string(resto);
    return indirizzo;
  }
  resto.remove_prefix(2);
  const std::size_t fineAutorita = resto.find_first_of("/?");
  std::string_view autorita = resto.substr(0, fineAutorita);
  std::string_view percorso = fineAutorita == std::string_view::npos ? std::string_view() : resto.substr(fineAutorita);

  // User info ends at the last "@": what follows is the host, whatever the user info holds.
  if (const std::size_t chiocciola = autorita.rfind('@'); chiocciola != std::string_view::npos) {
    autorita.remove_prefix(chiocciola + 1);
  }
  std::string_view host = autorita;
  std::string_view porta;
  const std::size_t chiusa = autorita.rfind(']');
  const std::size_t duePuntiPorta = autorita.rfind(':');
  // A colon separates the port only when it comes after the last "]", so "[::1]" keeps its colons
  // while "[::1]:8080" gives the port "8080".
  if (duePuntiPorta != std::string_view::npos && (chiusa == std::string_view::npos || duePuntiPorta > chiusa)) {
    host = autorita.substr(0, duePuntiPorta);
    porta = autorita.substr(duePuntiPorta + 1);
  }
  const auto letto = host.starts_with('[') ? LetteraleIPv6(host) : NomeHost(host);
  if (!letto) {
    if (web || !host.empty()) return std::nullopt;
  } else {
    indirizzo.Host = *letto;
  }
  if (!porta.empty()) {
    // More than five digits are refused before the sum is built, so valore cannot overflow. "0"
    // and "65536" then fail the range check.
    if (porta.size() > 5) return std::nullopt;
    int valore = 0;
    for (char c : porta) {
      if (!Cifra(c)) return std::nullopt;
      valore = valore * 10 + (c - '0');
    }
    if (valore < 1 || valore > 65535) return std::nullopt;
    indirizzo.Porta = valore;
  } else {
    indirizzo.Porta = indirizzo.Schema == "https" ? 443 : indirizzo.Schema == "http" ? 80 : 0;
  }
  indirizzo.Percorso = std::string(percorso);
  // A missing path becomes "/", and a bare query "?q" becomes "/?q".
  if (percorso.empty() || percorso.front() == '?') indirizzo.Percorso.insert(0, 1, '/');
  // "/a/b?x=1" gives "/a/b".
  indirizzo.SoloPercorso = indirizzo.Percorso.substr(0, indirizzo.Percorso.find('?'));
  return indirizzo;
}

std::optional<std::string> Risolvi(const Indirizzo& base, std::string_view riferimento) {
  // A reference made only of a fragment, such as "#x", becomes empty here and gives none.
  riferimento = riferimento.substr(0, riferimento.find('#'));
  if (riferimento.empty()) return std::nullopt;
  // A scheme is letters, digits, "+", "-" and "." before the first ":", with no "/" or "?" ahead of it.
  const std::size_t duepunti = riferimento.find(':');
  // find_first_of returns npos when there is neither "/" nor "?", and npos is larger than any
  // position. So "http:x" passes this test, while in "a/b:c" the "/" comes first and the text is
  // taken as a path.
  if (duepunti != std::string_view::npos && duepunti > 0 && Lettera(riferimento[0]) &&
      riferimento.find_first_of("/?") > duepunti) {
    bool schema = true;
    for (char c : riferimento.substr(0, duepunti)) schema = schema && (Lettera(c) || Cifra(c) || c == '+' || c == '-' || c == '.');
    if (schema) return std::string(riferimento);
  }
  if (riferimento.starts_with("//")) return base.Schema + ":" + std::string(riferimento);
  // The origin leaves out the scheme's default port and port 0; any other port is written.
  const bool portaPredefinita = (base.Schema == "https" && base.Porta == 443) || (base.Schema == "http" && base.Porta == 80);
  std::string origine = base.Schema + "://" + base.Host;
  if (!portaPredefinita && base.Porta != 0) origine.append(":").append(std::to_string(base.Porta));
  if (riferimento.front() == '/') return origine + std::string(riferimento);
  if (riferimento.front() == '?') return origine + base.SoloPercorso + std::string(riferimento);
  // The folder is everything up to the last "/": a base path of "/a/b.zip" with "c.zip" gives
  // "/a/c.zip". An empty base path, possible for other schemes, falls back to "/".
  const std::string cartella = base.SoloPercorso.substr(0, base.SoloPercorso.rfind('/') + 1);
  return origine + (cartella.empty() ? "/" : cartella) + std::string(riferimento);
}

std::optional<std::string> DecodificaPercento(std::string_view testo) {
  std::string uscita;
  uscita.reserve(testo.size());
  for (std::size_t i = 0; i < testo.size(); ++i) {
    if (testo[i] != '%') {
      uscita += testo[i];
      continue;
    }
    // Two characters must follow each "%": a trailing "%" or "%4" gives none.
    if (i + 2 >= testo.size()) return std::nullopt;
    const int alto = ValoreEsadecimale(testo[i + 1]);
    const int basso = ValoreEsadecimale(testo[i + 2]);
    if (alto < 0 || basso < 0) return std::nullopt;
    // The decoded byte may be any value; for example "%2F" becomes "/".
    uscita += static_cast<char>(alto * 16 + basso);
    i += 2;
  }
  return uscita;
}

bool NomeFileValido(std::string_view nome) {
  // The limit of 255 counts bytes, not characters.
  if (nome.empty() || nome == "." || nome == ".." || nome.size() > 255) return false;
  // The name counts as valid UTF-8 only when Utf8Valido gives it back unchanged.
  if (Utf8Valido(nome) != nome) return false;
  for (char c : nome) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return false;
  }
  // A final dot or space is refused because Windows would drop it, as firma.h's neighbour
  // indirizzo.h states.
  if (nome.back() == '.' || nome.back() == ' ') return false;
  return !NomeDispositivo(nome);
}

}  // namespace torvin::Aggiornamenti
