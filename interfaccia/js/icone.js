// Program icons beside programs, startup entries and profiles. The views ask for an icon as they
// draw; the keys asked for in the same turn go to the engine in one "/api/icons" request, and
// each answer is kept for the life of the page (an empty one included: no icon).

import { Chiedi } from './ponte.js';
import { El } from './dom.js';

const Prefisso = 'data:image/png;base64,';
const risposte = new Map();  // key -> data URL, or '' for none
const inAttesa = new Map();  // key -> image elements waiting for it
let lotto = null;            // the keys of the next request, while it is being gathered

function Mostra(img, url) {
  // Only the engine's own PNG data: nothing else may load from here.
  if (!url.startsWith(Prefisso)) return;
  img.src = url;
  img.hidden = false;
}

// An image element for the icon of `chiave` (a full path from the engine), hidden until the icon
// arrives and for good when there is none; null without a key.
export function Icona(chiave) {
  if (typeof chiave !== 'string' || chiave === '') return null;
  const img = El('img', { classe: 'icona-programma', alt: '', width: 16, height: 16, hidden: true });
  if (risposte.has(chiave)) {
    Mostra(img, risposte.get(chiave));
    return img;
  }
  if (!inAttesa.has(chiave)) {
    inAttesa.set(chiave, []);
    if (!lotto) {
      lotto = new Set();
      queueMicrotask(Invia);
    }
    lotto.add(chiave);
  }
  inAttesa.get(chiave).push(img);
  return img;
}

async function Invia() {
  const keys = [...lotto];
  lotto = null;
  const risposta = await Chiedi('/api/icons', { keys });
  const icone = risposta.stato === 200 && risposta.corpo.icons && typeof risposta.corpo.icons === 'object' ? risposta.corpo.icons : {};
  for (const chiave of keys) {
    // A failed request counts as no icon: asking again on every redraw would change nothing.
    const url = typeof icone[chiave] === 'string' ? icone[chiave] : '';
    risposte.set(chiave, url);
    for (const img of inAttesa.get(chiave) ?? []) Mostra(img, url);
    inAttesa.delete(chiave);
  }
}
