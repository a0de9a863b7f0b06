#include "engine/verifica.h"

#include "engine/base/hash_testo.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/camminata.h"
#include "engine/formato.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace torvin::Verifica {

namespace {

bool ComeVista(const Elenco::Voce& ora, const Vista& vista, const Elenco::Funzione& elenco) {
  const std::optional<std::uint64_t>& inizio = vista.Inizio;
  // A scan never offers a link or junction: one standing there now took the place of what the
  // user saw, and on Windows one to a folder carries the folder attribute too.
  if (ora.Attributi & Elenco::AttributoReparse) return false;
  const bool cartella = ora.Cartella();
  if (vista.Tipo && (*vista.Tipo == Genere::Cartella) != cartella) return false;
  const auto primaDellInizio = [&](std::uint64_t scrittura) { return inizio && scrittura != 0 && scrittura <= *inizio; };
  if (vista.Modificato) {
    // The same conversion the scan made, so an unchanged time gives the very same number.
    if (Formato::SecondiNoti(ora.Scrittura) != vista.Modificato) return false;
  } else if (!primaDellInizio(ora.Scrittura)) {
    return false;
  }
  if (!cartella) return !vista.Peso || ora.Peso == *vista.Peso;
  // A folder's own time moves only when its direct entries do: what lies deeper is read again.
  if (!inizio) return false;
  const Contenuto contenuto = Camminata::Misura(vista.Percorso, Annullamento{}, elenco);
  return contenuto.Intero && !contenuto.SenzaData && contenuto.UltimaScrittura <= *inizio &&
         (!vista.Peso || contenuto.Peso == *vista.Peso) &&
         (!vista.Collegamenti || contenuto.Collegamenti == *vista.Collegamenti);
}

}  // namespace

std::optional<Voce> CartellaVista(const std::string& cartella, std::uint64_t scrittura, const Annullamento& flag,
                                  const Elenco::Funzione& elenco) {
  Contenuto contenuto = Camminata::Misura(cartella, flag, elenco);
  if (!contenuto.Intero) return std::nullopt;
  return Voce{cartella, contenuto.Peso, Formato::SecondiNoti(scrittura), Genere::Cartella,
              std::move(contenuto.Collegamenti)};
}

std::optional<Voce> Offerta(const std::string& percorso, const Elenco::Voce& voce, const Annullamento& flag,
                            const Elenco::Funzione& elenco) {
  if (!voce.Cartella()) return Voce{percorso, voce.Peso, Formato::SecondiNoti(voce.Scrittura)};
  try {
    return CartellaVista(percorso, voce.Scrittura, flag, elenco);
  } catch (const ScansioneAnnullata&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Vista Vista::Di(const Voce& voce, std::optional<std::uint64_t> inizio) {
  Vista vista{voce.Percorso, voce.Peso, voce.Modificato, voce.Tipo, std::nullopt, inizio};
  if (voce.Tipo == Genere::Cartella) vista.Collegamenti = voce.Collegamenti;
  return vista;
}

Vista Vista::SoloPercorso(std::string percorso, std::optional<std::uint64_t> inizio) {
  return Vista{std::move(percorso), {}, {}, {}, {}, inizio};
}

std::vector<Stato> ComeAllaScansione(const std::vector<Vista>& viste, const Elenco::Funzione& elenco) {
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
      stati[i] = !ora ? Stato::Assente : ComeVista(*ora, viste[i], elenco) ? Stato::Come : Stato::Cambiato;
    }
  }
  return stati;
}

}  // namespace torvin::Verifica
