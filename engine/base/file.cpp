#include "engine/base/file.h"

namespace torvin::File {

bool CreaCartelle(const std::string& percorso) {
  CreaCartelleOErrore(percorso);
  return EsisteCartella(percorso);
}

std::string_view SenzaBom(std::string_view testo) {
  if (testo.substr(0, Bom.size()) == Bom) testo.remove_prefix(Bom.size());
  return testo;
}

}  // namespace torvin::File
