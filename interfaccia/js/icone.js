// Program icons beside programs, startup entries and profiles. The views ask for an icon as they
// draw; the keys asked for in the same turn go to the engine in one "/api/icons" request, and
// each answer is kept for the life of the page (an empty one included: no icon).

import { Chiedi } from './ponte.js';
import { El } from './dom.js';

const Prefisso = 'data:image/png;base64,';
const risposte = new Map();  // key -> data URL, or '' for none
const inAttesa = new Map();  // key -> functions that put the icon in place once it arrives
let lotto = null;            // the keys of the next request, while it is being gathered

// Only the engine's own PNG data: nothing else may load from here.
const Valida = (url) => typeof url === 'string' && url.startsWith(Prefisso);

// The icon of `chiave` (a full path from the engine) as an image element of class `classe`.
// Until it arrives, and for good when the engine has none, `segnaposto` stands in its place
// (without one, a hidden image). Null without a key.
export function Icona(chiave, { classe = 'icona-programma', segnaposto = null } = {}) {
  if (typeof chiave !== 'string' || chiave === '') return segnaposto;
  const immagine = (url) => El('img', { classe, src: url, alt: '' });
  if (risposte.has(chiave)) {
    const url = risposte.get(chiave);
    return Valida(url) ? immagine(url) : (segnaposto ?? El('img', { classe, alt: '', hidden: true }));
  }
  const posto = segnaposto ?? El('img', { classe, alt: '', hidden: true });
  if (!inAttesa.has(chiave)) {
    inAttesa.set(chiave, []);
    if (!lotto) {
      lotto = new Set();
      queueMicrotask(Invia);
    }
    lotto.add(chiave);
  }
  inAttesa.get(chiave).push((url) => {
    if (!Valida(url)) return;
    if (posto.tagName === 'IMG') {
      posto.src = url;
      posto.hidden = false;
    } else {
      posto.replaceWith(immagine(url));
    }
  });
  return posto;
}

async function Invia() {
  const keys = [...lotto];
  lotto = null;
  const risposta = await Chiedi('/api/icons', { keys });
  const icone = risposta.stato === 200 && risposta.corpo.icons && typeof risposta.corpo.icons === 'object' ? risposta.corpo.icons : {};
  for (const chiave of keys) {
    // A failed request counts as no icon: asking again on every redraw would change nothing.
    const url = Valida(icone[chiave]) ? icone[chiave] : '';
    risposte.set(chiave, url);
    for (const metti of inAttesa.get(chiave) ?? []) metti(url);
    inAttesa.delete(chiave);
  }
}
