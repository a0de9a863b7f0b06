#include "engine/verifica.h"

#include "engine/formato.h"

#include <stdexcept>

namespace torvin::Verifica {

namespace {

bool StessaIdentita(const Elenco::Identita& vista, const Elenco::Identita& ora) {
  // The scan read one and now none can be had: not the file system it saw.
  return !vista.Nota() || vista == ora;
}

bool ComeVista(const Elenco::Voce& ora, const Elenco::Identita& identita, const Vista& vista, const Lettura& lettura) {
  // A scan never offers a link or junction: one standing there now took the place of what the
  // user saw, and on Windows one to a folder carries the folder attribute too.
  if (ora.Attributi & Elenco::AttributoReparse) return false;
  const bool cartella = ora.Cartella();
  if (vista.Tipo && (*vista.Tipo == Genere::Cartella) != cartella) return false;
  if (!StessaIdentita(vista.Identita, identita)) return false;
  if (cartella) {
    if (vista.Impronta.empty()) return false;
    const Contenuto contenuto = Camminata::Misura(vista.Percorso, Annullamento{}, lettura.Elenco);
    return contenuto.Intero && contenuto.Impronta == vista.Impronta && (!vista.Peso || contenuto.Peso == *vista.Peso);
  }
  if (vista.Modificato) {
    // The same conversion the scan made, so an unchanged time gives the very same number.
    if (Formato::SecondiNoti(ora.Scrittura) != vista.Modificato) return false;
  } else if (!vista.Inizio || ora.Scrittura == 0 || ora.Scrittura > *vista.Inizio) {
    return false;
  }
  return !vista.Peso || ora.Peso == *vista.Peso;
}

}  // namespace

Lettura Lettura::Su(const Elenco::Funzione& elenco) { return {Elenco::RicercaSu(elenco), elenco}; }

Vista Vista::Di(const Voce& voce, std::optional<std::uint64_t> inizio) {
  return Vista{voce.Percorso, voce.Peso, voce.Modificato, voce.Tipo, voce.Identita, voce.Impronta, inizio};
}

Vista Vista::SoloPercorso(std::string percorso, std::optional<std::uint64_t> inizio) {
  return Vista{std::move(percorso), {}, {}, {}, {}, {}, inizio};
}

Esame Esamina(const Vista& vista, const Lettura& lettura) {
  Esame esame;
  Elenco::Voce ora;
  Elenco::Esito esito = Elenco::Esito::Illeggibile;
  try {
    esito = lettura.Voce(vista.Percorso, ora, esame.Madre);
  } catch (const std::exception&) {
    // Anything that cannot be looked at stays "changed": it is never moved on trust.
    return esame;
  }
  if (esito == Elenco::Esito::Assente) {
    esame.Come = Stato::Assente;
    return esame;
  }
  if (esito != Elenco::Esito::Letto) return esame;
  esame.Cartella = ora.Cartella() && !(ora.Attributi & Elenco::AttributoReparse);
  esame.Identita = Elenco::DellaVoce(esame.Madre, ora);
  try {
    esame.Come = ComeVista(ora, esame.Identita, vista, lettura) ? Stato::Come : Stato::Cambiato;
  } catch (const std::exception&) {
    esame.Come = Stato::Cambiato;
  }
  return esame;
}

std::optional<Voce> Offerta(const std::string& percorso, const Elenco::Voce& voce, const Elenco::Identita& madre,
                            const Annullamento& flag, Camminata* cammino, const Elenco::Funzione& elenco) {
  const Elenco::Identita identita = Elenco::DellaVoce(madre, voce);
  if (!voce.Cartella()) return Voce{percorso, voce.Peso, Formato::SecondiNoti(voce.Scrittura), Genere::File, identita};
  Contenuto contenuto;
  try {
    contenuto = Camminata::Misura(percorso, flag, elenco);
  } catch (const ScansioneAnnullata&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!contenuto.Intero) {
    if (cammino) {
      for (const std::string& cartella : contenuto.Illeggibili) cammino->Errore(cartella);
    }
    return std::nullopt;
  }
  return Voce{percorso, contenuto.Peso, Formato::SecondiNoti(voce.Scrittura), Genere::Cartella, identita,
              std::move(contenuto.Impronta)};
}

}  // namespace torvin::Verifica
