// The disk map: what fills one folder of the profile, as tiles whose areas are the sizes and as
// a list, largest first. Subfolders arrive unmeasured ("…") and fill in while the engine measures
// them: the page asks again as long as the reply carries "misurando".

import { Chiedi } from '../ponte.js';
import { Rifiuto } from '../esiti.js';
import { El, Barra, Massimo, Svuota } from '../dom.js';
import { Conteggio } from '../formato.js';
import { T } from '../testi.js';

const AttesaMisura = 500;  // ms between two requests while subfolders are being measured
const MassimoRiquadri = 40;

// Survive a redraw of the page (a new language, coming back to the page): the folder on show.
let cartella = '~';
let contenuto = null;
let richieste = 0;
let timer = null;

export function VistaMappa(titolo) {
  contenuto = El('div', { classe: 'mappa' }, El('p', { classe: 'caricamento', testo: T('rit.caricamento') }));
  const vista = El('section', { classe: 'vista-mappa' },
    El('header', { classe: 'testata' },
      El('div', {},
        El('h1', { testo: titolo }),
        El('p', { classe: 'descrizione', testo: T('map.testo') }))),
    contenuto);
  Carica(cartella, false);
  return vista;
}

async function Carica(percorso, force) {
  const mia = ++richieste;
  clearTimeout(timer);
  const risposta = await Chiedi('/api/mappa', force ? { path: percorso, force: true } : { path: percorso });
  // A newer request left meanwhile, or the page shows something else now.
  if (mia !== richieste || !contenuto || !contenuto.isConnected) return;
  const corpo = risposta.corpo;
  if (risposta.stato !== 200 || !Array.isArray(corpo.items)) {
    Svuota(contenuto, Briciole(percorso),
      El('p', { classe: 'errore', testo: Rifiuto(risposta).testo }));
    return;
  }
  cartella = typeof corpo.path === 'string' ? corpo.path : percorso;
  Disegna(corpo);
  if (Number(corpo.misurando) > 0) {
    timer = setTimeout(() => { if (contenuto.isConnected) Carica(cartella, false); }, AttesaMisura);
  }
}

function Apri(nome) {
  cartella = `${cartella.replace(/\/+$/, '')}/${nome}`;
  Carica(cartella, false);
}

function Disegna(corpo) {
  const voci = corpo.items;
  const misurando = Number(corpo.misurando) || 0;
  const nonLeggibili = Number(corpo.non_leggibili) || 0;
  Svuota(contenuto,
    Briciole(cartella),
    El('div', { classe: 'strumenti' },
      El('strong', { classe: 'totale-mappa', testo: T('map.totale', corpo.tot_h) }),
      misurando ? El('span', { classe: 'misurando in-corso' }, El('span', { classe: 'rotella', 'aria-hidden': 'true' }),
        T('map.misurando', Conteggio(misurando))) : null,
      nonLeggibili ? El('span', { classe: 'non-leggibili', testo: T('map.non_leggibili', Conteggio(nonLeggibili)) }) : null,
      El('button', { type: 'button', classe: 'aggiorna', testo: T('az.aggiorna'), onclick: () => Carica(cartella, true) })),
    voci.length ? Riquadri(voci, Number(corpo.tot) || 0) : null,
    voci.length ? Elenco(voci) : El('p', { classe: 'vuoto', testo: T('map.vuota') }),
    voci.length >= 2000 ? El('p', { classe: 'nota', testo: T('map.troncata', Conteggio(voci.length)) }) : null);
}

// "~/a/b" as the links "~", "a", "b"; the last one is where the map is.
function Briciole(percorso) {
  const parti = String(percorso).split('/').filter((p, i) => p !== '' || i === 0);
  return El('nav', { classe: 'briciole', 'aria-label': T('map.briciole') },
    El('ol', {}, parti.map((parte, i) => {
      const fin = parti.slice(0, i + 1).join('/') || '/';
      const ultima = i === parti.length - 1;
      return El('li', {}, ultima
        ? El('span', { 'aria-current': 'location', testo: parte })
        : El('button', { type: 'button', classe: 'briciola', testo: parte, onclick: () => { cartella = fin; Carica(fin, false); } }));
    })));
}

