// The areas of the self-test in their fixed order. An area not built yet has no function.

#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"

namespace torvin::Collaudo {

// Returns one list, built on the first call and shared by every later call. Entries keep the fixed
// order. An entry with a null function has a name but nothing to run. Functions that take no
// folder are wrapped in lambdas, so every entry has the same folder-taking signature and those
// wrappers ignore the argument.
const std::vector<Area>& AreeDelProgramma() {
  static const std::vector<Area> aree = {
      {"duplicati", Duplicati},
      {"grandi", Grandi},
      {"cestino", [](const std::string&) { Cestino(); }},
      {"percorsi", [](const std::string&) { Percorsi(); }},
      {"peso", Peso},
      {"programmi", nullptr},
      {"icone", [](const std::string&) { Icone(); }},
      {"disinstallatore", nullptr},
      {"residui", nullptr},
      {"store", nullptr},
      {"avvio", [](const std::string&) { Avvio(); }},
      {"firewall", [](const std::string&) { Firewall(); }},
      {"pulizia", nullptr},
      {"privacy", nullptr},
      {"sviluppo", nullptr},
      {"processi", [](const std::string&) { Processi(); }},
      {"utenti", [](const std::string&) { Utenti(); }},
      {"rete", [](const std::string&) { Rete(); }},
      {"intervalli", [](const std::string&) { Intervalli(); }},
      {"aggiornamenti", nullptr},
      {"firma", nullptr},
      {"conti", [](const std::string&) { Conti(); }},
      {"manutenzione", nullptr},
      {"regolazioni", nullptr},
      {"batteria", nullptr},
      {"lingua", [](const std::string&) { Lingua(); }},
  };
  return aree;
}

}  // namespace torvin::Collaudo
