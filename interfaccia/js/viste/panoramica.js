// The overview: every section with its reclaimable bytes as a bar, and the scan commands.

import { App, AvvisoErrore, Avviso, DopoUnaMossa } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { El, Barra, Massimo } from '../dom.js';
import { Conteggio, Peso } from '../formato.js';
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
  // A scan of all holds every section from the start, even those that end before the next look.
  if (sezione === 'all' && App.stato) giro = new Set(App.stato.sections.map((s) => s.id));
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
  if (!sez.scanned) return T('sez.non_analizzata');
  // Startup entries take no space: their count says more.
  if (sez.avvio_n !== undefined) return T('sezione.avvio', Conteggio(sez.avvio_n));
  if (Number(sez.total) > 0) return T('sez.recuperabili', sez.total_h);
  const daEsaminare = DaEsaminare(sez);
  return daEsaminare > 0 ? T('sez.da_esaminare', Peso(daEsaminare)) : T('sez.niente');
}

// The bytes a section's report-only findings list (the large files and the old ones are two
// separate lists).
export function DaEsaminare(sez) {
  return (Array.isArray(sez.findings) ? sez.findings : []).filter((r) => r.mode === 'report')
    .reduce((n, r) => n + (Number(r.total) || 0), 0);
}

// The sections of the scan under way: those queued or running when it was first seen busy and
// any that joined later. The state document has no count of its own for a run.
let giro = new Set();

// Sections finished of the scan under way, out of how many it holds; null when nothing runs.
export function Avanzamento(stato) {
  if (!stato.busy) {
    giro = new Set();
    return null;
  }
  for (const s of stato.sections) if (s.scanning || s.queued) giro.add(s.id);
  const fatte = stato.sections.filter((s) => giro.has(s.id) && !s.scanning && !s.queued).length;
  return giro.size ? { fatte, tutte: giro.size } : null;
}

export function VistaPanoramica() {
  const sezioni = App.stato.sections;
  const busy = App.stato.busy;
  // A scan clears what it scans again: while it runs, the figures are those of the last state
  // with none running, said to be refreshed, for the whole and for each section not done yet.
  const ultima = busy && App.fermo?.sections?.some((x) => x.scanned) ? App.fermo : null;
  const cifre = sezioni.map((sez) => (ultima && (sez.scanning || sez.queued) ? ultima.sections.find((x) => x.id === sez.id) : null) ?? sez);
  const massimo = Massimo(cifre, 'total');
  // A file that two sections offer is freed once: the engine counts each path once.
  const totale = (ultima ?? App.stato).total_unique_h;
  const qualcuna = !busy && sezioni.some((x) => x.scanned);
  // With no figures before it (the first scan), what the scan has found so far.
  const riga = ultima ? T('pan.in_aggiornamento', totale) : busy ? T('pan.finora', totale) : qualcuna ? T('pan.totale', totale) : T('pan.nessuna');
  const giro = Avanzamento(App.stato);
  return El('section', { classe: 'vista-panoramica' },
    El('header', { classe: 'testata' },
      El('div', {},
        El('h1', { testo: T('pan.titolo') }),
        El('p', { classe: 'descrizione', testo: T('pan.testo') })),
      El('div', { classe: ['totale-grande', busy && 'in-aggiornamento'] },
        El('span', { classe: 'etichetta-totale', testo: T('pan.etichetta_totale') }),
        El('span', { classe: 'cifra', testo: busy || qualcuna ? totale : '—' }))),
    El('p', { classe: 'totale', testo: riga }),
    // The scan's progress beside its buttons, in their height: a scan starting moves nothing.
    El('div', { classe: 'pulsanti' },
      El('button', { type: 'button', classe: 'primario analizza-tutto', disabled: busy,
        testo: T('az.analizza_tutto'), onclick: () => AvviaScansione('all') }),
      busy ? El('button', { type: 'button', classe: 'ferma', testo: T('az.ferma'), onclick: FermaScansione }) : null,
      giro && giro.tutte > 1 ? El('div', { classe: 'avanzamento-giro' },
        El('label', { for: 'giro', testo: T('pan.avanzamento', giro.fatte, giro.tutte) }),
        El('progress', { id: 'giro', max: String(giro.tutte), value: String(giro.fatte) })) : null),
    El('ul', { classe: 'grafico-sezioni' }, sezioni.map((sez, i) => El('li', { 'data-sezione': sez.id },
      El('a', { href: `#/sezione/${encodeURIComponent(sez.id)}`, classe: 'nome', testo: sez.name }),
      Barra(cifre[i].total, massimo, [sez.scanning && 'in-corso', cifre[i] !== sez && 'in-aggiornamento'].filter(Boolean).join(' '),
        `${sez.name}: ${StatoBreve(sez)}`),
      El('span', { classe: ['stato-breve', sez.scanning && 'in-corso'] },
        sez.scanning ? El('span', { classe: 'rotella', 'aria-hidden': 'true' }) : null, StatoBreve(sez))))));
}
