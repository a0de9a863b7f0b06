// Firewall changes: netsh commands in one elevated batch. Every path and rule name goes into its
// line through the batch runner's quoting, so a "%" in a folder name stays a "%" and nothing in
// a name can end the value or start a second command.

#include "tools/firewall/firewall.h"

#include "engine/base/unicode.h"
#include "engine/lingua.h"
#include "tools/esecuzione/esecuzione.h"
#include "tools/firewall/firewall_com.h"

#include <exception>
#include <optional>
#include <unordered_set>

namespace torvin::Firewall {

namespace {

std::string Profilo(const std::string& netsh, std::string_view profilo, bool acceso) {
  return netsh + " advfirewall set " + std::string(profilo) + "profile state " + (acceso ? "on" : "off");
}

// A kind that names a program; the others act on profiles.
bool ConPercorso(std::string_view tipo) { return tipo == "programma" || tipo == "crea" || tipo == "rimuovi"; }

// One of our rules: its name, and its program as the rule stores it.
struct RegolaNostra {
  std::string Nome;
  std::string Programma;
};

std::vector<RegolaNostra> Nostre(std::string_view percorso) {
  std::vector<RegolaNostra> trovate;
  try {
    const auto policy = FirewallCom::Sistema::Attuale().CreaPolicy();
    if (!policy) return trovate;
    policy->Regole([&](const FirewallCom::Regola& regola) {
      if (ENostra(regola.Nome) && UgualeIC(NormalizzaPercorso(regola.Applicazione), percorso)) {
        trovate.push_back({regola.Nome, regola.Applicazione});
      }
    });
  } catch (const std::exception&) {
    // What was found until the failure is removed; the rest stays.
  }
  return trovate;
}

class Preparazione {
 public:
  Piano piano;

  // The lines that can be written are run; an action that lost any line is reported once, with
  // the first reason.
  void Aggiungi(const Azione& a) {
    perche_ = {};
    Righe(a);
    if (perche_.empty()) return;
    const std::string quale = a.Tipo + (a.Percorso.empty() ? "" : " " + a.Percorso);
    piano.Scartate.push_back(Lingua::Formatta("fwe.err.scartata", {quale, Lingua::Testo(perche_)}));
  }

 private:
  void Righe(const Azione& a) {
    // System32's own, by its full path: the elevated batch must never run a netsh found elsewhere.
    if (!netsh_) return Scarta("fwe.err.sistema");
    const std::string& netsh = *netsh_;
    if (a.Tipo == "attivo") {
      for (const RigaProfilo& riga : TabellaProfili) Riga(Profilo(netsh, riga.Netsh, a.Valore));
      return;
    }
    for (const RigaProfilo& riga : TabellaProfili) {
      if (a.Tipo == riga.Nome) {
        Riga(Profilo(netsh, riga.Netsh, a.Valore));
        return;
      }
    }
    if (!ConPercorso(a.Tipo)) return;
    if (a.Percorso.empty()) return Scarta("fwe.err.senzapercorso");
    const auto programma = Comando::ValoreBatch(a.Percorso);
    if (!programma) return Scarta("fwe.err.percorso");

    if (a.Tipo == "programma") {
      Riga(netsh + " advfirewall firewall set rule name=all program=" + *programma + " new enable=" + (a.Valore ? "yes" : "no"));
    } else if (a.Tipo == "crea") {
      for (const Direzione verso : Versi(a.Verso)) {
        const bool entrata = verso == Direzione::Entrata;
        const auto nome = Comando::ValoreBatch(EtichettaRegola(a.Percorso, entrata, !a.Valore));
        if (!nome) return Scarta("fwe.err.regola");
        Riga(netsh + " advfirewall firewall add rule name=" + *nome + " dir=" + (entrata ? "in" : "out") +
             " action=" + (a.Valore ? "allow" : "block") + " program=" + *programma + " enable=yes profile=any");
      }
    } else {
      // netsh deletes every rule a line matches: of two rules alike, a second line would find
      // none left and fail.
      std::unordered_set<std::string, HashIC, UgualeICFn> righe;
      for (const RegolaNostra& regola : Nostre(a.Percorso)) {
        const auto nome = Comando::ValoreBatch(regola.Nome);
        if (!nome) {
          Scarta("fwe.err.regola");
          continue;
        }
        // The rule's program as stored is what netsh matches; one it cannot take is the path
        // the rule was found by, equal to it but for letter case and variables.
        const auto suo = Comando::ValoreBatch(regola.Programma);
        std::string riga =
            netsh + " advfirewall firewall delete rule name=" + *nome + " program=" + suo.value_or(*programma);
        if (righe.insert(riga).second) Riga(std::move(riga));
      }
    }
  }

  void Riga(std::string comando) {
    if (!Comando::EntroRigaCmd(comando)) return Scarta("fwe.err.lunga");
    piano.Comandi.push_back(std::move(comando));
  }

  void Scarta(std::string_view perche) {
    if (perche_.empty()) perche_ = perche;
  }

  std::string_view perche_;
  const std::optional<std::string> netsh_ = Comando::ProgrammaBatch("netsh.exe");
};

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
  for (RegolaNostra& regola : Nostre(percorso)) nomi.push_back(std::move(regola.Nome));
  return nomi;
}

Piano Prepara(const std::vector<Azione>& azioni) {
  Preparazione preparazione;
  for (const Azione& a : azioni) preparazione.Aggiungi(a);
  return std::move(preparazione.piano);
}

std::vector<std::string> Comandi(const std::vector<Azione>& azioni) { return Prepara(azioni).Comandi; }

std::optional<Rifiuto> Applica(const std::vector<Azione>& azioni) {
  const Piano piano = Prepara(azioni);
  std::optional<Rifiuto> batch;
  if (!piano.Comandi.empty()) {
    // netsh answers 0 when it made the change, and any other code when it did not.
    const std::vector<Esecuzione::Passo> passi(piano.Comandi.begin(), piano.Comandi.end());
    const Esecuzione::EsitoBatch esito = Esecuzione::EseguiBatch({Esecuzione::Variante::Firewall, passi, "", 0});
    if (!esito.Fatto) batch = esito.Perche.value_or(Rifiuto("manutenzione.infondo"));
  }
  // The batch's refusal alone keeps its code; with changes left out it is one line among theirs.
  if (piano.Scartate.empty()) return batch;
  std::vector<std::string> errori;
  if (batch) errori.push_back(batch->Testo);
  errori.insert(errori.end(), piano.Scartate.begin(), piano.Scartate.end());
  std::string testo;
  for (const std::string& e : errori) testo += (testo.empty() ? "" : "; ") + e;
  return Rifiuto("firewall.errori", testo, {testo});
}

}  // namespace torvin::Firewall
