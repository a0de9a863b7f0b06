#include "engine/camminata.h"

#include "engine/base/ambiente.h"
#include "engine/base/file.h"
#include "engine/formato.h"
#include "engine/base/percorsi.h"
#include "engine/base/sha256.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace torvin {

namespace {

constexpr std::uint32_t FileSaltati = Elenco::AttributoOffline | Elenco::AttributiRichiamo;

}  // namespace

std::string_view VoceFile::Nome() const { return Percorsi::Nome(Percorso); }

Camminata::Camminata() : Camminata(Elenco::DelSistema) {}

Camminata::Camminata(Elenco::Funzione elenco) : elenco_(std::move(elenco)) {}

Camminata::Sequenza Camminata::File(std::string radice, Annullamento flag) {
  return Sequenza(*this, std::move(radice), std::move(flag));
}

Camminata::Sequenza::Sequenza(Camminata& cammino, std::string radice, Annullamento flag)
    : cammino_(&cammino), flag_(std::move(flag)), radice_(std::move(radice)) {}

bool Camminata::Sequenza::Avanza() {
  if (!iniziata_) {
    // Taken at the first request, once the earlier walks of this Camminata are over: a root
    // that one of them already reached is not walked again.
    iniziata_ = true;
    if (cammino_->visitate_.insert(radice_).second) pila_.push_back(std::move(radice_));
  }
  for (;;) {
    while (prossima_ < elenco_.size()) {
      flag_.Controlla();
      const Elenco::Voce& voce = elenco_[prossima_++];
      if (voce.Attributi & Elenco::AttributoReparse) continue;
      if (voce.Cartella()) {
        if (voce.Nome.empty() || voce.Nome.front() == '.' || Regole::Esclusa(voce.Nome)) continue;
        std::string percorso = cartella_ + voce.Nome;
        if (cammino_->visitate_.insert(percorso).second) pila_.push_back(std::move(percorso));
        continue;
      }
      if (voce.Attributi & FileSaltati) continue;
      corrente_.Percorso.assign(cartella_).append(voce.Nome);
      corrente_.Peso = voce.Peso;
      corrente_.Scrittura = voce.Scrittura;
      corrente_.Attributi = voce.Attributi;
      corrente_.Identita = Elenco::DellaVoce(propria_, voce);
      return true;
    }
    elenco_.clear();
    prossima_ = 0;
    if (pila_.empty()) return false;
    flag_.Controlla();
    const std::string cartella = std::move(pila_.back());
    pila_.pop_back();
    const Elenco::Esito esito = cammino_->elenco_(cartella, elenco_, propria_);
    if (esito != Elenco::Esito::Letto) {
      elenco_.clear();
      if (esito == Elenco::Esito::Illeggibile) cammino_->Errore(cartella);
      continue;
    }
    if (propria_.Nota() && !cammino_->entrate_.insert(propria_).second) {
      elenco_.clear();  // the same folder, reached earlier by another path
      continue;
    }
    cartella_ = Percorsi::Unisci(cartella, {});
  }
}

void Camminata::Errore(const std::string& cartella) {
  ++errori_;
  std::string madre = Percorsi::Madre(cartella);
  if (madre.empty()) madre = cartella;  // a drive root counts for itself
  const auto [posto, nuovo] = indice_.try_emplace(madre, perCartella_.size());
  if (nuovo) {
    perCartella_.emplace_back(madre, 1);
  } else {
    ++perCartella_[posto->second].second;
  }
}

