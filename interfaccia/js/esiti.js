// What the engine answers, told in the page's own words and in its current language: a refusal as
// one message that says what to do next, a move as what became of every item the user picked.
// Every refusal and note of the engine carries a stable code beside its text ("codice", or the
// note's key with "_codice" added) and the values its places hold ("valori"); the page words the
// code, never the text, and shows the text as it comes only for a code it does not know. Every
// message is worded again from the reply whenever it is drawn, so a language switch words it anew.
// No status code is ever shown: the same situation reads the same whichever route answered it.

import { Conteggio } from './formato.js';
import { T, ChiaviPagina } from './testi.js';

// Codes worded by a key the page shares among several situations; any other code is worded by the
// key "cod." and the code. `parole` is given the reply's values as its arguments. A list of forms
// takes the first whose `se` list the reply holds, non-empty. `tipo`: the notice's kind, "errore"
// when not said.
const Condivisi = {
  'api.sconosciuto': { parole: 'rif.sconosciuto' },
  'api.non_implementato': { parole: 'rif.non_implementato', tipo: 'attenzione' },
  'api.elenco_non_valido': { parole: 'rif.richiesta' },
  'api.percorso_mancante': { parole: 'rif.richiesta' },
  'api.pid_mancante': { parole: 'rif.richiesta' },
  'api.percorso_non_consentito': { parole: 'rif.percorso' },
  'api.sezione_inesistente': { parole: 'rif.sezione' },
  'api.scansione_in_corso': { parole: 'rif.analisi_in_corso', tipo: 'attenzione' },
  'api.selezione_non_valida': { parole: 'rif.selezione' },
  'api.non_esiste': { parole: 'rif.non_esiste' },
  'api.senza_disinstallatore': { parole: 'rif.senza_disinstallatore' },
  'api.operazione_non_trovata': { parole: 'rif.operazione' },
  'api.indice_non_valido': { parole: 'rif.indice' },
  'api.operazione_illeggibile': { parole: 'rif.illeggibile' },
  'api.lingua': { parole: 'rif.lingua' },
  'api.fw_nessuna_modifica': { parole: 'rif.fw_nessuna' },
  'api.fw_non_trattabile': { parole: 'rif.fw_non_trattabile' },
  // The page's lists are older than the engine's.
  'api.gruppo_inesistente': { parole: 'rif.elenco_vecchio' },
  'api.categoria_inesistente': { parole: 'rif.elenco_vecchio' },
  'api.nessun_elemento_trattabile': { parole: 'rif.elenco_vecchio' },
  'piano.gruppo_inesistente': { parole: 'rif.elenco_vecchio' },
  'piano.categoria_non_cestinabile': { parole: 'rif.elenco_vecchio' },
  'piano.nessuna_copia': { parole: 'rif.elenco_vecchio' },
  // Moves to the Recycle Bin and what they find changed since the scan.
  'piano.cambiato': { parole: 'rif.dopo_analisi' },
  'piano.cartella_in_uso': { parole: 'rif.cartella_in_uso' },
  'piano.niente': [
    { se: 'cambiati', parole: 'rif.dopo_analisi' },
    { se: 'spariti', parole: 'rif.dopo_analisi' },
    { se: 'saltati', parole: 'rif.elenco_vecchio' },
    { parole: 'rif.niente' },
  ],
  'piano.ultima_copia': { parole: 'rif.ultima_copia' },
  'piano.tenuta_cambiata': { parole: 'rif.tenuta_cambiata' },
  'piano.elenco_cambiato': { parole: 'rif.elenco_vecchio' },
  'piano.nessun_duplicato': { parole: 'rif.nessun_duplicato' },
  // An undo, item by item: the file name first among the values.
  'ripristino.occupato': { parole: 'rif.rip_occupato' },
  'ripristino.svuotato': { parole: 'rif.rip_svuotato' },
  'ripristino.dove_ignoto': { parole: 'rif.rip_sconosciuto' },
  'ripristino.non_locale': { parole: 'rif.rip_non_locale' },
  'ripristino.altrui': { parole: 'rif.rip_altrui' },
  // The disk map.
  'mappa.fuori': { parole: 'rif.mappa_fuori' },
  'mappa.assente': { parole: 'rif.mappa_assente' },
  'mappa.permessi': { parole: 'rif.mappa_permessi' },
  'mappa.illeggibile': { parole: 'rif.mappa_illeggibile' },
  // Closing a program politely.
  'processi.chiuso': { parole: 'rif.proc_chiuso', tipo: 'attenzione' },
  'processi.senza_finestra': { parole: 'rif.proc_senza_finestra' },
  'processi.rifiutata': { parole: 'rif.proc_rifiutata' },
  'processi.ancora_aperto': { parole: 'rif.proc_ancora_aperto', tipo: 'attenzione' },
  'processi.permesso': { parole: 'rif.proc_permesso' },
  'processi.non_riuscito': { parole: 'rif.proc_non_riuscito' },
  // What runs with administrator approval: startup entries, the firewall, maintenance.
  'avvio.annullato': { parole: 'rif.amministratore_annullato' },
  'avvio.non_avviato': { parole: 'rif.amministratore_fallito' },
  'manutenzione.annullato': { parole: 'rif.amministratore_annullato' },
  'manutenzione.elevazione': { parole: 'rif.amministratore_fallito_codice' },
  'manutenzione.infondo': { parole: 'rif.comandi_incompleti' },
  'manutenzione.prepara': { parole: 'rif.comandi_non_preparati' },
  'manutenzione.nonimpl': { parole: 'rif.non_implementato', tipo: 'attenzione' },
  'manutenzione.sconosciuta': { parole: 'rif.richiesta' },
  'regolazioni.sconosciuta': { parole: 'rif.richiesta' },
  'regolazioni.valore': { parole: 'rif.regolazione_valore' },
  'regolazioni.chiave': { parole: 'rif.regolazione_chiave' },
  // What the system or another part said in its own words (a system message, the failed
  // commands, a firewall that does not answer): the engine's text as the value.
  'api.eccezione': { parole: 'rif.eccezione' },
  'manutenzione.eccezione': { parole: 'rif.eccezione' },
  'api.apertura': { parole: 'rif.messaggio' },
  'ripristino.sistema': { parole: 'rif.rip_sistema' },
  'processi.sistema': { parole: 'rif.messaggio' },
  'avvio.sistema': { parole: 'rif.messaggio' },
  'manutenzione.passi': { parole: 'rif.messaggio' },
  'firewall.errori': { parole: 'rif.messaggio' },
  'firewall.lettura': { parole: 'rif.messaggio' },
  'regolazioni.sistema': { parole: 'rif.messaggio' },
  'aggiornamenti.errore': { parole: 'rif.messaggio' },
  'file.assente': { parole: 'rif.messaggio' },
  'file.troppo_grande': { parole: 'rif.messaggio' },
  'file.fallito': { parole: 'rif.messaggio' },
  // Made by the page itself, when it runs outside the program.
  'pagina.senza_ponte': { parole: 'app.senza_ponte' },
};

