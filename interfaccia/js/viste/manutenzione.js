// The maintenance actions: a card each with what it does, an "administrator" mark where Windows
// asks for approval, and its warning, confirmed before it runs. The engine answers only when the
// action has ended (up to four minutes for an elevated one) and holds the window meanwhile, so the
// card shows that it is working before the request goes out, and the result after.

import { Avviso, AvvisoDa, AvvisoErrore, Conferma, DisegnaAvviso } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { Dipinto, El, Svuota } from '../dom.js';
import { Parole, Rifiuto } from '../esiti.js';
import { T } from '../testi.js';

let inCorso = null;         // the id of the action running
const esiti = new Map();    // id -> {ok, corpo} of its last run, as the engine answered it
const nomi = new Map();     // id -> its name in the engine's latest list

// An action's name in the language the page shows now.
const Nome = (a) => nomi.get(a.id) ?? a.nome;

export function VistaManutenzione(titolo) {
  const elenco = El('div', { classe: 'attivita-elenco' }, El('p', { classe: 'caricamento', testo: T('rit.caricamento') }));
  Carica(elenco);
  return El('section', { classe: 'vista-manutenzione' },
    El('header', { classe: 'testata' },
      El('div', {},
        El('h1', { testo: titolo }),
        El('p', { classe: 'descrizione', testo: T('man.testo') }))),
    elenco);
}

async function Carica(elenco) {
  const r = await Chiedi('/api/manutenzione/elenco');
  if (r.stato !== 200 || !Array.isArray(r.corpo.attivita)) {
    AvvisoErrore(r);
    Svuota(elenco);
    return;
  }
  for (const a of r.corpo.attivita) nomi.set(a.id, a.nome);
  // A notice that names an action names it in the list's language.
  DisegnaAvviso();
  Disegna(elenco, r.corpo.attivita);
}

function Disegna(elenco, attivita) {
  Svuota(elenco, attivita.map((a) => Scheda(elenco, attivita, a)));
}

function Scheda(elenco, tutte, a) {
  const esito = esiti.get(a.id);
  const occupata = inCorso === a.id;
  return El('article', { classe: ['attivita', occupata && 'in-corso'], 'data-attivita': a.id, 'aria-busy': occupata ? 'true' : null },
    El('header', {},
      El('h2', { testo: a.nome }),
      a.admin ? El('span', { classe: 'etichetta amministratore', title: T('man.admin_nota'), testo: T('man.admin') }) : null),
    El('p', { classe: 'nota', testo: a.nota }),
    a.avviso ? El('p', { classe: 'suggerimento avvertenza', testo: a.avviso }) : null,
    El('div', { classe: 'pulsanti' },
      El('button', { type: 'button', classe: 'esegui', disabled: inCorso !== null, testo: occupata ? T('man.in_corso') : T('man.esegui'),
        onclick: () => Esegui(elenco, tutte, a) }),
      occupata ? El('span', { classe: 'rotella', 'aria-hidden': 'true' }) : null),
    esito ? El('p', { classe: ['esito', esito.ok ? 'riuscito' : 'fallito'], role: 'status', testo: TestoEsito(esito) }) : null);
}

// What the engine said of a run: its result as it wrote it, or its refusal in the page's words.
function TestoEsito({ ok, corpo }) {
  if (ok) return String(corpo.out ?? '');
  return typeof corpo.err === 'string' ? Parole(corpo) : JSON.stringify(corpo);
}

async function Esegui(elenco, tutte, a) {
  if (inCorso !== null) return;
  if (a.avviso && !await Conferma(T('man.conferma', a.nome), T('man.esegui'), a.avviso)) return;
  inCorso = a.id;
  esiti.delete(a.id);
  Avviso(() => T('man.attendi', Nome(a)), 'info');
  Disegna(elenco, tutte);
  await Dipinto();
  const r = await Chiedi('/api/manutenzione', { task: a.id });
  inCorso = null;
  const ok = r.stato === 200 && r.corpo.ok === true;
  esiti.set(a.id, { ok, corpo: r.corpo });
  if (ok) {
    Avviso(() => T('man.fatta', Nome(a)), 'ok');
  } else {
    AvvisoDa(() => {
      const rifiuto = Rifiuto(r);
      return { tipo: rifiuto.tipo, testo: T('man.non_riuscita', Nome(a)), dettagli: [rifiuto.testo, ...rifiuto.dettagli] };
    });
  }
  if (elenco.isConnected) Disegna(elenco, tutte);
}
