#pragma once
// Web addresses of the update channel, read once and used as read: the host that the package
// test judges is the host the client connects to. And the names the update writes to disk.

#include <optional>
#include <string>
#include <string_view>

namespace torvin::Aggiornamenti {

struct Indirizzo {
  std::string Schema;      // lower case
  std::string Host;        // lower case, without a final dot; an IPv6 literal keeps its brackets
  int Porta = 0;           // the one written, else 443 for https and 80 for http, else 0
  std::string Percorso;    // path and query as written, at least "/"; never the fragment
  std::string SoloPercorso;  // the path without the query
};

// An absolute address: a scheme, and for http and https an authority with a host
// ([user info@]host[:port]). Only printable ASCII is accepted, and no "\": a text that another
// parser could read with a different host is not an address. None otherwise.
std::optional<Indirizzo> LeggiIndirizzo(std::string_view testo);

// The absolute address a reference (a redirect's Location) leads to from `base`: an absolute
// address as it is, "//host/..." with base's scheme, "/path", "?query" and a relative path against
// base's folder. None for an empty reference; the result still has to pass LeggiIndirizzo.
std::optional<std::string> Risolvi(const Indirizzo& base, std::string_view riferimento);

// %XX sequences decoded; none for a "%" that does not start two hexadecimal digits.
std::optional<std::string> DecodificaPercento(std::string_view testo);

// True for a name that Windows keeps exactly as written in a folder: valid UTF-8, not empty,
// not "." or "..", no control character nor any of < > : " / \ | ? *, no final dot or space
// (Windows would drop it), and not a device name (CON, NUL.txt, COM1...).
bool NomeFileValido(std::string_view nome);

}  // namespace torvin::Aggiornamenti
