/*
 * Coordinates the seven scan sections on one background worker thread. AvviaScansione fills a
 * queue under blocco_, and LavoroScansione drains it one section at a time, dropping the lock
 * while a scanner runs. Each change under the lock bumps the version that pollers compare. Annulla
 * reaches the worker through the cancellation flag stored when the scan started. After the current
 * section, the worker marks every queued section cancelled. TrovaRitrovamento, RimuoviGruppo and
 * Sezione read or change the published state under the same lock.
 */
#include "engine/motore.h"

#include "engine/base/ambiente.h"
#include "engine/base/tempo_file.h"
#include "engine/lingua.h"

#include <algorithm>

namespace torvin {

namespace {
// Fixed order of the sections. "all" queues them in this order, and TrovaRitrovamento searches
// them in this order.
const char* const IdSezioni[] = {"sviluppo", "applicazioni", "avvio", "pulizia", "privacy", "duplicati", "grandi"};
}

std::vector<Motore::Meta> Motore::ElencoSezioni() {
  std::vector<Meta> elenco;
  for (const char* id : IdSezioni) {
    const std::string chiave = std::string("sez.") + id;
    // Name and description come from the text keys "sez.<id>" and "sez.<id>.d", so the list
    // follows the current language on each call.
    elenco.push_back({id, Lingua::Testo(chiave), Lingua::Testo(chiave + ".d")});
  }
  return elenco;
}

bool Motore::EsisteSezione(std::string_view id) {
  for (const char* s : IdSezioni) {
    if (id == s) return true;
  }
  return false;
}

Motore::Motore() : Motore(ScannerDelProgramma()) {}

Motore::Motore(Scanners scanners) : scanners_(std::move(scanners)) {
  // Every known id gets a state entry here. TrovaRitrovamento relies on this when it dereferences
  // find without checking.
  for (const char* id : IdSezioni) sezioni_.emplace(id, StatoSezione{});
}

Motore::~Motore() {
  // Cancels first, so a running scanner stops at its next checkpoint and the join below does not
  // wait for a whole scan.
  Annulla();
  if (lavoratore_.joinable()) lavoratore_.join();
}

void Motore::SegnaCambio() { ++versione_; }

bool Motore::AvviaScansione(const std::string& id) {
  // Made outside the lock and copied both into annullamento_ and into the worker, so a later
  // Annulla on the stored copy reaches the running scan.
  Annullamento flag;
  {
    std::lock_guard<std::mutex> tieni(blocco_);
    if (occupato_) return false;
    coda_.clear();
    if (id == "all") {
      for (const char* s : IdSezioni) coda_.emplace_back(s);
    } else {
      // Any id is queued as given. An unknown one has no state entry and no scanner, so the worker
      // only passes over it.
      coda_.push_back(id);
    }
    occupato_ = true;
    annullamento_ = flag;
    for (const auto& inCoda : coda_) {
      const auto sezione = sezioni_.find(inCoda);
      if (sezione == sezioni_.end()) continue;
      sezione->second.Completata = false;
      sezione->second.Testo = Lingua::Testo("st2.coda");
      sezione->second.Ritrovamenti.clear();
    }
    SegnaCambio();
  }
  // The previous worker has already set "not busy" for the last time, so it ends promptly.
  if (lavoratore_.joinable()) lavoratore_.join();
  lavoratore_ = std::thread([this, flag] { LavoroScansione(flag); });
  return true;
}

void Motore::Annulla() {
  std::lock_guard<std::mutex> tieni(blocco_);
  if (annullamento_) annullamento_->Annulla();
}

void Motore::Avanzamento(const std::string& id, const std::string& testo) {
  std::lock_guard<std::mutex> tieni(blocco_);
  const auto sezione = sezioni_.find(id);
  if (sezione == sezioni_.end()) return;
  sezione->second.Testo = testo;
  SegnaCambio();
}

void Motore::LavoroScansione(Annullamento flag) {
  for (;;) {
    std::string id;
    {
      std::lock_guard<std::mutex> tieni(blocco_);
      // The queue running dry is the only normal exit. occupato_ is cleared here under the same
      // lock that AvviaScansione checks, so a new scan cannot start while this worker still takes
      // entries.
      if (coda_.empty()) {
        occupato_ = false;
        SegnaCambio();
        return;
      }
      id = coda_.front();
      coda_.pop_front();
      const auto sezione = sezioni_.find(id);
      if (sezione != sezioni_.end()) {
        sezione->second.InCorso = true;
        sezione->second.Testo = Lingua::Testo("st2.avvio");
      }
      SegnaCambio();
    }

    Camminata cammino;
    std::vector<RitrovamentoPtr> ritrovamenti;
    std::string stato;
    // Read before the scan, so the section records the language its texts were made in, even if
    // the language changes meanwhile.
    const std::string lingua = Lingua::Corrente();
    const auto scanner = scanners_.find(id);
    if (scanner != scanners_.end()) {
      // Whatever is written below a listed folder from now on, the user has not seen.
      const std::uint64_t inizio = FileTimeDaMs(Ambiente::Attuale().OraUnixMs());
      Lavoro lavoro{cammino, flag, [this, id](const std::string& testo) { Avanzamento(id, testo); }};
      try {
        ritrovamenti = scanner->second(lavoro);
        for (const auto& r : ritrovamenti) r->Inizio = inizio;
      } catch (const ScansioneAnnullata&) {
        stato = Lingua::Testo("st2.interrotta");
      } catch (const std::exception& e) {
        stato = Lingua::Formatta("st2.errore", {e.what()});
      } catch (...) {
        stato = Lingua::Formatta("st2.errore", {"errore sconosciuto"});
      }
      // Nothing found before a stop survives it.
      if (!stato.empty()) ritrovamenti.clear();
      // Sorted keys, indexes and the groups' text are made here, off the lock, rather than by
      // the first request.
      const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
      for (const auto& r : ritrovamenti) {
        r->Prepara(profilo);
        ScriviGruppi(*r);
      }
    }

    {
      std::lock_guard<std::mutex> tieni(blocco_);
      const auto sezione = sezioni_.find(id);
      if (sezione != sezioni_.end()) {
        StatoSezione& s = sezione->second;
        s.InCorso = false;
        // Completed only when no stop or error text was set. UltimaScansione is updated only then,
        // in seconds as a double.
        s.Completata = stato.empty();
        s.Testo = stato;
        s.Negati = cammino.Errori();
        s.NegatiPeggiori = cammino.Peggiori(5);
        s.Ritrovamenti = std::move(ritrovamenti);
        s.Lingua = lingua;
        if (stato.empty()) s.UltimaScansione = static_cast<double>(Ambiente::Attuale().OraUnixMs()) / 1000.0;
      }
      SegnaCambio();
    }

    // Checked after publishing, so the section that was running keeps its outcome, and the
    // sections still queued are marked cancelled below.
    if (flag.Annullato()) break;
  }

  std::lock_guard<std::mutex> tieni(blocco_);
  for (const auto& rimasto : coda_) {
    const auto sezione = sezioni_.find(rimasto);
    if (sezione != sezioni_.end()) sezione->second.Testo = Lingua::Testo("st2.annullata");
  }
  coda_.clear();
  occupato_ = false;
  SegnaCambio();
}

RitrovamentoPtr Motore::TrovaRitrovamento(std::string_view id) {
  std::lock_guard<std::mutex> tieni(blocco_);
  for (const char* s : IdSezioni) {
    for (const auto& r : sezioni_.find(s)->second.Ritrovamenti) {
      if (r->Id == id) return r;
    }
  }
  return nullptr;
}

bool Motore::RimuoviGruppo(const RitrovamentoPtr& ritrovamento, const GruppoPtr& gruppo) {
  // Matches the group by pointer identity, not by content.
  if (!ritrovamento || !gruppo) return false;
  {
    std::lock_guard<std::mutex> tieni(blocco_);
    auto& gruppi = ritrovamento->Gruppi;
    const auto trovato = std::find(gruppi.begin(), gruppi.end(), gruppo);
    if (trovato == gruppi.end()) return false;
    gruppi.erase(trovato);
    SegnaCambio();
  }
  // Called after the lock is released, so the listener may call back into the coordinator without
  // deadlocking.
  if (alCambio_) alCambio_();
  return true;
}

void Motore::Cambiato() {
  {
    std::lock_guard<std::mutex> tieni(blocco_);
    SegnaCambio();
  }
  if (alCambio_) alCambio_();
}

void Motore::CambiatoLingua() {
  std::lock_guard<std::mutex> tieni(blocco_);
  SegnaCambio();
}

int Motore::Versione() const {
  std::lock_guard<std::mutex> tieni(blocco_);
  return versione_;
}

bool Motore::Occupato() const {
  std::lock_guard<std::mutex> tieni(blocco_);
  return occupato_;
}

StatoSezione Motore::Sezione(std::string_view id) const {
  std::lock_guard<std::mutex> tieni(blocco_);
  const auto sezione = sezioni_.find(id);
  // An unknown id gives a default-constructed state rather than failing.
  return sezione != sezioni_.end() ? sezione->second : StatoSezione{};
}

}  // namespace torvin
