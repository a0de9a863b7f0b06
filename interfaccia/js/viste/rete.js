// Network connections by program: the programs that talk to someone with the names of whom they
// talk to, the ones that only listen apart, and the busiest adapter's totals. A program's own
// connections open below it on request.

import { AvvisoErrore } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { El, Svuota } from '../dom.js';
import { Conteggio, Peso } from '../formato.js';
import { Icona } from '../icone.js';
import { T } from '../testi.js';

// The programs whose connections are open, by process id, across refreshes.
const aperti = new Set();

export function VistaRete(titolo) {
  const descrizione = El('p', { classe: 'descrizione' });
  const scheda = El('div', { classe: 'scheda-rete' });
  const elenco = El('div', { classe: 'elenco-rete' }, El('p', { classe: 'caricamento', testo: T('rit.caricamento') }));
  const vista = El('section', { classe: 'vista-rete' },
    El('header', { classe: 'testata' }, El('div', {}, El('h1', { testo: titolo }), descrizione)),
    scheda,
    El('div', { classe: 'pulsanti' }, El('button', { type: 'button', classe: 'aggiorna', testo: T('az.aggiorna'),
      onclick: () => Carica(pagina) })),
    elenco);
  const pagina = { descrizione, scheda, elenco };
  Carica(pagina);
  return vista;
}

async function Carica(pagina) {
  const risposta = await Chiedi('/api/rete', {});
  if (risposta.stato !== 200 || !Array.isArray(risposta.corpo.rete)) {
    AvvisoErrore(risposta);
    Svuota(pagina.elenco);
    return;
  }
  const corpo = risposta.corpo;
  Svuota(pagina.descrizione, corpo.testata ?? '');
  Svuota(pagina.scheda,
    El('p', { classe: 'adattatore', testo: corpo.interfaccia
      ? T('rete.scheda', corpo.interfaccia, corpo.ip, Peso(corpo.if_rx), Peso(corpo.if_tx))
      : T('rete.senza_scheda') }),
    El('p', { classe: 'intervalli', testo: T('rete.intervalli', Conteggio(corpo.tabella_indirizzi)) }));
  const parlano = corpo.rete.filter((p) => Number(p.nconn) > 0);
  const ascoltano = corpo.rete.filter((p) => !(Number(p.nconn) > 0));
  Svuota(pagina.elenco,
    corpo.rete.length ? null : El('p', { classe: 'vuoto', testo: T('rete.nessuna') }),
    parlano.length ? El('section', { classe: 'connessi' },
      El('h2', { testo: T('rete.connessi_titolo') }),
      parlano.map((p) => Programma(p))) : null,
    ascoltano.length ? El('section', { classe: 'in-ascolto' },
      El('h2', { testo: T('rete.ascolto_titolo') }),
      El('ul', { classe: 'ascoltatori' }, ascoltano.map((p) => El('li', { 'data-pid': p.pid },
        El('strong', { testo: p.nome }),
        El('span', { classe: 'pid', testo: T('rete.pid', p.pid) }),
        p.utente ? El('span', { classe: 'utente', testo: p.utente }) : null,
        El('span', { classe: 'conteggio', testo: T('rete.ascolto', Conteggio(p.in_ascolto)) }))))) : null);
}

function Programma(p) {
  const dettagli = El('div', { classe: 'connessioni' });
  const articolo = El('article', { classe: 'programma-rete', 'data-pid': p.pid },
    El('header', {},
      Icona(p.icona),
      El('strong', { classe: 'nome', title: p.icona || null, testo: p.nome }),
      El('span', { classe: 'pid', testo: T('rete.pid', p.pid) }),
      p.utente ? El('span', { classe: 'utente', testo: p.utente }) : null,
      El('span', { classe: 'conteggio', testo: T('rete.nconn', Conteggio(p.nconn)) }),
      Number(p.in_ascolto) > 0 ? El('span', { classe: 'conteggio', testo: T('rete.ascolto', Conteggio(p.in_ascolto)) }) : null),
    Array.isArray(p.chi) && p.chi.length
      ? El('ul', { classe: 'chi', 'aria-label': T('rete.chi') }, p.chi.map((c) => El('li', { classe: 'etichetta', testo: c })))
      : null,
    El('div', { classe: 'pulsanti' }, El('button', { type: 'button', classe: 'mostra-connessioni', 'aria-expanded': 'false',
      testo: T('az.connessioni'), onclick: (ev) => Apri(p.pid, ev.currentTarget, dettagli, !aperti.has(p.pid)) })),
    dettagli);
  if (aperti.has(p.pid)) Apri(p.pid, articolo.querySelector('.mostra-connessioni'), dettagli, true);
  return articolo;
}

async function Apri(pid, pulsante, dettagli, apri) {
  pulsante.setAttribute('aria-expanded', String(apri));
  if (!apri) {
    aperti.delete(pid);
    Svuota(dettagli);
    return;
  }
  aperti.add(pid);
  Svuota(dettagli, El('p', { classe: 'caricamento', testo: T('rit.caricamento') }));
  const risposta = await Chiedi('/api/rete/conn', { pid });
  if (risposta.stato !== 200 || !Array.isArray(risposta.corpo.conn)) {
    AvvisoErrore(risposta);
    Svuota(dettagli);
    return;
  }
  const conn = risposta.corpo.conn;
  Svuota(dettagli, conn.length ? El('table', { classe: 'tabella-connessioni' },
    El('thead', {}, El('tr', {},
      El('th', { classe: 'col-proto', testo: T('col.proto') }),
      El('th', { testo: T('col.remoto') }),
      El('th', { classe: 'col-porta', testo: T('col.porta') }),
      El('th', { classe: 'col-chi', testo: T('col.chi') }),
      El('th', { classe: 'col-stato', testo: T('col.stato') }),
      El('th', { testo: T('col.locale') }))),
    El('tbody', {}, conn.map((c) => El('tr', { classe: 'connessione' },
      El('td', { testo: c.proto }),
      El('td', { classe: 'indirizzo', testo: c.ip }),
      El('td', { testo: c.porta }),
      El('td', { classe: 'chi', testo: c.chi }),
      El('td', { testo: c.stato }),
      El('td', { classe: 'indirizzo', testo: c.locale })))))
    : El('p', { classe: 'vuoto', testo: T('rete.nessuna_conn') }));
}
