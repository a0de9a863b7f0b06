#include "engine/cestino.h"

#include "engine/cestino_sistema.h"
#include "engine/elenco.h"
#include "engine/percorsi.h"

#include <cstdint>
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

// Names of the "$I" records in a Recycle Bin folder (hidden and system ones too); none when the
// folder is missing or unreadable.
std::vector<std::string> SchedeNellaCartella(const std::string& cartella) {
  std::vector<std::string> nomi;
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  if (Elenco::DelSistema(cartella, voci, propria) != Elenco::Esito::Letto) return nomi;
  for (Elenco::Voce& voce : voci) {
    if (!voce.Cartella() && IniziaConIC(voce.Nome, "$I")) nomi.push_back(std::move(voce.Nome));
  }
  return nomi;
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
  std::optional<std::string> sid;
  try {
    sid = Sistema::Sid();
  } catch (...) {
    sid.reset();
  }
  if (!sid || sid->empty()) return foto;
  for (const std::string& radice : Dischi()) {
    const std::string cartella = Percorsi::Unisci(Percorsi::Unisci(radice, CartellaCestino), *sid);
    for (const std::string& nome : SchedeNellaCartella(cartella)) {
      const std::string percorsoI = Percorsi::Unisci(cartella, nome);
      auto origine = LeggiScheda(percorsoI);
      if (!origine) continue;
      foto[percorsoI] = Scheda{std::move(*origine), Gemello(percorsoI, "$R")};
    }
  }
  return foto;
}

Esito Sposta(const std::vector<std::string>& percorsi) {
  Esito esito;
  // Windows paths name one file whatever their letter case: two spellings would be moved once
  // and then both matched to the same Recycle Bin entry, counted and journalled twice.
  std::vector<std::string> unici;
  std::unordered_set<std::string_view, HashIC, UgualeICFn> visti;
  for (const std::string& p : percorsi) {
    if (!p.empty() && visti.insert(p).second) unici.push_back(p);
  }
  if (unici.empty()) return esito;

  const Istantanea prima = Fotografia();
  try {
    Sistema::OperazioneCestino(unici);
  } catch (...) {
    esito.Falliti = std::move(unici);
    return esito;
  }
  const Istantanea dopo = Fotografia();

  // Former path -> "$R" entry of the records this move created. Should another program have
  // recycled the same path in between, the first record in snapshot order wins.
  std::map<std::string, std::string, MinoreIC> nuove;
  for (const auto& [percorsoI, scheda] : dopo) {
    if (prima.count(percorsoI) == 0) nuove.emplace(scheda.Origine, scheda.PercorsoR);
  }

  for (std::string& p : unici) {
    if (Sistema::Esiste(p)) {
      esito.Falliti.push_back(std::move(p));
      continue;
    }
    const auto trovata = nuove.find(p);
    std::optional<std::string> cestino;
    if (trovata != nuove.end()) cestino = trovata->second;
    esito.Spostati.push_back({std::move(p), std::move(cestino)});
  }
  return esito;
}

std::optional<std::string> Ripristina(const std::string& origine, const std::optional<std::string>& percorsoCestino) {
  if (!percorsoCestino || percorsoCestino->empty()) return std::string("non so dove sia finito nel Cestino");
  const std::string& cestino = *percorsoCestino;
  if (!Sistema::Esiste(cestino)) return std::string("non è più nel Cestino (svuotato o già ripristinato)");
  if (Sistema::Esiste(origine)) return std::string("il posto di partenza è di nuovo occupato");

  const std::string madre = Percorsi::Madre(origine);
  if (!madre.empty()) {
    if (auto errore = Sistema::CreaCartelle(madre)) return errore;
  }
  if (auto errore = Sistema::Muovi(cestino, origine, Sistema::ECartella(cestino))) return errore;

  // Without its record the entry would still be listed by Explorer, pointing at nothing.
  const std::string percorsoI = Gemello(cestino, "$I");
  if (Sistema::Esiste(percorsoI)) Sistema::EliminaFile(percorsoI);
  return std::nullopt;
}

}  // namespace torvin::Cestino
