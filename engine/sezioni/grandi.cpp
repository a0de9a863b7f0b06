#include "engine/sezioni/grandi.h"

#include "engine/formato.h"
#include "engine/impostazioni.h"
#include "engine/lingua.h"

#include <algorithm>
#include <unordered_set>

namespace torvin::Scansione {

namespace {

constexpr std::size_t Massimo = 25;
constexpr std::int64_t Per100ns = 10'000'000;

void Ordina(std::vector<Voce>& voci) {
  std::stable_sort(voci.begin(), voci.end(), [](const Voce& a, const Voce& b) { return a.Peso > b.Peso; });
  if (voci.size() > Massimo) voci.resize(Massimo);
}

}  // namespace

std::pair<RitrovamentoPtr, RitrovamentoPtr> Grandi(Camminata& cammino, const std::vector<std::string>& radici,
                                                   const std::function<void(const std::string&)>& avanzamento,
                                                   const Annullamento& flag) {
  // Read once: a save during the scan must not change the rules halfway.
  const Impostazioni::Valori valori = Impostazioni::Leggi();
  const std::int64_t soglia = static_cast<std::int64_t>(Impostazioni::Valore(valori, "large_min_mb")) << 20;
  const int giorni = Impostazioni::Valore(valori, "large_age_days");

  auto recenti = std::make_shared<Ritrovamento>("large-files", Lingua::Testo("rit.large-files"), "report",
                                                Lingua::Testo("rit.large-files.d"));
  auto vecchi = std::make_shared<Ritrovamento>("large-old", Lingua::Testo("rit.large-old"), "report",
                                               Lingua::Formatta("rit.large-old.d", {std::to_string(giorni)}));

  // Both sides of the age test are local wall-clock times, as the user reads them.
  const std::int64_t limite = Formato::LocaleAdesso() - static_cast<std::int64_t>(giorni) * 86400 * Per100ns;

  std::size_t esaminati = 0;
  // One file under two names (a hard link) is listed once, under the first name met.
  std::unordered_set<Elenco::Identita, Elenco::HashIdentita> visti;
  for (const std::string& radice : radici) {
    for (const VoceFile& file : cammino.File(radice, flag)) {
      if (++esaminati % 2000 == 0) avanzamento(std::to_string(esaminati) + " file esaminati…");
      if (file.Peso < soglia) continue;
      if (file.Identita.Nota() && !visti.insert(file.Identita).second) continue;
      Voce voce{file.Percorso, file.Peso, Formato::SecondiNoti(file.Scrittura)};
      (Formato::LocaleDaFileTime(file.Scrittura) < limite ? vecchi : recenti)->Voci.push_back(std::move(voce));
    }
  }
  Ordina(recenti->Voci);
  Ordina(vecchi->Voci);
  return {recenti, vecchi};
}

}  // namespace torvin::Scansione