std::vector<std::pair<std::string, int>> Camminata::Peggiori(int n) const {
  std::vector<std::pair<std::string, int>> ordinate = perCartella_;
  std::stable_sort(ordinate.begin(), ordinate.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (n < 0) n = 0;
  if (ordinate.size() > static_cast<std::size_t>(n)) ordinate.resize(static_cast<std::size_t>(n));
  for (auto& [cartella, conta] : ordinate) cartella = Formato::Tilde(cartella);
  return ordinate;
}

namespace {

void Intero64(std::string& b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One entry as the fingerprint reads it: its path inside the measured folder, its kind, size
// and time, each field of a fixed width or with its length before it.
void Traccia(std::string& b, std::string_view relativo, const Elenco::Voce& voce) {
  Intero64(b, relativo.size());
  b.append(relativo);
  b.push_back((voce.Attributi & Elenco::AttributoReparse) ? 'L' : voce.Cartella() ? 'D' : 'F');
  Intero64(b, static_cast<std::uint64_t>(voce.Cartella() ? 0 : voce.Peso));
  Intero64(b, voce.Scrittura);
}

// The one walk behind Dimensione and Misura, so that a folder measured at the scan and again
// before a move is counted by the very same rules. `contenuto` receives what Misura tells; then
// each folder's entries are taken in name order and its subfolders walked in that order, so the
// fingerprint does not depend on the order a listing came in.
std::int64_t Percorri(const std::string& cartella, const Annullamento& flag, Contatore* contatore,
                      const Elenco::Funzione& elenco, Contenuto* contenuto) {
  std::int64_t totale = 0;
  std::unordered_set<std::string, HashTestoFn, std::equal_to<>> visitate{cartella};
  std::unordered_set<Elenco::Identita, Elenco::HashIdentita> entrate;
  std::vector<std::string> pila{cartella};
  std::vector<Elenco::Voce> voci;
  std::vector<std::string> sotto;
  std::optional<Sha256> impronta;
  std::string traccia;
  if (contenuto) impronta.emplace();
  const std::size_t radice = Percorsi::Unisci(cartella, {}).size();
  while (!pila.empty()) {
    flag.Controlla();
    const std::string corrente = std::move(pila.back());
    pila.pop_back();
    Elenco::Esito esito;
    Elenco::Identita propria;
    try {
      esito = elenco(corrente, voci, propria);
    } catch (const std::exception&) {
      esito = Elenco::Esito::Illeggibile;
    }
    if (esito != Elenco::Esito::Letto) {
      if (esito == Elenco::Esito::Illeggibile && contatore) contatore->Incrementa();
      if (contenuto) {
        contenuto->Intero = false;
        if (esito == Elenco::Esito::Illeggibile) contenuto->Illeggibili.push_back(corrente);
      }
      continue;
    }
    if (propria.Nota() && !entrate.insert(propria).second) continue;
    if (contenuto) {
      std::sort(voci.begin(), voci.end(), [](const Elenco::Voce& a, const Elenco::Voce& b) { return a.Nome < b.Nome; });
    }
    const std::string prefisso = Percorsi::Unisci(corrente, {});
    sotto.clear();
    traccia.clear();
    for (const Elenco::Voce& voce : voci) {
      std::string percorso = prefisso + voce.Nome;
      if (contenuto) Traccia(traccia, std::string_view(percorso).substr(radice), voce);
      if (voce.Attributi & Elenco::AttributoReparse) continue;
      if (voce.Cartella()) {
        if (visitate.insert(percorso).second) sotto.push_back(std::move(percorso));
      } else if (!(voce.Attributi & FileSaltati)) {
        totale += voce.Peso;
      }
    }
    if (impronta) impronta->Aggiungi(traccia.data(), traccia.size());
    // The first in name order is walked first.
    pila.insert(pila.end(), std::make_move_iterator(sotto.rbegin()), std::make_move_iterator(sotto.rend()));
  }
  if (contenuto) {
    contenuto->Peso = totale;
    contenuto->Impronta = impronta->Fine();
  }
  return totale;
}

}  // namespace

std::int64_t Camminata::Dimensione(const std::string& cartella, const Annullamento& flag, Contatore* contatore,
                                   const Elenco::Funzione& elenco) {
  return Percorri(cartella, flag, contatore, elenco, nullptr);
}

Contenuto Camminata::Misura(const std::string& cartella, const Annullamento& flag, const Elenco::Funzione& elenco) {
  Contenuto contenuto;
  Percorri(cartella, flag, nullptr, elenco, &contenuto);
  return contenuto;
}

namespace Regole {

const std::vector<std::string>& Escluse() {
  static const std::vector<std::string> escluse = {
      ".git", "node_modules", ".venv", "venv",   "AppData", "site-packages", ".cache",
      ".nuget", ".gradle",    "$RECYCLE.BIN", "System Volume Information", ".vs", "obj", "bin",
  };
  return escluse;
}

bool Esclusa(std::string_view nome) {
  for (const std::string& esclusa : Escluse()) {
    if (UgualeIC(nome, esclusa)) return true;
  }
  return false;
}

std::vector<std::string> Cartelle() {
  const Ambiente& ambiente = Ambiente::Attuale();
  std::vector<std::string> cartelle;
  for (const CartellaNota nota : {CartellaNota::Desktop, CartellaNota::Documenti, CartellaNota::Musica,
                                  CartellaNota::Immagini, CartellaNota::Video}) {
    cartelle.push_back(ambiente.Cartella(nota));
  }
  // Built from the profile whether they exist or not; with no profile a bare name would point at
  // whatever the current folder holds.
  const std::string profilo = ambiente.Cartella(CartellaNota::Profilo);
  cartelle.push_back(profilo.empty() ? std::string() : Percorsi::Unisci(profilo, "Downloads"));
  cartelle.push_back(profilo.empty() ? std::string() : Percorsi::Unisci(profilo, "Download"));
  return cartelle;
}

std::vector<std::string> Radici() {
  std::vector<std::string> radici;
  for (const std::string& cartella : Cartelle()) {
    if (cartella.empty() || !File::EsisteCartella(cartella)) continue;
    const std::string completa = Elenco::Completo(cartella);
    if (completa.empty()) continue;
    std::string radice = Percorsi::SenzaSeparatoriFinali(completa);
    const bool gia = std::any_of(radici.begin(), radici.end(), [&](const std::string& presa) {
      return UgualeIC(radice, presa) || Percorsi::Dentro(radice, presa);
    });
    if (!gia) radici.push_back(std::move(radice));
  }
  return radici;
}

}  // namespace Regole

}  // namespace torvin
