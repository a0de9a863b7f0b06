#include "engine/cestino.h"

#include "engine/cestino_desktop.h"
#include "engine/cestino_sistema.h"
#include "engine/base/elenco.h"
#include "engine/base/file_nostri.h"
#include "engine/base/hash_testo.h"
#include "engine/base/percorsi.h"
#include "engine/base/sostituibile.h"
#include "engine/base/tempo_file.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace torvin::Cestino {

namespace {

constexpr std::string_view CartellaCestino = "$Recycle.Bin";

const Osservatore& SenzaOsservatore() {
  static const Osservatore nessuno;
  return nessuno;
}

std::int64_t Intero64(std::string_view b, std::size_t da) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[da + static_cast<std::size_t>(i)]);
  return static_cast<std::int64_t>(v);
}

std::int32_t Intero32(std::string_view b, std::size_t da) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[da + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

// "$I" + suffix -> "$R" + suffix, or back: the pair shares the name after its first two characters.
std::string Gemello(std::string_view percorso, std::string_view prefisso) {
  const std::string_view nome = Percorsi::Nome(percorso);
  const std::string madre = Percorsi::Madre(percorso);
  return Percorsi::Unisci(madre, std::string(prefisso) + std::string(nome.size() >= 2 ? nome.substr(2) : ""));
}

constexpr std::string_view PrefissoI = "$I";

bool NomeInfo(std::string_view nome) { return nome.size() > Desktop::Estensione.size() && nome.ends_with(Desktop::Estensione); }

// The names of the "$I" records of a Recycle Bin folder, and of the records of a desktop trash's
// "info", unread; none when the folder is missing or unreadable.
std::vector<std::string> Nomi(const std::string& cartella, std::string_view prefisso, std::string_view suffisso) {
  std::vector<std::string> nomi;
  for (auto& [nome, scrittura] : Sistema::NomiFile(cartella, prefisso, suffisso).value_or(std::vector<std::pair<std::string, std::uint64_t>>{})) {
    nomi.push_back(std::move(nome));
  }
  return nomi;
}
std::vector<std::string> NomiSchede(const std::string& cartella) { return Nomi(cartella, PrefissoI, {}); }
std::vector<std::string> NomiInfo(const std::string& cestino) {
  auto nomi = Nomi(Percorsi::Unisci(cestino, "info"), {}, Desktop::Estensione);
  std::erase_if(nomi, [](const std::string& n) { return !NomeInfo(n); });
  return nomi;
}

// A record's bytes, read as itself (never through a link) and within a record's bound.
std::optional<std::string> LeggiRecord(const std::string& percorso) {
  std::string byte;
  if (!File::LeggiNostro(percorso, byte, MassimoScheda)) return std::nullopt;
  return byte;
}

std::optional<std::string> LeggiInfo(const std::string& percorso) {
  const auto byte = LeggiRecord(percorso);
  return byte ? Desktop::LeggiInfo(*byte) : std::nullopt;
}

// The user's Recycle Bin folder on each drive; none without the user's identifier.
std::vector<std::string> CartelleCestino(const std::optional<std::string>& sid) {
  std::vector<std::string> cartelle;
  if (!sid) return cartelle;
  for (const std::string& radice : Dischi()) cartelle.push_back(Percorsi::Unisci(Percorsi::Unisci(radice, CartellaCestino), *sid));
  return cartelle;
}

// A desktop trash record read: the Unix path it names and its item; none when it cannot be trusted.
std::optional<Scheda> SchedaDesktop(const std::string& percorso) {
  auto origine = LeggiInfo(percorso);
  auto elemento = Desktop::ElementoDi(percorso);
  if (!origine || !elemento) return std::nullopt;
  return Scheda{std::move(*origine), std::move(*elemento)};
}

// Whether the trash record names `origine`: by its Unix form, exact, while its folder is there;
// else by the record's Windows form, case aside (the folder was removed meanwhile).
bool NominaOrigine(const std::string& info, const std::string& origine) {
  const auto percorso = LeggiInfo(info);
  if (!percorso) return false;
  if (const auto unix = Sistema::PercorsoUnix(origine); unix && *unix == *percorso) return true;
  const auto windows = Sistema::DaPercorsoUnix(*percorso);
  return windows && UgualeIC(*windows, origine);
}

// Separators of one kind, so that paths written either way compare as text.
std::string Uniforme(std::string_view percorso) {
  std::string p(percorso);
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// The steps of `percorso` below the folder `radice` (case and kind of separator aside); none
// when it does not lie below it, or when a step could lead elsewhere than it reads: an empty
// one, "." or "..", a stream or drive (":"), a control character.
std::optional<std::vector<std::string>> PassiSotto(std::string_view percorso, std::string_view radice) {
  const std::string p = Uniforme(percorso);
  std::string cartella = Uniforme(radice);
  while (!cartella.empty() && cartella.back() == '\\') cartella.pop_back();
  const std::size_t n = cartella.empty() ? std::string_view::npos : PrefissoIC(p, cartella);
  if (n == std::string_view::npos || n >= p.size() || p[n] != '\\') return std::nullopt;
  std::vector<std::string> passi;
  std::string_view resto = std::string_view(p).substr(n + 1);
  for (;;) {
    const std::size_t fine = resto.find('\\');
    const std::string_view passo = resto.substr(0, fine);
    const auto strano = [](char c) { return c == ':' || static_cast<unsigned char>(c) < 0x20; };
    if (passo.empty() || passo == "." || passo == ".." || std::any_of(passo.begin(), passo.end(), strano)) {
      return std::nullopt;
    }
    passi.emplace_back(passo);
    if (fine == std::string_view::npos) return passi;
    resto.remove_prefix(fine + 1);
  }
}

// A full path on one of the fixed or removable drives, every step a plain name.
bool PercorsoLocale(const std::string& percorso, const std::vector<std::string>& dischi) {
  return std::any_of(dischi.begin(), dischi.end(), [&](const std::string& radice) { return PassiSotto(percorso, radice).has_value(); });
}

// The current user's identifier; none when it is unavailable or getting it fails.
std::optional<std::string> SidUtente() {
  try {
    auto sid = Sistema::Sid();
    if (sid && !sid->empty()) return sid;
  } catch (...) {
  }
  return std::nullopt;
}

// Whether the path names a "$R" entry right inside the Recycle Bin folder of the user `sid` on
// one of the drives.
bool NelCestinoDellUtente(const std::string& percorso, const std::optional<std::string>& sid,
                          const std::vector<std::string>& dischi) {
  if (!sid) return false;
  for (const std::string& radice : dischi) {
    const auto passi = PassiSotto(percorso, Percorsi::Unisci(Percorsi::Unisci(radice, CartellaCestino), *sid));
    if (passi && passi->size() == 1 && passi->front().size() > 2 && IniziaConIC(passi->front(), "$R")) return true;
  }
  return false;
}

// Whether the path names an item right inside "files" of the desktop trash `trash`.
bool NelCestinoDesktop(const std::string& percorso, const std::optional<std::string>& trash) {
  if (!trash) return false;
  const auto passi = PassiSotto(percorso, Percorsi::Unisci(*trash, "files"));
  return passi && passi->size() == 1;
}

// Whether the "$I" record names `origine`, case and kind of separator aside.
bool NominaOrigineI(const std::string& record, const std::string& origine) {
  const auto percorso = LeggiScheda(record);
  return percorso && UgualeIC(Uniforme(*percorso), Uniforme(origine));
}

// A folder made again where the one an entry left is gone.
struct Rifatta {
  Elenco::Identita Identita;  // the folder at the end, as made
  bool Fatta = false;         // false when it stood there after all
  std::optional<std::string> Errore;
  bool Diversa = false;  // the way there is not the way the entry left
};

// Makes the folder `cartella` (on one of `dischi`) where it is gone: each folder on the way is
// entered from the drive's root inside the one above it, never through a link, and each missing
// one is made inside the one above it, as held. All the journal knows of the way is the identity
// of the folder the entry left: the nearest folder that is there must lie on its volume.
Rifatta Rifai(const std::string& cartella, const Elenco::Identita& lasciata, const std::vector<std::string>& dischi) {
  std::optional<std::vector<std::string>> passi;
  std::string radice;
  for (const std::string& disco : dischi) {
    if ((passi = PassiSotto(cartella, disco))) {
      radice = disco;
      break;
    }
  }
  if (!passi) return {{}, false, std::string(Sistema::AltraCartella), true};
  std::string errore;
  Sistema::Tenuta qui = Sistema::Tenuta::Radice(radice, errore);
  if (!qui) return {{}, false, radice + ": " + errore};
  bool fatta = false;
  for (const std::string& passo : *passi) {
    Sistema::Tenuta dentro;
    if (!fatta) {
      const Sistema::Tenuta::Passo trovato = qui.Entra(passo, dentro, errore);
      if (trovato == Sistema::Tenuta::Passo::Cartella) {
        qui = std::move(dentro);
        continue;
      }
      if (trovato == Sistema::Tenuta::Passo::Altro) return {{}, false, std::string(Sistema::AltraCartella), true};
      if (trovato == Sistema::Tenuta::Passo::Errore) return {{}, false, errore};
      if (lasciata.Nota() && qui.Identita().Volume != lasciata.Volume) return {{}, false, std::string(Sistema::AltraCartella), true};
    }
    const Sistema::Tenuta::Passo fatto = qui.Crea(passo, dentro, errore);
    if (fatto == Sistema::Tenuta::Passo::Errore) return {{}, false, errore};
    // Anything else than the folder just made took the name meanwhile.
    if (fatto != Sistema::Tenuta::Passo::Cartella) return {{}, false, std::string(Sistema::AltraCartella), true};
    fatta = true;
    qui = std::move(dentro);
  }
  return {qui.Identita(), fatta, std::nullopt};
}

}  // namespace

std::optional<std::string> LeggiSchedaDaByte(std::string_view byte) {
  if (byte.size() <= 27) return std::nullopt;
  const std::int64_t versione = Intero64(byte, 0);
  std::size_t inizio = 0;
  std::int64_t caratteri = 0;
  if (versione == 1) {
    inizio = 24;
    caratteri = 260;
  } else if (versione == 2) {
    inizio = 28;
    caratteri = Intero32(byte, 24);
    if (caratteri <= 0) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (static_cast<std::int64_t>(byte.size()) < static_cast<std::int64_t>(inizio) + 2 * caratteri) return std::nullopt;

  std::u16string percorso;
  for (std::int64_t i = 0; i < caratteri; ++i) {
    const std::size_t p = inizio + 2 * static_cast<std::size_t>(i);
    const char16_t unita = static_cast<char16_t>(static_cast<unsigned char>(byte[p]) |
                                                 (static_cast<unsigned char>(byte[p + 1]) << 8));
    if (unita == 0) break;
    percorso.push_back(unita);
  }
  if (percorso.empty()) return std::nullopt;
  return Utf8(percorso);
}

std::optional<std::string> LeggiScheda(const std::string& percorsoI) {
  const auto byte = LeggiRecord(percorsoI);
  if (!byte) return std::nullopt;
  return LeggiSchedaDaByte(*byte);
}

Istantanea Fotografia() {
  Istantanea foto;
  for (const std::string& cartella : CartelleCestino(SidUtente())) {
    for (const std::string& nome : NomiSchede(cartella)) {
      const std::string percorsoI = Percorsi::Unisci(cartella, nome);
      auto origine = LeggiScheda(percorsoI);
      if (!origine) continue;
      foto[percorsoI] = Scheda{std::move(*origine), Gemello(percorsoI, "$R")};
    }
  }
  return foto;
}

IstantaneaDesktop FotografiaDesktop() {
  IstantaneaDesktop foto;
  const auto cestino = Sistema::CestinoDesktop();
  if (!cestino) return foto;
  for (const std::string& nome : NomiInfo(*cestino)) {
    const std::string record = Percorsi::Unisci(Percorsi::Unisci(*cestino, "info"), nome);
    if (auto scheda = SchedaDesktop(record)) foto.emplace(record, std::move(*scheda));
  }
  return foto;
}

bool PerLaShell(std::string_view percorso) {
  if (percorso.empty() || Utf16(percorso).size() >= 260) return false;
  if (percorso.find_first_of("*?") != std::string_view::npos) return false;
  for (std::size_t fine = 0; fine <= percorso.size(); ++fine) {
    if (fine < percorso.size() && !Percorsi::Separatore(percorso[fine])) continue;
    if (fine > 0 && (percorso[fine - 1] == '.' || percorso[fine - 1] == ' ')) {
      // "." and ".." are steps of the path, not names.
      const std::size_t inizio = percorso.find_last_of("\\/", fine - 1);
      const std::string_view nome = percorso.substr(inizio == std::string_view::npos ? 0 : inizio + 1,
                                                    fine - (inizio == std::string_view::npos ? 0 : inizio + 1));
      if (nome != "." && nome != "..") return false;
    }
  }
  return true;
}

namespace {

// The records of one watched folder, newest first.
struct Raccolta {
  std::string Cartella;
  bool Desktop = false;
  std::vector<std::pair<std::string, std::uint64_t>> Nomi;
};

// Gives each moved path the entry its record names. Should another program have recycled the
// same path meanwhile, the newest record wins.
void Abbina(const std::vector<Raccolta>& schede, std::vector<Spostato>& spostati, const std::vector<std::optional<std::string>>& unix) {
  std::map<std::string, std::string, MinoreIC> nuove;
  std::map<std::string, std::string> nuoveDesktop;  // Unix paths are exact
  for (const Raccolta& o : schede) {
    for (const auto& [nome, scrittura] : o.Nomi) {
      const std::string record = Percorsi::Unisci(o.Cartella, nome);
      if (o.Desktop) {
        if (auto scheda = SchedaDesktop(record)) nuoveDesktop.emplace(std::move(scheda->Origine), std::move(scheda->PercorsoR));
      } else if (auto origine = LeggiScheda(record)) {
        nuove.emplace(std::move(*origine), Gemello(record, "$R"));
      }
    }
  }
  for (std::size_t i = 0; i < spostati.size(); ++i) {
    if (const auto trovata = nuove.find(spostati[i].Percorso); trovata != nuove.end()) {
      spostati[i].Cestino = trovata->second;
    } else if (i < unix.size() && unix[i]) {
      if (const auto nelTrash = nuoveDesktop.find(*unix[i]); nelTrash != nuoveDesktop.end()) spostati[i].Cestino = nelTrash->second;
    }
  }
}

}  // namespace

Spostamento::Spostamento() : trash_(Sistema::CestinoDesktop()) {
  // A little before now: a record written in the same tick as the request began is its own.
  const auto adesso = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  inizio_ = FileTimeDaMs(adesso.count() - 2000);
  for (std::string& cartella : CartelleCestino(SidUtente())) osservate_.push_back({std::move(cartella), false});
  if (trash_) osservate_.push_back({Percorsi::Unisci(*trash_, "info"), true});
  for (Osservata& o : osservate_) o.Nuovi = std::make_unique<Sistema::NomiNuovi>(o.Cartella);
}

Spostamento::~Spostamento() = default;

bool Spostamento::NomeDiScheda(const Osservata& o, std::string_view nome) {
  return o.Desktop ? NomeInfo(nome) : IniziaConIC(nome, PrefissoI);
}

void Spostamento::Raccogli(int attesaMs) {
  for (Osservata& o : osservate_) {
    for (std::string& nome : o.Nuovi->Raccogli(attesaMs)) {
      if (NomeDiScheda(o, nome)) o.Visti.insert(std::move(nome));
    }
  }
}

std::size_t Spostamento::Schede() const {
  std::size_t n = 0;
  for (const Osservata& o : osservate_) n += o.Visti.size();
  return n;
}

bool Spostamento::Sposta(const std::string& percorso, const Elenco::Identita& cartella) {
  // A path the shell would trim or expand would make it act on another file.
  if (!PerLaShell(percorso)) return false;
  // Under wine the shell recycles to the desktop trash, whose records name Unix paths: the path's
  // Unix form is taken while it is still there, so that it names what is there in its own case.
  std::optional<std::string> unix = trash_ ? Sistema::PercorsoUnix(percorso) : std::nullopt;
  try {
    Sistema::OperazioneCestino({percorso});
  } catch (...) {
    return false;
  }
  // What the watches hold is taken as it comes, so that a long request never overflows them.
  Raccogli(0);
  if (Sistema::Stato(percorso) != Sistema::Presenza::Assente) return false;
  spostati_.push_back({percorso, std::nullopt, cartella});
  unix_.push_back(std::move(unix));
  return true;
}

std::vector<Spostato> Spostamento::Concludi() {
  if (spostati_.empty()) return {};
  // Where a watch could not tell everything, the folder is read now: the records written since
  // the request began.
  Raccogli(0);
  std::vector<std::vector<std::pair<std::string, std::uint64_t>>> letti(osservate_.size());
  std::size_t schede = 0;
  bool guardate = false;
  for (std::size_t i = 0; i < osservate_.size(); ++i) {
    const Osservata& o = osservate_[i];
    if (o.Nuovi->Intera()) {
      guardate = true;
      continue;
    }
    for (auto& [nome, scrittura] : Sistema::NomiFile(o.Cartella, o.Desktop ? std::string_view() : PrefissoI,
                                                     o.Desktop ? Desktop::Estensione : std::string_view())
                                        .value_or(std::vector<std::pair<std::string, std::uint64_t>>{})) {
      if (scrittura >= inizio_ && NomeDiScheda(o, nome)) letti[i].emplace_back(std::move(nome), scrittura);
    }
    std::sort(letti[i].begin(), letti[i].end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    schede += letti[i].size();
  }
  // A record may reach a watch a little after the move that wrote it (under wine the server
  // learns of it on its own): one for each move is waited for, up to two seconds.
  const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (guardate && schede + Schede() < spostati_.size() && std::chrono::steady_clock::now() < fine) Raccogli(20);
  std::vector<Spostato> spostati = std::move(spostati_);
  std::vector<Raccolta> schedeLette;
  for (std::size_t i = 0; i < osservate_.size(); ++i) {
    const Osservata& o = osservate_[i];
    Raccolta lette{o.Cartella, o.Desktop, std::move(letti[i])};
    if (o.Nuovi->Intera()) {
      for (const std::string& nome : o.Visti) lette.Nomi.emplace_back(nome, 0);
    }
    schedeLette.push_back(std::move(lette));
  }
  Abbina(schedeLette, spostati, unix_);
  spostati_.clear();
  unix_.clear();
  return spostati;
}

std::vector<Spostato> Ritrova(std::vector<Spostato> spostati, std::int64_t dalleMs) {
  const std::uint64_t dalle = FileTimeDaMs(dalleMs - 2000);
  std::vector<std::string> cartelle = CartelleCestino(SidUtente());
  const std::optional<std::string> trash = Sistema::CestinoDesktop();
  std::vector<Raccolta> schede;
  for (std::string& cartella : cartelle) schede.push_back({std::move(cartella), false, {}});
  if (trash) schede.push_back({Percorsi::Unisci(*trash, "info"), true, {}});
  for (Raccolta& o : schede) {
    for (auto& [nome, scrittura] : Sistema::NomiFile(o.Cartella, o.Desktop ? std::string_view() : PrefissoI,
                                                     o.Desktop ? Desktop::Estensione : std::string_view())
                                        .value_or(std::vector<std::pair<std::string, std::uint64_t>>{})) {
      if (scrittura >= dalle && (o.Desktop ? NomeInfo(nome) : IniziaConIC(nome, PrefissoI))) o.Nomi.emplace_back(std::move(nome), scrittura);
    }
    std::sort(o.Nomi.begin(), o.Nomi.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  }
  // The Unix form of a path that is gone, as the desktop trash recorded it: its folder is
  // usually still there.
  std::vector<std::optional<std::string>> unix;
  for (const Spostato& s : spostati) unix.push_back(trash ? Sistema::PercorsoUnix(s.Percorso) : std::nullopt);
  Abbina(schede, spostati, unix);
  // A record whose item is not there names no move: the shell writes the record first, and a stop
  // between the two leaves it alone.
  for (Spostato& s : spostati) {
    if (s.Cestino && Sistema::Stato(*s.Cestino) == Sistema::Presenza::Assente) s.Cestino.reset();
  }
  return spostati;
}

Esito Sposta(const std::vector<std::string>& percorsi) {
  Esito esito;
  std::vector<std::string> daSpostare;
  std::unordered_set<std::string_view, HashTestoFn, std::equal_to<>> visti;
  for (const std::string& p : percorsi) {
    if (!p.empty() && visti.insert(p).second) daSpostare.push_back(p);
  }
  if (daSpostare.empty()) return esito;
  Spostamento spostamento;
  for (const std::string& p : daSpostare) {
    // Only "not found" means gone; a path that is gone never reaches the shell, which would
    // otherwise offer to destroy what it cannot find in the Recycle Bin. A further path of an
    // entry moved before it (another letter case, a linked folder) is gone by its turn.
    if (Sistema::Stato(p) == Sistema::Presenza::Assente) {
      esito.Assenti.push_back(p);
    } else if (!spostamento.Sposta(p)) {
      esito.Falliti.push_back(p);
    }
  }
  esito.Spostati = spostamento.Concludi();
  return esito;
}

std::optional<std::string> Ripristina(const std::string& origine, const std::optional<std::string>& percorsoCestino,
                                      const Elenco::Identita& cartella) {
  auto rifiuto = Ripristino().Rimetti(origine, percorsoCestino, cartella);
  if (!rifiuto) return std::nullopt;
  return std::move(rifiuto->Testo);
}

Ripristino::Ripristino() : dischi_(Dischi()), sid_(SidUtente()), desktop_(Sistema::CestinoDesktop()) {}

std::optional<Rifiuto> Ripristino::Rimetti(const std::string& origine, const std::optional<std::string>& percorsoCestino,
                                           const Elenco::Identita& cartella) {
  if (!percorsoCestino || percorsoCestino->empty()) return Rifiuto("ripristino.dove_ignoto");
  const std::string& cestino = *percorsoCestino;
  // The journal is a file any program of the user can write: what it names is moved only when it
  // is an entry of this user's Recycle Bin going back to a place on a local drive.
  if (!PercorsoLocale(origine, dischi_)) return Rifiuto("ripristino.non_locale");
  const bool desktop = !NelCestinoDellUtente(cestino, sid_, dischi_);
  if (desktop && !NelCestinoDesktop(cestino, desktop_)) return Rifiuto("ripristino.altrui");

  const Rifiuto svuotato("ripristino.svuotato");
  if (Sistema::Stato(cestino) == Sistema::Presenza::Assente) return svuotato;
  // An entry comes back only while its record names this place, and never without a record to
  // say so: once an item leaves, its name may go to the next one.
  const std::string record = desktop ? Desktop::InfoDi(cestino).value_or("") : Gemello(cestino, "$I");
  if (desktop ? !NominaOrigine(record, origine) : !NominaOrigineI(record, origine)) return svuotato;
  // What cannot be told gone counts as taken: nothing is ever overwritten.
  if (Sistema::Stato(origine) != Sistema::Presenza::Assente) return Rifiuto("ripristino.occupato");

  // A folder that is gone is made again, and the entry goes into it; one that is there must be the
  // one the entry left. A folder made for an earlier entry must still be the one made.
  const std::string madre = Percorsi::Madre(origine);
  if (!madre.empty() && cartelle_.count(madre) == 0) {
    if (Sistema::Stato(madre) == Sistema::Presenza::Assente) {
      Rifatta rifatta = Rifai(madre, cartella, dischi_);
      if (rifatta.Errore) {
        return rifatta.Diversa ? Rifiuto("ripristino.altra_cartella") : Rifiuto("ripristino.sistema", *rifatta.Errore, {*rifatta.Errore});
      }
      if (rifatta.Fatta) fatte_[madre] = rifatta.Identita;
    }
    cartelle_.insert(madre);
  }
  const auto fatta = fatte_.find(madre);
  if (auto errore = Sistema::MuoviIn(cestino, origine, fatta != fatte_.end() ? fatta->second : cartella)) return errore;
  if (const Osservatore& osserva = Sostituzione<Osservatore>::Attuale(SenzaOsservatore); osserva.Rimesso) osserva.Rimesso(origine);

  // Without its record the entry would still be listed by Explorer (or the desktop's trash),
  // pointing at nothing.
  if (Sistema::Stato(record) == Sistema::Presenza::Presente) Sistema::EliminaFile(record);
  return std::nullopt;
}

bool Ripristino::Tornato(const std::string& origine, const std::optional<std::string>& percorsoCestino, const Elenco::Identita& voce) {
  if (!voce.Nota() || !percorsoCestino || percorsoCestino->empty() || !PercorsoLocale(origine, dischi_)) return false;
  const std::string& cestino = *percorsoCestino;
  const bool desktop = !NelCestinoDellUtente(cestino, sid_, dischi_);
  if (desktop && !NelCestinoDesktop(cestino, desktop_)) return false;
  if (Sistema::Stato(cestino) != Sistema::Presenza::Assente) return false;
  // Wine's trash is reached through another drive letter than the place (Z: beside C:, over one
  // Unix file system), and each letter has a volume number of its own: there the file id tells.
  const Elenco::Identita qui = Sistema::Identita(origine);
  if (desktop ? !qui.Nota() || qui.File != voce.File : qui != voce) return false;
  const std::string record = desktop ? Desktop::InfoDi(cestino).value_or("") : Gemello(cestino, "$I");
  if (!record.empty() && (desktop ? NominaOrigine(record, origine) : NominaOrigineI(record, origine))) Sistema::EliminaFile(record);
  return true;
}

Elenco::Identita IdentitaVoce(const std::string& percorsoCestino) { return Sistema::Identita(percorsoCestino); }

}  // namespace torvin::Cestino
