// One scan section: its status and its findings, with the items, the sets of identical files,
// the programs and the other groups, and the moves to the Recycle Bin that each allows.

import { App, Avviso, AvvisoErrore, AvvisoSpostamento, Conferma, DopoSpostamento, Ridisegna, Sposta } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { El, Barra, Massimo, Percorso as TestoPercorso, Riga } from '../dom.js';
import { Rifiuto } from '../esiti.js';
import { Conteggio, Data, Giorno, NomeFile, Peso } from '../formato.js';
import { Icona, IconaOLettera } from '../icone.js';
import { T } from '../testi.js';
import { AvviaScansione, DaEsaminare, FermaScansione } from './panoramica.js';
import { VociAvvio } from './avvio.js';

const VociPerPagina = 100;
const ordini = ['spazio', 'nome', 'data'];

export function VistaSezione(sez) {
  const busy = App.stato.busy;
  // A finding with nothing left in it (all moved, or nothing found) leaves the list.
  const findings = (Array.isArray(sez.findings) ? sez.findings : []).filter(ConQualcosa);
  const massimo = Massimo(findings, 'total');
  return El('section', { classe: 'vista-sezione', 'data-sezione': sez.id },
    El('header', { classe: 'testata' },
      El('div', {},
        El('h1', { testo: sez.name }),
        El('p', { classe: 'descrizione', testo: sez.desc })),
      TotaleGrande(sez)),
    StatoSezione(sez),
    // What a scan is doing, and that the findings keep the words of theirs, beside the button that
    // scans: in its height, so that a scan starting or a language switch moves nothing below.
    El('div', { classe: 'pulsanti' },
      El('button', { type: 'button', classe: 'primario analizza-sezione', disabled: busy,
        testo: T('az.analizza_sezione'), onclick: () => AvviaScansione(sez.id) }),
      busy ? El('button', { type: 'button', classe: 'ferma', testo: T('az.ferma'), onclick: FermaScansione }) : null,
      sez.scanning || sez.queued || sez.status ? El('span', { classe: ['stato-testo', 'accanto', sez.scanning && 'in-corso'], title: sez.status },
        sez.scanning ? El('span', { classe: 'rotella', 'aria-hidden': 'true' }) : null, sez.status) : null,
      sez.lingua && sez.lingua !== App.stato.lingua ? El('span', { classe: 'altra-lingua accanto', testo: T('rit.altra_lingua') }) : null),
    findings.length
      ? El('div', { classe: 'ritrovamenti' }, findings.map((r) => Ritrovamento(r, massimo)))
      : El('p', { classe: 'vuoto', testo: sez.scanning || sez.queued ? T('sezione.analisi') : sez.scanned ? T('sezione.vuota') : T('sezione.attesa') }));
}

export function ConQualcosa(r) {
  return Number(r.count) > 0 || (Array.isArray(r.groups) && r.groups.length > 0);
}

// The large figure with what it is: bytes to recover, startup entries, or nothing measured yet.
function TotaleGrande(sez) {
  let cifra;
  let etichetta;
  if (sez.avvio_n !== undefined) {
    // Startup entries take no space: the section counts them instead.
    cifra = Conteggio(sez.avvio_n);
    etichetta = T('sezione.voci_avvio');
  } else if (!sez.scanned) {
    // Nothing measured yet, whether a scan is under way or none has run.
    cifra = '—';
    etichetta = sez.scanning || sez.queued ? T('sez.in_corso') : T('sez.non_analizzata');
  } else if (Number(sez.total) > 0 || !DaEsaminare(sez)) {
    cifra = sez.total_h;
    etichetta = T('pan.etichetta_totale');
  } else {
    // Only reports: what they list is to be looked at, not recovered.
    cifra = Peso(DaEsaminare(sez));
    etichetta = T('sezione.da_esaminare');
  }
  return El('div', { classe: 'totale-grande' },
    El('span', { classe: 'etichetta-totale', testo: etichetta }),
    El('span', { classe: 'cifra', testo: cifra }));
}

