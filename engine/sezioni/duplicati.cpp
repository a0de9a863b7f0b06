#include "engine/sezioni/duplicati.h"

#include "engine/impostazioni.h"
#include "engine/base/lettura.h"
#include "engine/lingua.h"
#include "engine/base/sha256.h"
#include "engine/base/unicode.h"

#include <algorithm>
#include <unordered_set>

namespace torvin::Scansione {

namespace {

constexpr std::size_t Pezzo = 65536;
// Whole files are read in larger pieces: a quarter of the system calls, and a piece still fits
// the processor's cache between the copy and the hash.
constexpr std::size_t PezzoIntero = 4 * Pezzo;
constexpr std::int64_t SoloInizio = 131072;  // up to here the partial hash reads only the start
// Tails a size bucket keeps for its full hashes (64 MiB); past that a tail is read again.
constexpr std::size_t CodeTenuteMassime = 1024;

// One file of a size bucket and what its partial hash already read, so that its full hash reads
// only the bytes in between: the full hash goes on from the state after the head, hashes the
// middle from disk and ends with the tail kept in memory.
struct Candidato {
  VoceFile voce;
  std::optional<Sha256> dopoInizio;
  std::int64_t lunghezza = 0;  // when the start was read
  std::uint64_t scrittura = 0;  // the last write time then
  std::int64_t letti = 0;      // bytes of the start already in dopoInizio
  std::vector<unsigned char> coda;
};

class Lettore {
 public:
  Lettore() : buffer_(PezzoIntero) {}

  std::optional<std::string> Parziale(Candidato& c, bool tieniCoda) {
    FileInLettura file(c.voce.Percorso);
    const auto lunghezza = file.Lunghezza();
    const auto scrittura = file.UltimaScrittura();
    if (!lunghezza || !scrittura) return std::nullopt;
    file.APezzi();
    const auto inizio = file.Leggi(0, buffer_.data(), Pezzo);
    if (!inizio) return std::nullopt;
    Sha256 hash;
    hash.Aggiungi(buffer_.data(), *inizio);
    c.lunghezza = *lunghezza;
    c.scrittura = *scrittura;
    c.letti = static_cast<std::int64_t>(*inizio);
    c.dopoInizio = hash.Copia();
    if (*lunghezza > SoloInizio) {
      const auto fine = file.Leggi(*lunghezza - static_cast<std::int64_t>(Pezzo), buffer_.data(), Pezzo);
      if (!fine) {
        c.dopoInizio.reset();
        return std::nullopt;
      }
      hash.Aggiungi(buffer_.data(), *fine);
      if (tieniCoda && *fine == Pezzo) c.coda.assign(buffer_.begin(), buffer_.begin() + Pezzo);
    }
    return hash.Fine();
  }

  std::optional<std::string> Completa(Candidato& c) {
    if (!c.dopoInizio) return std::nullopt;
    Sha256 hash = std::move(*c.dopoInizio);
    c.dopoInizio.reset();
    const std::vector<unsigned char> coda = std::move(c.coda);
    FileInLettura file(c.voce.Percorso);
    const auto lunghezza = file.Lunghezza();
    if (!lunghezza) return std::nullopt;
    // Written since its start was read: what was kept no longer describes it.
    if (*lunghezza != c.lunghezza || file.UltimaScrittura() != c.scrittura) return Tutto(file);
    file.PerIntero();
    const std::int64_t fine = c.lunghezza - static_cast<std::int64_t>(coda.size());
    if (!Aggiungi(file, hash, c.letti, fine)) return std::nullopt;
    hash.Aggiungi(coda.data(), coda.size());
    return hash.Fine();
  }

  std::optional<std::string> Tutto(FileInLettura& file) {
    if (!file.Aperto()) return std::nullopt;
    file.PerIntero();
    Sha256 hash;
    for (std::int64_t posizione = 0;;) {
      const auto n = file.Leggi(posizione, buffer_.data(), buffer_.size());
      if (!n) return std::nullopt;
      if (*n == 0) break;
      hash.Aggiungi(buffer_.data(), *n);
      posizione += static_cast<std::int64_t>(*n);
    }
    return hash.Fine();
  }

 private:
  // Hashes the bytes from `da` to `a`; false when they cannot all be read.
  bool Aggiungi(FileInLettura& file, Sha256& hash, std::int64_t da, std::int64_t a) {
    while (da < a) {
      const auto voluti = static_cast<std::size_t>(std::min<std::int64_t>(a - da, static_cast<std::int64_t>(buffer_.size())));
      const auto n = file.Leggi(da, buffer_.data(), voluti);
      if (!n || *n != voluti) return false;
      hash.Aggiungi(buffer_.data(), *n);
      da += static_cast<std::int64_t>(*n);
    }
    return true;
  }

