// What the engine answers, told in the page's own words and in its current language: a refusal as
// one message that says what to do next, a move as what became of every item the user picked.
// The engine words its refusals in fixed Italian (a few follow its language instead); each one the
// page knows is an entry below, and a text it does not know is shown as it comes. Every message is
// worded again from the reply whenever it is drawn, so a language switch words it anew. No status
// code is ever shown: the same situation reads the same whichever route answered it.

import { Conteggio } from './formato.js';
import { Lingua, T } from './testi.js';

// The engine's texts as it writes them, {0}-style places standing for what varies. `parole` is
// the page's key, given those places as its arguments; without it the text is said as the engine
// says it in the page's language. A text with both languages follows the engine's language
// (`chiave` names it in the engine's own table). `se`: only when the reply holds that list,
// non-empty. `tipo`: the notice's kind, "errore" when not said. The first entry that fits wins.
const Rifiuti = [
  // Moves to the Recycle Bin and what they find changed since the scan.
  { chiave: 'rit.cambiato', motore: ["cambiato dopo l'analisi: analizza di nuovo", 'changed since the scan: scan again'], parole: 'rif.dopo_analisi' },
  { chiave: 'rit.cambiato.cartella', motore: ["cambiato dopo l'analisi: forse un programma lo sta usando; chiudilo, poi analizza di nuovo", 'changed since the scan: a program may be using it; close it, then scan again'], parole: 'rif.cartella_in_uso' },
  { chiave: 'spost.non_registrato', motore: ["spostato, ma il registro delle operazioni non si è potuto scrivere: lo spostamento non si annulla dal programma ({0})", 'moved, but the action journal could not be written: the move cannot be undone from the program ({0})'], parole: 'rif.non_registrato' },
  { motore: 'niente da cestinare', se: 'cambiati', parole: 'rif.dopo_analisi' },
  { motore: 'niente da cestinare', se: 'spariti', parole: 'rif.dopo_analisi' },
  { motore: 'niente da cestinare', se: 'saltati', parole: 'rif.elenco_vecchio' },
  { motore: 'niente da cestinare', parole: 'rif.niente' },
  { motore: "sarebbe l'ultima copia: non la cestino", parole: 'rif.ultima_copia' },
  { chiave: 'spost.tenuta_cambiata', motore: ["nulla del gruppo di file identici è stato spostato: la copia da tenere è cambiata dopo l'analisi o non c'è più", 'nothing of the set of identical files was moved: the copy to keep changed since the scan or is gone'], parole: 'rif.tenuta_cambiata' },
  { motore: "l'elenco e' cambiato: aggiorna la pagina", parole: 'rif.elenco_vecchio' },
  { motore: 'nessun duplicato in elenco', parole: 'rif.nessun_duplicato' },
  // The page's lists are older than the engine's.
  { motore: 'gruppo inesistente', parole: 'rif.elenco_vecchio' },
  { motore: 'categoria inesistente', parole: 'rif.elenco_vecchio' },
  { motore: 'categoria non cestinabile', parole: 'rif.elenco_vecchio' },
  { motore: 'nessuna copia corrisponde', parole: 'rif.elenco_vecchio' },
  { motore: 'nessun elemento trattabile', parole: 'rif.elenco_vecchio' },
  { motore: 'non esiste più', parole: 'rif.non_esiste' },
  // Requests the page should not send.
  { motore: 'selezione non valida', parole: 'rif.selezione' },
  { motore: 'elenco non valido: {0}', parole: 'rif.richiesta' },
  { motore: 'percorso mancante', parole: 'rif.richiesta' },
  { motore: 'pid mancante', parole: 'rif.richiesta' },
  { motore: 'percorso non consentito', parole: 'rif.percorso' },
  { motore: 'sezione inesistente', parole: 'rif.sezione' },
  { motore: 'non ancora implementato: {0}', parole: 'rif.non_implementato', tipo: 'attenzione' },
  { motore: 'ponte assente', parole: 'app.senza_ponte' },
  { motore: 'errore sconosciuto', parole: 'rif.sconosciuto' },
  // Scans, programs, the journal, the language.
  { motore: 'scansione già in corso', parole: 'rif.analisi_in_corso', tipo: 'attenzione' },
  { motore: '{0} non dichiara un programma di disinstallazione', parole: 'rif.senza_disinstallatore' },
  { motore: 'operazione non trovata', parole: 'rif.operazione' },
  { motore: 'indice non valido', parole: 'rif.indice' },
  { motore: 'operazione illeggibile nel registro', parole: 'rif.illeggibile' },
  { chiave: 'fwe.err.lingua', motore: ['lingua non disponibile', 'language not available'], parole: 'rif.lingua' },
  // An undo, item by item: the file name, then why it stayed in the Recycle Bin.
  { motore: '{0}: il posto di partenza è di nuovo occupato', parole: 'rif.rip_occupato' },
  { motore: '{0}: non è più nel Cestino (svuotato o già ripristinato)', parole: 'rif.rip_svuotato' },
  { motore: '{0}: non so dove sia finito nel Cestino', parole: 'rif.rip_sconosciuto' },
  { motore: '{0}: il posto di partenza non è un percorso completo su un disco locale', parole: 'rif.rip_non_locale' },
  { motore: "{0}: non è un elemento del Cestino di questo utente", parole: 'rif.rip_altrui' },
  // The disk map.
  { motore: 'percorso fuori dalla cartella utente', parole: 'rif.mappa_fuori' },
  { motore: 'cartella non trovata', parole: 'rif.mappa_assente' },
  { motore: 'cartella non leggibile (permessi)', parole: 'rif.mappa_permessi' },
  { motore: 'cartella non leggibile', parole: 'rif.mappa_illeggibile' },
  // Closing a program politely.
  { motore: "non c'e' piu': si e' chiuso da solo", parole: 'rif.proc_chiuso', tipo: 'attenzione' },
  { motore: "{0} non ha una finestra: non lo chiudo di forza. Se e' un servizio, si ferma dai Servizi di Windows", parole: 'rif.proc_senza_finestra' },
  { motore: 'non ha accettato la richiesta di chiusura', parole: 'rif.proc_rifiutata' },
  { motore: "ha ricevuto la richiesta ma e' ancora aperto: probabilmente sta chiedendo se salvare", parole: 'rif.proc_ancora_aperto', tipo: 'attenzione' },
  { motore: 'non ho il permesso di chiuderlo: appartiene a un altro utente o al sistema', parole: 'rif.proc_permesso' },
  { motore: 'non riuscito', parole: 'rif.proc_non_riuscito' },
  // What runs with administrator approval: startup entries, the firewall, maintenance.
  { motore: 'hai annullato la richiesta di amministratore: gli elementi di sistema non sono stati toccati', parole: 'rif.amministratore_annullato' },
  { motore: 'avvio del comando di amministratore non riuscito', parole: 'rif.amministratore_fallito' },
  { chiave: 'man.err.annullato', motore: ["l'autorizzazione di amministratore è stata annullata: nessuna operazione è stata eseguita", 'administrator approval was cancelled: nothing was done'], parole: 'rif.amministratore_annullato' },
  { chiave: 'man.err.elevazione', motore: ['la richiesta di autorizzazione di amministratore non è andata a buon fine: nessuna operazione è stata eseguita{0}', 'the request for administrator approval did not succeed: nothing was done{0}'], parole: 'rif.amministratore_fallito_codice' },
  { motore: 'nessuna modifica da applicare', parole: 'rif.fw_nessuna' },
  { motore: 'nessuna modifica trattabile', parole: 'rif.fw_non_trattabile' },
  { chiave: 'man.err.infondo', motore: ['i comandi non sono stati completati', 'the commands did not complete'], parole: 'rif.comandi_incompleti' },
  { chiave: 'man.err.prepara', motore: ['non è stato possibile preparare i comandi: {0}', 'the commands could not be prepared: {0}'], parole: 'rif.comandi_non_preparati' },
  { chiave: 'man.err.passo', motore: ['il comando {0} non è riuscito (codice di uscita {1})', 'the command {0} did not succeed (exit code {1})'] },
  { chiave: 'man.err.nonrisponde', motore: ["l'operazione non ha risposto entro {0} secondi ed è stata interrotta.", 'the operation did not respond within {0} seconds and was stopped.'] },
  { chiave: 'man.err.explorer', motore: ['Esplora file non è ripartito ({0}): avviarlo da Gestione attività con File > Esegui nuova attività, scrivendo explorer.', 'File Explorer did not start again ({0}): start it from Task Manager with File > Run new task, typing explorer.'] },
  { chiave: 'man.err.dischi', motore: ['Questo computer non riferisce lo stato dei dischi. Accade sulle macchine virtuali e su alcuni portatili.', 'This computer does not report disk status. This happens on virtual machines and on some laptops.'] },
  { chiave: 'man.err.nonimpl', motore: ['attività non implementata', 'task not implemented'], parole: 'rif.non_implementato', tipo: 'attenzione' },
  { chiave: 'man.err.sconosciuta', motore: ['attività sconosciuta', 'unknown task'], parole: 'rif.richiesta' },
  { chiave: 'rg.err.sconosciuta', motore: ['regolazione non riconosciuta', 'preference not recognised'], parole: 'rif.richiesta' },
  { chiave: 'rg.err.valore', motore: ['valore non previsto per questa regolazione', 'value not allowed for this preference'], parole: 'rif.regolazione_valore' },
  { chiave: 'rg.err.chiave', motore: ['non è stato possibile aprire la chiave', 'the key could not be opened'], parole: 'rif.regolazione_chiave' },
  // What a maintenance action did, as its card says it.
  { chiave: 'man.esito.dns', motore: ['La cache DNS è stata svuotata.', 'The DNS cache has been flushed.'] },
  { chiave: 'man.esito.explorer', motore: ['Esplora file è stato riavviato.', 'File Explorer has been restarted.'] },
  { chiave: 'man.esito.icone0', motore: ['Nessun elemento da rimuovere: la cache delle icone era già vuota.', 'Nothing to remove: the icon cache was already empty.'] },
  { chiave: 'man.esito.icone', motore: ['Rimossi {0} file di cache ({1}). Le icone vengono ridisegnate automaticamente.', 'Removed {0} cache files ({1}). Icons are redrawn automatically.'] },
  { chiave: 'man.esito.min0', motore: ['Nessun elemento da rimuovere: la cache delle miniature era già vuota.', 'Nothing to remove: the thumbnail cache was already empty.'] },
  { chiave: 'man.esito.min', motore: ['Rimossi {0} file di cache ({1}). Le anteprime vengono ricostruite aprendo le cartelle.', 'Removed {0} cache files ({1}). Previews are rebuilt as folders are opened.'] },
  { chiave: 'man.esito.rimasti', motore: ['{0} file di cache sono in uso da un programma e non sono stati rimossi: riprovare dopo aver riavviato il computer.', '{0} cache files are in use by a program and were not removed: try again after restarting the computer.'] },
  { chiave: 'man.esito.ricerca', motore: ["L'indice della ricerca è in ricostruzione. L'operazione richiederà alcune ore; nel frattempo la ricerca restituirà risultati incompleti.", 'The search index is being rebuilt. This will take several hours; in the meantime search will return incomplete results.'] },
  { chiave: 'man.esito.font', motore: ['La cache dei caratteri è stata ricostruita. Si raccomanda di riavviare il computer appena possibile: fino ad allora alcuni caratteri possono risultare errati.', 'The font cache has been rebuilt. Restarting the computer as soon as possible is recommended: until then some fonts may appear wrong.'] },
  { chiave: 'man.esito.store', motore: ['La cache dello Store è in fase di svuotamento: la finestra di console si chiude automaticamente e lo Store viene riaperto.', 'The Store cache is being cleared: the console window closes automatically and the Store reopens.'] },
  { chiave: 'man.esito.disco', motore: ['Il disco {0} è stato controllato. Nessuna modifica apportata: la verifica è di sola lettura. Eventuali errori vengono riportati da Windows nel Visualizzatore eventi.', 'Disk {0} has been checked. No changes were made: the check is read only. Any errors are reported by Windows in Event Viewer.'] },
  { chiave: 'man.esito.ripristino', motore: ['Punti di ripristino:', 'Restore points:'] },
];

