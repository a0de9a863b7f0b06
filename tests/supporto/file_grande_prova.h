#pragma once
// The program's own small files past their bound: a text that would count if it were read,
// padded with blanks to one byte over the bound, and what the reader leaves of it.

#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/base/percorsi.h"
#include "supporto/cartella_prova.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::prova {

inline void ScriviTroppoGrande(const std::string& percorso, std::string_view testo) {
  std::string dati(testo);
  dati.resize(static_cast<std::size_t>(File::MassimoFileProprio) + 1, ' ');
  ScriviTutto(percorso, dati);
}

// The names beside the file that it was renamed to, each checked to hold the whole file.
inline std::vector<std::string> MessiDaParte(const std::string& percorso) {
  std::vector<std::string> nomi;
  const std::string nome = std::string(Percorsi::Nome(percorso)) + ".troppo-grande-";
  for (const std::string& n : File::NomiInCartella(Percorsi::Madre(percorso))) {
    if (!n.starts_with(nome)) continue;
    const auto dimensione = std::filesystem::file_size(Fs(Percorsi::Unisci(Percorsi::Madre(percorso), n)));
    if (dimensione == static_cast<std::uintmax_t>(File::MassimoFileProprio) + 1) nomi.push_back(n);
  }
  return nomi;
}

}  // namespace torvin::prova
