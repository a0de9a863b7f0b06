#pragma once
// A reply as JSON text without the codes beside its refusals and notes, for the tests that check
// what a reply says; the request files (tests/host/api/richieste) and the page's tests check the
// codes themselves.

#include "engine/base/json.h"

#include <string>

namespace torvin::prova {

inline std::string TestoSenzaCodici(Json risposta) {
  if (risposta.is_object()) {
    for (const char* chiave : {"codice", "valori", "motivo_codice", "motivo_valori", "non_registrato_codice",
                               "non_registrato_valori", "errs_codici"}) {
      risposta.erase(chiave);
    }
  }
  return TestoJson(risposta);
}

}  // namespace torvin::prova