// What a move's reply may carry besides its counts, each named by its line: a list of display
// paths or entries (at most a few; `conto` holds the whole count when the list is cut), worded with
// the count and the list; or a note, any other value: worded with that value, or without `parole`
// an engine text worded as the table above words it, left out when it is the entry `salvo`.
const Liste = [
  { chiave: 'cambiati', conto: 'cambiati_n', parole: 'esito.cambiati' },
  // Why they changed, when it says more than the line above: a folder a program may be using.
  { chiave: 'motivo', salvo: 'rit.cambiato' },
  { chiave: 'spariti', conto: 'spariti_n', parole: 'esito.spariti' },
  { chiave: 'ultima_copia', conto: 'ultima_copia_n', parole: 'esito.ultima_copia' },
  { chiave: 'saltati', conto: 'saltati_n', parole: 'esito.saltati' },
  // A move done that the journal does not hold: the page cannot undo it.
  { chiave: 'non_registrato' },
];

const Scappa = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
function Modello(testo) {
  return new RegExp(`^${testo.split(/\{\d+\}/).map(Scappa).join('([\\s\\S]*?)')}$`);
}
const Voci = Rifiuti.map((v) => ({ ...v, modelli: (Array.isArray(v.motore) ? v.motore : [v.motore]).map(Modello) }));

