#pragma once
// The duplicate-file scan: sets of identical files in the user folders, found by equal size,
// then file identity (two paths of one file are one file), then the SHA-256 of the head and tail, then the
// SHA-256 of the whole file.

#include "engine/annullamento.h"
#include "engine/base/hash_testo.h"
#include "engine/camminata.h"
#include "engine/ritrovamento.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace torvin::Scansione {

// How a file is known again under another path: its identity (volume and file id), asked of the
// system where the walk did not give it; else its canonical long form (Elenco::FormaLunga).
struct Riconoscimento {
  std::function<Elenco::Identita(const std::string&)> Identita = [](const std::string& p) { return Elenco::IdentitaDi(p); };
  std::function<std::string(const std::string&)> Forma = Elenco::FormaLunga;
};

// The files with every further path of a file already kept dropped (hard links, one file reached
// through two folders or in another letter case), whatever the file's link count. Paths are never
// compared as spelled: "a.bin" and "A.bin" in a folder that tells case apart are two files.
std::vector<VoceFile> SenzaCollegamenti(const std::vector<VoceFile>& files, const Riconoscimento& riconosci = {});

// SHA-256 of the first 64 KiB, and of the last 64 KiB too for a file longer than 128 KiB;
// none when the file cannot be read.
std::optional<std::string> ImprontaParziale(const std::string& percorso);
// SHA-256 of the whole file; none when it cannot be read.
std::optional<std::string> Impronta(const std::string& percorso);
// The full hash as the scan takes it, going on from what the partial hash read, with `tra` run
// between the two.
std::optional<std::string> ImprontaInDueTempi(const std::string& percorso, const std::function<void()>& tra);

// The lists of items that share a key, in the order each key first appears; items without a
// key are dropped.
template <typename T, typename FunzioneChiave>
std::vector<std::vector<T>> Raggruppa(const std::vector<T>& voci, FunzioneChiave chiave) {
  std::vector<std::vector<T>> gruppi;
  std::unordered_map<std::string, std::size_t, HashTestoFn, std::equal_to<>> posti;
  for (const T& voce : voci) {
    std::optional<std::string> k = chiave(voce);
    if (!k) continue;
    const auto [posto, nuovo] = posti.try_emplace(std::move(*k), gruppi.size());
    if (nuovo) gruppi.emplace_back();
    gruppi[posto->second].push_back(voce);
  }
  return gruppi;
}

// The finding "duplicates": one group per set of identical files, most wasted bytes first.
// The size floor is read once, when the scan starts.
RitrovamentoPtr Duplicati(Camminata& cammino, const std::vector<std::string>& radici,
                          const std::function<void(const std::string&)>& avanzamento, const Annullamento& flag);

}  // namespace torvin::Scansione
