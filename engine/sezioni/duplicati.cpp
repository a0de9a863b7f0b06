#include "engine/sezioni/duplicati.h"

#include "engine/formato.h"
#include "engine/impostazioni.h"
#include "engine/base/hash_testo.h"
#include "engine/base/lettura.h"
#include "engine/lingua.h"
#include "engine/base/sha256.h"
#include "engine/base/unicode.h"

#include <algorithm>
#include <deque>
#include <memory>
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

// Reads started ahead: at most this many files, and this many bytes (Windows holds them in
// buffers until the scan reaches the file). A longer middle is read ahead only in its first part;
// the system's own read-ahead for a file read straight through does the rest.
constexpr std::size_t FileInAnticipo = 16;
constexpr std::int64_t ByteInAnticipo = 32 << 20;
constexpr std::int64_t MezzoInAnticipo = 8 << 20;

// The reads the scan will make next, started while it hashes what it has, so that the disk is
// never idle between two files. It belongs to the scan's one worker and runs on its thread; it
// never changes what is hashed, only when the bytes arrive in the system's cache.
class Anticipo {
 public:
  enum class Fase { Parziale, Completa };
  using Tratti = std::vector<LetturaInAnticipo::Tratto>;

  // Reads that come after all those queued.
  void Accoda(const std::string& percorso, Fase fase, Tratti tratti) {
    coda_.push_back({percorso, fase, std::move(tratti), nullptr});
  }
  // Reads that come before all those not yet started, in the order given.
  void AccodaPrima(std::vector<std::pair<std::string, Tratti>> lavori, Fase fase) {
    for (auto it = lavori.rbegin(); it != lavori.rend(); ++it) coda_.push_front({it->first, fase, std::move(it->second), nullptr});
    Riempi();
  }
  // The scan is about to read this file for this stage: its reads ahead are waited for and
  // dropped, and the next ones start.
  void Ora(const std::string& percorso, Fase fase) {
    const auto stesso = [&](const Lavoro& l) { return l.fase == fase && l.percorso == percorso; };
    if (const auto v = std::find_if(inVolo_.begin(), inVolo_.end(), stesso); v != inVolo_.end()) {
      if (v->lettura) v->lettura->Attendi();
      byte_ -= Byte(*v);
      inVolo_.erase(v);
    } else if (const auto c = std::find_if(coda_.begin(), coda_.end(), stesso); c != coda_.end()) {
      coda_.erase(c);
    }
    Riempi();
  }

 private:
  struct Lavoro {
    std::string percorso;
    Fase fase;
    Tratti tratti;
    std::unique_ptr<LetturaInAnticipo> lettura;
  };
  static std::int64_t Byte(const Lavoro& l) {
    std::int64_t n = 0;
    for (const auto& t : l.tratti) n += t.Lunghezza;
    return n;
  }
  void Riempi() {
    while (!coda_.empty() && inVolo_.size() < FileInAnticipo && (inVolo_.empty() || byte_ + Byte(coda_.front()) <= ByteInAnticipo)) {
      Lavoro l = std::move(coda_.front());
      coda_.pop_front();
      if (Byte(l) > 0) l.lettura = std::make_unique<LetturaInAnticipo>(l.percorso, l.tratti);
      byte_ += Byte(l);
      inVolo_.push_back(std::move(l));
    }
  }

  std::deque<Lavoro> coda_;    // not started, in the order the scan reads
  std::deque<Lavoro> inVolo_;  // started, in the order they were started
  std::int64_t byte_ = 0;      // in flight
};

// What the partial hash of a file of this size reads.
Anticipo::Tratti TrattiParziali(std::int64_t peso) {
  Anticipo::Tratti tratti{{0, std::min<std::int64_t>(peso, static_cast<std::int64_t>(Pezzo))}};
  if (peso > SoloInizio) tratti.push_back({peso - static_cast<std::int64_t>(Pezzo), static_cast<std::int64_t>(Pezzo)});
  return tratti;
}