const Pieno = (x) => Array.isArray(x) && x.length > 0;

// The entry that fits a text of the engine, with its places, or null.
function Trova(testo, corpo = {}) {
  for (const voce of Voci) {
    if (voce.se && !Pieno(corpo[voce.se])) continue;
    for (const modello of voce.modelli) {
      const preso = modello.exec(testo);
      if (preso) return { voce, posti: preso.slice(1) };
    }
  }
  return null;
}

function Dici({ voce, posti }) {
  if (voce.parole) return T(voce.parole, ...posti);
  const testi = Array.isArray(voce.motore) ? voce.motore : [voce.motore];
  const testo = testi[Lingua() === 'en' && testi.length > 1 ? 1 : 0];
  return testo.replace(/\{(\d+)\}/g, (intero, n) => posti[n] ?? intero);
}

// An engine text of one or more lines in the page's words, line by line; a line of steps joined
// by "; " is said step by step when the page knows every one. What it does not know stays as is.
export function Righe(testo) {
  return String(testo).split('\n').map((riga) => {
    const passi = riga.split('; ').map((p) => Trova(p));
    if (passi.length > 1 && passi.every(Boolean)) return passi.map(Dici).join('; ');
    const trovata = Trova(riga);
    return trovata ? Dici(trovata) : riga;
  });
}

