#pragma once
// What the program asks of the machine it runs on, in one narrow seam: the user's folders,
// the clock, local time, the user's locale and the process's environment variables. Native tests put a stand-in in its place.

#include "engine/base/sostituibile.h"

#include <cstdint>
#include <string>

namespace torvin {

enum class CartellaNota {
  Profilo,      // C:\Users\<name>
  DatiLocali,   // local application data (AppData\Local)
  DatiRoaming,  // roaming application data (AppData\Roaming)
  Temp,         // the user's temporary folder
  Desktop,
  Documenti,
  Musica,
  Immagini,
  Video,
  Download,        // the Downloads known folder (may be redirected)
  Recenti,         // the user's Recent items folder
  DatiLocaliBassi, // AppData\LocalLow
  DatiProgrammi,   // ProgramData
  Programmi,       // Program Files
  Programmi86,     // Program Files (x86)
  Windows,         // the Windows folder
  Sistema,         // System32
};

class Ambiente {
 public:
  virtual ~Ambiente() = default;

  // Full path without a trailing separator; the empty text when the folder does not exist.
  virtual std::string Cartella(CartellaNota quale) const = 0;
  // Current UTC time in whole milliseconds since 1970.
  virtual std::int64_t OraUnixMs() const = 0;
  // Local time minus UTC, in seconds, at the given instant (the daylight rule of that date).
  virtual std::int64_t ScostamentoLocale(std::int64_t unixSecondi) const = 0;
  // The user's default locale name, such as "it-CH"; empty when unknown.
  virtual std::string Locale() const = 0;
  // The value of an environment variable of this process; empty when it is not set.
  virtual std::string Variabile(const std::string& nome) const = 0;

  // The one in use: the machine's own unless a test put a stand-in in its place.
  static const Ambiente& Attuale();
};

// While alive, puts a test's stand-in in the machine's place (tests only).
using AmbienteSostituito = Sostituzione<Ambiente>;

// The machine's own environment, defined per platform.
const Ambiente& AmbienteDelSistema();

}  // namespace torvin