// How far the comparison of one size bucket has come, as a share of its bytes, told after the
// bucket's own text ("confronto 2 di 9 gruppi… 40%") each time it grows by a whole percent: a
// bucket of large files takes long, and the text alone would not move meanwhile. Every file
// counts its whole size, whether its middle is read or its partial hash shows it has no copy.
class QuotaSecchio {
 public:
  QuotaSecchio(std::string testo, std::int64_t totale, const std::function<void(const std::string&)>& avanzamento)
      : testo_(std::move(testo)), totale_(totale), avanzamento_(avanzamento) {}

  void Aggiungi(std::int64_t byte) {
    fatti_ += byte;
    // A tail read twice (past the tails kept) or a file written meanwhile can count more than its size.
    const int quota = totale_ > 0 ? static_cast<int>(std::min<std::int64_t>(100, fatti_ * 100 / totale_)) : 100;
    if (quota <= detta_) return;
    detta_ = quota;
    avanzamento_(testo_ + " " + std::to_string(quota) + "%");
  }

 private:
  std::string testo_;
  std::int64_t totale_;
  std::int64_t fatti_ = 0;
  int detta_ = 0;
  const std::function<void(const std::string&)>& avanzamento_;
};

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
  std::int64_t contati = 0;    // bytes counted towards the bucket's progress
};

class Lettore {
 public:
  explicit Lettore(Anticipo* anticipo = nullptr) : buffer_(PezzoIntero), anticipo_(anticipo) {}

  // The progress that the reads from now on count towards; none stops the counting.
  void Conta(QuotaSecchio* quota) { quota_ = quota; }
  // A file done with, read or not: what was not read of it counts as done.
  void Chiudi(Candidato& c) {
    if (c.contati < c.voce.Peso) Letti(c, c.voce.Peso - c.contati);
  }

  std::optional<std::string> Parziale(Candidato& c, bool tieniCoda) {
    if (anticipo_) anticipo_->Ora(c.voce.Percorso, Anticipo::Fase::Parziale);
    FileInLettura file(c.voce.Percorso);
    const auto lunghezza = file.Lunghezza();
    const auto scrittura = file.UltimaScrittura();
    if (!lunghezza || !scrittura) return std::nullopt;
    file.APezzi();
    const auto inizio = file.Leggi(0, buffer_.data(), Pezzo);
    if (!inizio) return std::nullopt;
    Letti(c, *inizio);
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
      Letti(c, *fine);
      hash.Aggiungi(buffer_.data(), *fine);
      if (tieniCoda && *fine == Pezzo) c.coda.assign(buffer_.begin(), buffer_.begin() + Pezzo);
    }
    return hash.Fine();
  }

  // What the full hash of `c` will read from the disk, for reading it ahead.
  static Anticipo::Tratti TrattiCompleti(const Candidato& c) {
    const std::int64_t fine = c.lunghezza - static_cast<std::int64_t>(c.coda.size());
    return {{c.letti, std::min(fine - c.letti, MezzoInAnticipo)}};
  }

  std::optional<std::string> Completa(Candidato& c) {
    if (anticipo_) anticipo_->Ora(c.voce.Percorso, Anticipo::Fase::Completa);
    if (!c.dopoInizio) return std::nullopt;
    Sha256 hash = std::move(*c.dopoInizio);
    c.dopoInizio.reset();
    const std::vector<unsigned char> coda = std::move(c.coda);
    FileInLettura file(c.voce.Percorso);
    const auto lunghezza = file.Lunghezza();
    if (!lunghezza) return std::nullopt;
    // Written since its start was read: what was kept no longer describes it.
    if (*lunghezza != c.lunghezza || file.UltimaScrittura() != c.scrittura) return Tutto(file, &c);
    file.PerIntero();
    const std::int64_t fine = c.lunghezza - static_cast<std::int64_t>(coda.size());
    if (!Aggiungi(file, hash, c.letti, fine, c)) return std::nullopt;
    hash.Aggiungi(coda.data(), coda.size());
    return hash.Fine();
  }

  std::optional<std::string> Tutto(FileInLettura& file, Candidato* c = nullptr) {
    if (!file.Aperto()) return std::nullopt;
    file.PerIntero();
    Sha256 hash;
    for (std::int64_t posizione = 0;;) {
      const auto n = file.Leggi(posizione, buffer_.data(), buffer_.size());
      if (!n) return std::nullopt;
      if (*n == 0) break;
      if (c) Letti(*c, static_cast<std::int64_t>(*n));
      hash.Aggiungi(buffer_.data(), *n);
      posizione += static_cast<std::int64_t>(*n);
    }
    return hash.Fine();
  }

 private:
  // Hashes the bytes from `da` to `a`; false when they cannot all be read.
  bool Aggiungi(FileInLettura& file, Sha256& hash, std::int64_t da, std::int64_t a, Candidato& c) {
    while (da < a) {
      const auto voluti = static_cast<std::size_t>(std::min<std::int64_t>(a - da, static_cast<std::int64_t>(buffer_.size())));
      const auto n = file.Leggi(da, buffer_.data(), voluti);
      if (!n || *n != voluti) return false;
      Letti(c, static_cast<std::int64_t>(*n));
      hash.Aggiungi(buffer_.data(), *n);
      da += static_cast<std::int64_t>(*n);
    }
    return true;
  }

  void Letti(Candidato& c, std::int64_t byte) {
    c.contati += byte;
    if (quota_) quota_->Aggiungi(byte);
  }

  std::vector<unsigned char> buffer_;
  Anticipo* anticipo_;
  QuotaSecchio* quota_ = nullptr;
};