const Pieno = (x) => Array.isArray(x) && x.length > 0;
const Forme = (codice) => {
  const voce = Condivisi[codice];
  return voce === undefined ? [{ parole: `cod.${codice}` }] : [voce].flat();
};
const Noto = (chiave) => ChiaviPagina.it.includes(chiave) && ChiaviPagina.en.includes(chiave);

// The form that words a code in this reply, or null for a code the page does not know.
function Forma(codice, corpo = {}) {
  if (typeof codice !== 'string' || !codice) return null;
  const forma = Forme(codice).find((f) => !f.se || Pieno(corpo[f.se]));
  return forma && Noto(forma.parole) ? forma : null;
}

const Valori = (x) => (Array.isArray(x) ? x.map(String) : []);

// A refusal or note (its text, code and values) in the page's words, line by line; what the page
// does not know is its text as it comes.
function Dici(testo, codice, valori, corpo) {
  const forma = Forma(codice, corpo);
  const detto = forma ? T(forma.parole, ...Valori(valori)) : String(testo ?? '');
  const righe = detto.split('\n').filter((r) => r !== '');
  return righe.length ? righe : [detto];
}

// A reply's "err" (or any object with "err", "codice", "valori": a state of the update) in the
// page's words, its lines joined.
export function Parole(corpo) {
  return Dici(corpo?.err, corpo?.codice, corpo?.valori, corpo ?? {}).join('\n');
}