  std::vector<unsigned char> buffer_;
};

// The sets of identical files among the files of one size.
void ConfrontaSecchio(const std::vector<VoceFile>& secchio, Lettore& lettore, std::vector<GruppoPtr>& gruppi) {
  std::vector<Candidato> candidati;
  for (VoceFile& voce : SenzaCollegamenti(secchio)) {
    candidati.emplace_back();
    candidati.back().voce = std::move(voce);
  }
  if (candidati.size() < 2) return;

  std::vector<std::size_t> indici(candidati.size());
  for (std::size_t i = 0; i < indici.size(); ++i) indici[i] = i;
  std::size_t code = 0;
  const auto parziali = Raggruppa(indici, [&](std::size_t i) {
    return lettore.Parziale(candidati[i], code++ < CodeTenuteMassime);
  });
  for (const auto& parziale : parziali) {
    if (parziale.size() < 2) {
      candidati[parziale.front()] = Candidato{};  // its tail is not needed
      continue;
    }
    const auto completi = Raggruppa(parziale, [&](std::size_t i) { return lettore.Completa(candidati[i]); });
    for (const auto& completo : completi) {
      if (completo.size() < 2) continue;
      auto gruppo = std::make_shared<Gruppo>();
      gruppo->Peso = candidati[completo.front()].voce.Peso;
      gruppo->Nome = std::string(candidati[completo.front()].voce.Nome());
      for (const std::size_t i : completo) gruppo->Percorsi.push_back(candidati[i].voce.Percorso);
      std::sort(gruppo->Percorsi.begin(), gruppo->Percorsi.end(), MinoreIC{});
      gruppi.push_back(std::move(gruppo));
    }
  }
}

}  // namespace

std::vector<VoceFile> SenzaCollegamenti(const std::vector<VoceFile>& files) {
  std::vector<VoceFile> tenuti;
  std::unordered_set<Elenco::Identita, Elenco::HashIdentita> visti;
  for (const VoceFile& f : files) {
    const Elenco::Identita identita = f.Identita.Nota() ? f.Identita : Elenco::IdentitaDi(f.Percorso);
    if (!identita.Nota() || visti.insert(identita).second) tenuti.push_back(f);
  }
  return tenuti;
}

std::optional<std::string> ImprontaParziale(const std::string& percorso) {
  Lettore lettore;
  Candidato c;
  c.voce.Percorso = percorso;
  return lettore.Parziale(c, false);
}

std::optional<std::string> ImprontaInDueTempi(const std::string& percorso, const std::function<void()>& tra) {
  Lettore lettore;
  Candidato c;
  c.voce.Percorso = percorso;
  if (!lettore.Parziale(c, true)) return std::nullopt;
  tra();
  return lettore.Completa(c);
}

std::optional<std::string> Impronta(const std::string& percorso) {
  Lettore lettore;
  FileInLettura file(percorso);
  return lettore.Tutto(file);
}

RitrovamentoPtr Duplicati(Camminata& cammino, const std::vector<std::string>& radici,
                          const std::function<void(const std::string&)>& avanzamento, const Annullamento& flag) {
  // Read once: a save during the scan must not change the rules halfway.
  const std::int64_t soglia = Impostazioni::SogliaDuplicati();
  auto ritrovamento = std::make_shared<Ritrovamento>("duplicates", Lingua::Testo("rit.duplicates"), "delete",
                                                     Lingua::Testo("rit.duplicates.d"));
  avanzamento("cerco i file…");

  std::vector<std::vector<VoceFile>> secchi;  // in the order each size was first met
  std::unordered_map<std::int64_t, std::size_t> perPeso;
  // A file reached again through an overlapping root or a linked folder would otherwise be its
  // own duplicate, and keeping "one copy" would move the only one to the Recycle Bin.
  std::unordered_set<std::string, HashIC, UgualeICFn> visti;
  std::unordered_set<Elenco::Identita, Elenco::HashIdentita> vistiPerIdentita;
  std::size_t candidati = 0;
  for (const std::string& radice : radici) {
    for (const VoceFile& file : cammino.File(radice, flag)) {
      if (file.Peso < soglia) continue;
      if (!visti.insert(file.Percorso).second) continue;
      if (file.Identita.Nota() && !vistiPerIdentita.insert(file.Identita).second) continue;
      const auto [posto, nuovo] = perPeso.try_emplace(file.Peso, secchi.size());
      if (nuovo) secchi.emplace_back();
      secchi[posto->second].push_back(file);
      if (++candidati % 500 == 0) avanzamento(std::to_string(candidati) + " file da confrontare…");
    }
  }

  std::vector<std::size_t> daConfrontare;
  for (std::size_t i = 0; i < secchi.size(); ++i) {
    if (secchi[i].size() > 1) daConfrontare.push_back(i);
  }
  Lettore lettore;
  std::vector<GruppoPtr> gruppi;
  for (std::size_t i = 0; i < daConfrontare.size(); ++i) {
    flag.Controlla();
    avanzamento("confronto " + std::to_string(i + 1) + " di " + std::to_string(daConfrontare.size()) + " gruppi…");
    ConfrontaSecchio(secchi[daConfrontare[i]], lettore, gruppi);
  }

  std::stable_sort(gruppi.begin(), gruppi.end(), [](const GruppoPtr& a, const GruppoPtr& b) { return Spreco(*a) > Spreco(*b); });
  ritrovamento->Gruppi = std::move(gruppi);
  return ritrovamento;
}

}  // namespace torvin::Scansione
