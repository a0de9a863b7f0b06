// The main road, run inside the real page by `TorvinLustrex.exe --sonda`: scan the developer
// caches, open the npm cache finding, move it to the Recycle Bin through the page's own
// confirmation, then find the move in the journal and undo it; then keep one copy of a set of
// identical files in user folders that are one folder. Each step notes what the page
// shows; the test reads the notes. PAUSA (ms, set by the test) holds each screen a moment, so a
// screenshot can be taken of it.

const attendi = (ms) => new Promise((fatto) => setTimeout(fatto, ms));
const $ = (selettore) => document.querySelector(selettore);
const $$ = (selettore) => [...document.querySelectorAll(selettore)];
const testo = (el) => (el ? el.textContent.trim() : null);

async function finche(condizione, cosa, ms = 60000) {
  const inizio = Date.now();
  for (;;) {
    const valore = condizione();
    if (valore) return valore;
    if (Date.now() - inizio > ms) throw new Error(`non succede: ${cosa}`);
    await attendi(100);
  }
}

const passi = [];
async function segna(nome, dati = {}) {
  passi.push({ nome, ora: Date.now(), ...dati });
  await attendi(PAUSA);
}

// The page's own modules: the same instances the page runs on.
const { App } = await import('/js/contesto.js');
const { Chiedi } = await import('/js/ponte.js');

await finche(() => App.stato && $('section.vista-panoramica'), 'la panoramica con lo stato');
await segna('panoramica', {
  titolo: document.title,
  lingua: App.stato.lingua,
  sezioni: $$('#menu a.sezione').map((a) => a.dataset.sezione),
});

location.hash = '#/sezione/sviluppo';
await finche(() => $('section.vista-sezione[data-sezione="sviluppo"] button.analizza-sezione'), 'la vista della sezione');
$('button.analizza-sezione').click();
await finche(() => {
  const s = App.stato && App.stato.sections.find((x) => x.id === 'sviluppo');
  return s && s.scanned && !s.scanning && !App.stato.busy;
}, "la fine dell'analisi");
const ritrovamento = () => $('article.ritrovamento[data-id="npm-cache"]');
try {
  await finche(ritrovamento, 'il ritrovamento della cache npm', 5000);
} catch {
  const sezione = App.stato.sections.find((x) => x.id === 'sviluppo');
  return JSON.stringify({ manca: 'la sezione "sviluppo" non ha dato il ritrovamento "npm-cache"', passi,
    ritrovamenti: (sezione.findings || []).map((r) => r.id) });
}
ritrovamento().querySelector('button.mostra-voci').click();
await finche(() => $$('article.ritrovamento[data-id="npm-cache"] tr.voce').length, 'le voci della cache npm');
await segna('sezione', {
  titolo: testo(ritrovamento().querySelector('h2')),
  peso: testo(ritrovamento().querySelector('.peso')),
  conteggio: testo(ritrovamento().querySelector('.conteggio')),
  voci: $$('article.ritrovamento[data-id="npm-cache"] tr.voce td.col-percorso').map(testo),
  ultima: testo($('p.ultima')),
});

ritrovamento().querySelector('button.sposta-tutto').click();
await finche(() => $('dialog#conferma[open] .conferma-si'), 'la conferma');
await segna('conferma', { testo: testo($('dialog#conferma .conferma-testo')) });
$('dialog#conferma .conferma-si').click();
await finche(() => $('#avviso').className.includes('avviso-ok') || $('#avviso').className.includes('avviso-errore') ||
  $('#avviso').className.includes('avviso-attenzione'), "l'esito dello spostamento");
await finche(() => !ritrovamento() || !/^[1-9]/.test(testo(ritrovamento().querySelector('.conteggio'))), 'la sezione aggiornata', 10000)
  .catch(() => null);
await segna('spostata', {
  avviso: testo($('#avviso')),
  classe: $('#avviso').className,
  conteggio: ritrovamento() ? testo(ritrovamento().querySelector('.conteggio')) : null,
});

location.hash = '#/pagina/registro';
await finche(() => $('section.vista-registro article.operazione'), 'la voce nel registro');
$('article.operazione button.dettagli').click();
await finche(() => $$('article.operazione ul.percorsi li').length, 'i dettagli della voce');
const voce = $('article.operazione');
await segna('registro', {
  azione: testo(voce.querySelector('.azione')),
  peso: testo(voce.querySelector('.peso')),
  conteggio: testo(voce.querySelector('.conteggio')),
  annullabile: Boolean(voce.querySelector('button.annulla-azione')),
  elementi: $$('article.operazione ul.percorsi li').map((li) => ({
    percorso: testo(li.querySelector('.percorso')),
    etichetta: testo(li.querySelector('.etichetta')),
    ripristinabile: Boolean(li.querySelector('button.ripristina')),
  })),
});

// Undo through the page. Should the page not offer it, the route is asked as the page would ask
// it, so that the test can tell why.
if (voce.querySelector('button.annulla-azione')) {
  voce.querySelector('button.annulla-azione').click();
  await finche(() => /^(Ripristinati|Restored)/.test(testo($('#avviso'))), "l'esito del ripristino");
  await finche(() => $('article.operazione .ripristinati'), 'il registro aggiornato dopo il ripristino', 10000).catch(() => null);
  await segna('ripristino', {
    da: 'pagina',
    avviso: testo($('#avviso')),
    etichette: $$('article.operazione .etichetta').map(testo),
    annullabile: Boolean($('article.operazione button.annulla-azione')),
  });
} else {
  const risposta = await Chiedi('/api/restore', { op: voce.dataset.op });
  await segna('ripristino', { da: 'rotta', stato: risposta.stato, corpo: risposta.corpo });
}

// Identical files in user folders that are links to one folder: one set of two copies, and
// "keep only this one" on the first copy shown.
location.hash = '#/sezione/duplicati';
await finche(() => $('section.vista-sezione[data-sezione="duplicati"] button.analizza-sezione'), 'la vista dei duplicati');
$('button.analizza-sezione').click();
await finche(() => {
  const s = App.stato && App.stato.sections.find((x) => x.id === 'duplicati');
  return s && s.scanned && !s.scanning && !App.stato.busy;
}, "la fine dell'analisi dei duplicati");
const gruppi = () => $$('article.ritrovamento[data-id="duplicates"] div.gruppo');
await finche(() => gruppi().length, 'un gruppo di copie', 5000).catch(() => null);
const copie = gruppi().map((g) => [...g.querySelectorAll('li .percorso')].map(testo));
await segna('duplicati', { gruppi: copie });
if (gruppi().length) {
  gruppi()[0].querySelector('button.tieni-questa').click();
  await finche(() => $('dialog#conferma[open] .conferma-si'), 'la conferma di tieni solo questa');
  const conferma = testo($('dialog#conferma .conferma-testo'));
  $('dialog#conferma .conferma-si').click();
  await finche(() => /^(Spostati|Moved)/.test(testo($('#avviso')) || ''), "l'esito di tieni solo questa");
  await finche(() => gruppi().length === 0, 'il gruppo tolto dopo la pulizia', 10000).catch(() => null);
  await segna('tieni', { tenuta: copie[0][0], conferma, avviso: testo($('#avviso')), gruppi: gruppi().length });
}
return JSON.stringify({ passi });
