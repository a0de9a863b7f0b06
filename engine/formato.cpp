#include "engine/formato.h"

#include "engine/ambiente.h"
#include "engine/unicode.h"

#include <algorithm>

namespace torvin::Formato {

namespace {

std::string Profilo() { return Ambiente::Attuale().Cartella(CartellaNota::Profilo); }

bool Separatore(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string Tilde(std::string_view percorso) {
  std::string risultato;
  const std::string profilo = Profilo();
  // A bare prefix test would turn C:\Users\Anna into "~a" for the profile C:\Users\Ann, and that
  // text would expand back to a different folder; only a whole component is replaced.
  const std::size_t lunghezza = profilo.empty() ? std::string_view::npos : PrefissoIC(percorso, profilo);
  if (lunghezza != std::string_view::npos) {
    if (lunghezza == percorso.size() || Separatore(percorso[lunghezza]) || Separatore(profilo.back())) {
      risultato = "~";
      risultato.append(percorso.substr(lunghezza));
    }
  }
  if (risultato.empty()) risultato.assign(percorso);
  std::replace(risultato.begin(), risultato.end(), '\\', '/');
  return risultato;
}

std::string Espandi(std::string_view percorso) {
  std::string risultato;
  if (!percorso.empty() && percorso.front() == '~') {
    risultato = Profilo();
    risultato.append(percorso.substr(1));
  } else {
    risultato.assign(percorso);
  }
  std::replace(risultato.begin(), risultato.end(), '/', '\\');
  return risultato;
}

}  // namespace torvin::Formato
