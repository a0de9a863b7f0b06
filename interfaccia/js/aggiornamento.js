// The update banner: a newer signed version with its notes in the page's language, its download
// to the Downloads folder, and its install, whose phases the page follows by asking again.

import { App, Conferma } from './contesto.js';
import { Chiedi } from './ponte.js';
import { Barra, El, Svuota } from './dom.js';
import { Parole } from './esiti.js';
import { T } from './testi.js';

const FasiAttive = ['scarico', 'verifico', 'preparo', 'installo'];

const agg = {
  offerta: null,     // the reply of "/api/update" when it offers a version
  rifiuto: '',       // the check's refusal worth telling (an unverified feed)
  chiuso: false,     // put aside for this session
  scaricando: false,
  esito: null,       // {tipo, testo: () => words} of the last download or install request
  fase: null,        // the reply of "/api/update/stato" once an install started
};
let timer = null;

// Asked once, after the first state: an install already running is followed, else the channel is
// checked. An unreachable channel is not the user's concern and shows nothing.
export async function ControllaAggiornamento() {
  const corrente = await Chiedi('/api/update/stato');
  if (corrente.stato === 200 && FasiAttive.includes(corrente.corpo.stato)) {
    agg.fase = corrente.corpo;
    Segui();
    return;
  }
  const r = await Chiedi('/api/update');
  if (r.stato !== 200) return;
  if (typeof r.corpo.disponibile === 'string') {
    agg.offerta = r.corpo;
  } else if (typeof r.corpo.err === 'string' && r.corpo.dettaglio === undefined) {
    agg.rifiuto = r.corpo;
  }
  DisegnaAggiornamento();
}

async function Segui() {
  clearTimeout(timer);
  DisegnaAggiornamento();
  if (!agg.fase || !FasiAttive.includes(agg.fase.stato)) return;
  timer = setTimeout(async () => {
    const r = await Chiedi('/api/update/stato');
    if (r.stato === 200) agg.fase = r.corpo;
    Segui();
  }, 500);
}

function Note(offerta) {
  const inglese = App.stato?.lingua === 'en';
  const [prima, seconda] = inglese ? [offerta.note_en, offerta.note] : [offerta.note, offerta.note_en];
  return prima || seconda || '';
}

function TestoFase(fase) {
  if (fase.stato === 'scarico') return fase.prog > 0 ? T('agg.fase.scarico_parte', fase.prog) : T('agg.fase.scarico');
  if (fase.stato === 'errore') return T('agg.fase.errore', Parole(fase));
  return T(`agg.fase.${fase.stato}`);
}

async function Scarica() {
  agg.scaricando = true;
  agg.esito = null;
  DisegnaAggiornamento();
  const r = await Chiedi('/api/update/scarica', { url: agg.offerta.url });
  agg.scaricando = false;
  const { file } = r.corpo;
  agg.esito = r.stato === 200 && r.corpo.ok ? { tipo: 'ok', testo: () => T('agg.salvato', file) }
    : { tipo: 'errore', testo: () => T('agg.non_scaricato', Parole(r.corpo)) };
  DisegnaAggiornamento();
}

async function Installa() {
  if (!await Conferma(T('agg.conferma', agg.offerta.disponibile), T('agg.installa'), T('agg.conferma_nota'))) return;
  agg.esito = null;
  const r = await Chiedi('/api/update/installa', { url: agg.offerta.url });
  if (r.stato !== 200 || !r.corpo.avviato) {
    agg.esito = { tipo: 'errore', testo: () => T('agg.fase.errore', Parole(r.corpo)) };
    DisegnaAggiornamento();
    return;
  }
  agg.fase = { stato: 'scarico' };
  Segui();
}

// Drawn from what is known, in the current language; the page redraws it when the language changes.
export function DisegnaAggiornamento() {
  const zona = document.getElementById('aggiornamento');
  if (!zona) return;
  const fase = agg.fase;
  const inCorso = fase && FasiAttive.includes(fase.stato);
  const mostra = (agg.offerta || agg.rifiuto || fase) && (!agg.chiuso || inCorso);
  zona.hidden = !mostra;
  if (!mostra) {
    Svuota(zona);
    return;
  }
  const o = agg.offerta;
  const occupato = agg.scaricando || inCorso || fase?.stato === 'riavvio';
  Svuota(zona,
    o ? El('h2', { testo: T('agg.disponibile', o.disponibile) }) : null,
    o ? El('p', { classe: 'agg-attuale', testo: T('agg.attuale', o.attuale) }) : null,
    o && Note(o) ? El('p', { classe: 'agg-note', testo: Note(o) }) : null,
    agg.rifiuto && !o ? El('p', { classe: 'agg-rifiuto', testo: Parole(agg.rifiuto) }) : null,
    fase ? El('p', { classe: ['agg-fase', fase.stato === 'errore' && 'errore'], 'data-fase': fase.stato, testo: TestoFase(fase) }) : null,
    fase?.stato === 'scarico' && fase.prog > 0 ? Barra(fase.prog, 100, 'agg-progresso') : null,
    agg.esito ? El('p', { classe: ['agg-esito', agg.esito.tipo === 'errore' && 'errore'], testo: agg.esito.testo() }) : null,
    El('div', { classe: 'pulsanti' },
      o ? El('button', { type: 'button', classe: 'agg-scarica', disabled: occupato,
        testo: agg.scaricando ? T('agg.scaricando') : T('agg.scarica'), onclick: Scarica }) : null,
      o ? El('button', { type: 'button', classe: 'agg-installa primario', disabled: occupato, testo: T('agg.installa'), onclick: Installa }) : null,
      inCorso || fase?.stato === 'riavvio' ? null : El('button', { type: 'button', classe: 'agg-chiudi', testo: T('agg.dopo'),
        onclick: () => { agg.chiuso = true; DisegnaAggiornamento(); } })));
}
