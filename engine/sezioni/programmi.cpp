/*
 * Builds the list of installed programs and tells whether one is still installed. Elenco reads
 * every uninstall entry of each registry view through Sistema, turns each into a Programma with
 * DaChiave and keeps one per name and publisher. When asked to measure, it then measures the
 * declared folders in parallel with Misura. DelloStore adds the Store packages, and the whole list
 * is sorted largest first. AncoraPresente later checks a program again, by its uninstall command
 * or its package family.
 */
#include "engine/sezioni/programmi.h"

#include "engine/base/ambiente.h"
#include "engine/camminata.h"
#include "engine/base/elenco.h"
#include "engine/base/file.h"
#include "engine/formato.h"
#include "engine/base/percorsi.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace torvin::Programmi {

namespace {

// At most four folders are measured at once, the calling thread included.
constexpr std::size_t MisureInsieme = 4;
// ReleaseType values that mark an update rather than a program, compared case-insensitively after
// trimming; an empty type matches none.
const char* const RilasciEsclusi[] = {"Security Update", "Update", "Hotfix", "ServicePack"};

// A text value as it is stored; the empty text for a missing value or one of another type.
std::string_view Testo(const Valori& valori, std::string_view nome) {
  const auto trovato = valori.find(nome);
  return (trovato != valori.end() && trovato->second.Tipo == Valore::Genere::Testo) ? std::string_view(trovato->second.Testo)
                                                                                     : std::string_view();
}

std::string Pulito(const Valori& valori, std::string_view nome) { return std::string(SenzaSpazi(Testo(valori, nome))); }

// A REG_DWORD as a signed number; 0 for anything else.
std::int32_t Intero(const Valori& valori, std::string_view nome) {
  const auto trovato = valori.find(nome);
  return (trovato != valori.end() && trovato->second.Tipo == Valore::Genere::Intero) ? trovato->second.Intero : 0;
}

// Removes every quote at either end, paired or not: a quoted path loses both quotes, and a path
// with a quote at only one end loses that one.
std::string SenzaVirgolette(std::string_view testo) {
  while (!testo.empty() && testo.front() == '"') testo.remove_prefix(1);
  while (!testo.empty() && testo.back() == '"') testo.remove_suffix(1);
  return std::string(testo);
}

// Trailing backslashes go, except the one of a drive root: "C:" alone names the current folder
// of drive C, and measuring it would measure whatever that is.
std::string SenzaBarreFinali(std::string percorso) {
  while (!percorso.empty() && percorso.back() == '\\' && !(percorso.size() == 3 && percorso[1] == ':')) percorso.pop_back();
  return percorso;
}

// The icon file of DisplayIcon: the path without its quotes and without an icon index (",0").
std::string FileIcona(std::string_view testo) {
  std::string icona = SenzaVirgolette(SenzaSpazi(testo));
  const std::size_t virgola = icona.find(',');
  // A comma among the first three characters belongs to the path ("C:,x" cannot be an index).
  if (virgola != std::string::npos && Utf16(std::string_view(icona).substr(0, virgola)).size() > 2) {
    icona.resize(virgola);
    // A quoted path followed by its index: the closing quote stood before the comma.
    icona = SenzaVirgolette(SenzaSpazi(icona));
  }
  return icona;
}

bool Escluso(std::string_view rilascio) {
  return std::any_of(std::begin(RilasciEsclusi), std::end(RilasciEsclusi),
                     [&](const char* e) { return UgualeIC(rilascio, e); });
}

// Only the text is lowered, so the word passed must already be lowercase.
bool Contiene(std::string_view testo, std::string_view parola) {
  return MinuscoloInvariante(testo).find(parola) != std::string::npos;
}

// A folder's own entries; none when it cannot be listed.
std::vector<torvin::Elenco::Voce> Elenca(const std::string& cartella) {
  std::vector<torvin::Elenco::Voce> voci;
  torvin::Elenco::Identita propria;
  try {
    if (torvin::Elenco::DelSistema(cartella, voci, propria) != torvin::Elenco::Esito::Letto) voci.clear();
  } catch (const std::exception&) {
    voci.clear();
  }
  return voci;
}

// Files only, with links, offline files and files with recall attributes left out.
bool FileLeggibile(const torvin::Elenco::Voce& v) {
  constexpr std::uint32_t Saltati =
      torvin::Elenco::AttributoReparse | torvin::Elenco::AttributoOffline | torvin::Elenco::AttributiRichiamo;
  return !v.Cartella() && (v.Attributi & Saltati) == 0;
}

}  // namespace

