/*
 * Builds the text that passes between host and page, and checks what comes back. Four pieces work
 * together: the bridge script, wrapped so it defines itself only on the private origin; an https
 * origin test for addresses; a JavaScript string escaper that lets reply JSON sit inside the
 * __apiDone call; and parsers for the page's message envelope and the request carried in its dato.
 */
#include "host/finestra/ponte.h"

#include "engine/base/unicode.h"
#include "host/api/api.h"

namespace torvin::Ponte {

namespace {

// The api channel passes m through unchanged, so LeggiMessaggio accepts an api message only when
// the page posted a string, such as text it already serialised. The torvin channel forces
// String(m).
constexpr std::string_view Ponte =
    "window.__torvinPonte = {\n"
    "  api:    { postMessage: m => window.chrome.webview.postMessage(\n"
    "              JSON.stringify({ canale: 'api', dato: m })) },\n"
    "  torvin: { postMessage: m => window.chrome.webview.postMessage(\n"
    "              JSON.stringify({ canale: 'torvin', dato: String(m) })) }\n"
    "};";

// Only A to Z are folded, so bytes of UTF-8 sequences pass through untouched and no locale rule
// applies.
char MinuscolaAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool UgualeAsciiIC(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (MinuscolaAscii(a[i]) != MinuscolaAscii(b[i])) return false;
  }
  return true;
}

void AggiungiU(std::string& uscita, unsigned unita) {
  static const char cifre[] = "0123456789ABCDEF";
  uscita += "\\u";
  for (int spostamento = 12; spostamento >= 0; spostamento -= 4) uscita += cifre[(unita >> spostamento) & 0xF];
}

}  // namespace

std::string_view ScriptPonte() { return Ponte; }

// The origin test runs inside the page, so a document of any other origin never gets
// window.__torvinPonte.
std::string ScriptPonteProtetto() {
  return "if (location.origin === '" + std::string(Origine) + "') {\n" + std::string(Ponte) + "\n}";
}

bool DallaNostraOrigine(std::string_view indirizzo) { return DiOrigineHttps(indirizzo, HostPrivato); }

bool DiOrigineHttps(std::string_view indirizzo, std::string_view host) {
  constexpr std::string_view schema = "https://";
  if (indirizzo.size() < schema.size() || !UgualeAsciiIC(indirizzo.substr(0, schema.size()), schema)) return false;
  indirizzo.remove_prefix(schema.size());
  const std::size_t fine = indirizzo.find_first_of("/?#");
  std::string_view autorita = indirizzo.substr(0, fine);
  // An explicit :443 is still the same origin; any other port, user info or trailing dot is not.
  if (autorita.size() > 4 && autorita.substr(autorita.size() - 4) == ":443") autorita.remove_suffix(4);
  return UgualeAsciiIC(autorita, host);
}

std::string LetteraleJs(std::string_view testo) {
  std::string uscita = "\"";
  for (const char16_t unita : Utf16(testo)) {
    switch (unita) {
      case u'\\': uscita += "\\\\"; break;
      case u'\b': uscita += "\\b"; break;
      case u'\t': uscita += "\\t"; break;
      case u'\n': uscita += "\\n"; break;
      case u'\f': uscita += "\\f"; break;
      case u'\r': uscita += "\\r"; break;
      case u'"':
      case u'<':
      case u'>':
      case u'&':
      case u'\'':
      case u'+':
      case u'`': AggiungiU(uscita, unita); break;
      default:
        if (unita >= 0x20 && unita <= 0x7E) {
          uscita += static_cast<char>(unita);
        } else {
          AggiungiU(uscita, unita);
        }
    }
  }
  uscita += '"';
  return uscita;
}

// The reply is inlined as a string literal, so the page receives text rather than evaluated JSON.
// The && makes the script do nothing when the page has no __apiDone.
std::string ScriptRisposta(int id, int stato, std::string_view testoJson) {
  return "window.__apiDone && __apiDone(" + std::to_string(id) + ", " + std::to_string(stato) + ", " +
         LetteraleJs(testoJson) + ")";
}

// A missing member stays empty, but a present member of another kind rejects the whole message.
// {"canale":"api"} gives an empty Dato; {"canale":"api","dato":{}} gives none.
std::optional<Messaggio> LeggiMessaggio(std::string_view testo) {
  const std::optional<Json> valore = ProvaLeggiJson(testo);
  if (!valore || !valore->is_object()) return std::nullopt;
  Messaggio messaggio;
  for (auto [chiave, destinazione] : {std::pair{"canale", &messaggio.Canale}, std::pair{"dato", &messaggio.Dato}}) {
    const auto membro = valore->find(chiave);
    if (membro == valore->end()) continue;
    if (!membro->is_string()) return std::nullopt;
    *destinazione = membro->get<std::string>();
  }
  return messaggio;
}

// Id stays 0 when absent. Body keeps whatever JSON kind it has, with no check.
std::optional<Richiesta> LeggiRichiesta(std::string_view dato) {
  const std::optional<Json> valore = ProvaLeggiJson(dato);
  if (!valore || !valore->is_object()) return std::nullopt;
  Richiesta richiesta;
  if (valore->contains("id")) {
    const std::optional<int> id = Api::LeggiIntero(*valore, "id");
    if (!id) return std::nullopt;
    richiesta.Id = *id;
  }
  if (const auto percorso = valore->find("path"); percorso != valore->end()) {
    if (!percorso->is_string()) return std::nullopt;
    richiesta.Percorso = percorso->get<std::string>();
  }
  if (const auto corpo = valore->find("body"); corpo != valore->end()) richiesta.Corpo = *corpo;
  return richiesta;
}

}  // namespace torvin::Ponte
