// The page: navigation from the state document, the view of the address after "#", the
// selection bar and the polling of the state while a scan runs.

import { App, Avviso, AvvisoErrore, AggiornaStato, Conferma, DisegnaAvviso, Sposta, SuCambioSotto, SuRidisegno } from './contesto.js';
import { Chiedi, Comando, PonteDisponibile } from './ponte.js';
import { ControllaAggiornamento, DisegnaAggiornamento } from './aggiornamento.js';
import { El, Svuota } from './dom.js';
import { Rifiuto } from './esiti.js';
import { Conteggio, Peso } from './formato.js';
import { Conta } from './scelte.js';
import { ImpostaLingua, T } from './testi.js';
import { StatoBreve, SuAvvioScansione, VistaPanoramica } from './viste/panoramica.js';
import { NotaSpostamento, VistaSezione } from './viste/sezione.js';
import { VistaRegistro } from './viste/registro.js';
import { VistaImpostazioni } from './viste/impostazioni.js';
import { VistaMappa } from './viste/mappa.js';
import { VistaProcessi } from './viste/processi.js';
import { VistaRete } from './viste/rete.js';
import { VistaManutenzione } from './viste/manutenzione.js';
import { VistaRegolazioni } from './viste/regolazioni.js';
import { VistaBatteria } from './viste/batteria.js';
import { VistaFirewall } from './viste/firewall.js';

// Pages of the list whose routes are answered; the others say they are not ready.
const pagineFatte = {
  mappa: VistaMappa, registro: VistaRegistro, impostazioni: VistaImpostazioni, processi: VistaProcessi, rete: VistaRete,
  manutenzione: VistaManutenzione, regolazioni: VistaRegolazioni, batteria: VistaBatteria, firewall: VistaFirewall,
};

const menu = document.getElementById('menu');
const vista = document.getElementById('vista');
const barra = document.getElementById('barra-selezione');
const lavoro = document.getElementById('lavoro');

let timer = null;
let indirizzoDisegnato = null;