function StatoSezione(sez) {
  const righe = [];
  righe.push(El('p', { classe: 'ultima', testo: sez.last_scan > 0 ? T('sezione.ultima', Data(sez.last_scan)) : T('sezione.mai') }));
  if (sez.apps_n !== undefined) righe.push(El('p', { testo: T('sezione.programmi', Conteggio(sez.apps_n), sez.apps_h) }));
  if (sez.denied > 0) {
    righe.push(El('div', { classe: 'negati' },
      El('p', { testo: T('sezione.negati', Conteggio(sez.denied)) }),
      El('ul', {}, (sez.denied_top || []).map((d) => El('li', {}, El('span', { classe: 'percorso', testo: d.cartella }), ` (${Conteggio(d.n)})`)))));
  }
  return El('div', { classe: 'stato-sezione' }, righe);
}

function Ritrovamento(r, massimo) {
  const gruppi = Array.isArray(r.groups) ? r.groups : [];
  const items = Array.isArray(r.items) ? r.items : [];
  const cestinabile = r.mode === 'delete';
  const avvio = String(r.kind).startsWith('avvio');
  const conVoci = gruppi.length === 0 ? r.count > 0 : items.length > 0;
  const aperto = App.aperti.has(r.id);
  const interoChiave = `${r.id}|*`;
  return El('article', { classe: ['ritrovamento', !cestinabile && 'solo-segnalazione'], 'data-id': r.id },
    El('header', {},
      El('h2', { testo: r.name }),
      avvio ? null : El('span', { classe: 'peso', testo: r.total_h }),
      El('span', { classe: 'conteggio', testo: ContaVoci(r, gruppi) }),
      cestinabile ? null : El('span', { classe: 'etichetta', testo: T('rit.solo_segnalazione') })),
    avvio ? null : Barra(r.total, massimo, '', `${r.name}: ${r.total_h}`),
    r.note ? El('p', { classe: 'nota', testo: r.note }) : null,
    r.hint ? El('p', { classe: 'suggerimento', testo: r.hint }) : null,
    conVoci ? El('div', { classe: 'pulsanti' },
      El('button', { type: 'button', classe: 'mostra-voci', 'aria-expanded': String(aperto),
        testo: aperto ? T('az.nascondi_elementi') : T('az.mostra_elementi'),
        onclick: () => { if (aperto) App.aperti.delete(r.id); else App.aperti.add(r.id); Ridisegna(false); } }),
      cestinabile && gruppi.length === 0 ? El('label', { classe: 'scelta' },
        El('input', { type: 'checkbox', classe: 'seleziona-tutto', checked: App.selezione.has(interoChiave),
          onchange: (ev) => Seleziona(interoChiave, ev.target.checked, { id: r.id }, ...PercorsiDelRitrovamento(r, items)) }),
        T('rit.tutto_selezionato')) : null,
      cestinabile && gruppi.length === 0 ? El('button', { type: 'button', classe: 'sposta-tutto', disabled: App.mossa !== null,
        testo: T('az.sposta_tutto'), onclick: () => SpostaTutto(r) }) : null) : null,
    conVoci && aperto ? ListaVoci(r, cestinabile && !App.selezione.has(interoChiave), App.selezione.has(interoChiave)) : null,
    gruppi.length ? Gruppi(r, gruppi) : null);
}

// Sets of identical files count their spare copies and the sets; the others their entries.
function ContaVoci(r, gruppi) {
  if ((r.kind === null || r.kind === undefined || r.kind === '') && gruppi.length) {
    return T('dup.conteggio', T('dup.copie_in_piu', Conteggio(r.count)), T('dup.insiemi', Conteggio(gruppi.length)));
  }
  return T('rit.elementi', Conteggio(r.count));
}

// `percorsi` and `resto`: what the pick holds, so that the bar counts each file once (js/scelte.js).
function Seleziona(chiave, si, voce, percorsi, resto = null) {
  if (si) App.selezione.set(chiave, { voce, percorsi, resto });
  else App.selezione.delete(chiave);
  // The whole finding takes the place of its single items, so nothing is counted twice.
  if (si && voce.path === undefined && voce.group === undefined) {
    for (const k of [...App.selezione.keys()]) {
      if (k.startsWith(`${voce.id}|p|`) || k.startsWith(`${voce.id}|e|`)) App.selezione.delete(k);
    }
  }
  Ridisegna(false);
}

