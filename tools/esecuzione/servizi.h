#pragma once
// A service's state as the service manager tells it to an ordinary user: how a batch that starts
// a service is judged once it has ended (the command's own answer may say no while the service
// runs). A test puts a stand-in here.

#include "engine/base/sostituibile.h"

#include <string>

namespace torvin::Esecuzione {

enum class StatoServizio {
  Ignoto,       // the manager could not be asked, or knows no service of that name
  Fermo,        // stopped, or stopping
  InEsecuzione  // running, or starting
};

class Servizi {
 public:
  virtual ~Servizi() = default;
  virtual StatoServizio Stato(const std::string& nome) const = 0;

  // The one in use: the machine's own unless a test put a stand-in in its place.
  static const Servizi& Attuale();
};

using ServiziSostituiti = Sostituzione<Servizi>;

// The machine's own: the service manager on Windows; natively every state is unknown.
const Servizi& ServiziDelProgramma();

inline const Servizi& Servizi::Attuale() { return Sostituzione<Servizi>::Attuale(ServiziDelProgramma); }

}  // namespace torvin::Esecuzione
