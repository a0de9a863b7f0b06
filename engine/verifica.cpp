#include "engine/verifica.h"

#include "engine/base/hash_testo.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace torvin::Verifica {

namespace {

bool ComeVista(const Elenco::Voce& ora, const Voce& vista) {
  // The same conversion the scan made, so an unchanged time gives the very same number.
  const bool tempo = vista.Modificato == 0 || Formato::SecondiDaFileTime(ora.Scrittura) == vista.Modificato;
  return tempo && (ora.Cartella() || ora.Peso == vista.Peso);
}

}  // namespace

std::vector<Stato> ComeAllaScansione(const std::vector<Voce>& viste, const Elenco::Funzione& elenco) {
  // Anything that cannot be looked at stays "changed": it is never moved on trust.
  std::vector<Stato> stati(viste.size(), Stato::Cambiato);
  std::map<std::string, std::vector<std::size_t>> perCartella;
  for (std::size_t i = 0; i < viste.size(); ++i) {
    std::string cartella = Percorsi::Madre(viste[i].Percorso);
    if (!cartella.empty() && !Percorsi::Nome(viste[i].Percorso).empty()) perCartella[std::move(cartella)].push_back(i);
  }
  for (const auto& [cartella, indici] : perCartella) {
    std::vector<Elenco::Voce> voci;
    Elenco::Identita propria;
    Elenco::Esito esito = Elenco::Esito::Illeggibile;
    try {
      esito = elenco(cartella, voci, propria);
    } catch (const std::exception&) {
      continue;
    }
    if (esito == Elenco::Esito::Assente) {
      for (const std::size_t i : indici) stati[i] = Stato::Assente;
      continue;
    }
    if (esito != Elenco::Esito::Letto) continue;
    // The exact name first: a folder that tells letter case apart may hold both spellings.
    std::unordered_map<std::string_view, const Elenco::Voce*, HashTestoFn, std::equal_to<>> esatti;
    std::unordered_map<std::string_view, const Elenco::Voce*, HashIC, UgualeICFn> senzaMaiuscole;
    for (const Elenco::Voce& v : voci) {
      esatti.emplace(v.Nome, &v);
      senzaMaiuscole.emplace(v.Nome, &v);
    }
    for (const std::size_t i : indici) {
      const std::string_view nome = Percorsi::Nome(viste[i].Percorso);
      const Elenco::Voce* ora = nullptr;
      if (const auto e = esatti.find(nome); e != esatti.end()) {
        ora = e->second;
      } else if (const auto c = senzaMaiuscole.find(nome); c != senzaMaiuscole.end()) {
        ora = c->second;
      }
      stati[i] = !ora ? Stato::Assente : ComeVista(*ora, viste[i]) ? Stato::Come : Stato::Cambiato;
    }
  }
  return stati;
}

}  // namespace torvin::Verifica