// A whole finding: the items the state document lists, and the count and bytes of those it leaves
// to "/api/voci".
function PercorsiDelRitrovamento(r, items) {
  const percorsi = items.map((v) => Scelto(v.path, v.path_esatto, v.size));
  const elencati = percorsi.reduce((n, p) => n + p.byte, 0);
  return [percorsi, { n: Math.max(0, (Number(r.count) || 0) - items.length), byte: Math.max(0, (Number(r.total) || 0) - elencati) }];
}

function Scelto(path, esatto, byte) {
  return { chiave: ChiavePercorso(path, esatto), path, byte: Number(byte) || 0 };
}

// What a move of these findings' entries costs besides the space, then that it can be undone.
const conseguenze = { 'browser-privacy': 'conf.privacy', 'recent-items': 'conf.recenti' };
export function NotaSpostamento(ids) {
  const chiavi = [...new Set(ids.map((id) => conseguenze[id]).filter(Boolean))];
  return [...chiavi.map((k) => T(k)), T('conf.annullabile')].join(' ');
}

// A name that is not valid Unicode reaches the page with U+FFFD in it, which may be the real name
// of a sibling: such an entry is told apart, and named to the engine, by its exact form.
function Percorso(path, esatto) {
  return typeof esatto === 'string' ? { path, path_esatto: esatto } : { path };
}
function ChiavePercorso(path, esatto) {
  return typeof esatto === 'string' ? `e|${esatto}` : `p|${path}`;
}

// Opening an entry or showing it in Explorer: only a failure has something to say.
function AzioniPercorso(path, esatto) {
  return El('span', { classe: 'azioni-percorso' },
    El('button', { type: 'button', classe: 'apri', testo: T('az.apri'), onclick: () => Shell('/api/apri', Percorso(path, esatto)) }),
    El('button', { type: 'button', classe: 'mostra', testo: T('az.mostra_cartella'),
      onclick: () => Shell('/api/mostra', Percorso(path, esatto)) }));
}

async function Shell(rotta, corpo) {
  const risposta = await Chiedi(rotta, corpo);
  if (risposta.stato !== 200) AvvisoErrore(risposta);
}

async function SpostaTutto(r) {
  if (!await Conferma(T('conf.categoria', r.name, T('rit.elementi', Conteggio(r.count)), r.total_h), T('az.sposta_cestino'), NotaSpostamento([r.id]))) return;
  await Sposta(Number(r.count) || 0, '/api/trash', { id: r.id });
}

// ---- loose items, a page at a time ----

