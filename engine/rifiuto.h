#pragma once
// A refusal as the page receives it: a stable code beside the text for people. The page tells
// situations apart by the code and words each in its own language; the text is what the engine
// says, for a reader of the reply and for a page that does not know the code.
//
// Every code the program can send is a row of ElencoRifiuti, the one list (the page's tests read
// it to check that each has the page's words in both languages). A Codice can only be made from a
// row of it: a code missing from the list does not compile. Adding a situation is one row here,
// plus the page's two texts.

#include "engine/base/json.h"

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torvin {

namespace File {
struct Nostro;
}

// Where a refusal's text comes from.
enum class Fonte {
  Fisso,   // a fixed Italian text of the program, {0}-style places filled from the values
  Chiave,  // a key of the text table, in the current language
  Dato,    // given by whoever makes it (a system message, a text already worded)
};

struct VoceRifiuto {
  std::string_view Codice;  // lower-case letters, digits, ".", "_", "-"; dotted by room
  Fonte Da;
  std::string_view Testo;   // the fixed text or the key; empty for Dato
};

// clang-format off
inline constexpr VoceRifiuto ElencoRifiuti[] = {
    // The router and its routes.
    {"api.sconosciuto", Fonte::Fisso, "errore sconosciuto"},
    {"api.eccezione", Fonte::Dato, ""},
    {"api.non_implementato", Fonte::Fisso, "non ancora implementato: {0}"},
    {"api.elenco_non_valido", Fonte::Fisso, "elenco non valido: {0}"},
    {"api.sezione_inesistente", Fonte::Fisso, "sezione inesistente"},
    {"api.scansione_in_corso", Fonte::Fisso, "scansione già in corso"},
    {"api.categoria_inesistente", Fonte::Fisso, "categoria inesistente"},
    {"api.gruppo_inesistente", Fonte::Fisso, "gruppo inesistente"},
    {"api.selezione_non_valida", Fonte::Fisso, "selezione non valida"},
    {"api.nessun_elemento_trattabile", Fonte::Fisso, "nessun elemento trattabile"},
    {"api.senza_disinstallatore", Fonte::Fisso, "{0} non dichiara un programma di disinstallazione"},
    {"api.percorso_mancante", Fonte::Fisso, "percorso mancante"},
    {"api.percorso_non_consentito", Fonte::Fisso, "percorso non consentito"},
    {"api.non_esiste", Fonte::Fisso, "non esiste più"},
    {"api.apertura", Fonte::Dato, ""},
    {"api.pid_mancante", Fonte::Fisso, "pid mancante"},
    {"api.lingua", Fonte::Chiave, "fwe.err.lingua"},
    {"api.fw_nessuna_modifica", Fonte::Fisso, "nessuna modifica da applicare"},
    {"api.fw_non_trattabile", Fonte::Fisso, "nessuna modifica trattabile"},
    {"api.operazione_non_trovata", Fonte::Fisso, "operazione non trovata"},
    {"api.indice_non_valido", Fonte::Fisso, "indice non valido"},
    {"api.operazione_illeggibile", Fonte::Fisso, "operazione illeggibile nel registro"},
    // The plan behind every move.
    {"piano.categoria_non_cestinabile", Fonte::Fisso, "categoria non cestinabile"},
    {"piano.gruppo_inesistente", Fonte::Fisso, "gruppo inesistente"},
    {"piano.nessun_duplicato", Fonte::Fisso, "nessun duplicato in elenco"},
    {"piano.nessuna_copia", Fonte::Fisso, "nessuna copia corrisponde"},
    {"piano.niente", Fonte::Fisso, "niente da cestinare"},
    {"piano.ultima_copia", Fonte::Fisso, "sarebbe l'ultima copia: non la cestino"},
    {"piano.cambiato", Fonte::Chiave, "rit.cambiato"},
    {"piano.cartella_in_uso", Fonte::Chiave, "rit.cambiato.cartella"},
    {"piano.elenco_cambiato", Fonte::Fisso, "l'elenco e' cambiato: aggiorna la pagina"},
    {"piano.tenuta_cambiata", Fonte::Chiave, "spost.tenuta_cambiata"},
    // Why one item stayed in the Recycle Bin; the route puts the file name before it (the page
    // words it with the name as its first value).
    {"ripristino.dove_ignoto", Fonte::Fisso, "non so dove sia finito nel Cestino"},
    {"ripristino.non_locale", Fonte::Fisso, "il posto di partenza non è un percorso completo su un disco locale"},
    {"ripristino.altrui", Fonte::Fisso, "non è un elemento del Cestino di questo utente"},
    {"ripristino.svuotato", Fonte::Fisso, "non è più nel Cestino (svuotato o già ripristinato)"},
    {"ripristino.occupato", Fonte::Fisso, "il posto di partenza è di nuovo occupato"},
    {"ripristino.altra_cartella", Fonte::Fisso, "la cartella di partenza non è più quella da cui è stato spostato"},
    {"ripristino.sistema", Fonte::Dato, ""},
    // Claimed by another restore of the same entry that is still running (another window): that
    // one puts it back and marks it.
    {"ripristino.gia_ripristinato", Fonte::Fisso, "lo sta già rimettendo a posto un'altra finestra del programma"},
    // Not noted in the journal before its move (the system's text as the value): it stays.
    {"ripristino.non_annotato", Fonte::Dato, ""},
    // The action journal: its write refused by the system, or held by another window of the
    // program past the wait. Nothing moves whose line the journal could not take first.
    {"registro.non_scritto", Fonte::Chiave, "registro.non_scritto"},
    {"registro.occupato", Fonte::Chiave, "registro.occupato"},
    // Items back in place whose journal line could not be rewritten to say so.
    {"ripristino.riscrittura", Fonte::Chiave, "ripristino.riscrittura"},
    // The program's own files and folders.
    {"file.collegamento", Fonte::Dato, ""},
    {"file.estraneo", Fonte::Dato, ""},
    {"file.assente", Fonte::Dato, ""},
    {"file.troppo_grande", Fonte::Dato, ""},
    {"file.fallito", Fonte::Dato, ""},
    // Closing a program politely.
    {"processi.chiuso", Fonte::Fisso, "non c'e' piu': si e' chiuso da solo"},
    {"processi.senza_finestra", Fonte::Fisso, "{0} non ha una finestra: non lo chiudo di forza. Se e' un servizio, si ferma dai Servizi di Windows"},
    {"processi.rifiutata", Fonte::Fisso, "non ha accettato la richiesta di chiusura"},
    {"processi.ancora_aperto", Fonte::Fisso, "ha ricevuto la richiesta ma e' ancora aperto: probabilmente sta chiedendo se salvare"},
    {"processi.permesso", Fonte::Fisso, "non ho il permesso di chiuderlo: appartiene a un altro utente o al sistema"},
    {"processi.non_riuscito", Fonte::Fisso, "non riuscito"},
    {"processi.sistema", Fonte::Dato, ""},
    // Switching machine-wide startup entries with one elevated command.
    {"avvio.voce_cambiata", Fonte::Chiave, "av.voce_cambiata"},
    {"avvio.annullato", Fonte::Fisso, "hai annullato la richiesta di amministratore: gli elementi di sistema non sono stati toccati"},
    {"avvio.non_avviato", Fonte::Fisso, "avvio del comando di amministratore non riuscito"},
    {"avvio.sistema", Fonte::Dato, ""},
    // The elevated batch of maintenance and firewall changes, and the maintenance actions.
    {"manutenzione.prepara", Fonte::Chiave, "man.err.prepara"},
    {"manutenzione.annullato", Fonte::Chiave, "man.err.annullato"},
    {"manutenzione.elevazione", Fonte::Chiave, "man.err.elevazione"},
    {"manutenzione.infondo", Fonte::Chiave, "man.err.infondo"},
    {"manutenzione.passi", Fonte::Dato, ""},
    {"manutenzione.nonimpl", Fonte::Chiave, "man.err.nonimpl"},
    {"manutenzione.sconosciuta", Fonte::Chiave, "man.err.sconosciuta"},
    {"manutenzione.dischi", Fonte::Chiave, "man.err.dischi"},
    {"manutenzione.explorer", Fonte::Chiave, "man.err.explorer"},
    {"manutenzione.rimasti", Fonte::Chiave, "man.esito.rimasti"},
    {"manutenzione.eccezione", Fonte::Dato, ""},
    {"firewall.errori", Fonte::Dato, ""},
    {"firewall.lettura", Fonte::Dato, ""},
    // The update channel.
    {"aggiornamenti.versione_ignota", Fonte::Fisso, "il canale non dice che versione c'e'"},
    {"aggiornamenti.non_verificato", Fonte::Chiave, "firma.nonverificato"},
    {"aggiornamenti.irraggiungibile", Fonte::Fisso, "canale aggiornamenti non raggiungibile"},
    {"aggiornamenti.in_corso", Fonte::Fisso, "un aggiornamento e' gia' in corso"},
    {"aggiornamenti.errore", Fonte::Dato, ""},
    // The registry tweaks.
    {"regolazioni.sconosciuta", Fonte::Chiave, "rg.err.sconosciuta"},
    {"regolazioni.valore", Fonte::Chiave, "rg.err.valore"},
    {"regolazioni.chiave", Fonte::Chiave, "rg.err.chiave"},
    {"regolazioni.sistema", Fonte::Dato, ""},
    // The disk map.
    {"mappa.fuori", Fonte::Fisso, "percorso fuori dalla cartella utente"},
    {"mappa.assente", Fonte::Fisso, "cartella non trovata"},
    {"mappa.permessi", Fonte::Fisso, "cartella non leggibile (permessi)"},
    {"mappa.illeggibile", Fonte::Fisso, "cartella non leggibile"},
};
// clang-format on

// A code of the list, checked when the program is compiled.
class Codice {
 public:
  consteval Codice(const char* codice) : indice_(Posizione(codice)) {}
  const VoceRifiuto& Voce() const { return ElencoRifiuti[indice_]; }
  std::string_view Testo() const { return Voce().Codice; }

 private:
  static consteval std::size_t Posizione(std::string_view codice) {
    for (std::size_t i = 0; i < std::size(ElencoRifiuti); ++i) {
      if (ElencoRifiuti[i].Codice == codice) return i;
    }
    throw std::logic_error("codice fuori dall'elenco");
  }
  std::size_t indice_;
};

struct Rifiuto {
  // The text from the list: the fixed text or the table's, with the values in its places.
  explicit Rifiuto(torvin::Codice codice, std::vector<std::string> valori = {});
  // A text given whole (Fonte::Dato), with the values the page words it with.
  Rifiuto(torvin::Codice codice, std::string testo, std::vector<std::string> valori);

  std::string_view Id;  // the code
  std::string Testo;
  std::vector<std::string> Valori;

  bool operator==(const Rifiuto&) const = default;
  // What a person reads of it.
  bool operator==(std::string_view testo) const { return Testo == testo; }
};

// What the file layer said of one of the program's own files, by what stood there; its text, in
// the current language, is the value the page words it with.
Rifiuto RifiutoDi(const File::Nostro& esito);

// A refusal or note placed under `chiave` of a reply: its text there, its code and values under
// the key with "_codice" and "_valori" added, or under "codice" and "valori" for "err". The
// values are written only when there are any.
void ScriviRifiuto(Json& risposta, std::string_view chiave, const Rifiuto& rifiuto);
// {"err": text, "codice": code}, with "valori" when it has any.
Json ErroreJson(const Rifiuto& rifiuto);

// A refusal thrown from deep inside the engine; the router answers it with its code.
class Eccezione : public std::runtime_error {
 public:
  explicit Eccezione(Rifiuto rifiuto) : std::runtime_error(rifiuto.Testo), rifiuto_(std::move(rifiuto)) {}
  const Rifiuto& Perche() const { return rifiuto_; }

 private:
  Rifiuto rifiuto_;
};

}  // namespace torvin
