#include "engine/base/file_nostri.h"

namespace torvin::File {

std::string TestoRifiuto(const std::string& percorso, Esito come, bool cartella) {
  const char* cosa = cartella ? "una cartella" : "un file";
  switch (come) {
    case Esito::Collegamento:
      return percorso + ": al posto di " + cosa +
             " del programma c'e' un collegamento (link simbolico o junction): non lo seguo e non lo cancello";
    case Esito::Estraneo:
      return percorso + ": al posto di " + cosa + " del programma c'e' qualcos'altro: non lo tocco";
    case Esito::Assente:
      return percorso + ": non c'e'";
    case Esito::Fatto:
    case Esito::Fallito:
      break;
  }
  return percorso;
}

std::optional<std::string> LeggiNostro(const std::string& percorso) {
  std::string byte;
  if (!LeggiNostro(percorso, byte)) return std::nullopt;
  return byte;
}

}  // namespace torvin::File
