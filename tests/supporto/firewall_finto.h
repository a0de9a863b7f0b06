/*
 * FirewallFinto replaces the platform's firewall while it lives, through the SistemaSostituito
 * member built from *this. Tests fill its public fields, and each CreaPolicy hands out a Finta
 * that reads those fields by reference when called, so changes made after the policy exists are
 * still seen. guasto picks whether CreaPolicy or the rule walk fails, and policyCreate counts
 * every CreaPolicy call, failed ones included.
 */
#pragma once
// A stand-in firewall for tests: profiles and rules as plain records, variables expanded from a
// table, and the failures of the platform on request. In force while the object lives.

#include "engine/base/testi_comando.h"
#include "tools/firewall/firewall_com.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvin::prova {

class FirewallFinto final : public FirewallCom::Sistema {
 public:
  enum class Guasto { Nessuno, NonRisponde, Eccezione, RegoleAMeta };

  std::int32_t inUso = 0;
  std::map<std::int32_t, FirewallCom::LetturaProfilo> profili;
  std::vector<FirewallCom::Regola> regole;
  std::map<std::string, std::string> variabili;
  Guasto guasto = Guasto::Nessuno;
  std::size_t regoleFinoAlGuasto = 0;  // RegoleAMeta: rules given before the walk fails
  mutable int policyCreate = 0;

  FirewallFinto() : sostituito_(*this) {}

  void Aggiungi(std::string nome, std::string applicazione, bool attiva = true, std::int32_t direzione = 1,
              std::int32_t azione = 1) {
    regole.push_back({std::move(nome), std::move(applicazione), attiva, direzione, azione});
  }

  std::unique_ptr<FirewallCom::Policy> CreaPolicy() const override {
    ++policyCreate;
    // NonRisponde yields a null policy rather than throwing, unlike Eccezione.
    if (guasto == Guasto::NonRisponde) return nullptr;
    if (guasto == Guasto::Eccezione) throw std::runtime_error("classe non registrata");
    return std::make_unique<Finta>(*this);
  }

  std::optional<std::string> EspandiVariabili(std::string_view testo) const override {
    std::string uscita;
    for (std::size_t i = 0; i < testo.size();) {
      // A name between two percent signs is replaced only when the table holds it; otherwise the
      // '%' is copied and scanning resumes at the next character, so "%A%B%" with only B in the
      // table becomes "%A" followed by B's value.
      const auto fine = testo[i] == '%' ? testo.find('%', i + 1) : std::string_view::npos;
      const auto v = fine != std::string_view::npos ? variabili.find(std::string(testo.substr(i + 1, fine - i - 1)))
                                                    : variabili.end();
      if (v != variabili.end()) {
        uscita += v->second;
        i = fine + 1;
      } else {
        uscita.push_back(testo[i++]);
      }
    }
    return uscita;
  }

 private:
  class Finta final : public FirewallCom::Policy {
   public:
    explicit Finta(const FirewallFinto& f) : f_(f) {}
    std::int32_t ProfiliCorrenti() const override { return f_.inUso; }
    FirewallCom::LetturaProfilo Profilo(std::int32_t tipo) const override {
      const auto p = f_.profili.find(tipo);
      return p != f_.profili.end() ? p->second : FirewallCom::LetturaProfilo{};
    }
    void Regole(const std::function<void(const FirewallCom::Regola&)>& ciascuna) const override {
      for (std::size_t i = 0; i < f_.regole.size(); ++i) {
        // With RegoleAMeta exactly regoleFinoAlGuasto rules reach the callback before the throw;
        // if that count is not below the number of rules, the walk completes normally.
        if (f_.guasto == Guasto::RegoleAMeta && i == f_.regoleFinoAlGuasto) throw std::runtime_error("RPC non disponibile");
        ciascuna(f_.regole[i]);
      }
    }

   private:
    // A Finta must not outlive the FirewallFinto it refers to.
    const FirewallFinto& f_;
  };

  FirewallCom::SistemaSostituito sostituito_;
};

// How the firewall's batch lines name netsh: System32's, by its full path, between quotes.
inline std::string Netsh() { return Comando::ProgrammaBatch("netsh.exe").value_or("(no system folder)"); }

}  // namespace torvin::prova
