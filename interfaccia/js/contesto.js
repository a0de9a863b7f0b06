// What the views share: the last state document, the user's selection, the notice line, the
// confirmation dialog and the refresh of the state.

import { Chiedi, NonImplementata } from './ponte.js';
import { Dipinto, El, Svuota } from './dom.js';
import { Conteggio } from './formato.js';
import { T } from './testi.js';

export const App = {
  stato: null,            // the last state document
  erroreStato: null,      // {stato, err} while "/api/state" fails
  selezione: new Map(),   // key -> {voce: entry of "/api/trash_sel", byte, n}
  spunte: new Map(),      // "finding|group" -> Set of ticked copies of one set of identical files
  aperti: new Set(),      // findings whose items are shown
  voci: new Map(),        // finding id -> the page of "/api/voci" on show
  mosse: 0,               // raised after every move or restore: item pages are fetched again
  mossa: null,            // {tipo: "sposta" | "ripristina", n} while a move or a restore is out
};

let ridisegna = () => {};
export function SuRidisegno(f) {
  ridisegna = f;
}
export function Ridisegna(completo = true) {
  ridisegna(completo);
}

// After a move or a restore, nothing selected or fetched before it still holds.
export function DopoUnaMossa() {
  App.selezione.clear();
  App.spunte.clear();
  App.mosse += 1;
}

// A move to the Recycle Bin or a restore of `n` items. Hundreds of items take the engine many
// seconds: meanwhile the page says what it is doing and every control that would start another
// move or restore is off (App.mossa), whatever the reply turns out to be. The notice of the last
// one goes: the next it shows is this one's.
export async function Mossa(tipo, n, rotta, corpo) {
  App.mossa = { tipo, n };
  Avviso('');
  Ridisegna(false);
  try {
    await Dipinto();
    return await Chiedi(rotta, corpo);
  } finally {
    App.mossa = null;
    Ridisegna(false);
  }
}

export function Avviso(testo, tipo = 'info', dettagli = []) {
  const zona = document.getElementById('avviso');
  Svuota(zona, testo ? El('p', { testo }) : null,
    dettagli.length ? El('ul', {}, dettagli.map((d) => El('li', { testo: d }))) : null);
  zona.className = testo ? `avviso avviso-${tipo}` : 'avviso';
}

// The "saltati" of a reply (the items of a mixed selection left out) as one line of details, and
// what was left where it is because it changed since the scan, with the engine's reason.
function Saltati(corpo) {
  const righe = Array.isArray(corpo.saltati) && corpo.saltati.length ? [T('esito.saltati', corpo.saltati.join(', '))] : [];
  if (Array.isArray(corpo.cambiati) && corpo.cambiati.length) {
    const elenco = corpo.cambiati.join(', ');
    righe.push(typeof corpo.motivo === 'string' ? `${elenco} (${corpo.motivo})` : elenco);
  }
  return righe;
}

// A refusal or failure as the engine worded it; a route that is not built yet said plainly.
export function AvvisoErrore(risposta) {
  const err = typeof risposta.corpo.err === 'string' ? risposta.corpo.err : JSON.stringify(risposta.corpo);
  if (NonImplementata(risposta)) {
    Avviso(T('esito.non_disponibile', err), 'attenzione');
    return;
  }
  Avviso(T('esito.errore', risposta.stato, err), 'errore', Saltati(risposta.corpo));
}

// The counts of a move: {"ok", "failed"} and, from a mixed selection, "saltati".
export function AvvisoSpostamento(corpo) {
  const dettagli = Saltati(corpo);
  const failed = Number(corpo.failed) || 0;
  Avviso(T('esito.spostati', Conteggio(corpo.ok), Conteggio(failed)), failed > 0 || dettagli.length ? 'attenzione' : 'ok', dettagli);
}

let chiudiConferma = null;

// The page's own confirmation: resolves true only when the user presses the action button.
export function Conferma(testo, azione, nota = T('conf.annullabile')) {
  const dialogo = document.getElementById('conferma');
  if (chiudiConferma) chiudiConferma(false);
  return new Promise((risolvi) => {
    const fine = (si) => {
      chiudiConferma = null;
      if (dialogo.open) dialogo.close();
      risolvi(si);
    };
    chiudiConferma = fine;
    Svuota(dialogo,
      El('h2', { testo: T('conf.titolo') }),
      El('p', { classe: 'conferma-testo', testo }),
      nota ? El('p', { classe: 'conferma-nota', testo: nota }) : null,
      El('div', { classe: 'pulsanti' },
        El('button', { type: 'button', classe: 'conferma-no', testo: T('az.annulla'), onclick: () => fine(false) }),
        El('button', { type: 'button', classe: 'conferma-si primario', testo: azione, onclick: () => fine(true) })));
    dialogo.onclose = () => { if (chiudiConferma === fine) fine(false); };
    dialogo.showModal();
    dialogo.querySelector('.conferma-si').focus();
  });
}

// Asks for the state document; redraws when it changed (its "ver") or its language did, and
// says whether it redrew.
export async function AggiornaStato() {
  const r = await Chiedi('/api/state');
  if (r.stato !== 200 || !Array.isArray(r.corpo.sections)) {
    const prima = App.erroreStato;
    App.erroreStato = { stato: r.stato, err: r.corpo.err ?? '' };
    if (prima && prima.err === App.erroreStato.err) return false;
    Ridisegna();
    return true;
  }
  const prima = App.stato;
  App.stato = r.corpo;
  const cambiato = !prima || App.erroreStato || prima.ver !== r.corpo.ver || prima.lingua !== r.corpo.lingua;
  App.erroreStato = null;
  if (!cambiato) return false;
  Ridisegna(!prima || prima.lingua !== r.corpo.lingua);
  return true;
}
