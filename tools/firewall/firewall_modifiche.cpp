// Firewall changes: netsh commands in one elevated batch. Every path and rule name goes into its
// line through the batch runner's quoting, so a "%" in a folder name stays a "%" and nothing in
// a name can end the value or start a second command.

#include "tools/firewall/firewall.h"

#include "engine/base/unicode.h"
#include "engine/lingua.h"
#include "tools/esecuzione/esecuzione.h"
#include "tools/firewall/firewall_com.h"

#include <exception>

namespace torvin::Firewall {

namespace {

std::string Profilo(std::string_view netsh, bool acceso) {
  return "netsh advfirewall set " + std::string(netsh) + "profile state " + (acceso ? "on" : "off");
}

// A kind that names a program; the others act on profiles.
bool ConPercorso(std::string_view tipo) { return tipo == "programma" || tipo == "crea" || tipo == "rimuovi"; }

void Aggiungi(std::vector<std::string>& comandi, const Azione& a) {
  if (a.Tipo == "attivo") {
    for (const RigaProfilo& riga : TabellaProfili) comandi.push_back(Profilo(riga.Netsh, a.Valore));
    return;
  }
  for (const RigaProfilo& riga : TabellaProfili) {
    if (a.Tipo == riga.Nome) {
      comandi.push_back(Profilo(riga.Netsh, a.Valore));
      return;
    }
  }
  if (!ConPercorso(a.Tipo) || a.Percorso.empty()) return;
  const auto programma = Comando::ValoreBatch(a.Percorso);
  if (!programma) return;

  if (a.Tipo == "programma") {
    comandi.push_back("netsh advfirewall firewall set rule name=all program=" + *programma + " new enable=" +
                      (a.Valore ? "yes" : "no"));
  } else if (a.Tipo == "crea") {
    for (const Direzione verso : Versi(a.Verso)) {
      const bool entrata = verso == Direzione::Entrata;
      const auto nome = Comando::ValoreBatch(EtichettaRegola(a.Percorso, entrata, !a.Valore));
      if (!nome) continue;
      comandi.push_back("netsh advfirewall firewall add rule name=" + *nome + " dir=" + (entrata ? "in" : "out") +
                        " action=" + (a.Valore ? "allow" : "block") + " program=" + *programma +
                        " enable=yes profile=any");
    }
  } else {
    for (const std::string& regola : RegoleNostre(a.Percorso)) {
      if (const auto nome = Comando::ValoreBatch(regola)) {
        comandi.push_back("netsh advfirewall firewall delete rule name=" + *nome);
      }
    }
  }
}

}  // namespace

std::string Testo(const Azione& a) {
  return "Azione { Tipo = " + a.Tipo + ", Percorso = " + a.Percorso + ", Valore = " + (a.Valore ? "True" : "False") +
         ", Verso = " + a.Verso + ", Nome = " + a.Nome + " }";
}

std::ostream& operator<<(std::ostream& uscita, const Azione& azione) { return uscita << Testo(azione); }

std::vector<Direzione> Versi(std::string_view verso) {
  if (verso == "entrata") return {Direzione::Entrata};
  if (verso == "uscita") return {Direzione::Uscita};
  return {Direzione::Entrata, Direzione::Uscita};
}

std::string EtichettaRegola(std::string_view percorso, bool entrata, bool blocca) {
  std::string nome = NomeProgramma(percorso);
  if (nome.empty()) nome = "programma";
  return std::string(Marchio) + " " + nome + " (" + (entrata ? "in entrata" : "in uscita") + ", " +
         (blocca ? "blocca" : "consenti") + ")";
}

std::vector<std::string> RegoleNostre(std::string_view percorso) {
  std::vector<std::string> nomi;
  try {
    const auto policy = FirewallCom::Sistema::Attuale().CreaPolicy();
    if (!policy) return nomi;
    policy->Regole([&](const FirewallCom::Regola& regola) {
      if (ENostra(regola.Nome) && UgualeIC(NormalizzaPercorso(regola.Applicazione), percorso)) {
        nomi.push_back(regola.Nome);
      }
    });
  } catch (const std::exception&) {
    // What was found until the failure is removed; the rest stays.
  }
  return nomi;
}

std::vector<std::string> Comandi(const std::vector<Azione>& azioni) {
  std::vector<std::string> comandi;
  for (const Azione& a : azioni) Aggiungi(comandi, a);
  return comandi;
}

std::optional<std::string> Applica(const std::vector<Azione>& azioni) {
  const std::vector<std::string> comandi = Comandi(azioni);
  if (comandi.empty()) return std::nullopt;
  const Esecuzione::EsitoBatch esito = Esecuzione::EseguiBatch({Esecuzione::Variante::Firewall, comandi, "", 0});
  if (esito.Fatto) return std::nullopt;
  return esito.Errore.value_or(Lingua::Testo("man.err.infondo"));
}

}  // namespace torvin::Firewall