export function Parole(testo) {
  return Righe(testo).join('\n');
}

// The lines of a reply's lists and notes, in the table's order.
function RigheListe(corpo) {
  const righe = [];
  for (const l of Liste) {
    const valore = corpo[l.chiave];
    if (Array.isArray(valore)) {
      if (!valore.length) continue;
      const tutti = Number.isInteger(corpo[l.conto]) && corpo[l.conto] > valore.length ? corpo[l.conto] : valore.length;
      const altri = tutti > valore.length ? T('esito.altri', Conteggio(tutti - valore.length)) : '';
      righe.push(T(l.parole, Conteggio(tutti), valore.map(String).join(', ') + altri));
    } else if (valore !== undefined && valore !== null && valore !== false) {
      if (l.parole) {
        righe.push(T(l.parole, String(valore)));
      } else if (!l.salvo || Trova(String(valore))?.voce.chiave !== l.salvo) {
        righe.push(...Righe(valore));
      }
    }
  }
  return righe;
}

// What the plan tells of the picks it neither moved nor failed, beyond the lists above: each
// situation's list, its words, and the member that counts its picks when that is not the list's
// own length (a set held back names its copy to keep once, and counts every pick it held).
const Resoconto = [
  { chiave: 'con_cartella', parole: 'esito.con_cartella' },
  { chiave: 'doppi', parole: 'esito.doppi' },
  { chiave: 'tenuta_cambiata', parole: 'esito.tenuta_cambiata', scelte: 'trattenuti' },
];
const Intero = (x) => (Number.isInteger(x) && x > 0 ? x : 0);
const Lunghezza = (corpo, chiave) => (Pieno(corpo[chiave]) ? Math.max(corpo[chiave].length, Intero(corpo[`${chiave}_n`])) : 0);

