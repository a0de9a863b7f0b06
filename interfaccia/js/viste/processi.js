// The running processes in a table the user sorts, refreshed every few seconds while the page
// is on screen, with the machine's memory and the polite close of one program.

import { Avviso, AvvisoErrore, Conferma } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { El, Barra, Percorso, Svuota } from '../dom.js';
import { Parole } from '../esiti.js';
import { Conteggio, Peso } from '../formato.js';
import { Icona } from '../icone.js';
import { T } from '../testi.js';

export const IntervalloProcessi = 3000;

// The sortable columns: how a row is compared and which direction comes first.
const colonne = [
  { id: 'nome', chiave: (p) => String(p.nome ?? '').toLowerCase(), numerica: false },
  { id: 'utente', chiave: (p) => String(p.utente ?? '').toLowerCase(), numerica: false },
  { id: 'cpu', chiave: (p) => Number(p.cpu) || 0, numerica: true },
  { id: 'mem', chiave: (p) => Number(p.mem) || 0, numerica: true },
  { id: 'io', chiave: (p) => Math.max(0, Number(p.letti) || 0) + Math.max(0, Number(p.scritti) || 0), numerica: true },
  { id: 'percorso', chiave: (p) => String(p.percorso ?? '').toLowerCase(), numerica: false },
];

// The order chosen stays while the page lives, across refreshes and visits.
const ordine = { colonna: 'cpu', discendente: true };

export function VistaProcessi(titolo) {
  const memoria = El('div', { classe: 'memoria' });
  const riepilogo = El('p', { classe: 'riepilogo-processi' });
  const tabella = El('div', { classe: 'tabella-processi' }, El('p', { classe: 'caricamento', testo: T('rit.caricamento') }));
  const vista = El('section', { classe: 'vista-processi' },
    El('header', { classe: 'testata' },
      El('div', {},
        El('h1', { testo: titolo }),
        El('p', { classe: 'descrizione', testo: T('proc.testo') }))),
    memoria, riepilogo, tabella);
  const pagina = { vista, memoria, riepilogo, tabella, righe: [], timer: null };
  Aggiorna(pagina);
  return vista;
}

// One reading, then the next one a few seconds later for as long as the view is shown.
async function Aggiorna(pagina) {
  clearTimeout(pagina.timer);
  const risposta = await Chiedi('/api/processi', {});
  if (!pagina.vista.isConnected) return;
  if (risposta.stato !== 200 || !Array.isArray(risposta.corpo.processi)) {
    AvvisoErrore(risposta);
    Svuota(pagina.tabella);
    return;
  }
  const corpo = risposta.corpo;
  pagina.righe = corpo.processi;
  DisegnaMemoria(pagina.memoria, corpo.memoria);
  Svuota(pagina.riepilogo, T('proc.totale', Conteggio(corpo.totale)), ' · ', corpo.nota_cpu ?? '');
  DisegnaTabella(pagina);
  clearTimeout(pagina.timer);
  pagina.timer = setTimeout(() => { if (pagina.vista.isConnected) Aggiorna(pagina); }, IntervalloProcessi);
}

function DisegnaMemoria(zona, m) {
  if (!m || typeof m !== 'object') {
    Svuota(zona);
    return;
  }
  Svuota(zona,
    El('p', { testo: T('proc.memoria', Peso(m.usata), Peso(m.totale), Peso(m.libera)) }),
    Barra(Number(m.usata) || 0, Number(m.totale) || 0));
}

function Ordinate(righe) {
  const colonna = colonne.find((c) => c.id === ordine.colonna) ?? colonne[2];
  const verso = ordine.discendente ? -1 : 1;
  return [...righe].sort((a, b) => {
    const x = colonna.chiave(a), y = colonna.chiave(b);
    if (x < y) return -verso;
    if (x > y) return verso;
    return (Number(a.pid) || 0) - (Number(b.pid) || 0);
  });
}

