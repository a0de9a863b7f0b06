#include "engine/base/file.h"

#include "engine/base/casuale.h"

namespace torvin::File {

bool CreaCartelle(const std::string& percorso) {
  CreaCartelleOErrore(percorso);
  return EsisteCartella(percorso);
}

std::optional<std::string> LeggiProprio(const std::string& percorso) {
  Limitata letto = LeggiLimitato(percorso, MassimoFileProprio);
  // Kept, not deleted: it may be the user's. When the rename fails, the next start finds it too
  // large again by its size alone.
  if (letto.TroppoGrande) Sostituisci(percorso, percorso + ".troppo-grande-" + EsadecimaliCasuali(8));
  return std::move(letto.Byte);
}

std::string_view SenzaBom(std::string_view testo) {
  if (testo.substr(0, Bom.size()) == Bom) testo.remove_prefix(Bom.size());
  return testo;
}

}  // namespace torvin::File
