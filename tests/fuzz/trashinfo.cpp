// A desktop trash record (".trashinfo") as any program could have left it: reading never throws
// and gives only an absolute path without NUL; a path's escaped form decodes back to it, and a
// record that names it gives it back; a record's item and an item's record lead to each other.

#include "engine/base/percorsi.h"
#include "engine/cestino_desktop.h"
#include "fuzz/comune.h"

using namespace torvin;
using fuzz::Verifica;
namespace Desktop = torvin::Cestino::Desktop;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view testo = fuzz::Testo(dati, n);
  if (const auto percorso = Desktop::LeggiInfo(testo)) {
    Verifica(percorso->starts_with('/'), "un percorso letto è assoluto");
    Verifica(percorso->find('\0') == std::string::npos, "un percorso letto non ha NUL");
  }
  (void)Desktop::Decodifica(testo);

  // The input as a path.
  if (testo.find('\0') == std::string_view::npos) {
    const std::string codificato = Desktop::Codifica(testo);
    Verifica(Desktop::Decodifica(codificato) == std::string(testo), "la forma codificata torna il percorso");
    Verifica(codificato.find_first_of("\r\n") == std::string::npos, "la forma codificata sta su una riga");
    // The root itself is never an item of a trash.
    if (testo.size() >= 2 && testo.starts_with('/')) {
      const std::string record = "[Trash Info]\nPath=" + codificato + "\nDeletionDate=2024-05-01T10:00:00\n";
      Verifica(Desktop::LeggiInfo(record) == std::string(testo), "un record rilegge il suo percorso");
    }
  }
  if (const auto info = Desktop::InfoDi(testo)) {
    Verifica(info->ends_with(Desktop::Estensione), "il record finisce con l'estensione");
    // Separators come back in the form the path helpers write them.
    const auto elemento = Desktop::ElementoDi(*info);
    Verifica(elemento && Percorsi::Nome(*elemento) == Percorsi::Nome(testo) && Desktop::InfoDi(*elemento) == info,
             "dal record si torna all'elemento");
  }
  return 0;
}
