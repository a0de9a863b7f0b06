// Area 11: the startup entries, with a switch-off and switch-on round of a harmless entry of the
// test's own under the current user's Run key, removed at the end whatever happened.

#include "engine/sezioni/avvio.h"
#include "engine/sezioni/avvio_sistema.h"
#include "engine/base/unicode.h"
#include "selfcheck/aree.h"
#include "selfcheck/chiavi_fatte.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"

#include <algorithm>
#include <optional>

namespace torvin::Collaudo {

namespace {

// Cerca matches entries by this exact name, and RimettiAvvio deletes the value of this name under
// both keys.
constexpr const char* Prova = "TorvinCollaudoAvvio";
constexpr const char* Run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* ApprovatoRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Each call lists afresh, so it shows the state after the last change. The first entry with the
// test name is moved out of the temporary list; nullopt when none is found.
std::optional<VoceAvvio> Cerca() {
  for (VoceAvvio& v : torvin::Avvio::Elenco()) {
    if (v.Nome == Prova) return std::move(v);
  }
  return std::nullopt;
}

}  // namespace

// The entry and its on/off record, then the keys the round made for them.
bool RimettiAvvio(const Json& voce) {
  namespace Chiavi = torvin::Avvio::Sistema;
  // Both deletions always run, but && stops at the first false, so the keys the round created are
  // removed only after both values are gone. True needs all three steps to succeed.
  const std::vector<std::string> fatte = ChiaviFatte(voce, {Run, ApprovatoRun});
  const bool valore = Chiavi::Elimina(torvin::Avvio::Alveare::Utente, Run, Prova);
  const bool approvato = Chiavi::Elimina(torvin::Avvio::Alveare::Utente, ApprovatoRun, Prova);
  return valore && approvato && TogliChiaviFatte(fatte);
}

void Avvio() {
  using torvin::Avvio::Alveare;
  namespace Chiavi = torvin::Avvio::Sistema;

  const std::vector<VoceAvvio> elenco = torvin::Avvio::Elenco();
  Verifica("avvio: qualcosa parte da solo", !elenco.empty(),
           "nessun elemento di avvio trovato (sospetto: di solito ce n'e' almeno uno)");
  Verifica("avvio: hanno tutti un nome",
           std::all_of(elenco.begin(), elenco.end(), [](const VoceAvvio& v) { return !Rifila(v.Nome).empty(); }),
           "qualcuno e' senza nome");
  Verifica("avvio: si sa dove sta scritto acceso o spento",
           std::all_of(elenco.begin(), elenco.end(),
                       [](const VoceAvvio& v) { return !v.Chiave.empty() && !v.NomeValore.empty(); }),
           "una voce non dice dove si accende e si spegne");

  bool trovata = false;
  std::optional<Promemoria> promemoria;
  try {
    // Which of the two keys are missing is taken before the write, so the restore removes only
    // keys that this round created.
    promemoria.emplace(Json{{"cosa", "avvio"}, {"chiavi_nuove", ChiaviMancanti({Run, ApprovatoRun})}});
    // The command only exits, so the entry does nothing if it ever runs at logon.
    if (!Chiavi::ScriviTesto(Alveare::Utente, Run, Prova, "C:\\Windows\\System32\\cmd.exe /c exit")) {
      throw std::runtime_error(std::string("non riesco a scrivere ") + Prova + " nella chiave Run");
    }
    const std::optional<VoceAvvio> voce = Cerca();
    trovata = voce.has_value();
    Verifica("avvio: la voce di prova compare", trovata, "non trovata");
    if (trovata) {
      Verifica("avvio: nasce accesa", !voce->Disabilitato, "risulta gia' spenta");
      // Both switches are applied to the entry as first read; Cerca reads again after each one to
      // see the real state.
      torvin::Avvio::Applica({*voce}, false);
      DopoIlCambio("avvio");
      const auto spenta = Cerca();
      Verifica("avvio: spegnere funziona", spenta && spenta->Disabilitato, "dopo lo spegnimento risulta ancora accesa");
      Verifica("avvio: spegnere non cancella la voce", spenta.has_value(),
               "la voce e' sparita dall'elenco invece di restare spenta");
      torvin::Avvio::Applica({*voce}, true);
      const auto accesa = Cerca();
      Verifica("avvio: riaccendere funziona", accesa && !accesa->Disabilitato,
               "dopo la riaccensione risulta ancora spenta");
    }
  } catch (const std::exception& e) {
    Fallisci("avvio: giro di prova interrotto", e.what());
  }
  // The entry and the on/off record the round wrote, and the keys it made for them.
  try {
    // Restore errors are swallowed here, unlike the round's own failures, which are reported
    // above.
    if (promemoria) promemoria->Rimetti();
  } catch (...) {
  }
  // The counts appear only when the test entry was seen. Because elenco was taken before the
  // write, the test entry is not among them.
  if (!trovata) return;

  // Applies a condition to the list taken before the write and returns the count as text.
  const auto conta = [&](auto condizione) {
    return std::to_string(std::count_if(elenco.begin(), elenco.end(), condizione));
  };
  Informa(conta([](const VoceAvvio& v) { return !v.Sistema; }) + " tuoi, " +
          conta([](const VoceAvvio& v) { return v.Sistema; }) + " di tutti, " +
          conta([](const VoceAvvio& v) { return v.Disabilitato; }) + " gia' spenti");
}

}  // namespace torvin::Collaudo
