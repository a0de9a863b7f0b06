/*
 * Finds the browser profiles on this machine and measures the cache and privacy items in each,
 * plus the shortcut files of the recent-document lists. Browser::Profili walks the five Chromium
 * families under the local and roaming data folders, then Firefox's profile folder. Scansiona
 * hands each profile to AggiungiGruppo twice, once with NomiCache and once with NomiPrivacy, and
 * adds Recenti last. Every folder listing goes through the `elenco` function passed in, and
 * Verifica::Offerta has the last word on each item found, giving its path and size.
 */
#include "engine/sezioni/privacy.h"

#include "engine/base/ambiente.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "engine/verifica.h"

#include <algorithm>

namespace torvin::Browser {

namespace {

// One Chromium-family browser: Dati is joined under the local or the roaming data folder, and
// Programma is a path relative to the program folders searched by TrovaEseguibile.
struct Famiglia {
  const char* Nome;
  std::vector<std::string> Dati;  // the user-data folder, by components
  const char* Programma;
};

// Built once, on the first call; the order of this list is the order in which the families'
// profiles are reported.
const std::vector<Famiglia>& Chromium() {
  static const std::vector<Famiglia> famiglie = {
      {"Google Chrome", {"Google", "Chrome", "User Data"}, "Google\\Chrome\\Application\\chrome.exe"},
      {"Microsoft Edge", {"Microsoft", "Edge", "User Data"}, "Microsoft\\Edge\\Application\\msedge.exe"},
      {"Brave", {"BraveSoftware", "Brave-Browser", "User Data"}, "BraveSoftware\\Brave-Browser\\Application\\brave.exe"},
      {"Vivaldi", {"Vivaldi", "User Data"}, "Vivaldi\\Application\\vivaldi.exe"},
      {"Opera", {"Opera Software", "Opera Stable"}, "Opera\\opera.exe"},
  };
  return famiglie;
}

// Joins the components one at a time, so a base B and {"Vivaldi", "User Data"} give B joined with
// Vivaldi, then with User Data.
std::string Unisci(std::string base, const std::vector<std::string>& parti) {
  for (const std::string& parte : parti) base = Percorsi::Unisci(base, parte);
  return base;
}

// The real subfolders of a folder (links and junctions left out); none when it cannot be listed.
std::vector<std::string> Sottocartelle(const std::string& cartella, const Elenco::Funzione& elenco) {
  // The folder's own identity is filled by the listing but not needed here.
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  try {
    if (elenco(cartella, voci, propria) != Elenco::Esito::Letto) return {};
  } catch (const std::exception&) {
    return {};
  }
  std::vector<std::string> nomi;
  for (Elenco::Voce& voce : voci) {
    // A junction named like a profile is skipped, so no profile is ever reached through a link.
    if (voce.Cartella() && !(voce.Attributi & Elenco::AttributoReparse)) nomi.push_back(std::move(voce.Nome));
  }
  return nomi;
}

}  // namespace

// Folder names, matched case-insensitively against the profile's listing.
const std::vector<std::string>& NomiCache() {
  static const std::vector<std::string> nomi = {"Cache",        "Code Cache",        "GPUCache",        "Service Worker",
                                                "ShaderCache",  "DawnCache",         "DawnGraphiteCache", "DawnWebGPUCache",
                                                "GrShaderCache", "cache2",           "startupCache",    "shader-cache"};
  return nomi;
}

// "Cookies" and "Network/Cookies" are both listed, so the file is found at either depth. The
// ".sqlite" names are the ones found in Firefox profiles.
const std::vector<std::string>& NomiPrivacy() {
  static const std::vector<std::string> nomi = {
      "History", "History-journal", "Visited Links", "Top Sites",  "Network/Cookies",    "Network/Cookies-journal",
      "Cookies", "Cookies-journal", "Web Data",      "Shortcuts",  "places.sqlite",      "cookies.sqlite",
      "formhistory.sqlite"};
  return nomi;
}

// Tries every relative path under one base before moving to the next base, so an earlier base wins
// over an earlier relative path. A base the environment does not give is skipped, and a match must
// not be a folder.
std::string TrovaEseguibile(const std::vector<std::string>& relativi, const Elenco::Funzione& elenco) {
  const Ambiente& ambiente = Ambiente::Attuale();
  for (const CartellaNota nota : {CartellaNota::Programmi, CartellaNota::Programmi86, CartellaNota::DatiLocali}) {
    const std::string cartella = ambiente.Cartella(nota);
    if (cartella.empty()) continue;
    for (const std::string& relativo : relativi) {
      const std::string percorso = Percorsi::Unisci(cartella, relativo);
      const auto voce = Elenco::Cerca(elenco, percorso);
      if (voce && !voce->Cartella()) return percorso;
    }
  }
  return {};
}

std::vector<Profilo> Profili(const Elenco::Funzione& elenco) {
  const Ambiente& ambiente = Ambiente::Attuale();
  const std::string locali = ambiente.Cartella(CartellaNota::DatiLocali);
  const std::string roaming = ambiente.Cartella(CartellaNota::DatiRoaming);
  std::vector<Profilo> profili;

  for (const Famiglia& famiglia : Chromium()) {
    // The same family is tried under both bases, and each base that holds its data folder adds its
    // own profiles.
    for (const std::string& base : {locali, roaming}) {
      if (base.empty() || !Elenco::CartellaVera(elenco, base, famiglia.Dati)) continue;
      const std::string radice = Unisci(base, famiglia.Dati);
      const std::string programma = TrovaEseguibile({famiglia.Programma}, elenco);
      for (const std::string& nome : Sottocartelle(radice, elenco)) {
        std::string visto;
        // "Default" takes the bare browser name and "Profile 2" becomes the browser name, a dash
        // and "Profile 2"; any other subfolder is not a profile.
        if (UgualeIC(nome, "Default")) {
          visto = famiglia.Nome;
        } else if (IniziaConIC(nome, "Profile ")) {
          visto = std::string(famiglia.Nome) + " — " + nome;
        } else {
          continue;
        }
        profili.push_back({std::move(visto), Percorsi::Unisci(radice, nome), programma});
      }
      // A user-data folder that is itself a profile (Opera keeps one so).
      const bool giaDentro =
          std::any_of(profili.begin(), profili.end(), [&](const Profilo& p) { return p.Cartella == radice; });
      const auto storia = Elenco::Cerca(elenco, Percorsi::Unisci(radice, "History"));
      if (!giaDentro && storia && !storia->Cartella()) profili.push_back({famiglia.Nome, radice, programma});
    }
  }

  // Each real subfolder of Profiles is taken, with no name filter, shown as "Firefox — " and the
  // folder name.
  if (!roaming.empty() && Elenco::CartellaVera(elenco, roaming, {"Mozilla", "Firefox", "Profiles"})) {
    const std::string radice = Unisci(roaming, {"Mozilla", "Firefox", "Profiles"});
    const std::string programma = TrovaEseguibile({"Mozilla Firefox\\firefox.exe"}, elenco);
    for (const std::string& nome : Sottocartelle(radice, elenco)) {
      profili.push_back({"Firefox — " + nome, Percorsi::Unisci(radice, nome), programma});
    }
  }
  return profili;
}

}  // namespace torvin::Browser