const Sistema& Sistema::Attuale() { return Sostituzione<Sistema>::Attuale(SistemaDelProgramma); }

// "HKCU" for the user view and "HKLM" otherwise, with " (32 bit)" added for Macchina32, followed
// by the entry name after "Uninstall".
std::string Origine(Vista vista, const std::string& voce) {
  std::string origine = vista == Vista::Utente ? "HKCU" : "HKLM";
  if (vista == Vista::Macchina32) origine += " (32 bit)";
  return origine + "\\\xE2\x80\xA6\\Uninstall\\" + voce;
}

// Takes exactly eight ASCII digits as year, month and day. February 29 passes only in a leap year:
// year 2000 accepts it, and year 1900 rejects it. Any invalid text gives 0, so 0 means unknown.
double DataInstallazione(std::string_view testo) {
  if (testo.size() != 8 || !std::all_of(testo.begin(), testo.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  const auto numero = [&](std::size_t da, std::size_t quante) {
    int n = 0;
    for (std::size_t i = da; i < da + quante; ++i) n = n * 10 + (testo[i] - '0');
    return n;
  };
  const int anno = numero(0, 4), mese = numero(4, 2), giorno = numero(6, 2);
  static const int giorniMese[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (anno < 1 || mese < 1 || mese > 12 || giorno < 1) return 0;
  const bool bisestile = (anno % 4 == 0 && anno % 100 != 0) || anno % 400 == 0;
  if (giorno > giorniMese[mese - 1] + (mese == 2 && bisestile ? 1 : 0)) return 0;
  return Formato::SecondiDaLocale(anno, mese, giorno, 0, 0, 0);
}

// Skips entries with no name, system components, entries with a ParentKeyName value of any type,
// and updates.
std::optional<Programma> DaChiave(const Valori& valori, Vista vista, const std::string& voce) {
  const std::string nome = Pulito(valori, "DisplayName");
  if (nome.empty()) return std::nullopt;
  if (Intero(valori, "SystemComponent") == 1) return std::nullopt;
  if (valori.count("ParentKeyName") != 0) return std::nullopt;
  if (Escluso(SenzaSpazi(Testo(valori, "ReleaseType")))) return std::nullopt;

  Programma p;
  p.Nome = nome;
  p.Editore = Pulito(valori, "Publisher");
  p.Versione = Pulito(valori, "DisplayVersion");
  // The quiet command is preferred; Silenziosa records that it was found.
  p.Disinstallazione = Pulito(valori, "QuietUninstallString");
  p.Silenziosa = !p.Disinstallazione.empty();
  if (!p.Silenziosa) p.Disinstallazione = Pulito(valori, "UninstallString");
  p.Cartella = SenzaBarreFinali(SenzaVirgolette(SenzaSpazi(Testo(valori, "InstallLocation"))));
  p.Installato = DataInstallazione(Testo(valori, "InstallDate"));
  p.Tipo = p.Disinstallazione.empty() ? "nessuno" : "disinstallatore";
  p.Chiave = Origine(vista, voce);

  // A file on a share is never opened: asking whether it exists already reaches the server. A
  // relative path would name a file of whatever folder this process runs in.
  const std::string icona = FileIcona(Testo(valori, "DisplayIcon"));
  if (torvin::Elenco::Assoluto(icona) && !Sistema::Attuale().DiRete(icona) && File::EsisteFile(icona)) p.Icona = icona;

  // EstimatedSize is counted in KiB: 2048 becomes 2,097,152 bytes, marked as estimated until
  // Misura measures the folder. Zero or a negative value leaves the size unset.
  const std::int32_t stimato = Intero(valori, "EstimatedSize");
  if (stimato > 0) {
    p.Peso = static_cast<std::int64_t>(stimato) * 1024;
    p.PesoStimato = true;
  }
  return p;
}

// Accepts only a folder that can belong to one program: never a drive root, a network folder or
// one of the shared known folders itself. Their subfolders do pass. Any exception gives false.
bool CartellaPropria(const std::string& cartella) {
  try {
    // A relative or drive-relative folder ("Apps", "C:") would be resolved against the current
    // folder of this process: whatever that is, it is not the program's.
    if (!torvin::Elenco::Assoluto(cartella) || Sistema::Attuale().DiRete(cartella)) return false;
    const std::string completa = torvin::Elenco::Completo(cartella);
    if (completa.empty()) return false;
    const std::string pieno = Percorsi::SenzaSeparatoriFinali(completa);
    // Both sides lose their trailing separators, so "C:\" and the root of "C:\" compare equal.
    if (UgualeIC(pieno, Percorsi::SenzaSeparatoriFinali(Percorsi::Radice(completa)))) return false;
    const Ambiente& ambiente = Ambiente::Attuale();
    for (const CartellaNota condivisa : {CartellaNota::Programmi, CartellaNota::Programmi86, CartellaNota::DatiProgrammi,
                                         CartellaNota::DatiLocali, CartellaNota::DatiRoaming, CartellaNota::Profilo}) {
      const std::string c = Percorsi::SenzaSeparatoriFinali(ambiente.Cartella(condivisa));
      if (!c.empty() && UgualeIC(pieno, c)) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Picks the largest readable .exe that does not start with "unins"; among equal sizes the first
// one listed wins.
std::string Eseguibile(const std::string& cartella) {
  const torvin::Elenco::Voce* scelto = nullptr;
  const auto voci = Elenca(cartella);
  for (const auto& v : voci) {
    if (!FileLeggibile(v) || !FinisceConIC(v.Nome, ".exe") || IniziaConIC(v.Nome, "unins")) continue;
    if (!scelto || v.Peso > scelto->Peso) scelto = &v;
  }
  return scelto ? Percorsi::Unisci(cartella, scelto->Nome) : std::string();
}

// Looks in "Assets" when it exists, else in the folder itself, for the shortest .png name holding
// "logo" or "icon" in any case. Length is counted in UTF-16 units, and among equal lengths the
// first one listed wins.
std::string Logo(const std::string& cartella) {
  if (cartella.empty()) return {};
  const std::string risorse = Percorsi::Unisci(cartella, "Assets");
  const std::string dove = File::EsisteCartella(risorse) ? risorse : cartella;
  const torvin::Elenco::Voce* scelto = nullptr;
  std::size_t corto = 0;
  const auto voci = Elenca(dove);
  for (const auto& v : voci) {
    if (!FileLeggibile(v) || !FinisceConIC(v.Nome, ".png") || !(Contiene(v.Nome, "logo") || Contiene(v.Nome, "icon"))) continue;
    const std::size_t lunghezza = Utf16(v.Nome).size();
    if (!scelto || lunghezza < corto) {
      scelto = &v;
      corto = lunghezza;
    }
  }
  return scelto ? Percorsi::Unisci(dove, scelto->Nome) : std::string();
}

void Misura(std::vector<Programma>& programmi, const Avanzamento& avanzamento, const Annullamento& flag) {
  // Several programs often declare one folder (the parts of a suite): it is measured once.
  struct Cartella {
    std::string Percorso;
    std::vector<Programma*> Suoi;
  };
  // Known by its identity where the system gives one, so that one folder reached by two paths
  // ("C:\PROGRA~1\Suite", a link) is measured once too; else by its path.
  std::vector<Cartella> cartelle;
  std::unordered_map<std::string, std::size_t, HashIC, UgualeICFn> perPercorso;
  std::unordered_map<torvin::Elenco::Identita, std::size_t, torvin::Elenco::HashIdentita> perIdentita;
  // Three programs, two of them declaring one folder, give two folders here, one of which lists
  // two programs. The stored pointers stay valid because `programmi` is not resized until Misura
  // returns.
  for (Programma& p : programmi) {
    // "C:\Apps//" names C:\Apps, though the system's long path form would take it for another name.
    const std::string cartella = Percorsi::SenzaSeparatoriFinali(p.Cartella);
    if (cartella.empty() || !CartellaPropria(cartella) || !File::EsisteCartella(cartella)) continue;
    const torvin::Elenco::Identita identita = torvin::Elenco::IdentitaDi(cartella, true);
    // try_emplace yields the existing index, or the current count when the folder is new, and the
    // next line appends it in that case.
    const std::size_t indice = identita.Nota() ? perIdentita.try_emplace(identita, cartelle.size()).first->second
                                               : perPercorso.try_emplace(cartella, cartelle.size()).first->second;
    if (indice == cartelle.size()) cartelle.push_back({cartella, {}});
    cartelle[indice].Suoi.push_back(&p);
  }

  const std::string totale = std::to_string(cartelle.size());
  std::atomic<std::size_t> prossima{0};
  std::atomic<std::size_t> contate{0};
  std::atomic<bool> fermo{false};
  std::exception_ptr annullata;
  std::mutex bloccoAnnullata;
  // Each worker claims the next index atomically, so every folder is measured by exactly one
  // worker. A worker stops when indices run out or `fermo` is set, which it checks only between
  // folders.
  const auto lavora = [&] {
    while (!fermo.load()) {
      const std::size_t i = prossima.fetch_add(1);
      if (i >= cartelle.size()) return;
      Cartella& c = cartelle[i];
      try {
        const std::size_t n = contate.fetch_add(1) + 1;
        // Runs on several threads at once, so `avanzamento` must accept concurrent calls.
        if (n % 5 == 0) avanzamento("misuro " + std::to_string(n) + " di " + totale + " programmi\xE2\x80\xA6");
        const std::int64_t peso = Camminata::Dimensione(c.Percorso, flag);
        // The executable is looked up only when some program of this folder still has no icon.
        const bool senzaIcona = std::any_of(c.Suoi.begin(), c.Suoi.end(), [](const Programma* p) { return p->Icona.empty(); });
        const std::string icona = senzaIcona ? Eseguibile(c.Percorso) : std::string();
        // Each worker writes only the programs of its own folder.
        for (Programma* p : c.Suoi) {
          // A size of zero keeps the registry estimate.
          if (peso > 0) {
            p->Peso = peso;
            p->PesoStimato = false;
          }
          if (p->Icona.empty()) p->Icona = icona;
        }
      } catch (const ScansioneAnnullata&) {
        std::lock_guard<std::mutex> tieni(bloccoAnnullata);
        // The cancellation is kept under the lock so that it can be rethrown on the calling thread
        // after the join.
        annullata = std::current_exception();
        fermo = true;
      } catch (...) {
        // Any other failure ends the measuring; what was measured keeps its size.
        fermo = true;
      }
    }
  };
  std::vector<std::thread> lavoratori;
  const std::size_t quanti = std::min(MisureInsieme, cartelle.size());
  // One thread fewer than `quanti` is started and the caller works too: ten folders give three
  // threads plus the caller, one folder the caller alone, and none no work at all.
  for (std::size_t i = 1; i < quanti; ++i) lavoratori.emplace_back(lavora);
  if (quanti > 0) lavora();
  for (auto& t : lavoratori) t.join();
  // Rethrown only after every thread has joined, so no worker still writes to the programs.
  if (annullata) std::rethrow_exception(annullata);
}

std::vector<Programma> DelloStore(const Avanzamento& avanzamento, const Annullamento& flag, bool misura) {
  const Sistema& sistema = Sistema::Attuale();
  std::vector<Pacchetto> pacchetti;
  try {
    // When the package list cannot be read, no Store apps are reported.
    pacchetti = sistema.Pacchetti();
  } catch (const std::exception&) {
    return {};
  }
  // Framework, resource and system packages are left out.
  std::erase_if(pacchetti, [](const Pacchetto& p) { return p.Framework || p.Risorsa || p.DiSistema; });

  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  const std::string totale = std::to_string(pacchetti.size());
  std::vector<Programma> app;
  std::size_t n = 0;
  for (const Pacchetto& pacchetto : pacchetti) {
    flag.Controlla();
    if (++n % 5 == 0) avanzamento("misuro " + std::to_string(n) + " di " + totale + " app dello Store\xE2\x80\xA6");
    const bool locale = !pacchetto.Cartella.empty() && !sistema.DiRete(pacchetto.Cartella);
    std::int64_t peso = 0;
    // A package's size is its install folder, when local, plus its per-user data folder under
    // AppData\Local\Packages named by its family. Without measuring, the size is 0.
    if (misura) {
      if (locale && File::EsisteCartella(pacchetto.Cartella)) peso += Camminata::Dimensione(pacchetto.Cartella, flag);
      if (!profilo.empty()) {
        std::string dati = profilo;
        for (const char* parte : {"AppData", "Local", "Packages"}) dati = Percorsi::Unisci(dati, parte);
        dati = Percorsi::Unisci(dati, pacchetto.Famiglia);
        if (File::EsisteCartella(dati)) peso += Camminata::Dimensione(dati, flag);
      }
    }
    Programma p;
    p.Nome = pacchetto.Nome;
    p.Editore = pacchetto.Editore;
    p.Versione = pacchetto.Versione;
    p.Cartella = pacchetto.Cartella;
    p.Peso = peso;
    p.Tipo = "store";
    p.Chiave = "pacchetto " + pacchetto.Famiglia;
    p.Id = pacchetto.Famiglia;
    p.Icona = locale ? Logo(pacchetto.Cartella) : std::string();
    app.push_back(std::move(p));
  }
  return app;
}

std::vector<Programma> Elenco(const Avanzamento& avanzamento, const Annullamento& flag, bool misura) {
  avanzamento("leggo l'elenco dei programmi\xE2\x80\xA6");
  const Sistema& sistema = Sistema::Attuale();
  std::vector<Programma> programmi;
  std::unordered_map<std::string, std::size_t, HashIC, UgualeICFn> indice;
  for (const Vista vista : Viste) {
    flag.Controlla();
    // An entry that cannot be read ends its view; what the view gave so far stays.
    try {
      const auto voci = sistema.Voci(vista);
      if (!voci) continue;
      for (const std::string& voce : *voci) {
        flag.Controlla();
        const auto valori = sistema.Leggi(vista, voce);
        if (!valori) continue;
        auto p = DaChiave(*valori, vista, voce);
        if (!p) continue;
        // The key joins the name and the publisher and is compared case-insensitively. A later
        // duplicate takes the earlier one's place only when it brings an uninstall command that
        // the earlier one lacks.
        const auto [posto, nuovo] = indice.try_emplace(p->Nome + " " + p->Editore, programmi.size());
        if (nuovo) {
          programmi.push_back(std::move(*p));
        } else if (programmi[posto->second].Disinstallazione.empty() && !p->Disinstallazione.empty()) {
          programmi[posto->second] = std::move(*p);
        }
      }
    } catch (const ScansioneAnnullata&) {
      throw;
    } catch (const std::exception&) {
    }
  }
  // Measuring happens before the Store apps are appended, so those are sized only by DelloStore.
  if (misura) Misura(programmi, avanzamento, flag);
  auto store = DelloStore(avanzamento, flag, misura);
  programmi.insert(programmi.end(), std::make_move_iterator(store.begin()), std::make_move_iterator(store.end()));
  // Largest first; programs of equal size keep their order, registry entries before Store apps.
  std::stable_sort(programmi.begin(), programmi.end(), [](const Programma& a, const Programma& b) { return a.Peso > b.Peso; });
  return programmi;
}

bool AncoraPresente(const std::string& tipo, const std::string& ident) {
  // An empty identifier, or any failure during the check, counts as still present.
  if (ident.empty()) return true;
  try {
    const Sistema& sistema = Sistema::Attuale();
    if (tipo == "store") return sistema.HaPacchetto(ident);
    // Hidden and system entries count too: whatever still holds the command is the program.
    for (const Vista vista : Viste) {
      const auto voci = sistema.Voci(vista);
      if (!voci) continue;
      for (const std::string& voce : *voci) {
        const auto valori = sistema.Leggi(vista, voce);
        if (!valori) continue;
        if (UgualeIC(SenzaSpazi(Testo(*valori, "QuietUninstallString")), ident) ||
            UgualeIC(SenzaSpazi(Testo(*valori, "UninstallString")), ident)) {
          return true;
        }
      }
    }
    return false;
  } catch (...) {
    return true;
  }
}

}  // namespace torvin::Programmi
