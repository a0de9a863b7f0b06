// The Windows preferences of the current user: a switch or a choice each, showing the value the
// registry holds now. After every change the page asks again, so what it shows is what Windows
// has, also after a refusal.

import { Avviso, AvvisoErrore, DisegnaAvviso } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { El, Svuota } from '../dom.js';
import { T } from '../testi.js';

const inAttesa = new Set();   // ids of the tweaks waiting for the engine
const nomi = new Map();       // id -> its name in the engine's latest list, for a notice worded again

export function VistaRegolazioni(titolo) {
  const elenco = El('div', { classe: 'regole' }, El('p', { classe: 'caricamento', testo: T('rit.caricamento') }));
  Carica(elenco);
  return El('section', { classe: 'vista-regolazioni' },
    El('header', { classe: 'testata' },
      El('div', {},
        El('h1', { testo: titolo }),
        El('p', { classe: 'descrizione', testo: T('rg.testo') }))),
    elenco);
}

async function Carica(elenco) {
  const r = await Chiedi('/api/regolazioni', {});
  if (r.stato !== 200 || !Array.isArray(r.corpo.regole)) {
    AvvisoErrore(r);
    Svuota(elenco);
    return;
  }
  const valori = r.corpo.valori && typeof r.corpo.valori === 'object' ? r.corpo.valori : {};
  for (const g of r.corpo.regole) nomi.set(g.id, g.nome);
  DisegnaAvviso();
  Svuota(elenco, r.corpo.regole.map((g) => Voce(elenco, g, valori[g.id])));
}

function Voce(elenco, g, valore) {
  const ignoto = valore === null || valore === undefined;
  const attesa = inAttesa.has(g.id);
  const controllo = g.tipo === 'scelta'
    ? El('select', { classe: 'scelta-regola', disabled: attesa, 'aria-label': g.nome, onchange: (ev) => Cambia(elenco, g, Number(ev.target.value)) },
      ignoto ? El('option', { value: '', selected: true, disabled: true, testo: T('rg.ignoto_breve') }) : null,
      (g.opzioni || []).map((o) => El('option', { value: String(o.valore), selected: o.valore === valore, testo: o.nome })))
    : El('label', { classe: 'interruttore' },
      El('input', { type: 'checkbox', role: 'switch', checked: valore === true, disabled: attesa, 'aria-label': g.nome,
        onchange: (ev) => Cambia(elenco, g, ev.target.checked) }),
      El('span', { classe: 'cursore', 'aria-hidden': 'true' }));
  return El('div', { classe: ['regola', ignoto && 'ignota'], 'data-regola': g.id },
    El('div', { classe: 'corpo' },
      El('strong', { classe: 'nome', testo: g.nome }),
      El('p', { classe: 'nota', testo: g.nota }),
      ignoto ? El('p', { classe: 'suggerimento stato-ignoto', testo: T('rg.ignoto') }) : null),
    controllo);
}

async function Cambia(elenco, g, valore) {
  inAttesa.add(g.id);
  const r = await Chiedi('/api/regolazioni', { chiave: g.id, valore });
  inAttesa.delete(g.id);
  if (r.stato === 200 && r.corpo.ok === true) {
    Avviso(() => T('rg.cambiata', nomi.get(g.id) ?? g.nome), 'ok', typeof r.corpo.nota === 'string' ? [r.corpo.nota] : []);
  } else {
    AvvisoErrore(r);
  }
  await Carica(elenco);
}
