/*
 * Builds the cleanup section's findings in a fixed order: old files in the user's temp folder,
 * stale caches under the roaming and local application data, old installers at the top of
 * Downloads, crash and error reports, and Windows folders that are only reported. The first four
 * share one Elenco::Incontri, so an item reached by two names is offered once, and an earlier
 * finding takes it before a later one. Folders are listed through the injected Elenco::Funzione,
 * and sizes come from Verifica::Offerta or Camminata::Dimensione. Ages compare local file times
 * with thresholds built from settings, and flag.Controlla is checked once per listed entry.
 */
#include "engine/sezioni/pulizia.h"

#include "engine/base/ambiente.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/camminata.h"
#include "engine/formato.h"
#include "engine/impostazioni.h"
#include "engine/lingua.h"
#include "engine/sezioni/sviluppo.h"
#include "engine/verifica.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

namespace torvin::Pulizia {

namespace {

using Avanzamento = std::function<void(const std::string&)>;
using InsiemeIC = std::unordered_set<std::string_view, HashIC, UgualeICFn>;

// 100-nanosecond ticks in a day: 86,400 s × 10,000,000 = 864,000,000,000.
constexpr std::int64_t Giorno100ns = 86400LL * 10'000'000;
// Entries carrying any of these attributes are skipped by Vecchi and InstallerVecchi.
constexpr std::uint32_t NonLocali = Elenco::AttributiRichiamo | Elenco::AttributoOffline;

template <std::size_t N>
InsiemeIC Costruisci(const std::array<std::string_view, N>& nomi) {
  // The sets compare names ignoring case. Their views point at string literals, which live as long
  // as the program.
  return InsiemeIC(nomi.begin(), nomi.end());
}

RitrovamentoPtr Nuovo(const char* id, const char* modo, const std::string& nota) {
  // The title is the text under "rit." + id, so "temp-utente" reads "rit.temp-utente".
  return std::make_shared<Ritrovamento>(id, Lingua::Testo(std::string("rit.") + id), modo, nota);
}

RitrovamentoPtr ConGiorni(const char* id, int giorni) {
  // The note is "rit.<id>.d" with the day count filled in, so 30 days puts "30" in the text.
  return Nuovo(id, "delete", Lingua::Formatta(std::string("rit.") + id + ".d", {std::to_string(giorni)}));
}

void Ordina(Ritrovamento& r) {
  // The sort is stable, so entries of equal size keep their listing order behind the larger ones.
  std::stable_sort(r.Voci.begin(), r.Voci.end(), [](const Voce& a, const Voce& b) { return a.Peso > b.Peso; });
}

// The whole listing of a folder with the folder's identity, or nothing when it cannot be had.
bool Elenca(const Elenco::Funzione& elenco, const std::string& cartella, std::vector<Elenco::Voce>& voci,
            Elenco::Identita& propria) {
  try {
    // A throw and any result other than Letto, such as an absent or unreadable folder, both read
    // as false, and every caller then skips the folder without a word.
    return elenco(cartella, voci, propria) == Elenco::Esito::Letto;
  } catch (const std::exception&) {
    return false;
  }
}

// Whether a listed entry was written no later than the threshold (both local times); an entry
// whose time the listing did not give is never old.
bool Vecchio(const Elenco::Voce& voce, std::int64_t soglia) {
  // A Scrittura of 0 marks a time the listing did not give.
  return voce.Scrittura != 0 && Formato::LocaleDaFileTime(voce.Scrittura) <= soglia;
}

// The bytes below a folder; none when it cannot be measured. Cancellation passes through.
std::optional<std::int64_t> Misura(const std::string& cartella, const Annullamento& flag, const Elenco::Funzione& elenco,
                                   Contatore* contatore) {
  try {
    return Camminata::Dimensione(cartella, flag, contatore, elenco);
  } catch (const ScansioneAnnullata&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Adds the folder's old top-level entries that hold data, each file or folder once in the section.
void Vecchi(Ritrovamento& r, const std::string& cartella, std::int64_t soglia, const Annullamento& flag,
            const Elenco::Funzione& elenco, Elenco::Incontri& offerti, Camminata* cammino) {
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  if (!Elenca(elenco, cartella, voci, propria)) return;
  for (const Elenco::Voce& voce : voci) {
    flag.Controlla();
    // Links and junctions are never offered here, nor are entries flagged as not local.
    if ((voce.Attributi & (Elenco::AttributoReparse | NonLocali)) || !Vecchio(voce, soglia)) continue;
    if (!offerti.Nuovo(Elenco::DellaVoce(propria, voce))) continue;
    const std::string percorso = Percorsi::Unisci(cartella, voce.Nome);
    const std::optional<Voce> vista = Verifica::Offerta(percorso, voce, propria, flag, cammino, elenco);
    // Entries that could not be checked, or that hold no bytes, are dropped.
    if (vista && vista->Peso > 0) r.Voci.push_back(std::move(*vista));
  }
  Ordina(r);
}

// Every real folder below `cartella` down to `profondita` levels, depth first, each folder before
// its contents, with the identity of the folder that lists it; links and junctions are neither
// yielded nor entered.
void Sotto(const std::string& cartella, int profondita, const Annullamento& flag, const Elenco::Funzione& elenco,
           const std::function<void(const std::string&, const Elenco::Voce&, const Elenco::Identita&)>& visita) {
  // With 2, as CacheApp passes, a folder's children and grandchildren are visited: App\Cache and
  // App\Profile\Cache, but not App\Profile\Default\Cache.
  if (profondita <= 0) return;
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  if (!Elenca(elenco, cartella, voci, propria)) return;
  for (const Elenco::Voce& voce : voci) {
    flag.Controlla();
    // Only real folders count; files and reparse points are skipped, so links are never followed.
    if (!voce.Cartella() || (voce.Attributi & Elenco::AttributoReparse)) continue;
    const std::string percorso = Percorsi::Unisci(cartella, voce.Nome);
    visita(percorso, voce, propria);
    Sotto(percorso, profondita - 1, flag, elenco, visita);
  }
}

bool DentroUno(const std::vector<std::string>& cartelle, const std::string& percorso) {
  const std::string p = Percorsi::SenzaSeparatoriFinali(percorso);
  return std::any_of(cartelle.begin(), cartelle.end(), [&](const std::string& c) {
    const std::string cartella = Percorsi::SenzaSeparatoriFinali(c);
    // Both sides lose trailing separators, so "C:\X\" matches "c:\x" and anything below it. An
    // empty folder name is skipped so that it matches nothing.
    return !cartella.empty() && (UgualeIC(p, cartella) || Percorsi::Dentro(p, cartella));
  });
}

// With 30 days the threshold is the local now minus 25,920,000,000,000 ticks. The product is
// computed in 64 bits.
std::int64_t SogliaGiorni(int giorni) { return Formato::LocaleAdesso() - giorni * Giorno100ns; }

RitrovamentoPtr TempUtente(const Avanzamento& avanzamento, const Annullamento& flag, const Elenco::Funzione& elenco,
                           Elenco::Incontri& offerti, Camminata* cammino) {
  const int giorni = Impostazioni::Valore(Impostazioni::Leggi(), "cache_age_days");
  auto r = ConGiorni("temp-utente", giorni);
  r->Suggerimento = Lingua::Testo("rit.temp-utente.s");
  avanzamento("guardo la cartella temporanea…");
  const std::string temp = Ambiente::Attuale().Cartella(CartellaNota::Temp);
  // Without a temp folder the finding stays empty but is still returned.
  if (!temp.empty()) Vecchi(*r, Percorsi::SenzaSeparatoriFinali(temp), SogliaGiorni(giorni), flag, elenco, offerti, cammino);
  return r;
}

RitrovamentoPtr CacheApp(const Avanzamento& avanzamento, const Annullamento& flag, const Sorgenti& sorgenti,
                         Elenco::Incontri& offerti) {
  // Asked first, once: a cache inside a leftover folder belongs to the leftovers finding.
  const std::vector<std::string> residui = sorgenti.Residui ? sorgenti.Residui(flag) : std::vector<std::string>{};
  const int giorni = Impostazioni::Valore(Impostazioni::Leggi(), "cache_age_days");
  auto r = ConGiorni("cache-app", giorni);
  r->Suggerimento = Lingua::Testo("rit.cache-app.s");
  const std::int64_t soglia = SogliaGiorni(giorni);
  const std::function<bool(const std::string&)> sviluppo =
      sorgenti.Sviluppo ? sorgenti.Sviluppo : std::function<bool(const std::string&)>(Sviluppo::Riguarda);

  const Ambiente& ambiente = Ambiente::Attuale();
  for (const CartellaNota nota : {CartellaNota::DatiRoaming, CartellaNota::DatiLocali}) {
    const std::string radice = ambiente.Cartella(nota);
    if (radice.empty()) continue;
    std::vector<Elenco::Voce> applicazioni;
    Elenco::Identita propria;
    Elenco::Esito esito;
    try {
      esito = sorgenti.Elenco(radice, applicazioni, propria);
    } catch (const std::exception&) {
      esito = Elenco::Esito::Illeggibile;
    }
    // An absent root is passed over silently. Any other result reports progress, but only a
    // listing that was read is walked.
    if (esito == Elenco::Esito::Assente) continue;
    avanzamento("cerco le cache dei programmi…");
    if (esito != Elenco::Esito::Letto) continue;
    for (const Elenco::Voce& app : applicazioni) {
      flag.Controlla();
      // A linked application folder lies elsewhere: what is behind it is not this profile's.
      if (!app.Cartella() || (app.Attributi & Elenco::AttributoReparse) || CartellaEsclusa(app.Nome)) continue;
      Sotto(Percorsi::Unisci(radice, app.Nome), 2, flag, sorgenti.Elenco,
            [&](const std::string& percorso, const Elenco::Voce& voce, const Elenco::Identita& madre) {
              // Rejecting a folder here does not stop Sotto from entering it, so a cache's
              // subfolders are still visited.
              if (!NomeCache(voce.Nome) || sviluppo(percorso) || DentroUno(residui, percorso)) return;
              if (!Vecchio(voce, soglia) || !offerti.Nuovo(Elenco::DellaVoce(madre, voce))) return;
              auto vista = Verifica::Offerta(percorso, voce, madre, flag, sorgenti.Cammino, sorgenti.Elenco);
              // Caches below Soglia are not offered, even though Nuovo has already recorded their
              // identity.
              if (!vista || vista->Peso < Soglia) return;
              r->Voci.push_back(std::move(*vista));
            });
    }
  }
  Ordina(*r);
  return r;
}

RitrovamentoPtr InstallerVecchi(const Avanzamento& avanzamento, const Annullamento& flag, const Elenco::Funzione& elenco,
                                Elenco::Incontri& offerti) {
  const int giorni = Impostazioni::Valore(Impostazioni::Leggi(), "installer_age_days");
  auto r = ConGiorni("installer-vecchi", giorni);
  r->Suggerimento =
      "solo quelli in cima a Download: dentro le cartelle estratte si rischia di lasciare un'installazione a metà";
  const std::int64_t soglia = SogliaGiorni(giorni);
  avanzamento("cerco gli installer datati…");
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  if (!profilo.empty()) {
    // Both names are tried, and a missing one is skipped through Elenca.
    for (const char* nome : {"Downloads", "Download"}) {
      const std::string cartella = Percorsi::Unisci(profilo, nome);
      std::vector<Elenco::Voce> voci;
      Elenco::Identita propria;
      // "Download" may be a link to "Downloads": each installer is offered once, under the
      // first name met.
      if (!Elenca(elenco, cartella, voci, propria)) continue;
      for (const Elenco::Voce& voce : voci) {
        flag.Controlla();
        // Folders at the top of Downloads are never entered or offered.
        if (voce.Cartella()) continue;
        const std::string_view senza = Percorsi::NomeSenzaEstensione(voce.Nome);
        // The extension is what follows the name without its extension: "Setup.MSI" leaves
        // "Setup", then ".MSI", which matches ignoring case.
        if (!EstensioneInstaller(std::string_view(voce.Nome).substr(senza.size()))) continue;
        if ((voce.Attributi & NonLocali) || !Vecchio(voce, soglia) || voce.Peso < Soglia) continue;
        if (!offerti.Nuovo(Elenco::DellaVoce(propria, voce))) continue;
        // The entry is built from the listing's own size and time, without Verifica::Offerta.
        r->Voci.push_back({Percorsi::Unisci(cartella, voce.Nome), voce.Peso, Formato::SecondiNoti(voce.Scrittura),
                           Genere::File, Elenco::DellaVoce(propria, voce)});
      }
    }
  }
  Ordina(*r);
  return r;
}

RitrovamentoPtr RapportiErrore(const Annullamento& flag, const Elenco::Funzione& elenco, Elenco::Incontri& offerti,
                               Camminata* cammino) {
  auto r = Nuovo("rapporti-errore", "delete", Lingua::Testo("rit.rapporti-errore.d"));
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  if (profilo.empty()) return r;
  // Both report folders are found from the profile path, under AppData\Local.
  const std::string locali = Percorsi::Unisci(Percorsi::Unisci(profilo, "AppData"), "Local");
  // Every report counts whatever its age; only one dated more than a day ahead is left.
  const std::int64_t soglia = Formato::LocaleAdesso() + Giorno100ns;
  Vecchi(*r, Percorsi::Unisci(locali, "CrashDumps"), soglia, flag, elenco, offerti, cammino);
  Vecchi(*r, Percorsi::Unisci(Percorsi::Unisci(Percorsi::Unisci(locali, "Microsoft"), "Windows"), "WER"), soglia, flag,
         elenco, offerti, cammino);
  return r;
}

RitrovamentoPtr SpazioSistema(const Annullamento& flag, const Elenco::Funzione& elenco) {
  // A "report" finding does not use the shared Incontri, so these folders can overlap nothing that
  // an earlier finding offered.
  auto r = Nuovo("spazio-sistema", "report", Lingua::Testo("rit.spazio-sistema.d"));
  r->Suggerimento = Lingua::Testo("rit.spazio-sistema.s");
  const std::string windows = Ambiente::Attuale().Cartella(CartellaNota::Windows);
  const bool conDrive = windows.size() >= 3 && windows[1] == ':' && Percorsi::Separatore(windows[2]);
  // A Windows folder such as "C:\Windows" gives the root "C:\". Without a drive letter, "C:\" is
  // assumed.
  const std::string radice = conDrive ? windows.substr(0, 2) + "\\" : "C:\\";

  std::vector<std::pair<std::string, const char*>> cartelle;
  // Without a Windows folder only Windows.old is measured.
  if (!windows.empty()) {
    const std::string distribuzione = Percorsi::Unisci(windows, "SoftwareDistribution");
    cartelle.emplace_back(Percorsi::Unisci(windows, "Temp"), "cartella temporanea di Windows");
    cartelle.emplace_back(Percorsi::Unisci(distribuzione, "Download"), "aggiornamenti già installati");
    cartelle.emplace_back(Percorsi::Unisci(distribuzione, "DeliveryOptimization"), "file di distribuzione degli aggiornamenti");
  }
  cartelle.emplace_back(Percorsi::Unisci(radice, "Windows.old"), "installazione precedente di Windows");

  std::vector<std::string> illeggibili;
  for (const auto& [cartella, etichetta] : cartelle) {
    Contatore contatore;
    const auto peso = Misura(cartella, flag, elenco, &contatore);
    // Besides folders that cannot be measured at all, one whose Contatore recorded something yet
    // whose size is below Soglia is listed as unreadable. One with nothing recorded and below
    // Soglia is left out silently.
    if (!peso || (contatore.Valore > 0 && *peso < Soglia)) {
      illeggibili.emplace_back(etichetta);
    } else if (*peso >= Soglia) {
      r->Voci.push_back({cartella, *peso, std::nullopt, Genere::Cartella});
    }
  }
  if (!illeggibili.empty()) {
    std::string etichette;
    for (const std::string& e : illeggibili) etichette += (etichette.empty() ? "" : ", ") + e;
    // This message replaces the suggestion set above.
    r->Suggerimento = "non si legge senza l'amministratore, quindi non è in elenco: " + etichette +
                      ". «Pulizia disco» di Windows la vede";
  }
  Ordina(*r);
  return r;
}

}  // namespace

bool NomeCache(std::string_view nome) {
  static const InsiemeIC nomi = Costruisci(std::array<std::string_view, 6>{
      "Cache", "Code Cache", "GPUCache", "Service Worker", "CachedData", "ShaderCache"});
  // Only an exact folder name counts, ignoring case: "Cache" matches but "Cache2" does not.
  return nomi.count(nome) != 0;
}

bool CartellaEsclusa(std::string_view nome) {
  static const InsiemeIC nomi = Costruisci(std::array<std::string_view, 6>{
      "Microsoft", "Windows", "Packages", "Temp", "WindowsApps", "Programs"});
  return nomi.count(nome) != 0;
}

bool EstensioneInstaller(std::string_view estensione) {
  static const InsiemeIC nomi = Costruisci(std::array<std::string_view, 8>{
      ".exe", ".msi", ".msix", ".msixbundle", ".appx", ".appxbundle", ".iso", ".img"});
  // The argument keeps its leading dot, as InstallerVecchi passes it.
  return nomi.count(estensione) != 0;
}

std::vector<RitrovamentoPtr> Scansiona(const Avanzamento& avanzamento, const Annullamento& flag,
                                       const Sorgenti& sorgenti) {
  std::vector<RitrovamentoPtr> ritrovamenti;
  // What the section offers to move, by identity: a file or folder reached under two names
  // (a linked folder, a hard link) is offered and counted once in the whole section.
  Elenco::Incontri offerti;
  // The order of these calls decides which finding keeps an item that several could offer, since
  // Nuovo accepts each identity only once.
  ritrovamenti.push_back(TempUtente(avanzamento, flag, sorgenti.Elenco, offerti, sorgenti.Cammino));
  ritrovamenti.push_back(CacheApp(avanzamento, flag, sorgenti, offerti));
  ritrovamenti.push_back(InstallerVecchi(avanzamento, flag, sorgenti.Elenco, offerti));
  ritrovamenti.push_back(RapportiErrore(flag, sorgenti.Elenco, offerti, sorgenti.Cammino));
  ritrovamenti.push_back(SpazioSistema(flag, sorgenti.Elenco));
  return ritrovamenti;
}

}  // namespace torvin::Pulizia