// The sets of identical files among the files of one size, each file given once.
void ConfrontaSecchio(std::vector<VoceFile> file, Lettore& lettore, Anticipo* anticipo, std::vector<GruppoPtr>& gruppi) {
  std::vector<Candidato> candidati(file.size());
  for (std::size_t i = 0; i < file.size(); ++i) candidati[i].voce = std::move(file[i]);
  if (candidati.size() < 2) return;

  std::vector<std::size_t> indici(candidati.size());
  for (std::size_t i = 0; i < indici.size(); ++i) indici[i] = i;
  std::size_t code = 0;
  const auto parziali = Raggruppa(indici, [&](std::size_t i) {
    return lettore.Parziale(candidati[i], code++ < CodeTenuteMassime);
  });
  if (anticipo) {
    // The full hashes come next, before the next size's partial ones.
    std::vector<std::pair<std::string, Anticipo::Tratti>> completi;
    for (const auto& parziale : parziali) {
      if (parziale.size() < 2) continue;
      for (const std::size_t i : parziale) {
        if (candidati[i].dopoInizio) completi.emplace_back(candidati[i].voce.Percorso, Lettore::TrattiCompleti(candidati[i]));
      }
    }
    anticipo->AccodaPrima(std::move(completi), Anticipo::Fase::Completa);
  }
  // What goes no further than its partial hash (no copy, or unreadable) is done with now.
  std::vector<bool> avanti(candidati.size(), false);
  for (const auto& parziale : parziali) {
    if (parziale.size() > 1) for (const std::size_t i : parziale) avanti[i] = true;
  }
  for (std::size_t i = 0; i < candidati.size(); ++i) {
    if (avanti[i]) continue;
    lettore.Chiudi(candidati[i]);
    candidati[i] = Candidato{};  // its tail is not needed
  }
  for (const auto& parziale : parziali) {
    if (parziale.size() < 2) continue;
    const auto completi = Raggruppa(parziale, [&](std::size_t i) {
      auto impronta = lettore.Completa(candidati[i]);
      lettore.Chiudi(candidati[i]);
      return impronta;
    });
    for (const auto& completo : completi) {
      if (completo.size() < 2) continue;
      std::vector<const VoceFile*> copie;
      for (const std::size_t i : completo) copie.push_back(&candidati[i].voce);
      std::sort(copie.begin(), copie.end(), [](const VoceFile* a, const VoceFile* b) { return MinoreIC{}(a->Percorso, b->Percorso); });
      auto gruppo = std::make_shared<Gruppo>();
      gruppo->Peso = candidati[completo.front()].voce.Peso;
      gruppo->Nome = std::string(candidati[completo.front()].voce.Nome());
      for (const VoceFile* f : copie) {
        gruppo->Percorsi.push_back(f->Percorso);
        gruppo->Viste.push_back({f->Percorso, f->Peso, Formato::SecondiNoti(f->Scrittura), Genere::File, f->Identita});
      }
      gruppi.push_back(std::move(gruppo));
    }
  }
}

}  // namespace

