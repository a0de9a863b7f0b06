#pragma once
// The scan coordinator: the seven sections, their state and findings, the queue of sections to
// scan, the one background worker that runs them, and a version number that counts changes.

#include "engine/annullamento.h"
#include "engine/camminata.h"
#include "engine/base/json.h"
#include "engine/ritrovamento.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace torvin {

class Motore {
 public:
  struct Meta {
    std::string Id;
    std::string Nome;
    std::string Desc;
    friend bool operator==(const Meta&, const Meta&) = default;
  };

  // The seven sections in their fixed order, texts in the current language.
  static std::vector<Meta> ElencoSezioni();
  static bool EsisteSezione(std::string_view id);

  // What a section's scanner receives: the section's walk, the scan's cancellation flag and
  // the progress callback that shows a text as the section's status.
  struct Lavoro {
    Camminata& Cammino;
    const Annullamento& Flag;
    std::function<void(const std::string&)> Avanzamento;
  };
  using Scanner = std::function<std::vector<RitrovamentoPtr>(Lavoro&)>;
  using Scanners = std::map<std::string, Scanner, std::less<>>;

  // The program's own scanners (a section without one runs nothing and finds nothing).
  static Scanners ScannerDelProgramma();

  Motore();
  explicit Motore(Scanners scanners);
  ~Motore();
  Motore(const Motore&) = delete;
  Motore& operator=(const Motore&) = delete;

  // Queues one section, or all seven for "all", and starts the worker; false while busy.
  bool AvviaScansione(const std::string& id);
  // Asks the running scan to stop at its scanner's next checkpoint.
  void Annulla();

  RitrovamentoPtr TrovaRitrovamento(std::string_view id);
  // Removes that very group object from the finding; false when it is not there.
  bool RimuoviGruppo(const RitrovamentoPtr& ritrovamento, const GruppoPtr& gruppo);
  // Something the page shows changed: a new version, and whoever listens (the disk map) hears of
  // it.
  void Cambiato();
  // The language changed: a new version; nobody else is told (the disk map's sizes stay valid).
  void CambiatoLingua();

  // Called, outside the lock, after every change that moves files: a group removed, Cambiato.
  // Set once, before any other thread uses the coordinator.
  void AlCambio(std::function<void()> avviso) { alCambio_ = std::move(avviso); }

  // Guards every section's state. Routes hold it while they walk or change a finding's group
  // list, since the uninstall watch removes groups from another thread.
  std::mutex& Blocco() { return blocco_; }

  // The state document the page polls: every section with its findings, whether a scan runs,
  // the version, the page list, the language. Built anew only when the version moved, and only
  // then is `pagine` called for the page list, under Blocco(); the caller owns the copy it gets.
  Json StatoJson(const std::function<Json()>& pagine);
  // The same document as text, as the page receives it. Each group's part is written once and
  // kept while its content stays the same, so a change costs about what changed.
  // The text is shared with the cache and never changed: a poll between changes copies nothing.
  std::shared_ptr<const std::string> StatoTesto(const std::function<Json()>& pagine);
  // One finding as the page shows it (at most the first 300 items).
  static Json RitrovamentoJson(const Ritrovamento& ritrovamento);
  // One item as the page shows it.
  static Json VoceJson(const Voce& voce);
  // As VoceJson, with the profile folder already read (for long lists).
  static Json VoceJson(const Voce& voce, const std::string& profilo);

  int Versione() const;
  bool Occupato() const;
  // A copy of one section's state.
  StatoSezione Sezione(std::string_view id) const;

 private:
  void LavoroScansione(Annullamento flag);
  // Writes the groups' parts of a finding not yet published, so the first document after a
  // scan only joins them.
  static void ScriviGruppi(const Ritrovamento& ritrovamento);
  void Avanzamento(const std::string& id, const std::string& testo);
  void SegnaCambio();  // caller holds blocco_

  const Scanners scanners_;
  mutable std::mutex blocco_;
  std::map<std::string, StatoSezione, std::less<>> sezioni_;
  std::deque<std::string> coda_;
  std::optional<Annullamento> annullamento_;
  // The last document; once no reply holds it any more, the next one is written in its memory.
  std::shared_ptr<std::string> statoInCache_;
  int versione_ = 1;
  int versioneCache_ = 0;
  // The headline's distinct total and a digest of what it was worked out from: rebuilding the
  // document for a progress text does not sort every path again.
  std::uint64_t unicoDa_ = 0;
  std::int64_t unico_ = 0;
  bool occupato_ = false;
  std::function<void()> alCambio_;
  std::thread lavoratore_;  // started and joined only by the owner's thread
};

}  // namespace torvin
