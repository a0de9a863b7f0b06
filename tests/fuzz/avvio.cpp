// The program file a Run-key command starts: never a throw; empty, or the quoted text at the
// command's start, or a start of the command (up to a blank, or the whole) that names a file.

#include "engine/base/file.h"
#include "engine/base/unicode.h"
#include "engine/sezioni/avvio.h"
#include "fuzz/comune.h"

using namespace torvin;
using fuzz::Verifica;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string& casa = fuzz::CasaDiProva();
  static const bool pronti = [&] {
    File::CreaCartelle(casa + "/Program Files/Avvio Due");
    return File::Scrivi(casa + "/Program Files/Avvio Due/avvio 2.exe", "x") && File::Scrivi(casa + "/a", "x");
  }();
  Verifica(pronti, "i file di prova si scrivono");
  const std::string comando = fuzz::ConCasa(fuzz::Testo(dati, n));

  const std::string eseguibile = Avvio::Eseguibile(comando);
  if (eseguibile.empty()) return 0;
  const std::string testo = Rifila(comando);
  if (testo.size() > eseguibile.size() + 1 && testo.front() == '"' && testo[eseguibile.size() + 1] == '"' &&
      testo.compare(1, eseguibile.size(), eseguibile) == 0) {
    Verifica(eseguibile.find('"') == std::string::npos, "il testo tra virgolette non ne contiene");
    return 0;
  }
  Verifica(testo.starts_with(eseguibile), "l'eseguibile è l'inizio del comando");
  Verifica(eseguibile.size() == testo.size() || testo[eseguibile.size()] == ' ', "l'eseguibile finisce a uno spazio");
  Verifica(File::EsisteFile(eseguibile), "l'eseguibile senza virgolette è un file");
  return 0;
}
