#pragma once
// The two platform calls that start another program: through the shell with the verb "runas"
// (Windows asks for approval), or directly with no window and its output captured. The runners
// of tools/esecuzione build the elevated batch and the hidden run on them; a test puts a
// stand-in in their place.

#include "engine/base/sostituibile.h"

#include <cstdint>
#include <string>

namespace torvin::Esecuzione {

struct EsitoElevato {
  bool Avviato = false;      // the shell started the process
  bool Terminato = false;    // it ended within the wait (false when the shell gave no handle)
  std::uint32_t Codice = 0;  // the Windows error of a failed start; 0 when there is none
  std::string Messaggio;     // the system's text of that failure
};

struct EsitoProcesso {
  std::string Uscita;     // standard output, decoded from the code page the console wrote in
  std::string Errori;     // standard error, the same way
  int Codice = -1;        // exit code; -1 after a time-out
  bool Scaduto = false;   // killed at the time-out, with every process it started
};

class Sistema {
 public:
  virtual ~Sistema() = default;
  // Starts the program through the shell with the verb "runas" (so Windows asks for approval),
  // window hidden, and waits at most `attesaMs` for it. Never throws.
  virtual EsitoElevato Elevato(const std::string& programma, const std::string& parametri,
                               std::uint32_t attesaMs) const = 0;
  // Starts the program (a full path) directly with the argument string unchanged, no window,
  // inside a job so a time-out kills the whole tree, and so does the end of the run or of this
  // process, however it ends; reads both pipes at once. Throws when the program cannot be started.
  virtual EsitoProcesso Nascosto(const std::string& programma, const std::string& argomenti,
                                 std::uint32_t attesaMs) const = 0;

  // The one in use: the machine's own unless a test put a stand-in in its place.
  static const Sistema& Attuale();
};

// While alive, puts a test's stand-in in the machine's place (tests only).
using SistemaSostituito = Sostituzione<Sistema>;

// The machine's own, defined per platform. The native build has no elevation: its stand-in
// answers as a user who refuses the prompt, and it starts no hidden process.
const Sistema& SistemaDelProgramma();

// A moment of a hidden run: the program made, inside the job that ends with ours, and not yet let
// run. Nothing happens in the program; a test puts a stand-in here to stop the parent exactly there.
struct Sosta {
  virtual ~Sosta() = default;
  virtual void Creato(std::uint32_t pid) const = 0;
  static const Sosta& Attuale();
};
using SostaSostituita = Sostituzione<Sosta>;

// When the system last started, as a file time (100 ns units since 1601, UTC); 0 when unknown.
std::uint64_t AvvioDelSistema();

inline const Sistema& Sistema::Attuale() { return Sostituzione<Sistema>::Attuale(SistemaDelProgramma); }

}  // namespace torvin::Esecuzione
