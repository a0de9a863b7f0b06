// An uninstall command from the registry split into the program to start and its arguments:
// never a throw; the program is the command's own first part (the quoted text, or its longest
// start that names a file, or the whole of it) or, for a bare first word, that word found as a
// file in a system folder; the arguments are the command's own last part, after the program.

#include "engine/base/elenco.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "fuzz/comune.h"
#include "host/api/api.h"

using namespace torvin;
using fuzz::Verifica;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string& casa = fuzz::CasaDiProva();
  static const bool pronti = [&] {
    // Files whose names hold blanks, so that unquoted commands can name them.
    File::CreaCartelle(casa + "/Program Files/App Uno");
    return File::Scrivi(casa + "/Program Files/App Uno/unins 000.exe", "x") && File::Scrivi(casa + "/app", "x");
  }();
  Verifica(pronti, "i file di prova si scrivono");
  const std::string comando = fuzz::ConCasa(fuzz::Testo(dati, n));

  const auto [programma, argomenti] = Api::DividiComando(comando);
  const std::string_view testo = SenzaSpazi(comando);
  Verifica(testo.ends_with(argomenti), "gli argomenti sono la fine del comando");
  if (testo.empty()) {
    Verifica(programma.empty() && argomenti.empty(), "un comando vuoto non dà nulla");
    return 0;
  }
  Verifica(!programma.empty(), "un comando dà un programma");
  const std::size_t inizio = testo.starts_with('"') && testo.substr(1).starts_with(programma) ? 1 : 0;
  if (testo.substr(inizio).starts_with(programma)) {
    Verifica(inizio + programma.size() + argomenti.size() <= testo.size(), "programma e argomenti non si sovrappongono");
    return 0;
  }
  // Found in a folder: the command's first word, with ".exe" or without, as an existing full path.
  const std::string_view parola = testo.substr(0, testo.find(' '));
  const std::string_view nome = Percorsi::Nome(programma);
  Verifica(UgualeIC(nome, parola) || UgualeIC(nome, std::string(parola) + ".exe"), "il programma trovato è la prima parola");
  Verifica(Elenco::Assoluto(programma) && File::EsisteFile(programma), "il programma trovato è un file con percorso pieno");
  Verifica(testo.size() >= parola.size() + argomenti.size(), "gli argomenti vengono dopo la parola");
  return 0;
}
