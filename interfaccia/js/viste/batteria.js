// The battery: charge, power source and time left, which the quick reading refreshes every few
// seconds while the page is shown, and the full card read once (Windows' management data, a few
// seconds' wait): health as the capacity left against the design one, cycles, voltage, power.

import { AvvisoErrore } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { Barra, El, Svuota } from '../dom.js';
import { T } from '../testi.js';

export const IntervalloViva = 3000;
let timer = null;

export function VistaBatteria(titolo) {
  const corpo = El('div', { classe: 'batteria' }, El('p', { classe: 'caricamento', testo: T('bat.lettura') }));
  Carica(corpo);
  return El('section', { classe: 'vista-batteria' },
    El('header', { classe: 'testata' },
      El('div', {},
        El('h1', { testo: titolo }),
        El('p', { classe: 'descrizione', testo: T('bat.testo') })),
      El('button', { type: 'button', classe: 'rileggi', testo: T('az.aggiorna'), onclick: () => Carica(corpo) })),
    corpo);
}

async function Carica(corpo) {
  clearInterval(timer);
  const r = await Chiedi('/api/batteria');
  if (r.stato !== 200 || typeof r.corpo.presente !== 'boolean') {
    AvvisoErrore(r);
    Svuota(corpo);
    return;
  }
  const scheda = r.corpo;
  Disegna(corpo, scheda, {});
  if (!scheda.presente) return;
  timer = setInterval(async () => {
    if (!corpo.isConnected) {
      clearInterval(timer);
      return;
    }
    const v = await Chiedi('/api/batteria/viva');
    if (!corpo.isConnected || v.stato !== 200 || typeof v.corpo.presente !== 'boolean') return;
    if (!v.corpo.presente) clearInterval(timer);
    Disegna(corpo, v.corpo.presente ? scheda : v.corpo, v.corpo);
  }, IntervalloViva);
}

const Decimale = (n, cifre = 1) => Number(n).toFixed(cifre);

function Tempo(minuti) {
  const m = Math.floor(minuti);
  return `${Math.floor(m / 60)}:${String(m % 60).padStart(2, '0')}`;
}

// The card, with the quick reading's charge, source and time in place of the card's own.
function Disegna(corpo, scheda, viva) {
  if (!scheda.presente) {
    Svuota(corpo, El('p', { classe: 'vuoto nessuna-batteria', testo: T('bat.assente') }));
    return;
  }
  const carica = viva.carica ?? scheda.percento;
  const collegato = viva.collegato ?? scheda.collegato;
  const inCarica = viva.in_carica ?? scheda.inCarica;
  const minuti = viva.presente ? viva.minuti : scheda.minuti;
  const risparmio = viva.risparmio_attivo ?? scheda.risparmio_attivo;
  const stato = inCarica ? T('bat.in_carica') : collegato ? T('bat.collegato') : T('bat.su_batteria');

  const dati = [];
  const Dato = (classe, nome, valore) => dati.push(El('div', { classe: ['dato', classe] }, El('dt', { testo: nome }), El('dd', { testo: valore })));
  if (scheda.cicli !== undefined) Dato('cicli', T('bat.cicli'), String(scheda.cicli));
  if (scheda.tensione !== undefined) Dato('tensione', T('bat.tensione'), `${Decimale(scheda.tensione, 2)} V`);
  if (scheda.potenza !== undefined) Dato('potenza', T('bat.potenza'), `${Decimale(scheda.potenza)} W`);
  // A current only where the voltage is known: without it the engine's figure is a power.
  if (scheda.tensione !== undefined && scheda.corrente_ma !== undefined) Dato('corrente', T('bat.corrente'), `${Math.round(scheda.corrente_ma)} mA`);
  if (scheda.nome !== undefined) Dato('nome-batteria', T('bat.nome'), scheda.nome);

  Svuota(corpo,
    El('div', { classe: 'carica' },
      El('p', { classe: 'percento', testo: `${carica}%` }),
      Barra(carica, 100, 'carica-barra'),
      El('p', { classe: 'stato-batteria', testo: stato }),
      minuti !== undefined ? El('p', { classe: 'tempo', testo: T('bat.tempo', Tempo(minuti)) }) : null,
      risparmio ? El('p', { classe: 'risparmio', testo: T('bat.risparmio') }) : null),
    Salute(scheda.capacita),
    dati.length ? El('dl', { classe: 'dati-batteria' }, dati) : null,
    scheda.consumo === false ? El('p', { classe: 'nota consumo', testo: T('bat.consumo') }) : null);
}

// The capacity left against the design one, as a battery whose body is the design capacity and
// whose fill is what is left.
function Salute(capacita) {
  if (capacita === undefined) return El('div', { classe: 'salute' }, El('p', { classe: 'vuoto salute-ignota', testo: T('bat.salute_ignota') }));
  const livello = capacita >= 80 ? 'buona' : capacita >= 50 ? 'media' : 'bassa';
  const riempita = El('span', { classe: 'salute-riempita' });
  riempita.style.width = `${Math.max(0, Math.min(100, capacita))}%`;
  return El('div', { classe: ['salute', livello] },
    El('h2', { testo: T('bat.salute_titolo') }),
    El('div', { classe: 'pila', role: 'img', 'aria-label': T('bat.salute', capacita) },
      El('span', { classe: 'pila-corpo' }, riempita),
      El('span', { classe: 'pila-polo' })),
    El('p', { classe: 'salute-testo', testo: T('bat.salute', capacita) }));
}
