// Icons of the programs the page shows: the engine turns each file path into a PNG data URL
// ("/api/icons"), asked once per drawing for the paths not known yet and kept for the session.
// An image stays hidden until its picture arrives; without one it stays hidden.

import { Chiedi } from './ponte.js';
import { El } from './dom.js';

const Prefisso = 'data:image/png;base64,';
const note = new Map();    // path -> data URL, '' when the engine has none
const attese = new Map();  // path -> images waiting for it
let spento = false;        // the engine does not answer the route: nothing more is asked

export function Icona(percorso) {
  const img = El('img', { classe: 'icona', alt: '', hidden: true });
  if (!percorso || spento) return img;
  const nota = note.get(percorso);
  if (nota !== undefined) {
    Mostra(img, nota);
    return img;
  }
  if (!attese.size) queueMicrotask(Chiedine);
  if (!attese.has(percorso)) attese.set(percorso, []);
  attese.get(percorso).push(img);
  return img;
}

function Mostra(img, url) {
  // Only a picture the engine made: nothing else may become the image's address.
  if (typeof url === 'string' && url.startsWith(Prefisso)) {
    img.src = url;
    img.hidden = false;
  }
}

async function Chiedine() {
  const lotto = new Map(attese);
  attese.clear();
  const risposta = await Chiedi('/api/icons', { keys: [...lotto.keys()] });
  const icone = risposta.stato === 200 && risposta.corpo.icons && typeof risposta.corpo.icons === 'object' ? risposta.corpo.icons : {};
  if (risposta.stato !== 200) spento = true;
  for (const [percorso, immagini] of lotto) {
    const url = typeof icone[percorso] === 'string' ? icone[percorso] : '';
    note.set(percorso, url);
    for (const img of immagini) Mostra(img, url);
  }
}
