#pragma once
// A test with its own scratch folder, an environment of its own whose local application data
// lies inside it, and settings read from there (the defaults until the test saves some).

#include "engine/impostazioni.h"
#include "supporto/ambiente_finto.h"
#include "supporto/byte_prova.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin::prova {

class ConImpostazioni : public ::testing::Test {
 protected:
  ConImpostazioni() {
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = t.Cartella("locale");
    Impostazioni::DimenticaCache();
  }
  ~ConImpostazioni() override { Impostazioni::DimenticaCache(); }

  void Imposta(const std::string& chiave, int valore) { Impostazioni::Salva(Json{{chiave, valore}}); }

  AmbienteDiProva ambiente;
  CartellaProva t;
};

}  // namespace torvin::prova
