// The self-test's firewall rounds start netsh as administrator: always System32's, never one
// found beside the program or along PATH.

#include "selfcheck/collaudo.h"

#include "engine/base/processi_esterni.h"
#include "supporto/ambiente_finto.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace torvin {
namespace {

class CollaudoNetshFinto final : public Esecuzione::Sistema {
 public:
  bool rifiuta = false;
  mutable std::vector<std::pair<std::string, std::string>> avviati;

  Esecuzione::EsitoElevato Elevato(const std::string&, const std::string&, std::uint32_t) const override {
    throw std::logic_error("niente di elevato qui");
  }
  Esecuzione::EsitoProcesso Nascosto(const std::string& programma, const std::string& argomenti,
                                     std::uint32_t) const override {
    avviati.emplace_back(programma, argomenti);
    if (rifiuta) throw std::runtime_error("non riesco ad avviare " + programma);
    return {"", "", 0, false};
  }
};

TEST(CollaudoNetsh, StartsSystem32sNetshOrNothing) {
  prova::AmbienteDiProva ambiente;
  ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  CollaudoNetshFinto finto;
  Esecuzione::SistemaSostituito sostituito(finto);
  using Avviati = std::vector<std::pair<std::string, std::string>>;

  const std::string argomenti = "advfirewall firewall add rule name=\"Torvin prova\" dir=in action=allow";
  Collaudo::EseguiNetsh(argomenti);
  EXPECT_EQ(finto.avviati, (Avviati{{"C:\\Windows\\System32\\netsh.exe", argomenti}}));

  // A netsh that cannot start is passed over: the checks that follow find nothing changed.
  finto.rifiuta = true;
  EXPECT_NO_THROW(Collaudo::EseguiNetsh("advfirewall show allprofiles"));
  EXPECT_EQ(finto.avviati.size(), 2u);

  // Without the system folder nothing starts, rather than a netsh found by name.
  ambiente.finto.cartelle.erase(CartellaNota::Sistema);
  Collaudo::EseguiNetsh("advfirewall show allprofiles");
  EXPECT_EQ(finto.avviati.size(), 2u);
}

}  // namespace
}  // namespace torvin