function Indirizzo() {
  const parti = location.hash.replace(/^#\/?/, '').split('/').map((p) => decodeURIComponent(p));
  if (parti[0] === 'sezione' && parti[1]) return { tipo: 'sezione', id: parti[1] };
  if (parti[0] === 'pagina' && parti[1]) return { tipo: 'pagina', id: parti[1] };
  return { tipo: 'panoramica' };
}

function Disegna(completo) {
  if (App.stato) ImpostaLingua(App.stato.lingua);
  document.title = T('app.titolo');
  const dove = Indirizzo();
  DisegnaMenu(dove);
  DisegnaBarra();
  DisegnaLavoro();
  DisegnaAvviso();
  DisegnaAggiornamento();
  const chiave = `${dove.tipo}/${dove.id ?? ''}`;
  // A tool page keeps its own content (a form being filled) unless the address or the language
  // changed; the scan views follow every new state document. A kept page's buttons that start a
  // move or a restore (data-mossa, off for no other reason) still follow one under way.
  if (dove.tipo === 'pagina' && !completo && indirizzoDisegnato === chiave) {
    for (const b of vista.querySelectorAll('button[data-mossa]')) b.disabled = App.mossa !== null;
    return;
  }
  const scorrimento = indirizzoDisegnato === chiave ? vista.scrollTop : 0;
  if (indirizzoDisegnato !== chiave) Riserva(0);
  indirizzoDisegnato = chiave;
  Svuota(vista, Contenuto(dove));
  vista.scrollTop = scorrimento;
}

function Contenuto(dove) {
  if (!PonteDisponibile()) return El('p', { classe: 'errore', testo: T('app.senza_ponte') });
  if (App.erroreStato) return El('p', { classe: 'errore', testo: T('app.errore_stato', Rifiuto(App.erroreStato).testo) });
  if (!App.stato) return El('p', { classe: 'caricamento', testo: T('rit.caricamento') });
  if (dove.tipo === 'sezione') {
    const sez = App.stato.sections.find((s) => s.id === dove.id);
    if (sez) return VistaSezione(sez);
  }
  if (dove.tipo === 'pagina') {
    const pagina = (App.stato.pagine || []).find((p) => p.id === dove.id);
    if (pagina) {
      const fatta = pagineFatte[pagina.id];
      return fatta ? fatta(pagina.nome)
        : El('section', { classe: 'vista-non-pronta', 'data-pagina': pagina.id },
          El('h1', { testo: pagina.nome }),
          El('p', { classe: 'non-pronta', testo: T('pagina.non_pronta') }));
    }
  }
  return VistaPanoramica();
}

function DisegnaMenu(dove) {
  const attivo = (tipo, id) => dove.tipo === tipo && (id === undefined || dove.id === id) ? 'page' : null;
  const voci = [El('p', { classe: 'marchio', testo: T('app.titolo') })];
  voci.push(El('a', { href: '#/', classe: 'voce-menu', 'aria-current': attivo('panoramica'), testo: T('menu.panoramica') }));
  if (App.stato) {
    voci.push(El('h2', { testo: T('menu.analisi') }));
    for (const sez of App.stato.sections) {
      voci.push(El('a', { href: `#/sezione/${encodeURIComponent(sez.id)}`, classe: 'voce-menu sezione',
        'data-sezione': sez.id, 'aria-current': attivo('sezione', sez.id) },
        El('span', { classe: 'nome', testo: sez.name }),
        El('span', { classe: ['stato-breve', sez.scanning && 'in-corso'], testo: StatoBreve(sez) })));
    }
    // Tool pages under their groups, groups in the order they first appear.
    const gruppi = new Map();
    for (const p of App.stato.pagine || []) {
      if (!gruppi.has(p.gruppo)) gruppi.set(p.gruppo, []);
      gruppi.get(p.gruppo).push(p);
    }
    for (const [gruppo, pagine] of gruppi) {
      voci.push(El('h2', { testo: gruppo }));
      for (const p of pagine) {
        voci.push(El('a', { href: `#/pagina/${encodeURIComponent(p.id)}`, classe: ['voce-menu', !pagineFatte[p.id] && 'da-fare'],
          'data-pagina': p.id, 'aria-current': attivo('pagina', p.id), testo: p.nome }));
      }
    }
  }
  // The language switch stays in sight below the entries, which scroll on their own.
  const lingua = App.stato ? SceltaLingua() : null;
  const elenco = El('div', { classe: 'voci-menu' }, voci);
  const prima = menu.querySelector('.voci-menu')?.scrollTop ?? 0;
  Svuota(menu, elenco, lingua);
  elenco.scrollTop = prima;
  menu.setAttribute('aria-label', T('menu.principale'));
}

// ---- the language switch ----
// A button that opens the list of languages, placed by the page within the window: below the
// button where there is room, else above it (its place is the sidebar's foot), never past an edge.

const elencoLingue = document.getElementById('elenco-lingue');

function SceltaLingua() {
  const lingue = App.stato.lingue || [];
  const attuale = lingue.find((l) => l.codice === App.stato.lingua);
  return El('div', { classe: 'lingua' },
    El('span', { id: 'lingua-etichetta', testo: T('menu.lingua') }),
    El('button', { type: 'button', id: 'scelta-lingua', classe: 'scelta-lingua', 'aria-haspopup': 'menu',
      'aria-expanded': String(elencoLingue.matches(':popover-open')), 'aria-controls': 'elenco-lingue',
      'aria-label': `${T('menu.lingua')}: ${attuale?.nome ?? App.stato.lingua}`, onclick: ApriLingue },
    El('span', { classe: 'nome-lingua', testo: attuale?.nome ?? App.stato.lingua })));
}

function ApriLingue() {
  if (elencoLingue.matches(':popover-open')) {
    elencoLingue.hidePopover();
    return;
  }
  const lingue = App.stato?.lingue || [];
  Svuota(elencoLingue, lingue.map((l) => El('button', { type: 'button', role: 'menuitemradio', classe: 'voce-lingua',
    'data-lingua': l.codice, lang: l.codice, 'aria-checked': String(l.codice === App.stato.lingua), testo: l.nome,
    onclick: () => { elencoLingue.hidePopover(); if (l.codice !== App.stato.lingua) CambiaLingua(l.codice); } })));
  elencoLingue.setAttribute('aria-label', T('menu.lingua'));
  elencoLingue.showPopover();
  PosaLingue();
  (elencoLingue.querySelector('[aria-checked="true"]') ?? elencoLingue.firstElementChild)?.focus();
}

// Under the button when it fits, else over it; moved in from the window's edges.
function PosaLingue() {
  const pulsante = document.getElementById('scelta-lingua');
  if (!pulsante || !elencoLingue.matches(':popover-open')) return;
  const b = pulsante.getBoundingClientRect();
  const alto = elencoLingue.offsetHeight;
  const largo = elencoLingue.offsetWidth;
  const sotto = b.bottom + 4 + alto <= window.innerHeight;
  const y = sotto ? b.bottom + 4 : b.top - 4 - alto;
  elencoLingue.style.top = `${Math.max(0, Math.min(y, window.innerHeight - alto))}px`;
  elencoLingue.style.left = `${Math.max(0, Math.min(b.left, window.innerWidth - largo))}px`;
  elencoLingue.style.minWidth = `${Math.min(b.width, window.innerWidth)}px`;
}

elencoLingue.addEventListener('toggle', (ev) => {
  const pulsante = document.getElementById('scelta-lingua');
  if (pulsante) pulsante.setAttribute('aria-expanded', String(ev.newState === 'open'));
  if (ev.newState === 'closed' && elencoLingue.contains(document.activeElement)) pulsante?.focus();
});
elencoLingue.addEventListener('keydown', (ev) => {
  const voci = [...elencoLingue.querySelectorAll('button')];
  const i = voci.indexOf(document.activeElement);
  const passo = { ArrowDown: 1, ArrowUp: -1 }[ev.key];
  if (passo === undefined || !voci.length) return;
  ev.preventDefault();
  voci[(i + passo + voci.length) % voci.length].focus();
});
window.addEventListener('resize', PosaLingue);

// What a move or a restore under way is doing, whichever view is shown; drawn again only when it
// changes, so that a reader of the live region hears it once.
function DisegnaLavoro() {
  const m = App.mossa;
  const testo = m ? T(`mossa.${m.tipo}`, Conteggio(m.n)) : '';
  TieniVista(() => { lavoro.hidden = !m; });
  if (lavoro.textContent === testo) return;
  TieniVista(() => Svuota(lavoro, m ? [El('span', { classe: 'rotella', 'aria-hidden': 'true' }), testo] : []));
}

function DisegnaBarra() {
  TieniVista(DisegnaBarraOra);
}

function DisegnaBarraOra() {
  const scelte = [...App.selezione.values()];
  barra.hidden = scelte.length === 0;
  if (!scelte.length) {
    Svuota(barra);
    return;
  }
  // As the move counts them: a file ticked in two sections, or inside a ticked folder, once.
  const { n, byte } = Conta(scelte);
  const troppe = scelte.length > 500;
  Svuota(barra,
    El('span', { classe: 'riepilogo', testo: T('sel.riepilogo', Conteggio(n), Peso(byte)) }),
    troppe ? El('span', { classe: 'errore', testo: T('sel.troppi') }) : null,
    El('button', { type: 'button', classe: 'deseleziona', testo: T('az.deseleziona'),
      onclick: () => { App.selezione.clear(); Disegna(false); } }),
    El('button', { type: 'button', classe: 'primario sposta-selezione', disabled: troppe || App.mossa !== null, testo: T('az.sposta_cestino'),
      onclick: async () => {
        const nota = NotaSpostamento(scelte.map((x) => x.voce.id));
        if (!await Conferma(T('conf.selezione', Conteggio(n), Peso(byte)), T('az.sposta_cestino'), nota)) return;
        const sel = [...App.selezione.values()].map((x) => x.voce);
        await Sposta(n, '/api/trash_sel', { sel });
      } }));
}

// What the user picked and the notice on show stay: the notice, and every view, is worded again
// from what the page holds, and the lists keep their order and place.
async function CambiaLingua(codice) {
  const risposta = await Chiedi('/api/lingua', { codice });
  if (risposta.stato !== 200) {
    AvvisoErrore(risposta);
    Disegna(true);
    return;
  }
  // The new language comes with the state document, which redraws everything when it changed.
  if (!await AggiornaStato()) Disegna(true);
}

// Quick while a scan runs; slow otherwise, for what changes on its own (an uninstalled program
// leaving the list).
async function Ciclo() {
  clearTimeout(timer);
  await AggiornaStato();
  clearTimeout(timer);
  timer = setTimeout(Ciclo, App.stato && App.stato.busy ? 500 : 5000);
}

// The update banner appearing above the view, or going, would move what the pointer is on: the
// view scrolls by as much, so that what it shows stays where it was. The room that needs is kept
// at the view's foot for as long as it is needed. Notices and the line of a move under way have
// their strip under the view, whose top stays where it is.
const annunci = document.getElementById('annunci');
let altezzaAnnunci = null;
let riserva = 0;
let puntatore = null;   // where the pointer last moved, in the window

document.addEventListener('pointermove', (ev) => { puntatore = { x: ev.clientX, y: ev.clientY }; }, { passive: true });

function SullaVista() {
  if (!puntatore) return false;
  const r = vista.getBoundingClientRect();
  return puntatore.x >= r.left && puntatore.x < r.right && puntatore.y >= r.top && puntatore.y < r.bottom;
}

function Riserva(px) {
  riserva = Math.max(0, px);
  vista.style.setProperty('--riserva', `${riserva}px`);
}

new ResizeObserver(() => {
  const altezza = annunci.offsetHeight;
  const scarto = altezzaAnnunci === null ? 0 : altezza - altezzaAnnunci;
  altezzaAnnunci = altezza;
  if (!scarto || !SullaVista()) return;
  if (scarto > 0) FaiSpazio(scarto);
  vista.scrollTop += scarto;
  if (scarto < 0) Riserva(riserva - Math.max(0, vista.scrollHeight - vista.clientHeight - vista.scrollTop));
}).observe(annunci);

// Room to scroll the view down by `scarto`, also when what it shows is shorter than the view.
function FaiSpazio(scarto) {
  if (vista.scrollHeight - vista.clientHeight - vista.scrollTop >= scarto) return;
  const ultimo = vista.lastElementChild;
  const fondo = ultimo ? ultimo.getBoundingClientRect().bottom - vista.getBoundingClientRect().top + vista.scrollTop : 0;
  const base = parseFloat(getComputedStyle(vista).paddingBottom) - riserva;
  Riserva(Math.ceil(vista.clientHeight + vista.scrollTop + scarto - fondo - base));
}

// What is under the view (the notice strip, the selection bar) growing takes the view's foot
// away and moves nothing. Shrinking, it gives the foot back, and a view scrolled to its end would
// move down by as much: the room is kept, before the frame is painted, so that it stays where it was.
function TieniVista(cambia) {
  const prima = vista.scrollTop;
  cambia();
  const massimo = vista.scrollHeight - vista.clientHeight;
  if (prima > massimo) Riserva(riserva + prima - massimo);
  if (vista.scrollTop !== prima) vista.scrollTop = prima;
}
SuCambioSotto(TieniVista);

SuRidisegno((completo) => Disegna(completo));
SuAvvioScansione(() => Ciclo());
window.addEventListener('hashchange', () => { Avviso(''); Disegna(true); vista.focus(); });

Disegna(true);
if (PonteDisponibile()) {
  Comando('ready');
  // The check waits on the network while the program answers nothing else: after the first state.
  Ciclo().then(ControllaAggiornamento);
}
