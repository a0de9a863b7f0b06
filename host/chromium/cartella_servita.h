#pragma once
// A folder served under a private host name, as WebView2's virtual host mapping does it, for a
// browser whose requests the host answers itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::CartellaServita {

struct Risposta {
  int Stato = 404;
  std::string Tipo;  // Content-Type
  std::string Corpo;
};

// The names below the host in an address's path, percent-decoded; none when the path would
// leave the folder or name something no file name can be (".." , "\", ":", controls, a device
// such as "nul" or "COM1.js").
std::optional<std::vector<std::string>> Parti(std::string_view percorsoUrl);

// The answer to a request for `indirizzo` when it is https on `host` (port 443, any letter case):
// the file's bytes, or 404 for anything that is not a file inside the folder. None for an
// address of any other origin.
std::optional<Risposta> Servi(std::string_view indirizzo, std::string_view host, const std::string& cartella);

// By the file's extension, ignoring case; unknown ones are plain bytes.
std::string TipoDiContenuto(std::string_view nome);

}  // namespace torvin::CartellaServita