std::vector<VoceFile> SenzaCollegamenti(const std::vector<VoceFile>& files, const Riconoscimento& riconosci) {
  std::vector<VoceFile> tenuti;
  Elenco::Incontri perIdentita;
  std::unordered_set<std::string, HashTestoFn, std::equal_to<>> perForma;
  for (const VoceFile& f : files) {
    const Elenco::Identita identita = f.Identita.Nota() ? f.Identita : riconosci.Identita(f.Percorso);
    if (identita.Nota()) {
      if (perIdentita.Nuovo(identita)) tenuti.push_back(f);
      continue;
    }
    // A volume without file ids (FAT, exFAT, some network shares): the canonical long form, in
    // which a short name, a link on the way or another letter case of one file read alike. Where
    // not even that can be had, the path as the walk wrote it, which the walk never repeats.
    std::string forma = riconosci.Forma(f.Percorso);
    if (forma.empty()) forma = f.Percorso;
    if (perForma.insert(std::move(forma)).second) tenuti.push_back(f);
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
  std::unordered_map<std::int64_t, std::size_t, HashNumeroFn> perPeso;  // sizes are anyone's to choose
  // A file reached again through an overlapping root or a linked folder would otherwise be its
  // own duplicate, and keeping "one copy" would move the only one to the Recycle Bin. Told by
  // identity, never by spelling; a file the listing gives no identity for is sorted out in its
  // size bucket (SenzaCollegamenti), so that only files that may have a copy are asked about.
  Elenco::Incontri incontri;
  std::size_t candidati = 0;
  for (const std::string& radice : radici) {
    for (const VoceFile& file : cammino.File(radice, flag)) {
      if (file.Peso < soglia) continue;
      if (!incontri.Nuovo(file.Identita)) continue;
      const auto [posto, nuovo] = perPeso.try_emplace(file.Peso, secchi.size());
      if (nuovo) secchi.emplace_back();
      secchi[posto->second].push_back(file);
      if (++candidati % 500 == 0) avanzamento(std::to_string(candidati) + " file da confrontare…");
    }
  }

  // Every file is known before the first read, so every partial read can be queued ahead.
  std::vector<std::vector<VoceFile>> daConfrontare;
  Anticipo anticipo;
  for (const auto& secchio : secchi) {
    if (secchio.size() < 2) continue;
    flag.Controlla();
    std::vector<VoceFile> file = SenzaCollegamenti(secchio);
    if (file.size() > 1) {
      for (const VoceFile& f : file) anticipo.Accoda(f.Percorso, Anticipo::Fase::Parziale, TrattiParziali(f.Peso));
    }
    daConfrontare.push_back(std::move(file));
  }
  secchi.clear();
  Lettore lettore(&anticipo);
  std::vector<GruppoPtr> gruppi;
  for (std::size_t i = 0; i < daConfrontare.size(); ++i) {
    flag.Controlla();
    const std::string testo = "confronto " + std::to_string(i + 1) + " di " + std::to_string(daConfrontare.size()) + " gruppi…";
    avanzamento(testo);
    std::int64_t byte = 0;
    for (const VoceFile& f : daConfrontare[i]) byte += f.Peso;
    QuotaSecchio quota(testo, byte, avanzamento);
    lettore.Conta(daConfrontare[i].size() > 1 ? &quota : nullptr);
    ConfrontaSecchio(std::move(daConfrontare[i]), lettore, &anticipo, gruppi);
    lettore.Conta(nullptr);
  }

  std::stable_sort(gruppi.begin(), gruppi.end(), [](const GruppoPtr& a, const GruppoPtr& b) { return Spreco(*a) > Spreco(*b); });
  ritrovamento->Gruppi = std::move(gruppi);
  return ritrovamento;
}

}  // namespace torvin::Scansione
