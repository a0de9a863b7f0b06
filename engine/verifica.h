#pragma once
// Whether what a scan found is still what it saw. A move acts only on what the user was shown: a
// file or folder written, replaced or swapped since the scan is left where it is.

#include "engine/annullamento.h"
#include "engine/base/elenco.h"
#include "engine/camminata.h"
#include "engine/ritrovamento.h"

#include <cstdint>
#include <optional>
#include <string>

namespace torvin::Verifica {

enum class Stato {
  Come,      // as the scan saw it
  Cambiato,  // not what the scan saw, or it cannot be read whole to tell
  Assente,   // nothing of that name is there any more
};

// What the scan saw of one path. What it did not record is not compared; a file with neither
// time nor size recorded is judged by the scan's start alone.
struct Vista {
  std::string Percorso;
  std::optional<std::int64_t> Peso;  // a file's size, or the total below a folder
  std::optional<double> Modificato;  // a file's last write time, Unix seconds
  std::optional<Genere> Tipo;
  Elenco::Identita Identita;  // unknown: not compared
  std::string Impronta;       // a folder's, as Voce::Impronta
  std::optional<std::uint64_t> Inizio;  // when that scan began (Ritrovamento::Inizio)

  // Everything a scan records of an item.
  static Vista Di(const Voce& voce, std::optional<std::uint64_t> inizio);
  // Nothing but that the scan listed the path.
  static Vista SoloPercorso(std::string percorso, std::optional<std::uint64_t> inizio);
};

// How the check reads the disk: one path's entry, and a folder's listings below it.
struct Lettura {
  Elenco::Ricerca Voce = Elenco::VoceDelSistema;
  Elenco::Funzione Elenco = Elenco::DelSistema;
  // Both over one listing function (a test's tree).
  static Lettura Su(const Elenco::Funzione& elenco);
};

// What a check found of one path.
struct Esame {
  Stato Come = Stato::Cambiato;
  bool Cartella = false;          // what stands there is a folder
  Elenco::Identita Identita;      // of what stands there, when known
  Elenco::Identita Madre;         // of the folder it is in (links on the way followed), when known
};

// One path, compared for equality with what the scan saw, read now. A link or junction is never
// what a scan offered. A file must still be a file of the scan's identity (where both readings
// give one), size and last write time; a time is a value like any other, 1970 and dates ahead
// included. A folder must still be a folder of the scan's identity, and one walk of it now must
// give the scan's size and the fingerprint of its whole content; one without a fingerprint, or
// that cannot be walked whole, is changed. A file whose time and size the scan did not record
// falls back on that scan's start: nothing written there since.
Esame Esamina(const Vista& vista, const Lettura& lettura = {});

// An entry of a listing as a scan offers it, `madre` being the identity of the listing's folder:
// a file as listed, with its identity; a folder with its size and fingerprint across its
// content (Camminata::Misura). None for a folder that cannot be walked whole: every move of it
// would be refused, however often the user scanned again; each folder below it that could not be
// listed is recorded in `cammino` (when given), so that the section's unreadable folders tell the
// user why it is missing. Cancellation passes through.
std::optional<Voce> Offerta(const std::string& percorso, const Elenco::Voce& voce, const Elenco::Identita& madre,
                            const Annullamento& flag, Camminata* cammino = nullptr,
                            const Elenco::Funzione& elenco = Elenco::DelSistema);

}  // namespace torvin::Verifica
