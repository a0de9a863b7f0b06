// The six scan thresholds, each within its limits, and their defaults.

import { Avviso, AvvisoErrore } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { El, Svuota } from '../dom.js';
import { T } from '../testi.js';

export function VistaImpostazioni(titolo) {
  const modulo = El('form', { classe: 'impostazioni', novalidate: true }, El('p', { classe: 'caricamento', testo: T('rit.caricamento') }));
  const vista = El('section', { classe: 'vista-impostazioni' },
    El('header', { classe: 'testata' },
      El('div', {},
        El('h1', { testo: titolo }),
        El('p', { classe: 'descrizione', testo: T('imp.testo') }))),
    modulo);
  Invia(modulo, {}, null);
  return vista;
}

async function Invia(modulo, corpo, esito) {
  const risposta = await Chiedi('/api/settings', corpo);
  if (risposta.stato !== 200 || typeof risposta.corpo.valori !== 'object') {
    AvvisoErrore(risposta);
    Svuota(modulo);
    return;
  }
  const { valori, limiti } = risposta.corpo;
  const predefiniti = risposta.corpo.default;
  if (esito === 'salva') {
    const rifiutati = Object.keys(corpo).filter((k) => valori[k] !== corpo[k]);
    if (rifiutati.length) Avviso(() => T('imp.rifiutati', rifiutati.map((k) => T('imp.' + k)).join(', ')), 'attenzione');
    else Avviso(() => T('imp.salvate'), 'ok');
  } else if (esito === 'ripristina') {
    Avviso(() => T('imp.ripristinate'), 'ok');
  }
  const campi = Object.keys(valori).map((chiave) => {
    const [min, max] = Array.isArray(limiti[chiave]) ? limiti[chiave] : [undefined, undefined];
    return El('label', { classe: 'campo' },
      El('span', { classe: 'etichetta-campo', testo: T('imp.' + chiave) }),
      El('input', { type: 'number', name: chiave, step: 1, min, max, value: String(valori[chiave]) }),
      El('span', { classe: 'aiuto', testo: T('imp.predefinito', predefiniti[chiave], min, max) }));
  });
  Svuota(modulo, campi,
    El('div', { classe: 'pulsanti' },
      El('button', { type: 'submit', classe: 'primario salva', testo: T('az.salva') }),
      El('button', { type: 'button', classe: 'predefiniti', testo: T('az.predefiniti'),
        onclick: () => Invia(modulo, { reset: true }, 'ripristina') })));
  modulo.onsubmit = (ev) => {
    ev.preventDefault();
    const cambiati = {};
    for (const campo of modulo.querySelectorAll('input[type=number]')) {
      const v = Number(campo.value);
      if (campo.value !== '' && Number.isInteger(v) && v !== valori[campo.name]) cambiati[campo.name] = v;
    }
    if (Object.keys(cambiati).length === 0) {
      Avviso(() => T('imp.salvate'), 'ok');
      return;
    }
    Invia(modulo, cambiati, 'salva');
  };
}
