// The action journal, newest first, with the undo of a whole action or of one of its items. The
// engine sends the newest 200 entries and whether older ones stand before them.

import { App, Avviso, AvvisoErrore, AggiornaStato, DopoUnaMossa, Mossa } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { El, Percorso, Riga, Svuota } from '../dom.js';
import { RigheVoci } from '../esiti.js';
import { Conteggio, Data, Peso } from '../formato.js';
import { T } from '../testi.js';

const aperti = new Set();

export function VistaRegistro(titolo) {
  const elenco = El('div', { classe: 'registro' }, El('p', { classe: 'caricamento', testo: T('rit.caricamento') }));
  const vista = El('section', { classe: 'vista-registro' },
    El('header', { classe: 'testata' },
      El('div', {},
        El('h1', { testo: titolo }),
        El('p', { classe: 'descrizione', testo: T('reg.testo') }))),
    El('div', { classe: 'pulsanti' }, El('button', { type: 'button', classe: 'aggiorna', testo: T('az.aggiorna'), onclick: () => Carica(elenco) })),
    elenco);
  Carica(elenco);
  return vista;
}

async function Carica(elenco) {
  const risposta = await Chiedi('/api/log', {});
  if (risposta.stato !== 200 || !Array.isArray(risposta.corpo.ops)) {
    AvvisoErrore(risposta);
    Svuota(elenco);
    return;
  }
  const { ops, precedenti } = risposta.corpo;
  DisegnaElenco(elenco, ops, precedenti === true);
}

// Opening or closing an entry draws again what was fetched; only a restore changes the journal.
// `precedenti`: the journal holds older entries than the list.
function DisegnaElenco(elenco, ops, precedenti) {
  const ridisegna = () => DisegnaElenco(elenco, ops, precedenti);
  Svuota(elenco,
    precedenti ? El('p', { classe: 'nota parziale', testo: T('reg.parziale', Conteggio(ops.length)) }) : null,
    ops.length ? ops.map((op) => Voce(op, elenco, ridisegna)) : El('p', { classe: 'vuoto', testo: T('reg.vuoto') }));
}

function Voce(op, elenco, ridisegna) {
  const items = Array.isArray(op.items) ? op.items : [];
  const rip = items.filter((x) => x && x.rip === true).length;
  const daRipristinare = op.nota ? 0 : items.filter((x) => x && !x.rip && x.trash).length;
  const aperto = aperti.has(op.id);
  const ricarica = () => Carica(elenco);
  return El('article', { classe: ['operazione', op.nota && 'annotazione'], 'data-op': op.id },
    El('header', {},
      El('span', { classe: 'quando', testo: Data(op.ts) }),
      El('strong', { classe: 'azione', testo: op.azione }),
      op.nota ? El('span', { classe: 'etichetta', testo: T('reg.nota') }) : El('span', { classe: 'peso', testo: Peso(op.tot) }),
      El('span', { classe: 'conteggio', testo: T('reg.elementi', Conteggio(items.length)) })),
    // "Details" first: the undo goes once nothing is left to restore, and nothing slides into its
    // place. What came back is said after the buttons, where a label in their height lengthens
    // nothing: in the line above it could take a line of its own.
    El('div', { classe: 'pulsanti' },
      El('button', { type: 'button', classe: 'dettagli', 'aria-expanded': String(aperto), testo: T('az.dettagli'),
        onclick: () => { if (aperto) aperti.delete(op.id); else aperti.add(op.id); ridisegna(); } }),
      daRipristinare ? El('button', { type: 'button', classe: 'annulla-azione', 'data-mossa': true, disabled: App.mossa !== null,
        testo: T('az.annulla_azione'), onclick: () => Ripristina({ op: op.id }, daRipristinare, ricarica) }) : null,
      rip ? El('span', { classe: 'etichetta ripristinati', testo: T('reg.ripristinati', Conteggio(rip)) }) : null),
    aperto ? El('ul', { classe: 'percorsi' }, items.map((x, i) => El('li', {},
      Riga(Percorso(x?.orig ?? ''),
        op.nota ? null
          : x?.rip ? El('span', { classe: 'etichetta', testo: T('reg.fatto') })
            : !x?.trash ? El('span', { classe: 'etichetta', testo: T('reg.perso') })
              : El('button', { type: 'button', classe: 'ripristina', 'data-mossa': true, disabled: App.mossa !== null,
                testo: T('az.ripristina'), onclick: () => Ripristina({ op: op.id, index: i }, 1, ricarica) }))))) : null);
}

async function Ripristina(corpo, n, ricarica) {
  const risposta = await Mossa('ripristina', n, '/api/restore', corpo);
  if (risposta.stato === 200) {
    const { corpo } = risposta;
    const ok = corpo.ok;
    DopoUnaMossa();
    // What came back is out of the scan's lists until the next scan finds it again.
    Avviso(() => (ok > 0 ? `${T('esito.ripristinati', Conteggio(ok))} ${T('esito.alla_prossima', Conteggio(ok))}` : T('esito.ripristinati', Conteggio(ok))),
      RigheVoci(corpo).length ? 'attenzione' : 'ok', () => RigheVoci(corpo));
  } else {
    AvvisoErrore(risposta);
  }
  await ricarica();
  await AggiornaStato();
}
