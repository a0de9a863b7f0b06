#pragma once
// The one listing function that every folder walk and size measurement runs over. Windows lists
// with FindFirstFileExW; the native build lists a POSIX folder the same way; tests put an
// in-memory tree in its place to show what Linux cannot (reparse points, cloud placeholders,
// denied folders, folders that vanish mid-walk).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace torvin::Elenco {

// Windows attribute values, which every listing reports whatever the platform.
inline constexpr std::uint32_t AttributoCartella = 0x10;
inline constexpr std::uint32_t AttributoReparse = 0x400;
inline constexpr std::uint32_t AttributoOffline = 0x1000;
// FILE_ATTRIBUTE_RECALL_ON_OPEN | FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS: data not on this disk.
inline constexpr std::uint32_t AttributiRichiamo = 0x440000;

// A file's id on its volume: 128 bits where the file system has them (ReFS, whose 64-bit ids
// are not unique), else the 64-bit id in the low half.
struct IdFile {
  std::uint64_t Basso = 0;
  std::uint64_t Alto = 0;

  // Zero, or all ones in either width, is what a file system without ids reports: no identity.
  bool Valido() const {
    constexpr std::uint64_t Uni = ~std::uint64_t{0};
    if (Basso == 0 && Alto == 0) return false;
    return !(Basso == Uni && (Alto == 0 || Alto == Uni));
  }
  friend bool operator==(const IdFile&, const IdFile&) = default;
};

// What makes a file or folder one and the same whatever path reaches it: the volume's serial
// number and the file's id on that volume. Unknown when the id is not valid; two unknown
// identities say nothing about their files, so callers then judge by path.
struct Identita {
  std::uint64_t Volume = 0;
  IdFile File;

  bool Nota() const { return File.Valido(); }
  friend bool operator==(const Identita&, const Identita&) = default;
};

// Under the process's key (engine/base/hash_testo.h): file ids are numbers from the disk.
struct HashIdentita {
  std::size_t operator()(const Identita& i) const;
};

// One entry of a listing, as the listing returned it.
struct Voce {
  std::string Nome;
  std::uint32_t Attributi = 0;
  std::int64_t Peso = 0;
  std::uint64_t Scrittura = 0;  // last write time, 100 ns units since 1601 (UTC); 0 = unknown
  IdFile Id;                    // the entry's id on the listed folder's volume; not valid = unknown

  bool Cartella() const { return (Attributi & AttributoCartella) != 0; }
};

// The identity of an entry of the folder whose own identity is `cartella`; unknown when either
// is unknown.
inline Identita DellaVoce(const Identita& cartella, const Voce& voce) {
  return cartella.Nota() && voce.Id.Valido() ? Identita{cartella.Volume, voce.Id} : Identita{};
}

// The files and folders met so far, by identity, to tell one reached again under another name (a
// linked folder, a hard link) from a new one. An unknown identity is always new: the caller
// then judges by path.
class Incontri {
 public:
  bool Nuovo(const Identita& identita) { return !identita.Nota() || visti_.insert(identita).second; }

 private:
  std::unordered_set<Identita, HashIdentita> visti_;
};

enum class Esito {
  Letto,        // the whole listing is in `voci`
  Illeggibile,  // access denied or an input/output error
  Assente,      // no folder exists at that path (any more)
};

// Lists every entry of the folder, hidden and system ones included, without "." and "..", and
// tells the folder's own identity (unknown when the system does not say). Entries whose
// attributes cannot be read are left out. Any other failure is thrown.
using Funzione = std::function<Esito(const std::string& cartella, std::vector<Voce>& voci, Identita& propria)>;

// The platform's own listing. A link or junction given as the folder itself is followed.
Esito DelSistema(const std::string& cartella, std::vector<Voce>& voci, Identita& propria);

// The entry that the listing of the path's folder reports under the path's last name (its
// attributes, size, time and id, a link or junction as itself) and that folder's own identity,
// read without listing the whole folder: what a check of one path reads right before the path is
// acted on. Names match as the system matches them (ignoring case on Windows). Letto when found;
// Assente when the folder or the name is not there; Illeggibile otherwise.
using Ricerca = std::function<Esito(const std::string& percorso, Voce& voce, Identita& cartella)>;
Esito VoceDelSistema(const std::string& percorso, Voce& voce, Identita& cartella);
// The same over a listing function (a test's tree): the folder listed whole, the exact name
// first, then one that differs only in letter case.
Ricerca RicercaSu(Funzione elenco);

// What a listing can say beyond its entries, for a caller that reports it to the user.
struct Dettagli {
  Identita Propria;                       // the folder's own identity, as DelSistema tells it
  bool Negato = false;                    // Illeggibile because access was denied
  std::vector<std::string> NonLeggibili;  // names left out: their attributes could not be read
};
using FunzioneDettagliata =
    std::function<Esito(const std::string& cartella, std::vector<Voce>& voci, Dettagli& dettagli)>;
Esito DelSistemaConDettagli(const std::string& cartella, std::vector<Voce>& voci, Dettagli& dettagli);

// The identity of the file or folder at the path; a link or junction at the end of the path is
// taken as itself unless `segui`. Unknown when nothing is there or the system does not say.
Identita IdentitaDi(const std::string& percorso, bool segui = false);

// The canonical long form of the path of something that exists: every link or junction on the
// way followed, each step by its long name and in the letter case the disk holds, as the system
// resolves it; the empty text when it cannot. Two spellings of one file give one text, so it
// tells them apart where the volume gives no identity; compared as exact text, since a folder
// that tells letter case apart may hold both "a" and "A".
std::string FormaLunga(const std::string& percorso);

// Of a folder's entries, the one of this name: the exact spelling first (a folder that tells
// letter case apart may hold both), else one that differs only in letter case; null when none.
const Voce* Scegli(const std::vector<Voce>& voci, std::string_view nome);

// The entry at the path as its folder's listing reports it (attributes, size, time), without
// following a link or junction at the end; none when the folder cannot be listed or holds no
// such name. Names match as Scegli picks them.
std::optional<Voce> Cerca(const Funzione& elenco, const std::string& percorso);

// Whether a real folder stands at `base` joined with each of `parti` in turn, with no link or
// junction at any of those steps (`base` itself is taken as it is).
bool CartellaVera(const Funzione& elenco, const std::string& base, const std::vector<std::string>& parti);

// The full form of a path, absolute, with "." and ".." resolved as text; the empty text when it
// cannot be made full. Natively "\" counts as a separator, as in every Windows path.
std::string Completo(const std::string& percorso);

// Whether the path is full already, without the current folder or drive: Percorsi::DaRadice, and
// natively also a POSIX path from "/".
bool Assoluto(std::string_view percorso);

// The full form of a path that stays on this machine; the empty text for one with a NUL (the
// system would read only the part before it), one that could reach another machine
// (Percorsi::Remoto) as written or once made full, or one that cannot be made full. A relative
// path is made full against the current folder: callers that take none check Assoluto first.
std::string CompletoLocale(std::string_view percorso);

}  // namespace torvin::Elenco
