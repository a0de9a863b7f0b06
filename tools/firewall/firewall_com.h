#pragma once
// What the firewall reads ask of the machine, as plain records: the policy object's profile
// properties and its rules. Windows answers through INetFwPolicy2 (firewall_com_win.cpp); the
// native build from a stand-in file, $TORVIN_MACCHINA/firewall.json (firewall_com_posix.cpp).
// A property that cannot be read takes its default (0, false, ""): each read is guarded alone.

#include "engine/base/sostituibile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace torvin::FirewallCom {

inline constexpr std::int32_t DirezioneEntrata = 1;  // NET_FW_RULE_DIR_IN
inline constexpr std::int32_t AzioneBlocca = 0;      // NET_FW_ACTION_BLOCK
inline constexpr std::int32_t AzioneConsenti = 1;    // NET_FW_ACTION_ALLOW

struct Regola {
  std::string Nome;
  std::string Applicazione;  // as stored: may hold %NAME% and quotes
  bool Attiva = false;
  std::int32_t Direzione = 0;
  std::int32_t Azione = 0;
};

struct LetturaProfilo {
  bool Acceso = false;
  bool BloccaTutto = false;
  std::int32_t AzioneEntrata = -1;  // -1 when unreadable
  std::int32_t AzioneUscita = -1;
};

// One fresh policy object; released with its owner.
class Policy {
 public:
  virtual ~Policy() = default;
  virtual std::int32_t ProfiliCorrenti() const = 0;  // 0 when unreadable
  virtual LetturaProfilo Profilo(std::int32_t tipo) const = 0;
  // Every rule in the enumerator's order; a missing collection or enumerator gives none. An
  // exception from `ciascuna` ends the walk and passes through, with everything released.
  virtual void Regole(const std::function<void(const Regola&)>& ciascuna) const = 0;
};

class Sistema {
 public:
  virtual ~Sistema() = default;
  // A fresh policy, or null when the firewall's COM server cannot be created.
  virtual std::unique_ptr<Policy> CreaPolicy() const = 0;
  // %NAME% expanded from the process environment; none when the expansion fails.
  virtual std::optional<std::string> EspandiVariabili(std::string_view testo) const = 0;

  // The one in use: the machine's own unless a test put a stand-in in its place.
  static const Sistema& Attuale();
};

// While alive, puts a test's stand-in in the machine's place (tests only).
using SistemaSostituito = Sostituzione<Sistema>;

// The machine's own, defined per platform.
const Sistema& SistemaDelProgramma();

}  // namespace torvin::FirewallCom