function ListaVoci(r, selezionabili, tuttoSelezionato) {
  const firma = `${r.count}|${r.total}|${App.mosse}`;
  let pagina = App.voci.get(r.id);
  if (!pagina) {
    pagina = { ordine: 'spazio', da: 0 };
    App.voci.set(r.id, pagina);
  }
  if (pagina.firma !== firma && !pagina.inCorso) CaricaVoci(r.id, pagina, firma);
  const risposta = pagina.risposta;
  const contenitore = El('div', { classe: 'voci' });
  if (!risposta) {
    contenitore.append(El('p', { classe: 'caricamento', testo: T('rit.caricamento') }));
    return contenitore;
  }
  if (risposta.stato !== 200) {
    contenitore.append(El('p', { classe: 'errore', testo: Rifiuto(risposta).testo }));
    return contenitore;
  }
  const { count, da, items } = risposta.corpo;
  const massimo = Massimo(items, 'size');
  const sposta = (nuovoDa) => { pagina.da = nuovoDa; CaricaVoci(r.id, pagina, firma); };
  contenitore.append(
    El('div', { classe: 'strumenti' },
      El('label', {}, T('rit.ordine'), ' ',
        El('select', { classe: 'ordine', onchange: (ev) => { pagina.ordine = ev.target.value; sposta(0); } },
          ordini.map((o) => El('option', { value: o, selected: o === pagina.ordine, testo: T('ord.' + o) })))),
      El('span', { classe: 'pagina-voci', testo: items.length ? T('rit.pagina', Conteggio(da + 1), Conteggio(da + items.length), Conteggio(count)) : T('rit.nessun_elemento') }),
      El('button', { type: 'button', classe: 'precedenti', disabled: da <= 0, testo: T('az.precedenti'),
        onclick: () => sposta(Math.max(0, da - VociPerPagina)) }),
      El('button', { type: 'button', classe: 'successivi', disabled: da + items.length >= count, testo: T('az.successivi'),
        onclick: () => sposta(da + VociPerPagina) })),
    // A table whose rows share their columns (a grid): the path takes what the others leave, and
    // in a narrow card size, date and actions go below it.
    El('table', { classe: 'elenco-voci', role: 'table' },
      El('thead', { role: 'rowgroup' }, El('tr', { role: 'row' },
        selezionabili || tuttoSelezionato ? El('th', { classe: 'col-scelta', role: 'columnheader', 'aria-label': T('col.seleziona') }) : null,
        El('th', { classe: 'col-percorso', role: 'columnheader', testo: T('col.percorso') }),
        El('th', { classe: 'col-peso', role: 'columnheader', testo: T('col.dimensione') }),
        El('th', { classe: 'col-data', role: 'columnheader', testo: T('col.modificato') }),
        El('th', { classe: 'col-azioni', role: 'columnheader', 'aria-label': T('col.azioni') }))),
      El('tbody', { role: 'rowgroup' }, items.map((v) => {
        const chiave = `${r.id}|${ChiavePercorso(v.path, v.path_esatto)}`;
        return El('tr', { classe: 'voce', role: 'row' },
          selezionabili || tuttoSelezionato ? El('td', { classe: 'col-scelta', role: 'cell' },
            El('input', { type: 'checkbox', 'aria-label': v.path, disabled: tuttoSelezionato,
              checked: tuttoSelezionato || App.selezione.has(chiave),
              onchange: (ev) => Seleziona(chiave, ev.target.checked, { id: r.id, ...Percorso(v.path, v.path_esatto) }, [Scelto(v.path, v.path_esatto, v.size)]) })) : null,
          El('td', { classe: 'col-percorso', role: 'cell' }, TestoPercorso(v.path)),
          El('td', { classe: 'col-peso', role: 'cell' }, Barra(v.size, massimo, 'sottile', v.size_h), El('span', { testo: v.size_h })),
          El('td', { classe: 'col-data', role: 'cell', testo: v.when }),
          El('td', { classe: 'col-azioni', role: 'cell' }, AzioniPercorso(v.path, v.path_esatto)));
      }))));
  return contenitore;
}

async function CaricaVoci(id, pagina, firma) {
  pagina.inCorso = true;
  const richiesta = { id, ordine: pagina.ordine, da: pagina.da, quante: VociPerPagina };
  const risposta = await Chiedi('/api/voci', richiesta);
  pagina.inCorso = false;
  // A newer request (another order or page) may have left while this one was out.
  if (pagina.ordine !== richiesta.ordine || pagina.da !== richiesta.da) return;
  pagina.risposta = risposta;
  pagina.firma = firma;
  Ridisegna(false);
}

// ---- groups ----

function Gruppi(r, gruppi) {
  if (r.kind === null || r.kind === undefined || r.kind === '') return CopieIdentiche(r, gruppi);
  if (r.kind === 'apps') return Programmi(r, gruppi);
  if (String(r.kind).startsWith('avvio')) return VociAvvio(r, gruppi);
  return GruppiDaCestinare(r, gruppi);
}

