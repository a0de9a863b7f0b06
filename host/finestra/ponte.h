#pragma once
// The page bridge without the browser: the script injected into the page, the origin that may
// use it, the page's messages and the script that carries a reply back.

#include "engine/base/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace torvin::Ponte {

// The private host name the page folder is served under; the ".example" domain is reserved
// and never resolves on the internet.
inline constexpr std::string_view HostPrivato = "torvinlustrex.example";
inline constexpr std::string_view Origine = "https://torvinlustrex.example";
inline constexpr std::string_view IndirizzoPagina = "https://torvinlustrex.example/ui.html";

// The six lines that define window.__torvinPonte, exactly as the page expects them.
std::string_view ScriptPonte();
// The bridge as injected: defined only in documents of our own origin.
std::string ScriptPonteProtetto();

// True when the address belongs to our origin: https, our host, no other port than 443.
bool DallaNostraOrigine(std::string_view indirizzo);
// The same rule for any host name.
bool DiOrigineHttps(std::string_view indirizzo, std::string_view host);

// A JavaScript string literal holding the text, pure printable ASCII, that cannot end early
// inside a script: quotes, <, >, &, ', +, the backquote, controls and all non-ASCII become
// \u escapes (UTF-16 units, upper-case hex); backslash and the five short controls stay short.
std::string LetteraleJs(std::string_view testo);

// window.__apiDone && __apiDone(id, status, "reply JSON as a literal")
std::string ScriptRisposta(int id, int stato, std::string_view testoJson);

struct Messaggio {
  std::string Canale;  // empty when absent
  std::string Dato;    // empty when absent
};
// One page message: the JSON text of an object with string members canale and dato. None for
// anything else (no JSON, null, another kind, a member of another kind).
std::optional<Messaggio> LeggiMessaggio(std::string_view testo);

struct Richiesta {
  int Id = 0;
  std::string Percorso;
  Json Corpo;  // null when absent
};
// The request carried by an "api" message; none when it breaks the rules (id an integer that
// fits 32 bits, path a string, each optional).
std::optional<Richiesta> LeggiRichiesta(std::string_view dato);

}  // namespace torvin::Ponte
