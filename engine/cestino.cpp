#include "engine/cestino.h"

#include "engine/cestino_desktop.h"
#include "engine/cestino_sistema.h"
#include "engine/base/elenco.h"
#include "engine/base/hash_testo.h"
#include "engine/base/percorsi.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace torvin::Cestino {

namespace {

constexpr std::string_view CartellaCestino = "$Recycle.Bin";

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

// Names of the files in a folder (hidden and system ones too) that `scheda` accepts; none when
// the folder is missing or unreadable.
template <typename Filtro>
std::vector<std::string> SchedeNellaCartella(const std::string& cartella, Filtro scheda) {
  std::vector<std::string> nomi;
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  if (Elenco::DelSistema(cartella, voci, propria) != Elenco::Esito::Letto) return nomi;
  for (Elenco::Voce& voce : voci) {
    if (!voce.Cartella() && scheda(voce.Nome)) nomi.push_back(std::move(voce.Nome));
  }
  return nomi;
}

std::optional<std::string> LeggiInfo(const std::string& percorso) {
  const auto byte = Sistema::LeggiFile(percorso);
  return byte ? Desktop::LeggiInfo(*byte) : std::nullopt;
}

// The full paths of the records in a desktop trash, unread.
std::set<std::string> RecordDesktop(const std::string& cestino) {
  const std::string cartella = Percorsi::Unisci(cestino, "info");
  const auto info = [](const std::string& nome) {
    return nome.size() > Desktop::Estensione.size() && nome.ends_with(Desktop::Estensione);
  };
  std::set<std::string> record;
  for (const std::string& nome : SchedeNellaCartella(cartella, info)) record.insert(Percorsi::Unisci(cartella, nome));
  return record;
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

// The identities of folders (links followed), each asked of the system once per move: a big
// selection holds many items of few folders.
using IdentitaCartelle = std::unordered_map<std::string, Elenco::Identita, HashTestoFn, std::equal_to<>>;

// One folder entry whatever path reaches it: its folder's identity (links followed) and its
// name folded; none when the folder's identity is unknown.
std::optional<std::string> ChiaveVoce(const std::string& percorso, IdentitaCartelle& cartelle) {
  const std::string madre = Percorsi::Madre(percorso);
  if (madre.empty()) return std::nullopt;
  auto [posto, nuova] = cartelle.try_emplace(madre);
  if (nuova) posto->second = Sistema::Identita(madre, true);
  const Elenco::Identita& cartella = posto->second;
  if (!cartella.Nota()) return std::nullopt;
  return std::to_string(cartella.Volume) + ":" + std::to_string(cartella.File.Alto) + "." +
         std::to_string(cartella.File.Basso) + "\\" +
         Maiuscolo(Percorsi::Nome(percorso));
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
  const auto byte = Sistema::LeggiFile(percorsoI);
  if (!byte) return std::nullopt;
  return LeggiSchedaDaByte(*byte);
}

Istantanea Fotografia() {
  Istantanea foto;
  const auto sid = SidUtente();
  if (!sid) return foto;
  const auto schedaI = [](const std::string& nome) { return IniziaConIC(nome, "$I"); };
  for (const std::string& radice : Dischi()) {
    const std::string cartella = Percorsi::Unisci(Percorsi::Unisci(radice, CartellaCestino), *sid);
    for (const std::string& nome : SchedeNellaCartella(cartella, schedaI)) {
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
  for (const std::string& record : RecordDesktop(*cestino)) {
    if (auto scheda = SchedaDesktop(record)) foto.emplace(record, std::move(*scheda));
  }
  return foto;
}

std::vector<std::string> AltreCopie(const std::vector<std::string>& tenute, const std::vector<std::string>& candidate) {
  std::unordered_set<Elenco::Identita, Elenco::HashIdentita> restano;
  for (const std::string& p : tenute) {
    const Elenco::Identita identita = Sistema::Identita(p);
    if (identita.Nota()) restano.insert(identita);
  }
  std::vector<std::string> via;
  if (restano.empty()) return via;
  for (const std::string& p : candidate) {
    if (restano.count(Sistema::Identita(p)) == 0) via.push_back(p);
  }
  return via;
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

Esito Sposta(const std::vector<std::string>& percorsi) {
  Esito esito;
  // Windows paths name one entry whatever their letter case, and two paths may reach one entry
  // through a linked or redirected folder: each entry goes to the shell once, under its first
  // path, and counts once. (Two hard links of a file are two entries, each moved on its own.)
  std::vector<std::string> daSpostare;
  std::vector<std::pair<std::string, std::size_t>> doppi;  // a further path, and the index of its first
  std::unordered_set<std::string_view, HashIC, UgualeICFn> visti;
  std::unordered_map<std::string, std::size_t, HashTestoFn, std::equal_to<>> perVoce;
  IdentitaCartelle cartelle;
  for (const std::string& p : percorsi) {
    if (p.empty() || !visti.insert(p).second) continue;
    // Only "not found" means gone; a path that is gone never reaches the shell, which would
    // otherwise offer to destroy what it cannot find in the Recycle Bin.
    if (Sistema::Stato(p) == Sistema::Presenza::Assente) {
      esito.Assenti.push_back(p);
      continue;
    }
    if (!PerLaShell(p)) {
      esito.Falliti.push_back(p);
      continue;
    }
    if (auto chiave = ChiaveVoce(p, cartelle)) {
      const auto [posto, nuova] = perVoce.try_emplace(std::move(*chiave), daSpostare.size());
      if (!nuova) {
        doppi.emplace_back(p, posto->second);
        continue;
      }
    }
    daSpostare.push_back(p);
  }
  if (daSpostare.empty()) return esito;

  // Under wine the shell recycles to the desktop trash, whose records name Unix paths: each
  // path's Unix form is taken while it is still there, so that it names what is there in its
  // own letter case. Only the records that the move added are read.
  const auto trash = Sistema::CestinoDesktop();
  std::vector<std::optional<std::string>> unix(daSpostare.size());
  std::set<std::string> primaDesktop;
  if (trash) {
    for (std::size_t i = 0; i < daSpostare.size(); ++i) unix[i] = Sistema::PercorsoUnix(daSpostare[i]);
    primaDesktop = RecordDesktop(*trash);
  }

  const Istantanea prima = Fotografia();
  try {
    Sistema::OperazioneCestino(daSpostare);
  } catch (...) {
    esito.Falliti.insert(esito.Falliti.end(), daSpostare.begin(), daSpostare.end());
    return esito;
  }

  // Former path -> entry, of the records this move created. Should another program have
  // recycled the same path in between, the first record in snapshot order wins.
  std::map<std::string, std::string, MinoreIC> nuove;
  for (const auto& [percorsoI, scheda] : Fotografia()) {
    if (prima.count(percorsoI) == 0) nuove.emplace(scheda.Origine, scheda.PercorsoR);
  }
  std::map<std::string, std::string> nuoveDesktop;  // Unix paths are exact
  if (trash) {
    for (const std::string& record : RecordDesktop(*trash)) {
      if (primaDesktop.count(record) != 0) continue;
      if (auto scheda = SchedaDesktop(record)) nuoveDesktop.emplace(std::move(scheda->Origine), std::move(scheda->PercorsoR));
    }
  }

  std::vector<bool> spostato(daSpostare.size(), false);
  for (std::size_t i = 0; i < daSpostare.size(); ++i) {
    std::string& p = daSpostare[i];
    if (Sistema::Stato(p) != Sistema::Presenza::Assente) {
      esito.Falliti.push_back(std::move(p));
      continue;
    }
    spostato[i] = true;
    std::optional<std::string> cestino;
    if (const auto trovata = nuove.find(p); trovata != nuove.end()) {
      cestino = trovata->second;
    } else if (unix[i]) {
      if (const auto nelTrash = nuoveDesktop.find(*unix[i]); nelTrash != nuoveDesktop.end()) cestino = nelTrash->second;
    }
    esito.Spostati.push_back({std::move(p), std::move(cestino)});
  }
  // A further path of a moved entry is gone with it; one of an entry that stayed is still there.
  for (auto& [p, primo] : doppi) {
    if (spostato[primo]) esito.Assenti.push_back(std::move(p));
  }
  return esito;
}

std::optional<std::string> Ripristina(const std::string& origine, const std::optional<std::string>& percorsoCestino) {
  return Ripristino().Rimetti(origine, percorsoCestino);
}

Ripristino::Ripristino() : dischi_(Dischi()), sid_(SidUtente()), desktop_(Sistema::CestinoDesktop()) {}

std::optional<std::string> Ripristino::Rimetti(const std::string& origine, const std::optional<std::string>& percorsoCestino) {
  if (!percorsoCestino || percorsoCestino->empty()) return std::string("non so dove sia finito nel Cestino");
  const std::string& cestino = *percorsoCestino;
  // The journal is a file any program of the user can write: what it names is moved only when it
  // is an entry of this user's Recycle Bin going back to a place on a local drive.
  if (!PercorsoLocale(origine, dischi_)) return std::string("il posto di partenza non è un percorso completo su un disco locale");
  const bool desktop = !NelCestinoDellUtente(cestino, sid_, dischi_);
  if (desktop && !NelCestinoDesktop(cestino, desktop_)) return std::string("non è un elemento del Cestino di questo utente");

  const std::string svuotato = "non è più nel Cestino (svuotato o già ripristinato)";
  if (Sistema::Stato(cestino) == Sistema::Presenza::Assente) return svuotato;
  // An entry comes back only while its record names this place, and never without a record to
  // say so: once an item leaves, its name may go to the next one.
  const std::string record = desktop ? Desktop::InfoDi(cestino).value_or("") : Gemello(cestino, "$I");
  if (desktop ? !NominaOrigine(record, origine) : !NominaOrigineI(record, origine)) return svuotato;
  // What cannot be told gone counts as taken: nothing is ever overwritten.
  if (Sistema::Stato(origine) != Sistema::Presenza::Assente) return std::string("il posto di partenza è di nuovo occupato");

  // Should a folder made for an earlier entry go meanwhile, the move below fails and says so.
  const std::string madre = Percorsi::Madre(origine);
  if (!madre.empty() && cartelle_.count(madre) == 0) {
    if (auto errore = Sistema::CreaCartelle(madre)) return errore;
    cartelle_.insert(madre);
  }
  if (auto errore = Sistema::Muovi(cestino, origine, Sistema::ECartella(cestino))) return errore;

  // Without its record the entry would still be listed by Explorer (or the desktop's trash),
  // pointing at nothing.
  if (Sistema::Stato(record) == Sistema::Presenza::Presente) Sistema::EliminaFile(record);
  return std::nullopt;
}

}  // namespace torvin::Cestino
