// The shell really asked to open a file: a type no program opens fails with the system's
// message and no dialog.

#include "host/api/api.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

TEST(ApriConShell, ATypeWithoutProgramFailsWithTheSystemsMessage) {
  prova::CartellaProva t;
  const std::string file = t.File("dati.torvin-sconosciuto", "x");
  const auto errore = Api::ApriConShell(file);
  ASSERT_TRUE(errore.has_value());
  EXPECT_FALSE(errore->empty());
}

}  // namespace
}  // namespace torvin
