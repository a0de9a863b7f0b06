#pragma once
// The cancellation flag of a scan, shared between the coordinator and the scanner it runs.

#include <atomic>
#include <memory>
#include <stdexcept>

namespace torvin {

// Raised at a scanner's checkpoint once the flag is set; it is not a failure.
class ScansioneAnnullata : public std::runtime_error {
 public:
  ScansioneAnnullata() : std::runtime_error("operazione annullata") {}
};

class Annullamento {
 public:
  Annullamento() : stato_(std::make_shared<std::atomic<bool>>(false)) {}

  void Annulla() const noexcept { stato_->store(true); }
  bool Annullato() const noexcept { return stato_->load(); }
  // A checkpoint: throws ScansioneAnnullata when the flag is set.
  void Controlla() const {
    if (Annullato()) throw ScansioneAnnullata();
  }

 private:
  // Copies share one flag, so the scanner sees a cancellation asked for after it started.
  std::shared_ptr<std::atomic<bool>> stato_;
};

}  // namespace torvin