function Intestazione(pagina, id, testo) {
  const colonna = colonne.find((c) => c.id === id);
  const attiva = ordine.colonna === id;
  return El('th', { role: 'columnheader', classe: `col-${id}`, 'aria-sort': attiva ? (ordine.discendente ? 'descending' : 'ascending') : 'none' },
    El('button', { type: 'button', classe: 'ordina', 'data-colonna': id, testo,
      onclick: () => {
        if (attiva) ordine.discendente = !ordine.discendente;
        else Object.assign(ordine, { colonna: id, discendente: colonna.numerica });
        DisegnaTabella(pagina);
      } }));
}

// Bytes read and written, or a dash when the process does not tell.
function IO(p) {
  const letti = Number(p.letti), scritti = Number(p.scritti);
  if (!(letti >= 0) || !(scritti >= 0)) return '—';
  return `↓ ${Peso(letti)} ↑ ${Peso(scritti)}`;
}

function DisegnaTabella(pagina) {
  const righe = Ordinate(pagina.righe);
  if (!righe.length) {
    Svuota(pagina.tabella, El('p', { classe: 'vuoto', testo: T('proc.nessuno') }));
    return;
  }
  // Roles said outright: a narrow view lays the rows out as grids, which hides them from the table.
  Svuota(pagina.tabella, El('table', { classe: 'processi', role: 'table' },
    El('thead', { role: 'rowgroup' }, El('tr', { role: 'row' },
      El('th', { role: 'columnheader', classe: 'col-icona', 'aria-label': T('col.icona') }),
      Intestazione(pagina, 'nome', T('col.nome')),
      Intestazione(pagina, 'utente', T('col.utente')),
      Intestazione(pagina, 'cpu', T('col.cpu')),
      Intestazione(pagina, 'mem', T('col.memoria')),
      Intestazione(pagina, 'io', T('col.io')),
      Intestazione(pagina, 'percorso', T('col.percorso')),
      El('th', { role: 'columnheader', classe: 'col-azioni' }))),
    El('tbody', { role: 'rowgroup' }, righe.map((p) => El('tr', { classe: 'processo', role: 'row', 'data-pid': p.pid },
      El('td', { role: 'cell', classe: 'col-icona' }, Icona(p.icona, { segnaposto: Iniziale(p.nome) })),
      El('td', { role: 'cell', classe: 'nome', title: T('proc.da', p.tempo ?? '-'), testo: p.nome }),
      El('td', { role: 'cell', classe: 'utente', testo: p.utente }),
      El('td', { role: 'cell', classe: 'cpu', testo: `${(Number(p.cpu) || 0).toFixed(1)} %` }),
      El('td', { role: 'cell', classe: 'mem', testo: Peso(p.mem) }),
      El('td', { role: 'cell', classe: 'io', testo: IO(p) }),
      El('td', { role: 'cell', classe: 'percorso' }, Percorso(p.percorso)),
      El('td', { role: 'cell', classe: 'col-azioni' },
        El('button', { type: 'button', classe: 'chiudi', testo: T('az.chiudi'), onclick: () => Chiudi(pagina, p) })))))));
}

// The program's initial until its icon arrives, and where it has none.
function Iniziale(nome) {
  return El('span', { classe: 'iniziale', 'aria-hidden': 'true', testo: String(nome ?? '?').slice(0, 1).toUpperCase() });
}

async function Chiudi(pagina, p) {
  if (!await Conferma(T('conf.chiudi', p.nome, p.pid), T('az.chiudi'), T('conf.chiudi_nota'))) return;
  const risposta = await Chiedi('/api/processi/chiudi', { pid: p.pid });
  if (risposta.stato !== 200) AvvisoErrore(risposta);
  else if (risposta.corpo.ok === true) Avviso(() => T('proc.chiuso', p.nome), 'ok');
  else Avviso(() => T('proc.non_chiuso', p.nome, Parole(risposta.corpo)), 'attenzione');
  if (pagina.vista.isConnected) await Aggiorna(pagina);
}
