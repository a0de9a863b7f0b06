// The maintenance actions: the list, the dispatch, and the pieces that need no Windows call of
// their own (the platform is behind Piattaforma and the runners).

#include "tools/manutenzione/manutenzione.h"

#include "engine/base/ambiente.h"
#include "engine/base/elenco.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "tools/esecuzione/esecuzione.h"

#include <atomic>
#include <functional>
#include <set>
#include <stdexcept>

namespace torvin::Manutenzione {

namespace {

std::atomic<const Piattaforma*> sostituta{nullptr};

struct Voce {
  const char* Id;
  bool Admin;
  bool Avviso;
};

// The page's order.
constexpr Voce Voci[] = {
    {"dns", true, false},       {"explorer", false, false}, {"icone", false, false},  {"miniature", false, false},
    {"ricerca", true, true},    {"font", true, true},       {"store", false, false},  {"disco", true, false},
    {"salute", false, false},   {"ripristino", true, true},
};

std::vector<std::string> Righe(std::string_view testo) {
  std::vector<std::string> righe;
  while (!testo.empty()) {
    const auto a = testo.find('\n');
    righe.push_back(Rifila(testo.substr(0, a)));
    testo = a == std::string_view::npos ? std::string_view() : testo.substr(a + 1);
  }
  return righe;
}

std::vector<std::string> Campi(std::string_view riga) {
  std::vector<std::string> campi;
  for (;;) {
    const auto a = riga.find('|');
    campi.emplace_back(riga.substr(0, a));
    if (a == std::string_view::npos) return campi;
    riga.remove_prefix(a + 1);
  }
}

Json Errore(const Rifiuto& rifiuto) { return ErroreJson(rifiuto); }

// Explorer stopped, its cache files deleted, Explorer started again. Files left in place are
// said, and a cache with files that could not go is not called empty.
Json CacheExplorer(std::string_view modello, const char* vuota, const char* fatta) {
  FermaExplorer();
  const CacheSvuotata cache = SvuotaCacheExplorer(modello);
  const std::optional<std::string> avvio = AvviaExplorer();
  std::string testo;
  if (cache.Conteggio > 0) {
    testo = Lingua::Formatta(fatta, {std::to_string(cache.Conteggio), Formato::TestoPeso(cache.Byte)});
  } else if (cache.Rimasti == 0) {
    testo = Lingua::Testo(vuota);
  }
  if (cache.Rimasti > 0) {
    if (!testo.empty()) testo += '\n';
    testo += Lingua::Formatta("man.esito.rimasti", {std::to_string(cache.Rimasti)});
  }
  if (avvio) {
    const Rifiuto explorer("manutenzione.explorer", {*avvio});
    return Errore(Rifiuto("manutenzione.explorer", explorer.Testo + "\n" + testo, {*avvio, testo}));
  }
  if (cache.Conteggio == 0 && cache.Rimasti > 0) return Errore(Rifiuto("manutenzione.rimasti", {std::to_string(cache.Rimasti)}));
  return Esito(testo);
}

// Exit codes besides 0 with which these commands say that they did what was asked; any other
// code fails the command, and the action's reply names it.
struct Riuscita {
  std::string_view Programma;  // as it heads the batch line
  std::string_view Verbo;      // its first argument; empty for any
  int Codici[2];               // 0 where unused
};
constexpr Riuscita AncheRiuscite[] = {
    // 2: the service was not running, so there was nothing to stop. net answers 2 to other
    // failures too; the start that follows is judged by the service's state (Avvia).
    {"net.exe", "stop", {2, 0}},
    // 1: errors found and fixed; 2: clean-up done, or left for a run with /f. (3: the disk could
    // not be checked, or errors were found and not fixed.)
    {"chkdsk.exe", "", {1, 2}},
    // 1: no file of that name (where cmd says so with an exit code): the cache is rebuilt anyway.
    {"del", "", {1, 0}},
};

Esecuzione::Passo Passo(std::string_view programma, std::string riga, std::string_view argomenti) {
  std::vector<int> anche;
  const std::string_view verbo = argomenti.substr(0, argomenti.find(' '));
  for (const Riuscita& r : AncheRiuscite) {
    if (r.Programma != programma || (!r.Verbo.empty() && r.Verbo != verbo)) continue;
    for (const int codice : r.Codici) {
      if (codice != 0) anche.push_back(codice);
    }
  }
  return {std::move(riga), std::move(anche)};
}

// A system program at the head of a batch line, by its full path: the elevated cmd.exe would
// otherwise take the first one of that name in its current folder or along PATH.
Esecuzione::Passo Programma(std::string_view nome, const std::string& argomenti) {
  auto programma = Comando::ProgrammaBatch(nome);
  if (!programma) throw std::runtime_error("cartella di sistema sconosciuta: non avvio " + std::string(nome));
  return Passo(nome, *programma + " " + argomenti, argomenti);
}

// net start for a service, judged by whether the service runs once the batch has ended.
Esecuzione::Passo Avvia(const std::string& servizio) {
  Esecuzione::Passo passo = Programma("net.exe", "start " + servizio);
  passo.Servizio = servizio;
  return passo;
}

// cmd.exe's own del.
Esecuzione::Passo Elimina(const std::string& argomenti) { return Passo("del", "del " + argomenti, argomenti); }

std::string Virgolettato(const std::string& valore) {
  auto quotato = Comando::ValoreBatch(valore);
  if (!quotato) throw std::runtime_error("percorso non utilizzabile in un comando: " + valore);
  return *quotato;
}

Json Font() {
  const std::string windows = Ambiente::Attuale().Cartella(CartellaNota::Windows);
  if (windows.empty()) throw std::runtime_error("cartella di Windows sconosciuta");
  const std::string base = Percorsi::SenzaSeparatoriFinali(windows);
  return EseguiElevato(
      {Programma("net.exe", "stop FontCache"),
       Elimina("/f /s /q " + Virgolettato(base + "\\ServiceProfiles\\LocalService\\AppData\\Local\\FontCache\\*FontCache*.dat")),
       Elimina("/f /q " + Virgolettato(base + "\\System32\\FNTCACHE.DAT")), Avvia("FontCache")},
      Lingua::Testo("man.esito.font"), "");
}

Json Store() {
  const std::string programma = Comando::ProgrammaDiSistema("wsreset.exe");
  if (programma.empty()) throw std::runtime_error("cartella di sistema sconosciuta: non avvio wsreset.exe");
  if (auto errore = Piattaforma::Attuale().Apri(programma)) throw std::runtime_error(*errore);
  return Esito(Lingua::Testo("man.esito.store"));
}

Json Ripristino() {
  const Esecuzione::EsitoBatch esito = Esecuzione::EseguiBatch(
      {Esecuzione::Variante::Manutenzione, {Programma("powershell", "-NoProfile -ExecutionPolicy Bypass -File \"@@SCRIPT@@\"")},
       ScriptRipristino()});
  if (!esito.Fatto) return Errore(esito.Perche.value_or(Rifiuto("manutenzione.infondo")));
  const auto messaggio = MessaggioRipristino(esito.Segno);
  // The batch ended but its script did not get to say what it did.
  if (!messaggio) return Errore(Rifiuto("manutenzione.infondo"));
  return Esito(Lingua::Testo("man.esito.ripristino") + "\n" + *messaggio);
}

Json Azione(std::string_view id) {
  if (id == "dns") return ComandoElevato(Programma("ipconfig.exe", "/flushdns"), Lingua::Testo("man.esito.dns"));
  if (id == "explorer") {
    FermaExplorer();
    if (auto errore = AvviaExplorer()) return Errore(Rifiuto("manutenzione.explorer", {*errore, ""}));
    return Esito(Lingua::Testo("man.esito.explorer"));
  }
  if (id == "icone") return CacheExplorer("iconcache*.db", "man.esito.icone0", "man.esito.icone");
  if (id == "miniature") return CacheExplorer("thumbcache*.db", "man.esito.min0", "man.esito.min");
  if (id == "ricerca") {
    return EseguiElevato({Programma("reg.exe", "add \"HKLM\\SOFTWARE\\Microsoft\\Windows Search\" /v "
                                               "SetupCompletedSuccessfully /t REG_DWORD /d 0 /f"),
                          Programma("net.exe", "stop WSearch"), Avvia("WSearch")},
                         Lingua::Testo("man.esito.ricerca"), "");
  }
  if (id == "font") return Font();
  if (id == "store") return Store();
  if (id == "disco") {
    const std::string unita = Unita(Ambiente::Attuale().Cartella(CartellaNota::Profilo));
    return ComandoElevato(Programma("chkdsk.exe", unita + " /scan"), Lingua::Formatta("man.esito.disco", {unita}));
  }
  if (id == "salute") return SaluteDischi();
  if (id == "ripristino") return Ripristino();
  return Errore(Rifiuto("manutenzione.nonimpl"));
}

}  // namespace

std::ostream& operator<<(std::ostream& uscita, const Attivita& a) {
  return uscita << "Attivita { Id = " << a.Id << ", Nome = " << a.Nome << ", Nota = " << a.Nota
                << ", Admin = " << (a.Admin ? "True" : "False") << ", Avviso = " << a.Avviso << " }";
}

std::vector<Attivita> AttivitaElenco() {
  std::vector<Attivita> elenco;
  for (const Voce& v : Voci) {
    const std::string chiave = std::string("man.") + v.Id;
    elenco.push_back({v.Id, Lingua::Testo(chiave), Lingua::Testo(chiave + ".d"), v.Admin,
                      v.Avviso ? Lingua::Testo(chiave + ".a") : std::string()});
  }
  return elenco;
}

Json Elenco() {
  Json elenco = Json::array();
  for (const Attivita& a : AttivitaElenco()) {
    Json voce = {{"id", a.Id}, {"nome", a.Nome}, {"nota", a.Nota}, {"admin", a.Admin}};
    if (!a.Avviso.empty()) voce["avviso"] = a.Avviso;
    elenco.push_back(std::move(voce));
  }
  return elenco;
}

Json Esegui(std::string_view id) {
  bool nota = false;
  for (const Voce& v : Voci) nota = nota || id == v.Id;
  if (!nota) return Errore(Rifiuto("manutenzione.sconosciuta"));
  try {
    return Azione(id);
  } catch (const std::exception& e) {
    return Errore(Rifiuto("manutenzione.eccezione", e.what(), {e.what()}));
  } catch (...) {
    return Errore(Rifiuto("api.sconosciuto"));
  }
}

void FermaExplorer() {
  try {
    EseguiNascosto("taskkill", "/f /im explorer.exe", 20);
  } catch (...) {
  }
  Piattaforma::Attuale().Pausa(700);
}

std::optional<std::string> AvviaExplorer() {
  const std::string explorer = Comando::ProgrammaDiWindows("explorer.exe");
  if (explorer.empty()) return std::string("cartella di Windows sconosciuta");
  return Piattaforma::Attuale().Apri(explorer);
}

CacheSvuotata SvuotaCacheExplorer(std::string_view modello) {
  CacheSvuotata esito;
  const std::string locali = Ambiente::Attuale().Cartella(CartellaNota::DatiLocali);
  if (locali.empty()) return esito;
  const std::string cartella =
      Percorsi::Unisci(Percorsi::Unisci(Percorsi::Unisci(locali, "Microsoft"), "Windows"), "Explorer");
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  if (Elenco::DelSistema(cartella, voci, propria) != Elenco::Esito::Letto) return esito;
  std::vector<FileElencato> file;
  for (Elenco::Voce& v : voci) {
    if (!v.Cartella() && CorrispondeJolly(v.Nome, modello)) file.push_back({std::move(v.Nome), v.Peso});
  }
  return EliminaElencati(cartella, file);
}

CacheSvuotata EliminaElencati(const std::string& cartella, const std::vector<FileElencato>& file) {
  CacheSvuotata esito;
  for (const FileElencato& f : file) {
    switch (File::Cancella(Percorsi::Unisci(cartella, f.Nome))) {
      case File::Eliminazione::Fatta:
        esito.Byte += f.Peso;
        ++esito.Conteggio;
        break;
      case File::Eliminazione::Fallita:
        ++esito.Rimasti;
        break;
      case File::Eliminazione::Assente:
        break;
    }
  }
  return esito;
}

Json SaluteDischi() {
  // Get-PhysicalDisk knows the media; where it answers nothing (older systems, some virtual
  // machines) Win32_DiskDrive still gives model, status and size.
  static constexpr const char* Comando =
      "-NoProfile -ExecutionPolicy Bypass -Command \"[Console]::OutputEncoding = [Text.Encoding]::UTF8; "
      "$d = @(Get-PhysicalDisk -ErrorAction SilentlyContinue); "
      "if ($d.Count -gt 0) { $d | ForEach-Object { '{0}|{1}|{2}|{3}' -f $_.FriendlyName, $_.HealthStatus, "
      "$_.MediaType, $_.Size } } "
      "else { Get-CimInstance -ClassName Win32_DiskDrive -ErrorAction SilentlyContinue | ForEach-Object { "
      "'{0}|{1}||{2}' -f $_.Model, $_.Status, $_.Size } }\"";
  const auto [testo, codice] = EseguiNascosto("powershell", Comando, 60);
  (void)codice;
  const std::vector<std::string> righe = RigheDischi(testo);
  if (righe.empty()) return Errore(Rifiuto("manutenzione.dischi"));
  std::string out;
  for (const std::string& r : righe) out += (out.empty() ? "" : "\n") + r;
  return Esito(out);
}

std::vector<std::string> RigheDischi(std::string_view uscita) {
  std::vector<std::string> righe;
  for (const std::string& riga : Righe(uscita)) {
    const std::vector<std::string> campi = Campi(riga);
    if (campi.size() < 4 || campi[0].empty()) continue;
    const std::string nome = Rifila(campi[0]);
    std::string media = Rifila(campi[2]);
    if (!media.empty() && Maiuscolo(nome).find(Maiuscolo(media)) != std::string::npos) media.clear();
    const std::int64_t misura = InteroDecimale(campi[3]).value_or(0);
    std::string testo = nome;
    if (!media.empty()) testo += " — " + media;
    if (misura >= 1) testo += ", " + Formato::TestoPeso(misura);
    righe.push_back(testo + ": " + StatoDisco(Rifila(campi[1])));
  }
  return righe;
}

std::string StatoDisco(std::string_view testo) {
  const std::string minuscolo = MinuscoloInvariante(testo);
  if (minuscolo.empty()) return Lingua::Testo("man.disco.nonlodice");
  if (minuscolo == "0" || minuscolo == "ok" || minuscolo == "healthy") return Lingua::Testo("man.disco.sano");
  if (minuscolo == "1" || minuscolo == "warning") return Lingua::Testo("man.disco.attenzione");
  if (minuscolo == "2" || minuscolo == "unhealthy") return Lingua::Testo("man.disco.nonsano");
  return std::string(testo);
}

bool CorrispondeJolly(std::string_view nome, std::string_view modello) {
  const std::u16string n = Utf16(Maiuscolo(nome)), m = Utf16(Maiuscolo(modello));
  // Greedy with one step back to the last "*": linear in practice for patterns with few stars.
  std::size_t i = 0, j = 0, stella = std::u16string::npos, ripresa = 0;
  while (i < n.size()) {
    if (j < m.size() && (m[j] == u'?' || m[j] == n[i])) {
      ++i;
      ++j;
    } else if (j < m.size() && m[j] == u'*') {
      stella = j++;
      ripresa = i;
    } else if (stella != std::u16string::npos) {
      j = stella + 1;
      i = ++ripresa;
    } else {
      return false;
    }
  }
  while (j < m.size() && m[j] == u'*') ++j;
  return j == m.size();
}

std::string Unita(std::string_view profilo) {
  const bool lettera = profilo.size() >= 2 && profilo[1] == ':' &&
                       ((profilo[0] >= 'A' && profilo[0] <= 'Z') || (profilo[0] >= 'a' && profilo[0] <= 'z'));
  return lettera ? std::string(profilo.substr(0, 2)) : std::string("C:");
}

std::string ScriptRipristino() {
  // vssadmin by its full path: the elevated PowerShell would otherwise take the first one along PATH.
  const std::string vssadmin = Comando::LetteralePowerShell(Comando::ProgrammaDiSistema("vssadmin.exe"));
  // Its cmdlets come only from PowerShell's own modules: the module path the elevated PowerShell
  // inherits starts with a folder of the user's, where a module could stand in for them.
  // Each volume keeps its own newest copy: a newer copy of another disk never stands in for the
  // last restore point of this one. A deletion counts only when the copy is gone afterwards.
  return "$env:PSModulePath = [IO.Path]::Combine($PSHOME, 'Modules')\r\n"
         "$ErrorActionPreference = 'SilentlyContinue'\r\n"
         "$segno = @@SEGNO@@\r\n"
         "try { $prima = @(Get-CimInstance -ClassName Win32_ShadowCopy -ErrorAction Stop) } catch { exit 1 }\r\n"
         "$piano = @(foreach ($volume in ($prima | Group-Object -Property VolumeName)) {\r\n"
         "  $i = 0\r\n"
         "  foreach ($c in ($volume.Group | Sort-Object -Property InstallDate -Descending)) {\r\n"
         "    [pscustomobject]@{ Volume = [string]$volume.Name; Id = [string]$c.ID; Tieni = ($i -eq 0) }\r\n"
         "    $i++\r\n"
         "  }\r\n"
         "})\r\n"
         "foreach ($p in $piano) {\r\n"
         "  if (-not $p.Tieni) { & " + vssadmin + " delete shadows \"/shadow=$($p.Id)\" /quiet | Out-Null }\r\n"
         "}\r\n"
         "try {\r\n"
         "  $dopo = @(Get-CimInstance -ClassName Win32_ShadowCopy -ErrorAction Stop | ForEach-Object { [string]$_.ID })\r\n"
         "} catch { exit 1 }\r\n"
         "$righe = @(foreach ($p in $piano) {\r\n"
         "  $esito = if ($p.Tieni) { 'tenuta' } elseif ($dopo -contains $p.Id) { 'rimasta' } else { 'tolta' }\r\n"
         "  'copia|' + $p.Volume + '|' + $p.Id + '|' + $esito\r\n"
         "}) + 'fine'\r\n"
         "$righe | Out-File -FilePath $segno -Encoding UTF8 -Append\r\n";
}

std::optional<std::string> MessaggioRipristino(std::string_view segno) {
  std::set<std::string, MinoreIC> volumi;
  int prima = 0, tolte = 0, rimaste = 0;
  bool fine = false;
  for (const std::string& riga : Righe(segno)) {
    if (riga == "fine") fine = true;
    const std::vector<std::string> campi = Campi(riga);
    if (campi.size() != 4 || campi[0] != "copia") continue;
    ++prima;
    volumi.insert(campi[1]);
    tolte += campi[3] == "tolta";
    rimaste += campi[3] == "rimasta";
  }
  if (!fine) return std::nullopt;
  if (prima == 0) return "non ce n'era nessuno: non c'era niente da liberare.";
  if (tolte + rimaste == 0) {
    return volumi.size() == 1 ? "ce n'era già uno solo: l'ho lasciato dov'è."
                              : "ce n'era già uno solo per disco: li ho lasciati dove sono.";
  }
  std::string testo = "tolti " + std::to_string(tolte) + " su " + std::to_string(prima) + ": è rimasto il più recente" +
                      (volumi.size() > 1 ? " di ogni disco." : ".");
  if (rimaste == 1) testo += " 1 non si è potuto togliere.";
  if (rimaste > 1) testo += " " + std::to_string(rimaste) + " non si sono potuti togliere.";
  return testo;
}

// ---- the platform ----

const Piattaforma& Piattaforma::Attuale() {
  const Piattaforma* p = sostituta.load();
  return p ? *p : PiattaformaDelProgramma();
}

PiattaformaSostituita::PiattaformaSostituita(const Piattaforma& nuova) : precedente_(sostituta.exchange(&nuova)) {}

PiattaformaSostituita::~PiattaformaSostituita() { sostituta.store(precedente_); }

}  // namespace torvin::Manutenzione
