// What the views share: the last state document, the user's selection, the notice line, the
// confirmation dialog and the refresh of the state.

import { Chiedi } from './ponte.js';
import { Dipinto, El, Svuota } from './dom.js';
import { EsitoMossa, Rifiuto } from './esiti.js';
import { Lingua, T } from './testi.js';

export const App = {
  stato: null,            // the last state document
  fermo: null,            // the last one with no scan running: a scan clears what it scans again
  erroreStato: null,      // the reply of "/api/state" while it fails
  selezione: new Map(),   // key -> {voce: entry of "/api/trash_sel", percorsi, resto} (js/scelte.js)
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

// Runs a change of what is under the view (the notice strip, the selection bar) so that the view
// keeps its place: set by the page (js/app.js).
let sottoLaVista = (cambia) => cambia();
export function SuCambioSotto(f) {
  sottoLaVista = f;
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

// The notice, in its strip under the views. It is kept as what words it, not as words: every
// redraw words it again in the page's current language, from the reply or the names it was given.
let avviso = null;       // () => {testo, tipo, dettagli}, or null
let disegnato = '';      // what the notice's zone shows now

const Valore = (x) => (typeof x === 'function' ? x() : x);

// `testo` and `dettagli` are each a function that words them, or a text as it came (the engine's
// own, which the page does not word); an empty `testo` clears the notice.
export function Avviso(testo, tipo = 'info', dettagli = []) {
  AvvisoDa(testo ? () => ({ testo: Valore(testo), tipo, dettagli: Valore(dettagli) }) : null);
}

// A notice worded by `parla`, a function that gives {testo, tipo, dettagli}.
export function AvvisoDa(parla) {
  avviso = parla;
  DisegnaAvviso();
}

// A refusal or a failure, as the page words it.
export function AvvisoErrore(risposta) {
  AvvisoDa(() => Rifiuto(risposta));
}

// What became of the `scelti` items a move was asked for.
export function AvvisoSpostamento(corpo, scelti) {
  AvvisoDa(() => EsitoMossa(corpo, scelti));
}

// Drawn again only when its words changed, so that a reader of the live region hears it once.
// The user may close it; the next notice takes its place.
export function DisegnaAvviso() {
  const zona = document.getElementById('avviso');
  const chiudi = document.getElementById('chiudi-avviso');
  const a = avviso ? avviso() : null;
  const firma = a ? JSON.stringify([a.testo, a.tipo, a.dettagli, Lingua()]) : '';
  if (firma === disegnato) return;
  disegnato = firma;
  sottoLaVista(() => {
    Svuota(zona, a ? El('p', { testo: a.testo }) : null,
      a && a.dettagli.length ? El('ul', {}, a.dettagli.map((d) => El('li', { testo: d }))) : null);
    zona.className = a ? `avviso avviso-${a.tipo}` : 'avviso';
    chiudi.hidden = !a;
  });
  chiudi.setAttribute('aria-label', T('az.chiudi_avviso'));
  chiudi.title = T('az.chiudi_avviso');
  chiudi.onclick = () => {
    // The strip keeps its height while the pointer is on it: nothing of the view comes up under it.
    const notizie = document.getElementById('notizie');
    if (notizie.matches(':hover')) {
      notizie.style.minHeight = `${notizie.offsetHeight}px`;
      notizie.addEventListener('pointerleave', () => sottoLaVista(() => { notizie.style.minHeight = ''; }), { once: true });
    }
    AvvisoDa(null);
  };
}

// A move to the Recycle Bin of `n` items the user picked, then what became of each, and the state
// document again. `mostra` words a reply of 200; a refusal is worded from the table of refusals.
export async function Sposta(n, rotta, corpo, mostra = (c) => AvvisoSpostamento(c, n)) {
  await DopoSpostamento(await Mossa('sposta', n, rotta, corpo), mostra);
}

export async function DopoSpostamento(risposta, mostra) {
  if (risposta.stato === 200) {
    DopoUnaMossa();
    mostra(risposta.corpo);
  } else {
    AvvisoErrore(risposta);
  }
  // The selection bar and the notice change even when the state document does not.
  if (!await AggiornaStato()) Ridisegna(false);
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
    App.erroreStato = r;
    if (prima && prima.corpo.err === r.corpo.err) return false;
    Ridisegna();
    return true;
  }
  const prima = App.stato;
  App.stato = r.corpo;
  if (!r.corpo.busy) App.fermo = r.corpo;
  const cambiato = !prima || App.erroreStato || prima.ver !== r.corpo.ver || prima.lingua !== r.corpo.lingua;
  App.erroreStato = null;
  if (!cambiato) return false;
  Ridisegna(!prima || prima.lingua !== r.corpo.lingua);
  return true;
}