function CopieIdentiche(r, gruppi) {
  const cestinabile = r.mode === 'delete';
  const massimo = Massimo(gruppi, 'waste');
  const copieInPiu = gruppi.reduce((n, g) => n + Math.max(0, g.paths.length - 1), 0);
  return El('div', { classe: 'gruppi copie' },
    cestinabile && r.id === 'duplicates' ? El('div', { classe: 'pulsanti' },
      El('button', { type: 'button', classe: 'tieni-tutti', disabled: App.mossa !== null, testo: T('az.tieni_prime'), 'aria-describedby': 'tieni-prime-nota',
        onclick: async () => {
          if (!await Conferma(T('conf.tieni_tutti', Conteggio(copieInPiu), r.total_h), T('az.sposta_cestino'))) return;
          await Sposta(copieInPiu, '/api/keep_all', {});
        } }),
      El('span', { id: 'tieni-prime-nota', classe: 'nota', testo: T('dup.tieni_prime_nota') })) : null,
    gruppi.map((g, i) => {
      const chiave = `${r.id}|g|${i}`;
      const spunte = App.spunte.get(`${r.id}|${i}`) ?? new Set();
      const esatti = Array.isArray(g.paths_esatti) ? g.paths_esatti : [];
      const chiavi = g.paths.map((p, j) => ChiavePercorso(p, esatti[j]));
      const spuntate = g.paths.filter((p, j) => spunte.has(chiavi[j]));
      // The engine never moves the last copy of a file: with every copy ticked nothing is offered.
      const tutte = spuntate.length > 0 && spuntate.length === g.paths.length;
      const spuntateEsatte = esatti.filter((e, j) => typeof e === 'string' && spunte.has(chiavi[j]));
      const scarta = { id: r.id, group: i, visti: g.paths, paths: g.paths.filter((p, j) => typeof esatti[j] !== 'string' && spunte.has(chiavi[j])) };
      if (spuntateEsatte.length) scarta.paths_esatti = spuntateEsatte;
      const motivo = `tutte-spuntate-${i}`;
      return El('div', { classe: 'gruppo', 'data-gruppo': i },
        El('header', {},
          cestinabile ? El('label', { classe: 'scelta' },
            El('input', { type: 'checkbox', classe: 'seleziona-gruppo', checked: App.selezione.has(chiave),
              onchange: (ev) => Seleziona(chiave, ev.target.checked, { id: r.id, group: i, visti: g.paths },
                g.paths.slice(1).map((p, j) => Scelto(p, esatti[j + 1], g.size))) }),
            T('dup.gruppo_sel', Conteggio(g.paths.length - 1))) : null,
          El('strong', { classe: 'nome', testo: NomeFile(g.paths[0]) }),
          El('span', { testo: T('dup.copia', g.size_h) }),
          El('span', { classe: 'peso', testo: T('dup.spreco', g.waste_h) }),
          r.id === 'duplicates' ? El('button', { type: 'button', classe: 'rivela', testo: T('az.mostra_cartella'),
            onclick: () => Shell('/api/reveal', { group: i }) }) : null),
        Barra(g.waste, massimo, '', T('dup.spreco', g.waste_h)),
        El('ul', { classe: 'percorsi' }, g.paths.map((p, j) => El('li', { classe: [j === 0 && 'prima-copia', cestinabile && 'con-scelta'] },
          cestinabile ? El('input', { type: 'checkbox', classe: 'spunta-copia', 'aria-label': p, checked: spunte.has(chiavi[j]),
            onchange: (ev) => {
              const s = App.spunte.get(`${r.id}|${i}`) ?? new Set();
              if (ev.target.checked) s.add(chiavi[j]); else s.delete(chiavi[j]);
              App.spunte.set(`${r.id}|${i}`, s);
              Ridisegna(false);
            } }) : null,
          Riga(
            El('span', { classe: 'copia' },
              TestoPercorso(p),
              El('span', { classe: 'sotto' },
                El('span', { classe: 'dove', testo: DoveEQuando(p, g.whens?.[j]) }),
                j === 0 && cestinabile && r.id === 'duplicates' ? El('span', { classe: 'etichetta resta', testo: T('dup.resta') }) : null)),
            AzioniPercorso(p, esatti[j]),
            cestinabile && r.id === 'duplicates' ? El('button', { type: 'button', classe: 'tieni-questa', disabled: App.mossa !== null,
              testo: T('az.tieni_questa'), 'aria-label': T('az.tieni_questa_nome', p),
              onclick: async () => {
                const altre = g.paths.length - 1;
                if (!await Conferma(T('conf.tieni', Conteggio(altre), p, Peso(Number(g.size) * altre)), T('az.sposta_cestino'))) return;
                await Sposta(altre, '/api/keep', { group: i, keep: j, visti: g.paths });
              } }) : null)))),
        cestinabile ? El('div', { classe: 'pulsanti' },
          El('button', { type: 'button', classe: 'sposta-spuntate', disabled: spuntate.length === 0 || tutte || App.mossa !== null,
            'aria-describedby': tutte ? motivo : null, testo: T('az.sposta_spuntate'),
            onclick: async () => {
              if (!await Conferma(T('conf.scarta', Conteggio(spuntate.length), Peso(Number(g.size) * spuntate.length)), T('az.sposta_cestino'))) return;
              await Sposta(spuntate.length, '/api/dup_scarta', scarta);
            } }),
          tutte ? El('span', { id: motivo, classe: 'motivo accanto', testo: T('dup.tutte_spuntate') }) : null) : null);
    }));
}

