// The startup entries of the "avvio" section: each with its program's icon, name, origin and
// command, and a switch that turns it on or off at sign-in. Entries for all users say that Windows
// asks for administrator approval. Whatever the engine answers, the switch then shows the state
// that the registry holds, which the next state document carries.

import { Avviso, AvvisoErrore, AggiornaStato, Ridisegna } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { El } from '../dom.js';
import { IconaOLettera } from '../icone.js';
import { T } from '../testi.js';

const inAttesa = new Set();   // "finding|group" of the switches waiting for the engine

export function VociAvvio(r, gruppi) {
  return El('div', { classe: 'gruppi avvio' }, gruppi.map((g, i) => Voce(r, g, i)));
}

function Voce(r, g, i) {
  const chiave = `${r.id}|${i}`;
  const acceso = !g.spento;
  const comando = (g.paths || [])[0] ?? '';
  return El('div', { classe: ['gruppo', 'voce-avvio', g.spento && 'spenta'], 'data-gruppo': i },
    IconaOLettera(g.icon_src, g.name),
    El('div', { classe: 'corpo' },
      El('header', {},
        El('strong', { classe: 'nome', testo: g.name }),
        El('span', { classe: ['etichetta', 'stato', acceso ? 'attiva' : 'spenta'], testo: acceso ? T('avvio.attiva') : T('avvio.spenta') }),
        g.admin ? El('span', { classe: 'etichetta', testo: T('avvio.admin') }) : null),
      g.bundle ? El('p', { classe: 'dettagli origine', testo: g.bundle }) : null,
      El('p', { classe: 'percorso comando', title: comando, testo: comando }),
      g.admin ? El('p', { classe: 'nota amministratore', testo: T('avvio.amministratore') }) : null),
    El('label', { classe: 'interruttore' },
      El('input', { type: 'checkbox', role: 'switch', checked: acceso, disabled: inAttesa.has(chiave),
        'aria-label': T('avvio.interruttore', g.name), onchange: (ev) => Cambia(r, i, g, ev.target.checked) }),
      El('span', { classe: 'cursore', 'aria-hidden': 'true' })));
}

// The entry is named by its place and by what stood there (its key and value name): the engine
// refuses, switching nothing, when a scan since put another entry at that place.
async function Cambia(r, i, g, attivo) {
  const chiave = `${r.id}|${i}`;
  const nome = g.name;
  inAttesa.add(chiave);
  Ridisegna(false);
  const voce = { id: r.id, group: i };
  if (typeof g.chiave === 'string') Object.assign(voce, { chiave: g.chiave, nome: g.nome_valore });
  const risposta = await Chiedi('/api/avvio', { voci: [voce], attivo });
  inAttesa.delete(chiave);
  const corpo = risposta.corpo;
  if (risposta.stato !== 200 || typeof corpo.err === 'string') {
    // Also a refused approval prompt, or nothing the engine could switch.
    AvvisoErrore(risposta);
  } else if (Number(corpo.ok) > 0) {
    Avviso(() => T(attivo ? 'avvio.attivata' : 'avvio.disattivata', nome), 'ok');
  } else {
    Avviso(() => T('avvio.non_riuscito', nome), 'errore');
  }
  // The switch shows the registry's state again, also when nothing changed.
  if (!await AggiornaStato()) Ridisegna(false);
}
