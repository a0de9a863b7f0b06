// Program icons: the engine turns a program file's path into a PNG data URL ("/api/icons"). The
// paths of everything drawn in one pass go out in one request, each path once per session, and
// what comes back is kept; the page is drawn again when new icons arrive.

import { Ridisegna } from './contesto.js';
import { Chiedi } from './ponte.js';
import { El } from './dom.js';

const icone = new Map();      // program path -> data URL ('' when it has none)
const chieste = new Set();    // program paths already asked for
let daChiedere = null;

// The program's icon when the engine has one, else the first letter of its name.
export function Icona(percorso, nome) {
  Chiedine(percorso);
  const dati = icone.get(percorso);
  if (dati) return El('img', { classe: 'icona', src: dati, alt: '' });
  return El('span', { classe: 'icona segnaposto', 'aria-hidden': 'true', testo: (String(nome).trim()[0] ?? '?').toUpperCase() });
}

function Chiedine(percorso) {
  if (typeof percorso !== 'string' || !percorso || chieste.has(percorso)) return;
  chieste.add(percorso);
  if (!daChiedere) {
    daChiedere = [];
    queueMicrotask(InviaIcone);
  }
  daChiedere.push(percorso);
}

async function InviaIcone() {
  const chiavi = daChiedere;
  daChiedere = null;
  const risposta = await Chiedi('/api/icons', { keys: chiavi });
  // An engine without icons answers otherwise: the letters stay.
  const trovate = risposta.stato === 200 && risposta.corpo.icons && typeof risposta.corpo.icons === 'object' ? risposta.corpo.icons : {};
  let nuove = false;
  for (const k of chiavi) {
    const dati = trovate[k];
    // Only a picture the engine made may become an image's address.
    const valida = typeof dati === 'string' && dati.startsWith('data:image/png;base64,');
    icone.set(k, valida ? dati : '');
    nuove ||= valida;
  }
  if (nuove) Ridisegna(false);
}
