/*
 * Looks up single paths over any listing function. Cerca and RicercaSu list the path's folder and
 * pick the name with Scegli. CartellaVera checks each step of a path with Cerca. CompletoLocale
 * keeps Completo to local paths without a NUL.
 */
#include "engine/base/elenco.h"

#include "engine/base/hash_testo.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"

namespace torvin::Elenco {

std::size_t HashIdentita::operator()(const Identita& i) const {
  // The volume and both id halves are hashed: the fields operator== compares.
  SipHash h(ChiaveDelProcesso());
  h.AggiungiNumero(i.Volume);
  h.AggiungiNumero(i.File.Basso);
  h.AggiungiNumero(i.File.Alto);
  return static_cast<std::size_t>(h.Fine());
}

std::optional<Voce> Cerca(const Funzione& elenco, const std::string& percorso) {
  const std::string madre = Percorsi::Madre(percorso);
  const std::string_view nome = Percorsi::Nome(percorso);
  // A path with no folder or no last name cannot be found in a listing.
  if (madre.empty() || nome.empty()) return std::nullopt;
  std::vector<Voce> voci;
  Identita propria;
  try {
    if (elenco(madre, voci, propria) != Esito::Letto) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (const Voce* trovata = Scegli(voci, nome)) return *trovata;
  return std::nullopt;
}

const Voce* Scegli(const std::vector<Voce>& voci, std::string_view nome) {
  const Voce* simile = nullptr;
  for (const Voce& v : voci) {
    if (v.Nome == nome) return &v;
    // Only the first case-insensitive match is kept, and an exact match later still wins: for "a"
    // in ["A", "a"] the second comes back.
    if (!simile && UgualeIC(v.Nome, nome)) simile = &v;
  }
  return simile;
}

Ricerca RicercaSu(Funzione elenco) {
  return [elenco = std::move(elenco)](const std::string& percorso, Voce& voce, Identita& cartella) {
    const std::string madre = Percorsi::Madre(percorso);
    const std::string_view nome = Percorsi::Nome(percorso);
    if (madre.empty() || nome.empty()) return Esito::Illeggibile;
    std::vector<Voce> voci;
    Esito esito = Esito::Illeggibile;
    try {
      esito = elenco(madre, voci, cartella);
    } catch (const std::exception&) {
      return Esito::Illeggibile;
    }
    if (esito != Esito::Letto) return esito;
    const Voce* trovata = Scegli(voci, nome);
    if (!trovata) return Esito::Assente;
    voce = *trovata;
    return Esito::Letto;
  };
}

bool CartellaVera(const Funzione& elenco, const std::string& base, const std::vector<std::string>& parti) {
  std::string percorso = base;
  for (const std::string& parte : parti) {
    percorso = Percorsi::Unisci(percorso, parte);
    const auto voce = Cerca(elenco, percorso);
    // A missing step, a file, or any reparse point makes the answer false.
    if (!voce || !voce->Cartella() || (voce->Attributi & AttributoReparse)) return false;
  }
  // With no parts, only a non-empty base is asked of.
  return !base.empty();
}

std::string CompletoLocale(std::string_view percorso) {
  // Checked both before and after: a relative path may turn out remote only once made full.
  if (percorso.find('\0') != std::string_view::npos || Percorsi::Remoto(percorso)) return {};
  std::string completo = Completo(std::string(percorso));
  if (completo.empty() || Percorsi::Remoto(completo)) return {};
  return completo;
}

}  // namespace torvin::Elenco