// The per-item messages of an undo ("errs", with "errs_codici" beside them) in the page's words.
export function RigheVoci(corpo) {
  const errs = Array.isArray(corpo?.errs) ? corpo.errs : [];
  const codici = Array.isArray(corpo?.errs_codici) ? corpo.errs_codici : [];
  return errs.flatMap((testo, i) => Dici(testo, codici[i]?.codice, codici[i]?.valori, corpo));
}

// What a move's reply may carry besides its counts, each named by its line: a list of display
// paths or entries (at most a few; `conto` holds the whole count when the list is cut), worded with
// the count and the list; or a note, any other value: worded by its code, left out when its code
// is `salvo`.
const Liste = [
  { chiave: 'cambiati', conto: 'cambiati_n', parole: 'esito.cambiati' },
  // Why they changed, when it says more than the line above: a folder a program may be using.
  { chiave: 'motivo', salvo: 'piano.cambiato' },
  { chiave: 'spariti', conto: 'spariti_n', parole: 'esito.spariti' },
  { chiave: 'ultima_copia', conto: 'ultima_copia_n', parole: 'esito.ultima_copia' },
  { chiave: 'saltati', conto: 'saltati_n', parole: 'esito.saltati' },
  // Picks left where they are because the journal could not note them first, why the journal
  // failed, and whether the moves done wait for the next start to be listed.
  { chiave: 'non_spostati', conto: 'non_spostati_n', parole: 'esito.non_registrati' },
  { chiave: 'non_registrato' },
  { chiave: 'in_attesa', parole: 'esito.in_attesa' },
];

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
    } else if (valore === true && l.parole) {
      righe.push(T(l.parole));
    } else if (valore !== undefined && valore !== null && valore !== false) {
      const codice = corpo[`${l.chiave}_codice`];
      if (!l.salvo || codice !== l.salvo) righe.push(...Dici(valore, codice, corpo[`${l.chiave}_valori`], corpo));
    }
  }
  return righe;
}

// What the plan tells of the picks it neither moved nor failed, beyond the lists above: each
// situation's list and its words. The copies to keep that changed are no picks: the picks they
// held are under "trattenuti".
const Resoconto = [
  { chiave: 'con_cartella', parole: 'esito.con_cartella' },
  { chiave: 'doppi', parole: 'esito.doppi' },
  { chiave: 'tenuta_cambiata', parole: 'esito.tenuta_cambiata' },
  { chiave: 'trattenuti', parole: 'esito.trattenuti' },
];
const Intero = (x) => (Number.isInteger(x) && x > 0 ? x : 0);
const Lunghezza = (corpo, chiave) => (Pieno(corpo[chiave]) ? Math.max(corpo[chiave].length, Intero(corpo[`${chiave}_n`])) : 0);

function RigheResoconto(corpo) {
  return Resoconto.filter((r) => Pieno(corpo[r.chiave])).map((r) => {
    const voci = corpo[r.chiave];
    const tutte = Lunghezza(corpo, r.chiave);
    const altri = tutte > voci.length ? T('esito.altri', Conteggio(tutte - voci.length)) : '';
    return T(r.parole, Conteggio(tutte), voci.map(String).join(', ') + altri);
  });
}

// How many picks the reply's lists account for besides the moved and the failed.
function Spiegate(corpo) {
  return ['cambiati', 'spariti', 'ultima_copia', 'con_cartella', 'doppi', 'trattenuti', 'non_spostati'].reduce((n, k) => n + Lunghezza(corpo, k), 0);
}

// A refusal or failure ({stato, corpo} of a request) as {tipo, testo, dettagli}.
export function Rifiuto({ corpo }) {
  const err = typeof corpo?.err === 'string' ? corpo.err : '';
  const forma = err ? Forma(corpo.codice, corpo) : null;
  const righe = err ? Dici(err, corpo.codice, corpo.valori, corpo) : [T('rif.sconosciuto')];
  return { tipo: forma?.tipo ?? 'errore', testo: righe[0], dettagli: [...righe.slice(1), ...RigheListe(corpo ?? {}), ...RigheResoconto(corpo ?? {})] };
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

// For the tests: every page key that may word a code (the default one for a code of its own).
export const ChiaviDelCodice = (codice) => Forme(codice).map((f) => f.parole);
export const CodiciCondivisi = Object.keys(Condivisi);
