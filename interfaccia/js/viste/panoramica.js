// The overview: every section with its reclaimable bytes as a bar, and the scan commands.

import { App, AvvisoErrore, Avviso, DopoUnaMossa } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { El, Barra, Massimo } from '../dom.js';
import { Peso } from '../formato.js';
import { T } from '../testi.js';

let riavviaCiclo = () => {};
export function SuAvvioScansione(f) {
  riavviaCiclo = f;
}

// "all" or one section id.
export async function AvviaScansione(sezione) {
  const risposta = await Chiedi('/api/scan', sezione === 'all' ? {} : { section: sezione });
  if (risposta.stato !== 200) {
    AvvisoErrore(risposta);
    return;
  }
  Avviso('');
  DopoUnaMossa();
  await riavviaCiclo();
}

export async function FermaScansione() {
  const risposta = await Chiedi('/api/stop', {});
  if (risposta.stato !== 200) AvvisoErrore(risposta);
  await riavviaCiclo();
}

export function StatoBreve(sez) {
  if (sez.scanning || sez.queued) return sez.status || T('sez.in_corso');
  if (sez.status) return sez.status;
  // Startup entries take no space: their count says more.
  if (sez.scanned) return sez.avvio_n !== undefined ? T('sezione.avvio', sez.avvio_n) : T('sez.recuperabili', sez.total_h);
  return T('sez.non_analizzata');
}

export function VistaPanoramica() {
  const sezioni = App.stato.sections;
  const totale = sezioni.reduce((s, x) => s + (Number(x.total) || 0), 0);
  const massimo = Massimo(sezioni, 'total');
  const qualcuna = sezioni.some((x) => x.scanned || x.last_scan > 0);
  return El('section', { classe: 'vista-panoramica' },
    El('header', { classe: 'testata' },
      El('div', {},
        El('h1', { testo: T('pan.titolo') }),
        El('p', { classe: 'descrizione', testo: T('pan.testo') })),
      El('div', { classe: 'totale-grande', testo: Peso(totale) })),
    El('p', { classe: 'totale', testo: qualcuna ? T('pan.totale', Peso(totale)) : T('pan.nessuna') }),
    El('div', { classe: 'pulsanti' },
      El('button', { type: 'button', classe: 'primario analizza-tutto', disabled: App.stato.busy,
        testo: T('az.analizza_tutto'), onclick: () => AvviaScansione('all') }),
      App.stato.busy ? El('button', { type: 'button', classe: 'ferma', testo: T('az.ferma'), onclick: FermaScansione }) : null),
    El('ul', { classe: 'grafico-sezioni' }, sezioni.map((sez) => El('li', { 'data-sezione': sez.id },
      El('a', { href: `#/sezione/${encodeURIComponent(sez.id)}`, classe: 'nome', testo: sez.name }),
      Barra(sez.total, massimo, sez.scanning ? 'in-corso' : ''),
      El('span', { classe: ['stato-breve', sez.scanning && 'in-corso'] },
        sez.scanning ? El('span', { classe: 'rotella', 'aria-hidden': 'true' }) : null, StatoBreve(sez))))));
}
