// Firewall rule names and application paths as other programs left them. The input is a rule
// name and a path, split at the first NUL. Never a throw; a normalised path without "%" is the
// path without its outer quotes; a program's name is a piece of its path's last component; a
// rule's display name is a start of its name or its program's name; a change of the program's
// becomes netsh lines that hold no control character and carry the path as one batch value.

#include "engine/base/testi_comando.h"
#include "engine/base/unicode.h"
#include "fuzz/comune.h"
#include "tools/firewall/firewall.h"

using namespace torvin;
using fuzz::Verifica;

namespace {

bool Controlli(std::string_view t) {
  for (const char c : t) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const auto [regola, applicazione] = fuzz::DueTesti(dati, n);

  const std::string percorso = Firewall::NormalizzaPercorso(applicazione);
  if (applicazione.find('%') == std::string_view::npos) {
    Verifica(applicazione.find(percorso) != std::string_view::npos, "il percorso viene dal testo");
    const bool tra = !applicazione.empty() && (applicazione.front() == '"' || applicazione.back() == '"');
    Verifica(!tra || percorso.empty() || (percorso.front() != '"' && percorso.back() != '"'), "niente virgolette ai capi");
    Verifica(tra || percorso == applicazione, "senza virgolette resta com'è");
  }
  const std::string programma = Firewall::NomeProgramma(percorso);
  Verifica(programma.find_first_of("\\/") == std::string::npos, "il nome del programma non ha separatori");
  Verifica(percorso.find(programma) != std::string::npos, "il nome del programma viene dal percorso");

  const std::string nome = Firewall::NomeDaRegola(regola, percorso);
  Verifica(Rifila(regola).starts_with(nome) || nome == programma || nome == percorso, "il nome viene dalla regola o dal programma");
  Verifica(Firewall::ENostra(regola) == regola.starts_with(Firewall::Marchio), "nostra solo col marchio");

  for (const char* tipo : {"programma", "crea", "rimuovi"}) {
    Firewall::Azione azione{tipo, percorso, regola.size() % 2 == 0, std::string(regola.substr(0, 8)), {}};
    for (const std::string& riga : Firewall::Comandi({azione})) {
      Verifica(!Controlli(riga), "una riga di netsh non ha caratteri di controllo");
      Verifica(Utf8Valido(riga) == riga || Utf8Valido(percorso) != percorso, "una riga di netsh è UTF-8");
      // The path as one batch value: quoted, with what the batch would read as its own escaped.
      const auto valore = Comando::ValoreBatch(percorso);
      // A removal names the program's own rules, not the program.
      Verifica(std::string_view(tipo) == "rimuovi" || (valore && riga.find(" program=" + *valore) != std::string::npos),
               "il percorso sta tra virgolette");
    }
  }
  return 0;
}
