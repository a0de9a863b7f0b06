#include "tools/mappa/mappa.h"

#include "engine/base/ambiente.h"
#include "engine/base/elenco.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace torvin {
namespace {

// The profile of the test prefix as it is: its user folders are links (reparse points to the
// listing), which the map neither lists nor measures.
TEST(MappaDiWindows, LinksInTheProfileAreNeitherListedNorCounted) {
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  ASSERT_EQ(Elenco::DelSistema(profilo, voci, propria), Elenco::Esito::Letto);
  std::set<std::string> collegamenti;
  for (const auto& v : voci) {
    if (v.Attributi & Elenco::AttributoReparse) collegamenti.insert(v.Nome);
  }
  ASSERT_FALSE(collegamenti.empty()) << "the test prefix links its user folders";

  Mappa mappa;
  Mappa::Esito esito = mappa.Cartella("~", false);
  for (int volta = 0; volta < 2000 && esito.Risposta.contains("misurando"); ++volta) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    esito = mappa.Cartella("~", false);
  }
  ASSERT_EQ(esito.Stato, 200);
  EXPECT_FALSE(esito.Risposta.contains("misurando"));
  for (const Json& voce : esito.Risposta["items"]) {
    EXPECT_EQ(collegamenti.count(voce["nome"].get<std::string>()), 0u) << voce["nome"];
  }
}

}  // namespace
}  // namespace torvin
