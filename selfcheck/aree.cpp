// The areas of the self-test in their fixed order. An area not built yet has no function.

#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"

namespace torvin::Collaudo {

const std::vector<Area>& AreeDelProgramma() {
  static const std::vector<Area> aree = {
      {"duplicati", Duplicati},
      {"grandi", Grandi},
      {"cestino", [](const std::string&) { Cestino(); }},
      {"percorsi", [](const std::string&) { Percorsi(); }},
      {"peso", Peso},
      {"programmi", [](const std::string&) { Programmi(); }},
      {"icone", [](const std::string&) { Icone(); }},
      {"disinstallatore", [](const std::string&) { Disinstallatore(); }},
      {"residui", Residui},
      {"store", [](const std::string&) { Store(); }},
      {"avvio", [](const std::string&) { Avvio(); }},
      {"firewall", [](const std::string&) { Firewall(); }},
      {"pulizia", [](const std::string&) { Pulizia(); }},
      {"privacy", [](const std::string&) { Privacy(); }},
      {"sviluppo", [](const std::string&) { Sviluppo(); }},
      {"processi", [](const std::string&) { Processi(); }},
      {"utenti", [](const std::string&) { Utenti(); }},
      {"rete", [](const std::string&) { Rete(); }},
      {"intervalli", [](const std::string&) { Intervalli(); }},
      {"aggiornamenti", [](const std::string&) { Aggiornamenti(); }},
      {"firma", Firma},
      {"conti", [](const std::string&) { Conti(); }},
      {"manutenzione", [](const std::string&) { Manutenzione(); }},
      {"regolazioni", [](const std::string&) { Regolazioni(); }},
      {"batteria", [](const std::string&) { Batteria(); }},
      {"lingua", [](const std::string&) { Lingua(); }},
  };
  return aree;
}

}  // namespace torvin::Collaudo