function Elenco(voci) {
  const massimo = Massimo(voci, 'size');
  return El('table', { classe: 'elenco-mappa' },
    El('thead', {}, El('tr', {},
      El('th', { testo: T('map.nome') }),
      El('th', { classe: 'col-peso', testo: T('col.dimensione') }))),
    El('tbody', {}, voci.map((v) => El('tr', { classe: ['voce-mappa', v.dir ? 'cartella' : 'file', v.size < 0 && 'in-misura'] },
      El('td', { classe: 'nome-voce' },
        El('span', { classe: 'tipo', role: 'img', 'aria-label': v.dir ? T('map.cartella') : T('map.file'), title: v.dir ? T('map.cartella') : T('map.file') }),
        v.dir ? El('button', { type: 'button', classe: 'apri-cartella', testo: v.nome, onclick: () => Apri(v.nome) })
          : El('span', { testo: v.nome })),
      El('td', { classe: 'col-peso' }, v.size >= 0 ? Barra(v.size, massimo, 'sottile') : Barra(0, 1, 'sottile in-corso'),
        El('span', { classe: 'peso', testo: v.size_h }))))));
}

// ---- the picture: a squarified treemap of the measured entries ----

// Nominal box; the tiles are placed in percent of it, so the picture scales with the page.
const Larghezza = 100;
const Altezza = 40;

function Riquadri(voci, totale) {
  const misurate = voci.filter((v) => v.size > 0);
  const somma = misurate.reduce((s, v) => s + v.size, 0);
  const scatola = El('div', { classe: 'riquadri', role: 'group', 'aria-label': T('map.figura') });
  if (!(somma > 0)) return scatola;
  const mostrate = misurate.slice(0, MassimoRiquadri);
  const resto = Math.max(0, Math.max(totale, somma) - mostrate.reduce((s, v) => s + v.size, 0));
  const tessere = mostrate.map((v) => ({ voce: v, peso: v.size }));
  if (resto > 0) tessere.push({ voce: null, peso: resto });
  const scala = (Larghezza * Altezza) / tessere.reduce((s, t) => s + t.peso, 0);
  const rettangoli = Disponi(tessere.map((t) => t.peso * scala), 0, 0, Larghezza, Altezza);
  tessere.forEach((t, i) => {
    const r = rettangoli[i];
    const v = t.voce;
    const etichetta = v ? `${v.nome} · ${v.size_h}` : T('map.altri');
    const grande = r.w > 9 && r.h > 4;
    const tessera = El(v && v.dir ? 'button' : 'div', {
      type: v && v.dir ? 'button' : undefined,
      classe: ['tessera', v ? (v.dir ? 'cartella' : 'file') : 'altri'],
      title: etichetta,
      'aria-label': etichetta,
      onclick: v && v.dir ? () => Apri(v.nome) : undefined,
    }, grande ? El('span', { classe: 'etichetta-tessera', testo: etichetta }) : null);
    // Through the CSSOM: the content security policy refuses style attributes, not this.
    tessera.style.left = `${(r.x / Larghezza) * 100}%`;
    tessera.style.top = `${(r.y / Altezza) * 100}%`;
    tessera.style.width = `${(r.w / Larghezza) * 100}%`;
    tessera.style.height = `${(r.h / Altezza) * 100}%`;
    scatola.append(tessera);
  });
  return scatola;
}

// The worst aspect ratio of a row of areas laid along a side of length `lato`.
function Peggiore(riga, lato) {
  const s = riga.reduce((a, b) => a + b, 0);
  const max = Math.max(...riga);
  const min = Math.min(...riga);
  return Math.max((lato * lato * max) / (s * s), (s * s) / (lato * lato * min));
}

// Areas (largest first, summing to w × h) as rectangles in the same order: each row grows while
// that keeps its tiles closer to squares, then takes its strip along the shorter side.
function Disponi(aree, x, y, w, h) {
  const rettangoli = [];
  let i = 0;
  while (i < aree.length) {
    const lato = Math.min(w, h);
    const riga = [aree[i]];
    let j = i + 1;
    while (j < aree.length && Peggiore([...riga, aree[j]], lato) <= Peggiore(riga, lato)) riga.push(aree[j++]);
    const somma = riga.reduce((a, b) => a + b, 0);
    if (w >= h) {
      const larga = somma / h;
      let yy = y;
      for (const a of riga) {
        rettangoli.push({ x, y: yy, w: larga, h: a / larga });
        yy += a / larga;
      }
      x += larga;
      w -= larga;
    } else {
      const alta = somma / w;
      let xx = x;
      for (const a of riga) {
        rettangoli.push({ x: xx, y, w: a / alta, h: alta });
        xx += a / alta;
      }
      y += alta;
      h -= alta;
    }
    i = j;
  }
  return rettangoli;
}
