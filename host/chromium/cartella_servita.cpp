/*
 * Maps an https address on the private host to a file inside the served folder. Servi cuts the
 * path out of the address, and Parti splits and percent-decodes it into names, each of which must
 * be one plain Windows file name. Only then are the names joined under the folder and the file
 * read, with the Content-Type taken from the last name. Anything refused or unreadable gets the
 * default 404 plain-text answer.
 */
#include "host/chromium/cartella_servita.h"

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "host/finestra/ponte.h"

namespace torvin::CartellaServita {

namespace {

int Cifra(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Decodifica(std::string_view parte) {
  std::string uscita;
  for (std::size_t i = 0; i < parte.size(); ++i) {
    if (parte[i] != '%') {
      uscita += parte[i];
      continue;
    }
    // A '%' needs two hex digits after it: "a%4" or "%zz" makes the whole part invalid instead of
    // being kept as text.
    if (i + 2 >= parte.size() || Cifra(parte[i + 1]) < 0 || Cifra(parte[i + 2]) < 0) return std::nullopt;
    // Decoding comes before the name checks, so "%2F" becomes '/' and "%2E%2E" becomes "..", and
    // NomeSemplice refuses both.
    uscita += static_cast<char>(Cifra(parte[i + 1]) * 16 + Cifra(parte[i + 2]));
    i += 2;
  }
  return uscita;
}

// Windows opens a device, not a file, for these names whatever follows the first dot and
// whatever blanks precede it ("nul", "NUL.js", "com1 .txt"); COM and LPT also take the
// superscript digits 1 to 3.
bool NomeDiDispositivo(std::string_view nome) {
  std::string_view base = nome.substr(0, nome.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const std::string_view dispositivo : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (UgualeIC(base, dispositivo)) return true;
  }
  if (base.size() < 4 || (!IniziaConIC(base, "com") && !IniziaConIC(base, "lpt"))) return false;
  const std::string_view numero = base.substr(3);
  // One ASCII digit, 0 included, makes a device: "com0" and "LPT9.txt" are refused, "com10" is
  // not.
  if (numero.size() == 1) return numero[0] >= '0' && numero[0] <= '9';
  return numero == "\xC2\xB9" || numero == "\xC2\xB2" || numero == "\xC2\xB3";
}

// A name that Windows and the folder would read as one plain entry of this folder.
bool NomeSemplice(std::string_view nome) {
  if (NomeDiDispositivo(nome)) return false;
  if (nome.empty() || nome == "." || nome == "..") return false;
  for (const char c : nome) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|') {
      return false;
    }
  }
  // Windows drops trailing dots and blanks, which would make two addresses name one file.
  return nome.back() != '.' && nome.back() != ' ';
}

}  // namespace

std::optional<std::vector<std::string>> Parti(std::string_view percorsoUrl) {
  std::vector<std::string> parti;
  std::size_t inizio = 0;
  // The <= lets the segment after the last slash be read; empty segments are skipped, so "/a//b/"
  // gives ["a", "b"] and "" gives an empty list.
  while (inizio <= percorsoUrl.size()) {
    const std::size_t fine = std::min(percorsoUrl.find('/', inizio), percorsoUrl.size());
    const std::string_view grezza = percorsoUrl.substr(inizio, fine - inizio);
    inizio = fine + 1;
    if (grezza.empty()) continue;
    const std::optional<std::string> nome = Decodifica(grezza);
    // A name that Utf8Valido would alter is refused.
    if (!nome || !NomeSemplice(*nome) || Utf8Valido(*nome) != *nome) return std::nullopt;
    parti.push_back(*nome);
  }
  return parti;
}

std::optional<Risposta> Servi(std::string_view indirizzo, std::string_view host, const std::string& cartella) {
  if (!Ponte::DiOrigineHttps(indirizzo, host)) return std::nullopt;
  std::string_view resto = indirizzo.substr(std::string_view("https://").size());
  const std::size_t barra = resto.find_first_of("/?#");
  resto = barra == std::string_view::npos ? std::string_view() : resto.substr(barra);
  resto = resto.substr(0, resto.find_first_of("?#"));

  Risposta risposta;
  risposta.Tipo = "text/plain; charset=utf-8";
  const auto parti = Parti(resto);
  // No names means the folder itself, which is not served.
  if (!parti || parti->empty()) return risposta;
  std::string percorso = cartella;
  for (const auto& parte : *parti) percorso = Percorsi::Unisci(percorso, parte);
  if (!File::EsisteFile(percorso)) return risposta;
  std::optional<std::string> byte = File::Leggi(percorso);
  if (!byte) return risposta;
  risposta.Stato = 200;
  risposta.Tipo = TipoDiContenuto(parti->back());
  risposta.Corpo = std::move(*byte);
  return risposta;
}

std::string TipoDiContenuto(std::string_view nome) {
  struct Tipo {
    std::string_view estensione;
    std::string_view tipo;
  };
  static constexpr Tipo tipi[] = {
      {".html", "text/html; charset=utf-8"},       {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},   {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},         {".json", "application/json; charset=utf-8"},
      {".svg", "image/svg+xml"},                   {".png", "image/png"},
      {".jpg", "image/jpeg"},                      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                       {".ico", "image/x-icon"},
      {".webp", "image/webp"},                     {".woff", "font/woff"},
      {".woff2", "font/woff2"},                    {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& t : tipi) {
    // The name must be longer than the extension, so a file named just ".js" is served as plain
    // bytes.
    if (nome.size() > t.estensione.size() && FinisceConIC(nome, t.estensione)) return std::string(t.tipo);
  }
  return "application/octet-stream";
}

}  // namespace torvin::CartellaServita
