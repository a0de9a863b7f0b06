#pragma once
// Whether what a scan found is still what it saw. A move acts only on what the user was shown: a
// file or folder written, replaced or swapped since the scan is left where it is.

#include "engine/annullamento.h"
#include "engine/base/elenco.h"
#include "engine/ritrovamento.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvin::Verifica {

enum class Stato {
  Come,      // as the scan saw it
  Cambiato,  // not what the scan saw, or it cannot be read whole to tell
  Assente,   // nothing of that name is there any more
};

// What the scan saw of one path. What it did not record is not compared; a path with neither
// size nor kind recorded is judged by its time alone.
struct Vista {
  std::string Percorso;
  std::optional<std::int64_t> Peso;  // a file's size, or the total below a folder
  std::optional<double> Modificato;  // its own last write time, Unix seconds
  std::optional<Genere> Tipo;
  std::optional<std::vector<std::string>> Collegamenti;  // a folder's links, as Voce::Collegamenti
  std::optional<std::uint64_t> Inizio;  // when that scan began (Ritrovamento::Inizio)

  // Everything a scan records of an item.
  static Vista Di(const Voce& voce, std::optional<std::uint64_t> inizio);
  // Nothing but that the scan listed the path.
  static Vista SoloPercorso(std::string percorso, std::optional<std::uint64_t> inizio);
};

// A folder as a scan offers it, measured as the check measures it again: its size across its
// content (Camminata::Misura), the links below it, its own last write time as its parent's listing
// gave it (0: unknown). None for one that cannot be walked whole: the check would refuse it at
// every move, however often the user scanned again. Cancellation passes through.
std::optional<Voce> CartellaVista(const std::string& cartella, std::uint64_t scrittura, const Annullamento& flag,
                                  const Elenco::Funzione& elenco = Elenco::DelSistema);

// An entry of a listing as a scan offers it: a file as listed, a folder as CartellaVista measures
// it; none for a folder that cannot be measured whole. Cancellation passes through.
std::optional<Voce> Offerta(const std::string& percorso, const Elenco::Voce& voce, const Annullamento& flag,
                            const Elenco::Funzione& elenco = Elenco::DelSistema);

// For each path, in order. A link or junction is never what a scan offered. A file must still be
// a file, of the scan's size and last write time; a folder still a folder with the scan's last
// write time, and one walk of it (links not followed) must find the scan's total size, the scan's
// links and nothing written since the scan began. What was not recorded falls back on that time:
// nothing there written since. A folder that cannot be walked whole, or one without the scan's
// start to compare with, is changed. Each folder holding paths is listed once.
std::vector<Stato> ComeAllaScansione(const std::vector<Vista>& viste,
                                     const Elenco::Funzione& elenco = Elenco::DelSistema);

}  // namespace torvin::Verifica