// The folder a copy sits in and when it was last written, to tell the copies apart at a glance.
function DoveEQuando(percorso, quando) {
  const p = String(percorso);
  const cartella = p.slice(0, Math.max(0, Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\'))));
  const nome = NomeFile(cartella) || cartella || p;
  return quando && quando !== '-' ? T('dup.dove_quando', nome, quando) : T('dup.dove', nome);
}

// Installed programs: nothing here goes to the Recycle Bin. A program is removed by its own
// uninstaller, a Store app from Windows Settings; the group leaves the list once it is gone.
function Programmi(r, gruppi) {
  const massimo = Massimo(gruppi, 'size');
  return El('div', { classe: 'gruppi programmi' }, gruppi.map((g, i) => {
    const store = g.via === 'store';
    const senza = g.via === 'nessuno';
    const rimozione = store ? T('apps.via_store') : senza ? T('apps.nessuno')
      : g.silenziosa ? T('apps.via_silenziosa') : T('apps.via_disinstallatore');
    return El('div', { classe: 'gruppo programma', 'data-gruppo': i },
      El('header', {},
        IconaOLettera(g.icon_src, g.name),
        El('strong', { classe: 'nome', testo: g.name }),
        El('span', { classe: 'peso', testo: g.size_h }),
        store ? El('span', { classe: 'etichetta', testo: T('apps.store') }) : null),
      Barra(g.size, massimo, '', `${g.name}: ${g.size_h}`),
      g.bundle ? El('p', { classe: 'dettagli', testo: g.bundle }) : null,
      g.installato > 0 ? El('p', { classe: 'dettagli installato', testo: T('apps.installato', Giorno(g.installato)) }) : null,
      El('div', { classe: 'pulsanti' },
        El('span', { classe: ['rimozione', senza && 'nota'], testo: rimozione }),
        senza ? null : El('button', { type: 'button', classe: 'disinstalla', disabled: App.mossa !== null,
          testo: store ? T('az.apri_impostazioni') : T('az.disinstalla'),
          onclick: () => Disinstalla(r, g, i) })));
  }));
}

async function Disinstalla(r, g, i) {
  const store = g.via === 'store';
  const testo = store ? T('conf.store', g.name) : T('conf.disinstalla', g.name);
  const nota = store ? null : g.silenziosa ? T('conf.silenziosa_nota') : T('conf.disinstalla_nota');
  if (!await Conferma(testo, store ? T('az.apri_impostazioni') : T('az.disinstalla'), nota)) return;
  const risposta = await Chiedi('/api/trash_group', { id: r.id, group: i, visti: g.paths });
  await DopoSpostamento(risposta, (corpo) => {
    if (corpo.avviato) Avviso(() => T('esito.avviato'), 'ok');
    else if (corpo.impostazioni) Avviso(() => T('esito.impostazioni'), 'ok');
    else AvvisoSpostamento(corpo, 1);
  });
}

function GruppiDaCestinare(r, gruppi) {
  const massimo = Massimo(gruppi, 'size');
  return El('div', { classe: 'gruppi' }, gruppi.map((g, i) => El('div', { classe: 'gruppo', 'data-gruppo': i },
    El('header', {},
      Icona(g.icon_src),
      El('strong', { classe: 'nome', testo: g.name }),
      El('span', { classe: 'peso', testo: g.size_h })),
    Barra(g.size, massimo, '', `${g.name}: ${g.size_h}`),
    g.bundle ? El('p', { classe: 'dettagli', testo: g.bundle }) : null,
    El('ul', { classe: 'percorsi' }, (g.paths || []).map((p, j) => El('li', {},
      Riga(TestoPercorso(p),
        g.pesi && g.pesi[j] ? El('span', { classe: 'peso', testo: g.pesi[j] }) : null,
        AzioniPercorso(p, g.paths_esatti?.[j]))))),
    r.mode === 'delete' ? El('div', { classe: 'pulsanti' },
      El('button', { type: 'button', classe: 'sposta-gruppo', disabled: App.mossa !== null, testo: T('az.sposta_cestino'),
        onclick: async () => {
          if (!await Conferma(T('conf.gruppo', g.name, g.size_h), T('az.sposta_cestino'), NotaSpostamento([r.id]))) return;
          await Sposta((g.paths || []).length, '/api/trash_group', { id: r.id, group: i, visti: g.paths });
        } })) : null)));
}
