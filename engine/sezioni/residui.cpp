/*
 * Finds application-data folders that no installed program seems to own and that nobody has
 * written to for a set number of days. Gettoni turns the program records into normalised name
 * tokens. Trova lists each container and drops known names, dot-names, reparse points, token
 * matches, paths outside the profile and developer caches; it then asks UltimaModifica for the
 * newest write time and keeps the folders older than the limit. Scansiona weighs those candidates
 * through Verifica::Offerta, while DaEvitare runs Trova over the real containers without weighing,
 * and Dentro tests a path and its ancestors against that set.
 */
#include "engine/sezioni/residui.h"

#include "engine/base/ambiente.h"
#include "engine/formato.h"
#include "engine/impostazioni.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/sezioni/sviluppo.h"
#include "engine/verifica.h"

#include <algorithm>
#include <cstdio>

namespace torvin::Residui {

namespace {

// Ticks of 100 ns in one second. Times here are local wall-clock counts in these units, so one day
// is 86400 * Per100ns.
constexpr std::int64_t Per100ns = 10'000'000;
// The size floor of 5,242,880 bytes; Scansiona drops a weighed candidate that comes in below it.
constexpr std::int64_t Soglia = 5 * 1024 * 1024;
// A cap on the files whose write time UltimaModifica reads, which bounds the walk of a very large
// folder.
constexpr int FileGuardati = 4000;

// Characters of a UTF-8 text (its lead bytes).
std::size_t Caratteri(std::string_view testo) {
  // Counts every byte that is not a continuation byte (10xxxxxx), so a multi-byte character counts
  // once: "è" (two bytes) followed by "ab" gives 3.
  return static_cast<std::size_t>(
      std::count_if(testo.begin(), testo.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void Aggiungi(std::set<std::string>& gettoni, std::string_view testo) {
  std::string n = Normalizza(testo);
  // Tokens of fewer than 3 characters are dropped, so a normalised name such as "ab" never becomes
  // a token and cannot match a folder.
  if (Caratteri(n) >= 3) gettoni.insert(std::move(n));
}

std::vector<std::string_view> Parole(std::string_view nome) {
  std::vector<std::string_view> parole;
  std::size_t inizio = 0;
  // Splits on space, hyphen and underscore. The loop runs one past the end so the last word is
  // flushed, and the empty runs between repeated separators are skipped: "my--app tool" gives
  // "my", "app" and "tool".
  for (std::size_t i = 0; i <= nome.size(); ++i) {
    if (i < nome.size() && nome[i] != ' ' && nome[i] != '-' && nome[i] != '_') continue;
    if (i > inizio) parole.push_back(nome.substr(inizio, i - inizio));
    inizio = i + 1;
  }
  return parole;
}

// "dd/MM/yyyy" of a local time, with the separator of the user's regional format.
std::string Giorno(std::int64_t locale) {
  // Uses floor division for negative times, so an instant before 1970 falls on the earlier second
  // and day instead of rounding toward zero: -1 tick gives second -1 and day -1.
  const std::int64_t secondi = locale >= 0 ? locale / Per100ns : -((-locale + Per100ns - 1) / Per100ns);
  const std::int64_t giorni = secondi >= 0 ? secondi / 86400 : -((-secondi + 86399) / 86400);
  std::int64_t anno;
  unsigned mese, giorno;
  Formato::CivileDaGiorni(giorni, anno, mese, giorno);
  const std::string s = Formato::SeparatoreData();
  char buffer[16];
  // Day and month are zero-padded to two digits. The 16-byte buffer is reused for each of the
  // three fields.
  std::snprintf(buffer, sizeof buffer, "%02u", giorno);
  std::string testo = buffer + s;
  std::snprintf(buffer, sizeof buffer, "%02u", mese);
  testo += buffer + s;
  std::snprintf(buffer, sizeof buffer, "%04d", static_cast<int>(anno));
  return testo + buffer;
}

}  // namespace

// Built once on first use and returned by reference, so every caller shares the one set. Trova
// looks up each direct subfolder name in it.
const Insieme& CartelleNote() {
  static const Insieme note = {
      "Microsoft", "Windows", "WindowsApps", "Packages", "Temp", "Local", "LocalLow", "Roaming", "Programs", "Comms",
      "ConnectedDevicesPlatform", "D3DSCache", "CrashDumps", "IconCache.db", "Publishers", "PlaceholderTileLogoFolder",
      "VirtualStore", "History", "INetCache", "INetCookies", "PeerDistRepub", "ElevatedDiagnostics", "Application Data",
      "Package Cache", "SquirrelTemp", "GameBar", "PackageStaging", "Downloaded Installations",
      "regid.1991-06.com.microsoft", "Google", "Mozilla", "Apple", "Apple Computer", "Adobe", "NVIDIA",
      "NVIDIA Corporation", "Intel", "AMD", "Realtek", "Oracle", "Java", "Sun", "Docker", "JetBrains", "Parallels",
      "VMware", "Dropbox", "OneDrive", "Zoom", "Discord", "Spotify", "Steam", "Valve", "EpicGames", "Epic Games",
      "Autodesk", "Corel", "Cisco", "Logitech", "Razer", "Lenovo", "HP", "Dell", "ASUS", "Acer", "Samsung", "Canon",
      "Epson", "Brother", "Kaspersky", "Avast", "AVG", "ESET", "Malwarebytes", "npm", "npm-cache", "yarn", "pnpm", "pip",
      "nvm", "NuGet", ".cargo", ".rustup", "go-build", "gradle", ".gradle", "GitHub", "GitHubDesktop", "Composer", "Code",
      "VSCodium", "Postman", "Insomnia", "wsl", "EBWebView", "ADPWebView", "WebView2", "PackageManagement", "PowerShell",
      "BattlEye", "EasyAntiCheat", "CrashReportClient", "UnrealEngine", "chocolatey", "scoop", "winget", "pypa",
      "virtualenv", "pipx", "corepack", "node-gyp", "electron", "ms-playwright", "puppeteer", "undetected_chromedriver",
      "dotslash", "uv", "poetry", "huggingface", "torch", "tts", "whisper", "ollama", "Larian Studios", "MetaQuotes",
      "BurpSuite", "Spyder", "SOLIDWORKS", "Anaconda", "anaconda3", "conda", "Ansys",
  };
  return note;
}

std::vector<std::string> Contenitori() {
  const Ambiente& ambiente = Ambiente::Attuale();
  // Roaming comes before local, and Trova keeps that order in its candidates.
  return {ambiente.Cartella(CartellaNota::DatiRoaming), ambiente.Cartella(CartellaNota::DatiLocali)};
}

// Tokens and folder names both pass through here, so the matching always compares like with like.
std::string Normalizza(std::string_view testo) { return SoloLettereCifre(testo); }

// For each program this adds the name, the publisher, the install folder's name and its parent's
// name, the first word, and the first two words joined: "Visual Studio Code" adds "visual" and
// "visualstudio".
std::set<std::string> Gettoni(const std::vector<Programma>& programmi) {
  std::set<std::string> gettoni;
  for (const Programma& p : programmi) {
    Aggiungi(gettoni, p.Nome);
    Aggiungi(gettoni, p.Editore);
    if (!p.Cartella.empty()) {
      Aggiungi(gettoni, Percorsi::Nome(p.Cartella));
      const std::string madre = Percorsi::Madre(p.Cartella);
      if (!madre.empty()) Aggiungi(gettoni, Percorsi::Nome(madre));
    }
    const auto parole = Parole(p.Nome);
    // The words are cut from the raw name; any other punctuation inside a word is stripped later
    // by Normalizza.
    if (!parole.empty()) Aggiungi(gettoni, parole[0]);
    if (parole.size() >= 2) Aggiungi(gettoni, std::string(parole[0]) + std::string(parole[1]));
  }
  return gettoni;
}

bool Somiglia(std::string_view nome, const std::set<std::string>& gettoni) {
  const std::string n = Normalizza(nome);
  // A name with no letters or digits matches nothing, so it stays a candidate.
  if (n.empty()) return false;
  if (gettoni.count(n) != 0) return true;
  const std::size_t lunghezza = Caratteri(n);
  return std::any_of(gettoni.begin(), gettoni.end(), [&](const std::string& t) {
    // The prefix test needs both sides to have at least 4 characters. "acmetool" matches the token
    // "acme", but "abc" does not match "abcdef". Every token is scanned in turn.
    return std::min(lunghezza, Caratteri(t)) >= 4 && (n.starts_with(t) || t.starts_with(n));
  });
}

bool NelProfilo(const std::string& percorso) {
  // Both paths are completed and lose their trailing separators before the containment test. If
  // either path cannot be completed, the folder counts as outside.
  const std::string profilo = Elenco::Completo(Ambiente::Attuale().Cartella(CartellaNota::Profilo));
  const std::string completo = Elenco::Completo(percorso);
  if (profilo.empty() || completo.empty()) return false;
  return Percorsi::Dentro(Percorsi::SenzaSeparatoriFinali(completo), Percorsi::SenzaSeparatoriFinali(profilo));
}

// A depth-first walk with an explicit stack, starting from the folder's own write time. Folders
// that cannot be listed, or that throw, are skipped. The walk stops once FileGuardati files are
// counted, so newer files deeper in a large tree can be missed.
std::int64_t UltimaModifica(const std::string& cartella, std::uint64_t scritturaPropria, const Annullamento& flag,
                            const Elenco::Funzione& elenco) {
  std::int64_t ultima = Formato::LocaleDaFileTime(scritturaPropria);
  int guardati = 0;
  std::vector<std::string> pila{cartella};
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  while (!pila.empty() && guardati < FileGuardati) {
    // Lets a cancelled scan end between two folders.
    flag.Controlla();
    const std::string corrente = std::move(pila.back());
    pila.pop_back();
    try {
      // The buffers `voci` and `propria` are reused across calls. Any result other than Letto, or
      // any exception, skips only this folder.
      if (elenco(corrente, voci, propria) != Elenco::Esito::Letto) continue;
    } catch (const std::exception&) {
      continue;
    }
    std::vector<std::string> sotto;
    for (const Elenco::Voce& v : voci) {
      // Reparse points are neither entered nor counted, so the walk stays inside the folder and
      // cannot loop.
      if (v.Attributi & Elenco::AttributoReparse) continue;
      if (v.Cartella()) {
        sotto.push_back(Percorsi::Unisci(corrente, v.Nome));
      } else if (guardati < FileGuardati) {
        ++guardati;
        // A zero write time is treated as unknown and ignored.
        if (v.Scrittura != 0) ultima = std::max(ultima, Formato::LocaleDaFileTime(v.Scrittura));
      }
    }
    // Subfolders in their listing order, the first listed walked first.
    pila.insert(pila.end(), sotto.rbegin(), sotto.rend());
  }
  return ultima;
}

std::vector<Candidato> Trova(const std::vector<Programma>& programmi, const std::vector<std::string>& cartelle,
                             const Annullamento& flag, const Elenco::Funzione& elenco) {
  const std::set<std::string> gettoni = Gettoni(programmi);
  const int giorni = Impostazioni::Valore(Impostazioni::Leggi(), "leftover_age_days");
  // With 30 days, the limit is now minus 30 * 86400 * 10^7 ticks. A folder qualifies when its
  // newest write is at or before that limit.
  const std::int64_t limite = Formato::LocaleAdesso() - static_cast<std::int64_t>(giorni) * 86400 * Per100ns;
  std::vector<Candidato> candidati;
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  for (const std::string& cartella : cartelle) {
    flag.Controlla();
    if (cartella.empty()) continue;
    try {
      if (elenco(cartella, voci, propria) != Elenco::Esito::Letto) continue;
    } catch (const std::exception&) {
      continue;
    }
    for (const Elenco::Voce& d : voci) {
      flag.Controlla();
      if (!d.Cartella()) continue;
      // The cheap name and attribute tests run before any path work, and the costly UltimaModifica
      // walk runs last, only for folders that passed every other test.
      if (CartelleNote().count(d.Nome) != 0 || d.Nome.starts_with('.')) continue;
      if (d.Attributi & Elenco::AttributoReparse) continue;
      if (Somiglia(d.Nome, gettoni)) continue;
      const std::string percorso = Percorsi::Unisci(cartella, d.Nome);
      if (!NelProfilo(percorso)) continue;
      // A developer cache (such as "pnpm-store") is offered, and counted, by its own section.
      if (Sviluppo::Riguarda(percorso)) continue;
      const std::int64_t ultima = UltimaModifica(percorso, d.Scrittura, flag, elenco);
      // Keeps the entry and its parent's identity exactly as this listing gave them, so
      // Verifica::Offerta can later check the same entry.
      if (ultima <= limite) candidati.push_back({percorso, ultima, d, propria});
    }
  }
  return candidati;
}

RitrovamentoPtr Scansiona(const std::vector<Programma>& programmi, const std::vector<std::string>& cartelle,
                          const std::function<void(const std::string&)>& avanzamento, const Annullamento& flag,
                          const Elenco::Funzione& elenco, Camminata* cammino) {
  // Reads the same setting Trova reads, to put the age into the finding's description.
  const int giorni = Impostazioni::Valore(Impostazioni::Leggi(), "leftover_age_days");
  auto r = std::make_shared<Ritrovamento>("app-leftovers", Lingua::Testo("rit.app-leftovers"), "delete",
                                          Lingua::Formatta("rit.app-leftovers.d", {std::to_string(giorni)}));
  r->Tipo = "leftovers";
  const std::vector<Candidato> candidati = Trova(programmi, cartelle, flag, elenco);
  const std::string totale = std::to_string(candidati.size());
  for (std::size_t i = 0; i < candidati.size(); ++i) {
    flag.Controlla();
    const Candidato& c = candidati[i];
    // Reports "i of total" progress, ending in a UTF-8 ellipsis.
    avanzamento("peso i residui: " + std::to_string(i + 1) + " di " + totale + "\xE2\x80\xA6");
    std::optional<Voce> vista = Verifica::Offerta(c.Percorso, c.Voce, c.Madre, flag, cammino, elenco);
    if (!vista || vista->Peso < Soglia) continue;
    const std::int64_t peso = vista->Peso;
    auto g = std::make_shared<Gruppo>();
    g->Nome = std::string(Percorsi::Nome(c.Percorso));
    g->Dettagli = "fermo dal " + Giorno(c.Ultima) + " \xC2\xB7 nessun programma installato con questo nome";
    g->Peso = peso;
    g->Percorsi = {c.Percorso};
    g->Pesi = {Formato::TestoPeso(peso)};
    g->Viste = {std::move(*vista)};
    r->Gruppi.push_back(std::move(g));
  }
  // A stable sort keeps Trova's order (roaming before local, then listing order) among groups of
  // equal weight.
  std::stable_sort(r->Gruppi.begin(), r->Gruppi.end(), [](const GruppoPtr& a, const GruppoPtr& b) { return a->Peso > b->Peso; });
  return r;
}

Insieme DaEvitare(const Annullamento& flag) {
  Insieme insieme;
  try {
    const auto programmi = Programmi::Elenco([](const std::string&) {}, flag, false);
    for (const Candidato& c : Trova(programmi, Contenitori(), flag)) insieme.insert(Percorsi::SenzaSeparatoriFinali(c.Percorso));
  } catch (const ScansioneAnnullata&) {
    throw;
  } catch (const std::exception&) {
  }
  return insieme;
}

bool Dentro(const Insieme& insieme, const std::string& percorso) {
  if (insieme.empty()) return false;
  // An empty set answers at once, without path work. A path that cannot be completed is never
  // inside.
  const std::string completo = Elenco::Completo(percorso);
  if (completo.empty()) return false;
  // The path itself, then each folder above it, up to its root.
  for (std::string p = Percorsi::SenzaSeparatoriFinali(completo); !p.empty(); p = Percorsi::Madre(p)) {
    // Entries are stored without trailing separators, so each ancestor is compared in the same
    // form. The loop ends when Madre returns an empty string.
    if (insieme.count(p) != 0) return true;
  }
  return false;
}

}  // namespace torvin::Residui