namespace torvin::Privacy {

namespace {

// Attributes of a file whose content may not be on the local disk; such files are left out, but
// folders with them are not.
constexpr std::uint32_t NonLocali = Elenco::AttributiRichiamo | Elenco::AttributoOffline;

// A finding whose name and note are the texts of its id.
RitrovamentoPtr Nuovo(const std::string& id, const char* tipo) {
  // Every finding made here carries the "delete" action.
  auto r = std::make_shared<Ritrovamento>(id, Lingua::Testo("rit." + id), "delete", Lingua::Testo("rit." + id + ".d"));
  r->Tipo = tipo;
  return r;
}

// Adds the profile's group when any of the names holds data. A name reached through a link or
// junction (itself or a folder on its way) is left out.
void AggiungiGruppo(Ritrovamento& r, const Browser::Profilo& profilo, const std::vector<std::string>& nomi,
                    const Annullamento& flag, const Elenco::Funzione& elenco, Camminata* cammino) {
  // The group is filled first and added to the finding only when something was found.
  auto gruppo = std::make_shared<Gruppo>();
  // One listing per folder: most names sit at the top of the profile.
  std::string letta;
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  bool leggibile = false;
  // Lists a folder again only when it differs from the previous one; a failed listing is
  // remembered too, so later names in that folder fail without a retry. The returned pointer is
  // valid only until the next call that lists another folder.
  const auto cerca = [&](const std::string& cartella, std::string_view nome) -> const Elenco::Voce* {
    if (cartella != letta) {
      letta = cartella;
      try {
        leggibile = elenco(cartella, voci, propria) == Elenco::Esito::Letto;
      } catch (const std::exception&) {
        leggibile = false;
      }
    }
    if (!leggibile) return nullptr;
    const auto trovata = std::find_if(voci.begin(), voci.end(), [&](const Elenco::Voce& v) { return UgualeIC(v.Nome, nome); });
    return trovata != voci.end() ? &*trovata : nullptr;
  };

  for (const std::string& nome : nomi) {
    std::string cartella = profilo.Cartella;
    const Elenco::Voce* voce = nullptr;
    std::size_t da = 0;
    // Walks the name one "/" part at a time. For "Network/Cookies", "Network" is looked up in the
    // profile and must be a real folder, then "Cookies" is looked up inside it. At the end
    // `cartella` is the item's own full path and `propria` is the identity of the folder that
    // lists it.
    for (;;) {
      const std::size_t barra = nome.find('/', da);
      const std::string parte = nome.substr(da, barra == std::string::npos ? std::string::npos : barra - da);
      voce = cerca(cartella, parte);
      // A link or junction at any step drops the whole name.
      if (!voce || (voce->Attributi & Elenco::AttributoReparse)) {
        voce = nullptr;
        break;
      }
      cartella = Percorsi::Unisci(cartella, parte);
      if (barra == std::string::npos) break;
      if (!voce->Cartella()) {
        voce = nullptr;
        break;
      }
      da = barra + 1;
    }
    if (!voce) continue;
    if (!voce->Cartella() && (voce->Attributi & NonLocali)) continue;
    // Offerta is called before any other lookup, while `voce` still points into the current
    // listing. A result of zero bytes is dropped.
    std::optional<Voce> vista = Verifica::Offerta(cartella, *voce, propria, flag, cammino, elenco);
    if (!vista || vista->Peso <= 0) continue;
    gruppo->Percorsi.push_back(vista->Percorso);
    gruppo->Pesi.push_back(Formato::TestoPeso(vista->Peso));
    gruppo->Peso += vista->Peso;
    gruppo->Viste.push_back(std::move(*vista));
  }
  if (gruppo->Percorsi.empty()) return;
  gruppo->Nome = profilo.Nome;
  gruppo->Dettagli = Formato::Tilde(profilo.Cartella);
  gruppo->Icona = profilo.Eseguibile;
  r.Gruppi.push_back(std::move(gruppo));
  // Re-sorted after each group is added, largest first; the stable sort keeps profiles of equal
  // size in profile order.
  std::stable_sort(r.Gruppi.begin(), r.Gruppi.end(), [](const GruppoPtr& a, const GruppoPtr& b) { return a->Peso > b->Peso; });
}

// Returns the finding even when there is no Recent folder, with no items.
RitrovamentoPtr Recenti(const Annullamento& flag, const Elenco::Funzione& elenco) {
  auto r = Nuovo("recent-items", "");
  const std::string roaming = Ambiente::Attuale().Cartella(CartellaNota::DatiRoaming);
  if (roaming.empty() || !Elenco::CartellaVera(elenco, roaming, {"Microsoft", "Windows", "Recent"})) return r;
  const std::string recenti =
      Percorsi::Unisci(Percorsi::Unisci(Percorsi::Unisci(roaming, "Microsoft"), "Windows"), "Recent");
  for (const std::string& cartella : {recenti, Percorsi::Unisci(recenti, "AutomaticDestinations"),
                                      Percorsi::Unisci(recenti, "CustomDestinations")}) {
    // Each subfolder must be a real folder directly inside Recent; one that is missing or a link
    // is skipped.
    if (cartella != recenti && !Elenco::CartellaVera(elenco, recenti, {std::string(Percorsi::Nome(cartella))})) continue;
    std::vector<Elenco::Voce> voci;
    Elenco::Identita propria;
    try {
      if (elenco(cartella, voci, propria) != Elenco::Esito::Letto) continue;
    } catch (const std::exception&) {
      continue;
    }
    for (const Elenco::Voce& voce : voci) {
      flag.Controlla();
      // Subfolders, entries with no write time and empty files are not offered.
      if (voce.Cartella() || voce.Scrittura == 0 || voce.Peso <= 0) continue;
      r->Voci.push_back({Percorsi::Unisci(cartella, voce.Nome), voce.Peso, Formato::SecondiNoti(voce.Scrittura),
                         Genere::File, Elenco::DellaVoce(propria, voce)});
    }
  }
  // Largest first; items of equal size keep the order of the listings.
  std::stable_sort(r->Voci.begin(), r->Voci.end(), [](const Voce& a, const Voce& b) { return a.Peso > b.Peso; });
  return r;
}

}  // namespace

// Every profile gets both groups, the cache group always before the privacy group.
std::vector<RitrovamentoPtr> Scansiona(const std::function<void(const std::string&)>& avanzamento,
                                       const Annullamento& flag, const Elenco::Funzione& elenco, Camminata* cammino) {
  const std::vector<Browser::Profilo> profili = Browser::Profili(elenco);
  auto cache = Nuovo("browser-cache", "caches");
  auto tracce = Nuovo("browser-privacy", "caches");
  tracce->Suggerimento = "chiudi il browser prima: i cookie ti scollegano dai siti";
  for (const Browser::Profilo& profilo : profili) {
    flag.Controlla();
    avanzamento("guardo " + profilo.Nome + "…");
    AggiungiGruppo(*cache, profilo, Browser::NomiCache(), flag, elenco, cammino);
    AggiungiGruppo(*tracce, profilo, Browser::NomiPrivacy(), flag, elenco, cammino);
  }
  return {cache, tracce, Recenti(flag, elenco)};
}

}  // namespace torvin::Privacy