function RigheResoconto(corpo) {
  return Resoconto.filter((r) => Pieno(corpo[r.chiave])).map((r) => {
    const voci = corpo[r.chiave];
    const tutte = Lunghezza(corpo, r.chiave);
    const altri = tutte > voci.length ? T('esito.altri', Conteggio(tutte - voci.length)) : '';
    return T(r.parole, Conteggio(r.scelte ? Intero(corpo[r.scelte]) || tutte : tutte), voci.map(String).join(', ') + altri);
  });
}

// How many picks the reply's lists account for besides the moved and the failed.
function Spiegate(corpo) {
  const liste = ['cambiati', 'spariti', 'ultima_copia', 'con_cartella', 'doppi'].reduce((n, k) => n + Lunghezza(corpo, k), 0);
  return liste + Intero(corpo.trattenuti);
}

// A refusal or failure ({stato, corpo} of a request) as {tipo, testo, dettagli}.
export function Rifiuto({ corpo }) {
  const err = typeof corpo?.err === 'string' ? corpo.err : '';
  const trovata = err ? Trova(err, corpo) : null;
  const righe = trovata ? [Dici(trovata)] : err ? Righe(err) : [T('rif.sconosciuto')];
  return { tipo: trovata?.voce.tipo ?? 'errore', testo: righe[0], dettagli: [...righe.slice(1), ...RigheListe(corpo ?? {}), ...RigheResoconto(corpo ?? {})] };
}

// A move's reply {"ok", "failed", lists} as {tipo, testo, dettagli}: of the `scelti` items the
// user picked, how many went, how many Windows could not move, and how many were left out, with
// the lists that name why.
export function EsitoMossa(corpo, scelti) {
  const mossi = Math.max(0, Number(corpo.ok) || 0);
  const falliti = Math.max(0, Number(corpo.failed) || 0);
  const tutti = Math.max(Number(scelti) || 0, mossi + falliti);
  const fuori = tutti - mossi - falliti;
  const liste = [...RigheListe(corpo), ...RigheResoconto(corpo)];
  // Each pick is told once: only what no list accounts for gets a line of its own.
  const resto = Math.max(0, fuori - Spiegate(corpo));
  const righe = [];
  if (falliti) righe.push(T('esito.falliti', Conteggio(falliti)));
  if (resto) righe.push(T(Pieno(corpo.saltati) ? 'esito.non_spostati' : 'esito.non_spostati_ignoti', Conteggio(resto)));
  return {
    tipo: falliti || fuori || liste.length ? 'attenzione' : 'ok',
    testo: T('esito.spostati', Conteggio(mossi), Conteggio(tutti)),
    dettagli: [...righe, ...liste],
  };
}

// For the tests: whether the page knows a text of the engine, and the engine texts it holds.
export const Conosciuto = (testo, corpo) => Trova(testo, corpo) !== null;
export const TestiDelMotore = Rifiuti.filter((v) => v.chiave).map((v) => ({ chiave: v.chiave, testi: v.motore }));
