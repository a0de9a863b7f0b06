// The shell really asked to open a file: a type no program opens fails with the system's
// message and no dialog, the message whole, with no placeholder of its own left in it.

#include "host/api/api.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

bool ConSegnaposto(const std::string& testo) {
  for (std::size_t i = testo.find('%'); i != std::string::npos; i = testo.find('%', i + 1)) {
    if (i + 1 < testo.size() && testo[i + 1] >= '1' && testo[i + 1] <= '9') return true;
  }
  return false;
}

TEST(ApriConShell, ATypeWithoutProgramFailsWithTheSystemsMessage) {
  prova::CartellaProva t;
  const std::string file = t.File("dati.torvin-sconosciuto", "x");
  const auto errore = Api::ApriConShell(file);
  ASSERT_TRUE(errore.has_value());
  EXPECT_FALSE(errore->empty());
  EXPECT_FALSE(ConSegnaposto(*errore)) << *errore;

  // The route answers it as it is.
  Api api;
  Json corpo = Json::object();
  corpo["path"] = file;
  const Risposta risposta = api.Gestisci("/api/apri", corpo);
  EXPECT_EQ(risposta.Stato, 500) << TestoJson(risposta.Corpo);
  EXPECT_EQ(risposta.Corpo.value("err", ""), *errore);
}

}  // namespace
}  // namespace torvin
