// Test driver for the router: one request per input line ("route<TAB>json body"), one reply per
// output line ("status<TAB>compact reply"). A line without a tab is a route with no body; a line
// "#attendi" waits until no scan is running, so request files can follow a scan to its end.
// TORVIN_DRIVER_CHIAVE, when set, is the one update key trusted (a throwaway key of the
// recorder, which signs the feeds it serves). TORVIN_DRIVER_FERMA_DOPO=n: after the n-th path a
// request moves, the driver writes "#fermo" and waits to be killed, as a user ends a program
// that is not responding.

#include "engine/base/json.h"
#include "engine/base/sostituibile.h"
#include "engine/piano/piano.h"
#include "engine/registro.h"
#include "host/aggiornamenti/firma.h"
#include "host/api/api.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

int main() {
  std::optional<torvin::Firma::ChiaviSostituite> chiavi;
  if (const char* chiave = std::getenv("TORVIN_DRIVER_CHIAVE")) chiavi.emplace(std::vector<std::string>{chiave});
  const int fermaDopo = std::getenv("TORVIN_DRIVER_FERMA_DOPO") ? std::atoi(std::getenv("TORVIN_DRIVER_FERMA_DOPO")) : 0;
  int mosse = 0;
  const torvin::Piano::Osservatore fermo{nullptr, [&](const std::string&) {
                                          if (++mosse != fermaDopo) return;
                                          std::cout << "#fermo" << std::endl;
                                          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
                                        }};
  std::optional<torvin::Sostituzione<torvin::Piano::Osservatore>> osservato;
  if (fermaDopo > 0) osservato.emplace(fermo);
  // As the program starts: what a killed run left in the data folder is cleared and folded in.
  torvin::Registro::AllAvvio();
  torvin::Api api;
  std::string riga;
  while (std::getline(std::cin, riga)) {
    if (!riga.empty() && riga.back() == '\r') riga.pop_back();
    if (riga.empty()) continue;
    if (riga == "#attendi") {
      while (api.Coordinatore().Occupato()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    const auto tab = riga.find('\t');
    const std::string percorso = riga.substr(0, tab);
    torvin::Json corpo;
    if (tab != std::string::npos) {
      auto letto = torvin::ProvaLeggiJson(riga.substr(tab + 1));
      if (!letto) {
        std::cout << "driver: corpo non valido\t" << riga.substr(tab + 1) << "\n";
        continue;
      }
      corpo = std::move(*letto);
    }
    const torvin::Risposta risposta = api.Gestisci(percorso, corpo);
    std::cout << risposta.Stato << '\t' << torvin::TestoJson(risposta.Corpo) << '\n' << std::flush;
  }
  return 0;
}
