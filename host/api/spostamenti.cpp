/*
 * Builds the scan-time views that a move of found paths is checked against, narrows them to what
 * the move rests on, and turns changed ones into display paths for a reply or a 409 refusal. Views
 * and states pair by index, so the states given to Cambiati must follow the views' order.
 */
#include "host/api/spostamenti.h"

#include "engine/base/hash_testo.h"
#include "engine/formato.h"
#include "engine/lingua.h"

#include <functional>
#include <unordered_set>

namespace torvin::Spostamenti {

// Only an empty Tipo marks a set of identical files.
bool DiCopie(const Ritrovamento& r) { return r.Tipo.empty(); }

std::vector<Verifica::Vista> Viste(const Ritrovamento& r) {
  std::vector<Verifica::Vista> viste;
  viste.reserve(r.Voci.size());
  for (const Voce& v : r.Voci) viste.push_back(Verifica::Vista::Di(v, r.Inizio));
  return viste;
}

std::vector<Verifica::Vista> VisteDelGruppo(const Ritrovamento& r, const Gruppo& gruppo) {
  std::vector<Verifica::Vista> viste;
  for (std::size_t i = 0; i < gruppo.Percorsi.size(); ++i) {
    const std::string& p = gruppo.Percorsi[i];
    // A group's own record is used only at the same index and with the same path, so a shifted or
    // shorter Viste list falls back to the cases below instead of pairing a path with another's
    // record.
    if (i < gruppo.Viste.size() && gruppo.Viste[i].Percorso == p) {
      viste.push_back(Verifica::Vista::Di(gruppo.Viste[i], r.Inizio));
    } else if (DiCopie(r)) {
      // Every copy shares the group's Peso, so an unrecorded path is still checked as a file of
      // that size.
      viste.push_back({p, gruppo.Peso, std::nullopt, Genere::File, std::nullopt, r.Inizio});
    } else {
      viste.push_back(Verifica::Vista::SoloPercorso(p, r.Inizio));
    }
  }
  return viste;
}

std::vector<Verifica::Vista> DaVerificare(std::vector<Verifica::Vista> viste, bool copie,
                                          const std::vector<std::string>& via) {
  if (copie) return viste;
  const std::unordered_set<std::string, HashTestoFn, std::equal_to<>> mossi(via.begin(), via.end());
  std::erase_if(viste, [&](const Verifica::Vista& v) { return mossi.count(v.Percorso) == 0; });
  return viste;
}

std::vector<std::string> Cambiati(const std::vector<Verifica::Vista>& viste, const std::vector<Verifica::Stato>& stati,
                                  const std::string& profilo) {
  std::vector<std::string> cambiati;
  for (std::size_t i = 0; i < viste.size(); ++i) {
    // stati must hold at least as many entries as viste.
    if (stati[i] == Verifica::Stato::Cambiato) cambiati.push_back(Formato::Tilde(viste[i].Percorso, profilo));
  }
  return cambiati;
}

std::vector<std::string> Cambiati(const std::vector<Verifica::Vista>& viste, const std::string& profilo) {
  return Cambiati(viste, Verifica::ComeAllaScansione(viste), profilo);
}

void AggiungiCambiati(Json& risposta, const std::vector<std::string>& cambiati) {
  if (cambiati.empty()) return;
  risposta["cambiati"] = Api::PrimiSaltati(cambiati);
  risposta["motivo"] = Lingua::Testo("rit.cambiato");
}

Risposta SoloCambiati(const std::vector<std::string>& cambiati) {
  Json errore = Api::Errore(Lingua::Testo("rit.cambiato"));
  errore["cambiati"] = Api::PrimiSaltati(cambiati);
  return {std::move(errore), 409};
}

}  // namespace torvin::Spostamenti
