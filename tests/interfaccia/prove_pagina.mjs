// Browser tests of the page: Debian's Chromium shows interfaccia/ui.html under the program's host
// name and talks to a stand-in host that answers with replies recorded from the router
// (registra.mjs); the few written by hand say why in their "origine".
//
//   node tests/interfaccia/prove_pagina.mjs [name filter]
//   TORVIN_SCHERMATE=docs/schermate node tests/interfaccia/prove_pagina.mjs   (also the screenshots)

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { AvviaBrowser, Banco, CaricaRisposte, CartellaPagina } from './banco.mjs';
import { Peso } from '../../interfaccia/js/formato.js';
import { Conta } from '../../interfaccia/js/scelte.js';
import { ImpostaLingua, T } from '../../interfaccia/js/testi.js';

const risposte = CaricaRisposte();
const R = (nome) => risposte.get(nome).risposta;

// The page's words in either language, from its own text table (which runs here too; its switch
// marks the document's language, which here is a stand-in).
globalThis.document ??= { documentElement: {} };
function TL(lingua, chiave, ...argomenti) {
  ImpostaLingua(lingua);
  try {
    return T(chiave, ...argomenti);
  } finally {
    ImpostaLingua('it');
  }
}

const prove = [];
const prova = (nome, corpo) => prove.push({ nome, corpo });

// ---- helpers ----

async function Finche(condizione, messaggio, tempo = 5000) {
  const fine = Date.now() + tempo;
  let ultimo;
  while (Date.now() < fine) {
    ultimo = await condizione();
    if (ultimo) return ultimo;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`${messaggio} (ultimo valore: ${JSON.stringify(ultimo)})`);
}

const Testo = (pagina, selettore) => pagina.locator(selettore).first().textContent({ timeout: 5000 });

async function TestoAvviso(pagina, contiene) {
  return Finche(async () => {
    const t = await pagina.locator('#avviso').textContent();
    return t.includes(contiene) ? t : false;
  }, `l'avviso non dice «${contiene}»`);
}

const Ritrovamento = (pagina, id) => pagina.locator(`article.ritrovamento[data-id="${id}"]`);

const Sezione = (stato, id) => stato.sections.find((s) => s.id === id);

// What a section's report-only findings list: its words when it has nothing to recover.
const DaEsaminare = (sez) => sez.findings.filter((r) => r.mode === 'report').reduce((n, r) => n + r.total, 0);
const Breve = (s) => (s.avvio_n !== undefined ? `Voci di avvio: ${s.avvio_n}` : s.total > 0 ? `${s.total_h} recuperabili`
  : DaEsaminare(s) > 0 ? `${Peso(DaEsaminare(s))} da esaminare` : 'nulla da recuperare');
const RitrovamentoIn = (stato, id) => stato.sections.flatMap((s) => s.findings).find((r) => r.id === id);

function VociPerCorpo(corpo) {
  assert.equal(corpo.id, 'npm-cache');
  assert.equal(corpo.quante, 100);
  return `voci-npm-${corpo.ordine}-${corpo.da}`;
}

// The language switch at the sidebar's foot: its button opens the list, an entry picks.
async function ScegliLingua(pagina, codice) {
  await pagina.locator('#menu button.scelta-lingua').click();
  await pagina.locator(`#elenco-lingue [data-lingua="${codice}"]`).click();
}

async function Conferma(pagina, si) {
  const dialogo = pagina.locator('dialog#conferma[open]');
  await dialogo.waitFor();
  const testo = await dialogo.locator('.conferma-testo').textContent();
  await dialogo.locator(si ? '.conferma-si' : '.conferma-no').click();
  await pagina.locator('dialog#conferma[open]').waitFor({ state: 'detached' });
  return testo;
}

// ---- the page itself ----

prova('la pagina inserisce testi solo come testo e dichiara la sua politica dei contenuti', async () => {
  const vietati = /\b(innerHTML|outerHTML|insertAdjacentHTML|document\.write|eval\s*\(|new Function)\b/;
  const cartella = path.join(CartellaPagina, 'js');
  const file = fs.readdirSync(cartella, { recursive: true }).filter((f) => f.endsWith('.js'));
  assert.ok(file.length > 0);
  for (const f of file) {
    const riga = fs.readFileSync(path.join(cartella, f), 'utf8').split('\n').findIndex((r) => vietati.test(r));
    assert.equal(riga, -1, `${f}:${riga + 1} costruisce HTML da testo`);
  }
  const { ChiaviPagina } = await import(path.join(CartellaPagina, 'js/testi.js'));
  assert.deepEqual(ChiaviPagina.en, ChiaviPagina.it, 'le parole della pagina non sono le stesse nelle due lingue');
  const html = fs.readFileSync(path.join(CartellaPagina, 'ui.html'), 'utf8');
  assert.match(html, /http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'self'; style-src 'self'/);
  assert.doesNotMatch(html, /<script>|<style|\sstyle=|\son[a-z]+=/, 'nessuno script, stile o gestore in linea');
});

// The page adds up sizes itself (a selection, a journal entry): it must write them as the engine does.
prova('la pagina scrive i pesi come il motore', async () => {
  let visti = 0;
  const Uguale = (byte, testo) => {
    if (byte === undefined || testo === undefined) return;
    assert.equal(Peso(byte), testo, `${byte} byte`);
    visti++;
  };
  for (const { risposta } of risposte.values()) {
    for (const s of risposta.sections ?? []) {
      Uguale(s.total, s.total_h);
      for (const r of s.findings ?? []) {
        Uguale(r.total, r.total_h);
        for (const g of r.groups ?? []) {
          Uguale(g.size, g.size_h);
          Uguale(g.waste, g.waste_h);
        }
      }
    }
    Uguale(risposta.tot, risposta.tot_h);
    // A disk map folder not measured yet has -1 bytes and "…".
    for (const v of risposta.items ?? []) if (v.size >= 0) Uguale(v.size, v.size_h);
  }
  assert.ok(visti > 100, `solo ${visti} pesi nelle risposte registrate`);
});

prova('il fondo ha il colore della finestra, gli script estranei non partono e la pagina si dice pronta', async (b) => {
  b.rotte['/api/state'] = 'stato-iniziale';
  await b.Apri();
  await b.pagina.locator('.analizza-tutto').waitFor();
  const fondi = await b.pagina.evaluate(() => [getComputedStyle(document.documentElement).backgroundColor, getComputedStyle(document.body).backgroundColor]);
  assert.deepEqual(fondi, ['rgb(18, 22, 28)', 'rgb(18, 22, 28)']);
  const eseguito = await b.pagina.evaluate(async () => {
    const s = document.createElement('script');
    s.textContent = 'window.__estraneo = 1';
    document.head.append(s);
    const img = document.createElement('img');
    img.src = 'https://altrove.example/x.png';
    document.body.append(img);
    await new Promise((r) => setTimeout(r, 100));
    return window.__estraneo;
  });
  assert.equal(eseguito, undefined, 'uno script in linea è partito');
  assert.deepEqual(b.browser.esterne.filter((u) => u.includes('altrove')), [], 'la pagina ha chiesto un indirizzo esterno');
  // Both refusals are the policy's own, reported on the console.
  assert.equal(b.erroriPagina.length, 2);
  assert.ok(b.erroriPagina.every((e) => e.includes('Content Security Policy')), b.erroriPagina.join('\n'));
  b.erroriPagina.length = 0;
  await Finche(() => b.comandi.includes('ready'), 'nessun "ready" sul canale torvin');
  assert.deepEqual(b.scartati, []);
});

prova('senza la rotta dello stato la pagina lo dice con parole sue', async (b) => {
  await b.Apri();
  const atteso = T('app.errore_stato', T('rif.non_implementato'));
  await Finche(async () => (await b.pagina.locator('#vista').textContent()) === atteso, 'nessun errore mostrato');
  b.inattese.length = 0;
});

// ---- navigation ----

prova('navigazione: sezioni con il loro stato e pagine sotto i loro gruppi', async (b) => {
  const stato = R('stato-finito');
  b.rotte['/api/state'] = 'stato-finito';
  b.rotte['/api/log'] = 'log';
  b.rotte['/api/firewall'] = 'firewall';
  await b.Apri();
  await b.pagina.locator('#menu a.sezione').first().waitFor();
  const sezioni = await b.pagina.locator('#menu a.sezione .nome').allTextContents();
  assert.deepEqual(sezioni, stato.sections.map((s) => s.name));
  const brevi = await b.pagina.locator('#menu a.sezione .stato-breve').allTextContents();
  // Startup entries take no space: that section counts them; a section with only reports says
  // what they hold, one with nothing to move says so.
  assert.deepEqual(brevi, stato.sections.map(Breve));
  assert.ok(stato.sections.some((s) => Breve(s) === 'nulla da recuperare'), 'nessuna sezione analizzata e vuota nella risposta');

  const gruppi = [...new Set(stato.pagine.map((p) => p.gruppo))];
  const titoli = await b.pagina.locator('#menu h2').allTextContents();
  assert.deepEqual(titoli, ['Analisi', ...gruppi]);
  const pagine = await b.pagina.locator('#menu a[data-pagina]').evaluateAll((a) => a.map((x) => [x.previousElementSibling.tagName, x.textContent]));
  assert.deepEqual(pagine.map((p) => p[1]).sort(), stato.pagine.map((p) => p.nome).sort());

  const grafico = await b.pagina.locator('.grafico-sezioni li').count();
  assert.equal(grafico, stato.sections.length);
  await b.Schermata('panoramica');

  const firewall = stato.pagine.find((p) => p.id === 'firewall');
  await b.pagina.locator('#menu a[data-pagina="firewall"]').click();
  await b.pagina.locator('.vista-firewall').waitFor();
  assert.equal(await Testo(b.pagina, '#vista h1'), firewall.nome);
  // Every page of the list has its screen now: none says it is not ready.
  assert.equal(await b.pagina.locator('.non-pronta').count(), 0);

  const sviluppo = Sezione(stato, 'sviluppo');
  await b.pagina.locator('#menu a[data-sezione="sviluppo"]').click();
  await b.pagina.locator('.vista-sezione[data-sezione="sviluppo"]').waitFor();
  assert.equal(await Testo(b.pagina, '#vista h1'), sviluppo.name);
  assert.equal(await b.pagina.locator('#menu a[aria-current="page"]').getAttribute('data-sezione'), 'sviluppo');
  assert.deepEqual(await b.pagina.locator('article.ritrovamento h2').allTextContents(), sviluppo.findings.map((r) => r.name));
  if (sviluppo.denied > 0) {
    const negati = await Testo(b.pagina, '.negati');
    assert.ok(negati.includes(sviluppo.denied_top[0].cartella));
  }

  await b.pagina.locator('#menu a[data-pagina="registro"]').click();
  await b.AttendiRichiesta('/api/log');
  await b.pagina.locator('article.operazione').first().waitFor();
});

// ---- scans ----

prova("analisi: avvio di tutte, avanzamento mostrato mentre è occupato, arresto e fine", async (b) => {
  const inCorso = R('stato-in-corso');
  b.rotte['/api/state'] = 'stato-iniziale';
  b.rotte['/api/scan'] = 'scan-tutto';
  b.rotte['/api/stop'] = 'stop';
  await b.Apri();
  await b.pagina.locator('.analizza-tutto').waitFor();
  b.rotte['/api/state'] = 'stato-in-corso';
  await b.pagina.locator('.analizza-tutto').click();
  assert.deepEqual(await b.AttendiRichiesta('/api/scan'), {});

  const lavora = inCorso.sections.find((s) => s.scanning);
  const inCoda = inCorso.sections.find((s) => s.queued);
  await Finche(async () => (await b.pagina.locator(`#menu a[data-sezione="${lavora.id}"] .stato-breve`).textContent()) === lavora.status,
    'lo stato della sezione al lavoro non è mostrato');
  assert.equal(await Testo(b.pagina, `#menu a[data-sezione="${inCoda.id}"] .stato-breve`), inCoda.status);
  assert.equal(await Testo(b.pagina, `.grafico-sezioni li[data-sezione="${lavora.id}"] .stato-breve`), lavora.status);
  assert.ok(await b.pagina.locator('.analizza-tutto').isDisabled());
  // While busy the page keeps asking.
  const prima = b.Richieste('/api/state').length;
  await Finche(() => b.Richieste('/api/state').length >= prima + 2, 'la pagina non interroga lo stato mentre è occupato', 3000);
  await b.Schermata('analisi-in-corso');

  await b.pagina.locator('.vista-panoramica .ferma').click();
  assert.deepEqual(await b.AttendiRichiesta('/api/stop'), {});
  b.rotte['/api/state'] = 'stato-finito';
  await b.pagina.locator('.vista-panoramica .ferma').waitFor({ state: 'detached' });
  assert.ok(!await b.pagina.locator('.analizza-tutto').isDisabled());
  const finito = R('stato-finito');
  assert.equal(Sezione(finito, 'grandi').total, 0);
  assert.equal(await Testo(b.pagina, `#menu a[data-sezione="grandi"] .stato-breve`), Breve(Sezione(finito, 'grandi')));
  assert.equal(await Testo(b.pagina, `#menu a[data-sezione="sviluppo"] .stato-breve`), `${Sezione(finito, 'sviluppo').total_h} recuperabili`);
});

prova('analisi di una sola sezione, e il rifiuto quando una è già in corso', async (b) => {
  b.rotte['/api/state'] = 'stato-finito';
  b.rotte['/api/scan'] = (corpo) => (corpo.section === 'duplicati' ? 'scan-sezione' : 'scan-occupato');
  await b.Apri('/ui.html#/sezione/duplicati');
  await b.pagina.locator('.analizza-sezione').click();
  assert.deepEqual(await b.AttendiRichiesta('/api/scan'), risposte.get('scan-sezione').corpo);
  await b.pagina.locator('#menu a[data-sezione="sviluppo"]').click();
  await b.pagina.locator('.vista-sezione[data-sezione="sviluppo"] .analizza-sezione').click();
  assert.deepEqual(await b.AttendiRichiesta('/api/scan', 2), risposte.get('scan-occupato').corpo);
  assert.equal(await TestoAvviso(b.pagina, T('rif.analisi_in_corso')), T('rif.analisi_in_corso'));
});

// ---- items ----

prova('le voci di un ritrovamento a pagine, nei tre ordini', async (b) => {
  b.rotte['/api/state'] = 'stato-finito';
  b.rotte['/api/voci'] = VociPerCorpo;
  await b.Apri('/ui.html#/sezione/sviluppo');
  const npm = Ritrovamento(b.pagina, 'npm-cache');
  await npm.locator('.mostra-voci').click();
  assert.deepEqual(await b.AttendiRichiesta('/api/voci'), { id: 'npm-cache', ordine: 'spazio', da: 0, quante: 100 });
  const p0 = R('voci-npm-spazio-0');
  await Finche(async () => (await npm.locator('tr.voce').count()) === p0.items.length, 'prima pagina incompleta');
  assert.equal(await npm.locator('.pagina-voci').textContent(), `1–${p0.items.length} di ${p0.count}`);
  assert.equal(await npm.locator('tr.voce td.col-percorso').first().textContent(), p0.items[0].path);
  assert.equal(await npm.locator('tr.voce .col-peso span:not(.barra):not(.barra-piena)').first().textContent(), p0.items[0].size_h);
  assert.equal(await npm.locator('tr.voce td.col-data').first().textContent(), p0.items[0].when);
  assert.ok(await npm.locator('.precedenti').isDisabled());
  await b.Schermata('sviluppo');

  await npm.locator('.successivi').click();
  assert.deepEqual(await b.AttendiRichiesta('/api/voci', 2), { id: 'npm-cache', ordine: 'spazio', da: 100, quante: 100 });
  const p1 = R('voci-npm-spazio-100');
  await Finche(async () => (await npm.locator('.pagina-voci').textContent()) === `101–${100 + p1.items.length} di ${p1.count}`, 'seconda pagina non mostrata');
  assert.equal(await npm.locator('tr.voce').count(), p1.items.length);
  assert.ok(await npm.locator('.successivi').isDisabled());

  for (const [ordine, n] of [['nome', 3], ['data', 4]]) {
    await npm.locator('select.ordine').selectOption(ordine);
    assert.deepEqual(await b.AttendiRichiesta('/api/voci', n), { id: 'npm-cache', ordine, da: 0, quante: 100 });
    const attese = R(`voci-npm-${ordine}-0`).items.slice(0, 3).map((v) => v.path);
    await Finche(async () => JSON.stringify((await npm.locator('tr.voce td.col-percorso').allTextContents()).slice(0, 3)) === JSON.stringify(attese),
      `ordine ${ordine} non mostrato`);
  }
  // The three orders are really different lists.
  const prime = ['spazio', 'nome', 'data'].map((o) => R(`voci-npm-${o}-0`).items[0].path);
  assert.equal(new Set(prime).size, 3, 'le risposte registrate non distinguono i tre ordini');
});

prova('un nome di file ostile resta testo', async (b) => {
  b.rotte['/api/state'] = 'stato-finito';
  b.rotte['/api/voci'] = VociPerCorpo;
  await b.Apri('/ui.html#/sezione/sviluppo');
  const npm = Ritrovamento(b.pagina, 'npm-cache');
  await npm.locator('.mostra-voci').click();
  await npm.locator('tr.voce').first().waitFor();
  await npm.locator('select.ordine').selectOption('nome');
  const ostili = R('voci-npm-nome-0').items.map((v) => v.path).filter((p) => /[<>&]/.test(p));
  assert.ok(ostili.length >= 2, 'le risposte registrate non hanno nomi ostili');
  await Finche(async () => (await npm.locator('tr.voce td.col-percorso').allTextContents()).includes(ostili[0]), 'il nome ostile non è mostrato così com\'è');
  const mostrati = await npm.locator('tr.voce td.col-percorso').allTextContents();
  for (const p of ostili) assert.ok(mostrati.includes(p), `manca ${p}`);
  assert.equal(await b.pagina.locator('#vista img, #vista b').count(), 0, 'un nome è diventato markup');
  assert.notEqual(await b.pagina.title(), 'violato');
  // The selection and its confirmation carry the name as text too.
  const riga = npm.locator('tr.voce').filter({ hasText: ostili[0] });
  await riga.locator('input[type=checkbox]').check();
  assert.equal(await b.pagina.locator('#barra-selezione img').count(), 0);
  assert.deepEqual(b.dialoghi, []);
});

// ---- moves ----

prova('una selezione spostata nel Cestino dopo la conferma che dice quanto', async (b) => {
  b.rotte['/api/state'] = 'stato-finito';
  b.rotte['/api/voci'] = VociPerCorpo;
  b.rotte['/api/trash_sel'] = 'trash-sel';
  await b.Apri('/ui.html#/sezione/sviluppo');
  const npm = Ritrovamento(b.pagina, 'npm-cache');
  await npm.locator('.mostra-voci').click();
  await npm.locator('tr.voce').first().waitFor();
  const items = R('voci-npm-spazio-0').items;
  await npm.locator('tr.voce input[type=checkbox]').nth(0).check();
  await npm.locator('tr.voce input[type=checkbox]').nth(1).check();

  await b.pagina.locator('#menu a[data-sezione="duplicati"]').click();
  const gruppo = RitrovamentoIn(R('stato-finito'), 'duplicates').groups[1];
  await b.pagina.locator('.gruppo[data-gruppo="1"] .seleziona-gruppo').check();
  const byte = items[0].size + items[1].size + gruppo.waste;
  const n = 2 + gruppo.paths.length - 1;
  assert.equal(await Testo(b.pagina, '#barra-selezione .riepilogo'), `${n} selezionati · ${Peso(byte)}`);

  await b.pagina.locator('.sposta-selezione').click();
  await b.Schermata('conferma');
  const testo = await Conferma(b.pagina, false);
  assert.equal(testo, `Spostare nel Cestino ${n} voci selezionate (${Peso(byte)})?`);
  assert.equal(b.Richieste('/api/trash_sel').length, 0, 'annullata, eppure inviata');

  b.rotte['/api/state'] = 'stato-dopo-cestino';
  await b.pagina.locator('.sposta-selezione').click();
  await Conferma(b.pagina, true);
  const inviata = await b.AttendiRichiesta('/api/trash_sel');
  assert.deepEqual(inviata, {
    sel: [{ id: 'npm-cache', path: items[0].path }, { id: 'npm-cache', path: items[1].path }, { id: 'duplicates', group: 1, visti: gruppo.paths }],
  });
  assert.deepEqual(inviata, risposte.get('trash-sel').corpo, 'la risposta registrata è di un\'altra selezione');
  const esito = R('trash-sel');
  assert.equal(esito.ok, n);
  assert.equal(await TestoAvviso(b.pagina, `Spostati nel Cestino: ${n} di ${n}.`), `Spostati nel Cestino: ${n} di ${n}.`);
  await b.pagina.locator('#barra-selezione').waitFor({ state: 'hidden' });
  const dopo = R('stato-dopo-cestino');
  await Finche(async () => (await b.pagina.locator('.gruppo').count()) === RitrovamentoIn(dopo, 'duplicates').groups.length,
    'i gruppi rimasti non sono quelli del nuovo stato');

  // Back to the caches: the list is fetched again and the moved items are gone from it.
  b.rotte['/api/voci'] = (corpo) => (corpo.ordine === 'spazio' && corpo.da === 0 ? 'voci-npm-dopo-spazio-0' : VociPerCorpo(corpo));
  await b.pagina.locator('#menu a[data-sezione="sviluppo"]').click();
  const rimaste = R('voci-npm-dopo-spazio-0');
  assert.equal(rimaste.count, RitrovamentoIn(dopo, 'npm-cache').count);
  await Finche(async () => (await npm.locator('.pagina-voci').textContent()) === `1–${rimaste.items.length} di ${rimaste.count}`,
    'la lista delle voci non segue lo spostamento');
  const mostrati = await npm.locator('tr.voce td.col-percorso').allTextContents();
  assert.equal(mostrati[0], rimaste.items[0].path);
  assert.ok(!mostrati.includes(items[0].path) && !mostrati.includes(items[1].path), 'le voci spostate sono ancora in elenco');
});

// What the bar adds up, pick by pick: each file once, by its exact form where it has one, and
// nothing inside a picked folder.
prova('la selezione conta una volta un file scelto due volte o dentro una cartella scelta', async () => {
  const F = (path, byte, esatto) => ({ chiave: esatto ? `e|${esatto}` : `p|${path}`, path, byte });
  const Sola = (...percorsi) => ({ percorsi });
  const casi = [
    ['lo stesso file in due sezioni', [Sola(F('~/Downloads/a.exe', 6)), Sola(F('~/Downloads/a.exe', 6), F('~/Documents/b.pdf', 2))], 2, 8],
    ['un file dentro una cartella scelta dopo', [Sola(F('~/AppData/Local/Temp/F/x.iso', 5)), Sola(F('~/AppData/Local/Temp/F', 9))], 1, 9],
    ['una cartella scelta dentro un\'altra', [Sola(F('C:/Windows/Temp', 30)), Sola(F('C:/Windows/Temp/a/b', 4), F('C:/Windows/Temp/a', 7))], 1, 30],
    ['un nome che ne prolunga un altro non è dentro', [Sola(F('~/T/F', 9)), Sola(F('~/T/Fa', 1), F('~/T/F.old', 1))], 3, 11],
    ['due nomi che si leggono uguali, per la forma esatta', [Sola(F('~/D/\ufffd.txt', 1, 'eA')), Sola(F('~/D/\ufffd.txt', 1, 'eB'))], 2, 2],
    ['un ritrovamento intero e le voci che non elenca', [{ percorsi: [F('~/c/1', 1)], resto: { n: 10, byte: 40 } }, Sola(F('~/c/1', 1))], 11, 41],
  ];
  for (const [cosa, parti, n, byte] of casi) assert.deepEqual(Conta(parti), { n, byte }, cosa);
});

// An old installer that is also the spare copy of its set, ticked in both places among four more
// picks: the bar and the confirmation count five files, as the move does.
prova('un file scelto in due sezioni conta una volta, nella barra e nella conferma, come lo spostamento', async (b) => {
  const { sel } = risposte.get('trash-sel-scelta-doppia').corpo;
  const stato = R('stato-scelta-doppia');
  const gruppi = RitrovamentoIn(stato, 'duplicates').groups;
  const voci = RitrovamentoIn(stato, 'installer-vecchi').items;
  const scelti = sel.flatMap((s) => (s.path ? [[s.path, voci.find((v) => v.path === s.path).size]]
    : gruppi[s.group].paths.slice(1).map((p) => [p, gruppi[s.group].size])));
  // The fixture holds the double pick: six picked, five files.
  assert.equal(scelti.length, 6);
  const unici = new Map(scelti);
  assert.equal(unici.size, 5);
  const byte = [...unici.values()].reduce((t, x) => t + x, 0);
  b.rotte['/api/state'] = 'stato-scelta-doppia';
  b.rotte['/api/voci'] = 'voci-scelta-doppia';
  b.rotte['/api/trash_sel'] = 'trash-sel-scelta-doppia';
  await b.Apri('/ui.html#/sezione/pulizia');
  const installer = Ritrovamento(b.pagina, 'installer-vecchi');
  await installer.locator('.mostra-voci').click();
  for (const s of sel.filter((x) => x.path)) await installer.locator(`tr.voce input[aria-label="${s.path}"]`).check();
  await b.pagina.locator('#menu a[data-sezione="duplicati"]').click();
  for (const s of sel.filter((x) => x.group !== undefined)) await b.pagina.locator(`.gruppo[data-gruppo="${s.group}"] .seleziona-gruppo`).check();
  assert.equal(await Testo(b.pagina, '#barra-selezione .riepilogo'), `5 selezionati · ${Peso(byte)}`);
  assert.equal(Peso(byte), '15.0 MiB');

  await b.pagina.locator('.sposta-selezione').click();
  assert.equal(await Conferma(b.pagina, true), `Spostare nel Cestino 5 voci selezionate (${Peso(byte)})?`);
  assert.deepEqual(await b.AttendiRichiesta('/api/trash_sel'), { sel });
  const esito = R('trash-sel-scelta-doppia');
  assert.equal(esito.ok, 5);
  await TestoAvviso(b.pagina, T('esito.spostati', 5, 5));
  await TestoAvviso(b.pagina, T('esito.doppi', 1, esito.doppi[0]));
});

prova('un rifiuto della selezione lo dice con parole sue e nomina i saltati', async (b) => {
  b.rotte['/api/state'] = 'stato-finito';
  b.rotte['/api/trash_sel'] = 'trash-sel-niente';
  b.rotte['/api/voci'] = VociPerCorpo;
  await b.Apri('/ui.html#/sezione/sviluppo');
  // An item ticked before its whole finding is not sent or counted twice.
  const npm = Ritrovamento(b.pagina, 'npm-cache');
  await npm.locator('.mostra-voci').click();
  await npm.locator('tr.voce input[type=checkbox]').first().check();
  await npm.locator('.seleziona-tutto').check();
  const tutto = RitrovamentoIn(R('stato-finito'), 'npm-cache');
  assert.equal(await Testo(b.pagina, '#barra-selezione .riepilogo'), `${tutto.count} selezionati · ${tutto.total_h}`);
  await npm.locator('.seleziona-tutto').uncheck();
  await b.pagina.locator('#barra-selezione').waitFor({ state: 'hidden' });
  // Two items that the router no longer lists: this page's list is older than the last move.
  await npm.locator('tr.voce input[type=checkbox]').nth(0).check();
  await npm.locator('tr.voce input[type=checkbox]').nth(1).check();
  await b.pagina.locator('.sposta-selezione').click();
  await Conferma(b.pagina, true);
  assert.deepEqual(await b.AttendiRichiesta('/api/trash_sel'), risposte.get('trash-sel-niente').corpo);
  const rifiuto = R('trash-sel-niente');
  assert.ok(rifiuto.saltati.length === 2);
  await TestoAvviso(b.pagina, T('rif.elenco_vecchio'));
  assert.deepEqual(await b.pagina.locator('#avviso li').allTextContents(), [T('esito.saltati', 2, rifiuto.saltati.join(', '))]);
});

prova('duplicati: tenere una copia, scartare le spuntate, tenere le prime di tutti', async (b) => {
  const stato = R('stato-finito');
  const dup = RitrovamentoIn(stato, 'duplicates');
  const gruppi = dup.groups;
  b.rotte['/api/state'] = 'stato-finito';
  b.rotte['/api/keep'] = 'keep';
  b.rotte['/api/dup_scarta'] = 'dup-scarta';
  b.rotte['/api/keep_all'] = 'keep-all';
  await b.Apri('/ui.html#/sezione/duplicati');
  await b.pagina.locator('.gruppo').first().waitFor();
  assert.equal(await b.pagina.locator('.gruppo').count(), gruppi.length);
  await b.Schermata('duplicati');

  await b.pagina.locator('.gruppo[data-gruppo="0"] .tieni-questa').nth(1).click();
  const conferma = await Conferma(b.pagina, true);
  assert.equal(conferma, `Tenere «${gruppi[0].paths[1]}» e spostare nel Cestino le altre ${gruppi[0].paths.length - 1} copie (${Peso(gruppi[0].size * (gruppi[0].paths.length - 1))})?`);
  assert.deepEqual(await b.AttendiRichiesta('/api/keep'), { group: 0, keep: 1, visti: gruppi[0].paths });
  const altre0 = gruppi[0].paths.length - 1;
  assert.equal(R('keep').ok, altre0);
  await TestoAvviso(b.pagina, `Spostati nel Cestino: ${altre0} di ${altre0}.`);

  // Only the ticked copies of a set go, the first one left out.
  const gruppo1 = b.pagina.locator('.gruppo[data-gruppo="1"]');
  await gruppo1.locator('.spunta-copia').nth(1).check();
  await gruppo1.locator('.sposta-spuntate').click();
  const altre = gruppi[1].paths.length - 1;
  assert.equal(altre, 1);
  assert.equal(await Conferma(b.pagina, true), `Spostare nel Cestino una copia (${Peso(gruppi[1].size * altre)})?`);
  assert.deepEqual(await b.AttendiRichiesta('/api/dup_scarta'), risposte.get('dup-scarta').corpo);
  await TestoAvviso(b.pagina, `Spostati nel Cestino: 1 di 1.`);

  await b.pagina.locator('.tieni-tutti').click();
  const copie = gruppi.reduce((s, g) => s + g.paths.length - 1, 0);
  assert.equal(await Conferma(b.pagina, true), `Tenere la prima copia elencata di ogni gruppo e spostare nel Cestino le altre ${copie} copie (${dup.total_h})?`);
  assert.deepEqual(await b.AttendiRichiesta('/api/keep_all'), {});
  assert.equal(R('keep-all').ok, copie);
  await TestoAvviso(b.pagina, `Spostati nel Cestino: ${copie} di ${copie}.`);
});

prova('due nomi che si leggono uguali restano due righe, scelte e mandate per la forma esatta', async (b) => {
  // The engine writes a name that is not valid Unicode with U+FFFD, which may be a sibling's real
  // name; only the first row carries the exact form.
  const voci = structuredClone(R('voci-npm-spazio-0'));
  const cartella = voci.items[0].path.slice(0, voci.items[0].path.lastIndexOf('/'));
  const leggibile = `${cartella}/twin_\uFFFD.txt`;
  const esatto = `${cartella}/twin_%ED%A0%80.txt`;
  voci.items[0] = { ...voci.items[0], path: leggibile, path_esatto: esatto };
  voci.items[1] = { ...voci.items[1], path: leggibile };
  b.rotte['/api/state'] = 'stato-finito';
  b.rotte['/api/voci'] = () => ({ stato: 200, risposta: voci });
  b.rotte['/api/apri'] = 'apri';
  b.rotte['/api/trash_sel'] = () => ({ stato: 200, risposta: { ok: 1, failed: 0, saltati: [] } });
  await b.Apri('/ui.html#/sezione/sviluppo');
  const npm = Ritrovamento(b.pagina, 'npm-cache');
  await npm.locator('.mostra-voci').click();
  const caselle = npm.locator('tr.voce input[type=checkbox]');
  await caselle.first().waitFor();
  await caselle.nth(0).check();
  await b.pagina.locator('#barra-selezione .riepilogo').waitFor();
  assert.equal(await caselle.nth(1).isChecked(), false, 'le due righe hanno una casella sola');
  assert.equal(await Testo(b.pagina, '#barra-selezione .riepilogo'), `1 selezionato · ${Peso(voci.items[0].size)}`);
  await npm.locator('tr.voce').nth(0).locator('button.apri').click();
  assert.deepEqual(await b.AttendiRichiesta('/api/apri'), { path: leggibile, path_esatto: esatto });
  await b.pagina.locator('.sposta-selezione').click();
  await Conferma(b.pagina, true);
  assert.deepEqual(await b.AttendiRichiesta('/api/trash_sel'), { sel: [{ id: 'npm-cache', path: leggibile, path_esatto: esatto }] });
});

prova('una categoria intera nel Cestino, e nessuna mossa per ciò che è solo segnalato', async (b) => {
  const stato = R('stato-finito');
  const id = risposte.get('trash').corpo.id;
  const categoria = RitrovamentoIn(stato, id);
  b.rotte['/api/state'] = 'stato-finito';
  b.rotte['/api/trash'] = 'trash';
  await b.Apri('/ui.html#/sezione/sviluppo');
  await Ritrovamento(b.pagina, id).locator('.sposta-tutto').click();
  assert.equal(await Conferma(b.pagina, true), `Spostare nel Cestino tutta la categoria «${categoria.name}»: ${categoria.count} elementi (${categoria.total_h})?`);
  assert.deepEqual(await b.AttendiRichiesta('/api/trash'), { id });
  assert.equal(R('trash').ok, categoria.count);
  await TestoAvviso(b.pagina, `Spostati nel Cestino: ${categoria.count} di ${categoria.count}.`);

  await b.pagina.locator('#menu a[data-sezione="grandi"]').click();
  const grandi = Sezione(stato, 'grandi').findings;
  assert.ok(grandi.length > 0 && grandi.every((r) => r.mode === 'report' && r.count > 0));
  for (const r of grandi) {
    const articolo = Ritrovamento(b.pagina, r.id);
    await articolo.locator('.mostra-voci').waitFor();
    assert.equal(await articolo.locator('.sposta-tutto, .seleziona-tutto').count(), 0, `${r.id} offre uno spostamento`);
    assert.equal(await articolo.locator('.etichetta').textContent(), 'solo segnalazione');
  }
});

// ---- history ----

prova("annullare dal registro un'azione intera o un solo elemento", async (b) => {
  const ops = R('log').ops;
  const op = risposte.get('restore-tutto').corpo.op;
  const posto = ops.findIndex((o) => o.id === op);
  assert.ok(posto >= 0, "l'azione annullata non è nel registro registrato");
  b.rotte['/api/state'] = 'stato-finito';
  b.rotte['/api/log'] = 'log';
  b.rotte['/api/restore'] = (corpo) => (corpo.index === undefined ? 'restore-tutto' : 'restore-voce');
  await b.Apri('/ui.html#/pagina/registro');
  await b.pagina.locator('article.operazione').first().waitFor();
  assert.deepEqual(await b.pagina.locator('article.operazione .azione').allTextContents(), ops.map((o) => o.azione));
  assert.deepEqual(await b.pagina.locator('article.operazione .peso').allTextContents(), ops.map((o) => Peso(o.tot)));
  assert.equal(await b.pagina.locator('article.operazione .annulla-azione').count(), ops.length);

  const primo = b.pagina.locator(`article.operazione[data-op="${op}"]`);
  await primo.locator('.dettagli').click();
  await primo.locator('.percorsi li').first().waitFor();
  assert.deepEqual(await primo.locator('.percorsi .percorso').allTextContents(), ops[posto].items.map((x) => x.orig));
  assert.equal(await primo.locator('.ripristina').count(), ops[posto].items.length);
  await b.Schermata('registro');

  b.rotte['/api/log'] = 'log-dopo';
  await primo.locator('.annulla-azione').click();
  assert.deepEqual(await b.AttendiRichiesta('/api/restore'), { op });
  const tutto = R('restore-tutto');
  await TestoAvviso(b.pagina, `Ripristinati: ${tutto.ok}.`);
  // Each item that stayed, with why in the page's words.
  const occupati = (tutto.errs ?? []).map((e) => /^(.+): il posto di partenza è di nuovo occupato$/.exec(e)?.[1]);
  assert.ok(occupati.length > 0 && occupati.every(Boolean), `la risposta registrata non ha un posto occupato: ${tutto.errs}`);
  assert.deepEqual(await b.pagina.locator('#avviso li').allTextContents(), occupati.map((nome) => T('rif.rip_occupato', nome)));
  await b.AttendiRichiesta('/api/log', 2);

  // What came back is marked done; what did not can be tried again on its own.
  const dopo = R('log-dopo').ops.find((o) => o.id === op);
  const indice = dopo.items.findIndex((x) => !x.rip && x.trash);
  await Finche(async () => (await primo.locator('.ripristina').count()) === dopo.items.filter((x) => !x.rip && x.trash).length, 'i ripristinabili non seguono il registro');
  assert.equal(await primo.locator('.etichetta', { hasText: 'ripristinato' }).count(), dopo.items.filter((x) => x.rip).length);
  await primo.locator('.percorsi li').nth(indice).locator('.ripristina').click();
  assert.deepEqual(await b.AttendiRichiesta('/api/restore', 2), { op, index: indice });
  assert.deepEqual(risposte.get('restore-voce').corpo, { op, index: indice });
  await TestoAvviso(b.pagina, `Ripristinati: ${R('restore-voce').ok}.`);
});

prova('una nota del registro si legge ma non si annulla', async (b) => {
  const nota = R('log-nota').ops[0];
  b.rotte['/api/state'] = 'stato-finito';
  b.rotte['/api/log'] = 'log-nota';
  await b.Apri('/ui.html#/pagina/registro');
  const voce = b.pagina.locator(`article.operazione[data-op="${nota.id}"]`);
  await voce.waitFor();
  assert.equal(await voce.locator('.azione').textContent(), nota.azione);
  assert.equal(await voce.locator('.annulla-azione').count(), 0, 'una nota non si annulla');
  await voce.locator('.dettagli').click();
  await voce.locator('.percorsi li').first().waitFor();
  assert.deepEqual(await voce.locator('.percorsi .percorso').allTextContents(), nota.items.map((x) => x.orig));
  assert.equal(await voce.locator('.ripristina').count(), 0);
});

// ---- settings and language ----

prova('impostazioni entro i limiti: salvataggio, valori rifiutati e predefiniti', async (b) => {
  const descr = R('impostazioni');
  b.rotte['/api/state'] = 'stato-iniziale';
  b.rotte['/api/settings'] = (corpo) => (corpo.reset ? 'impostazioni-reset' : Object.keys(corpo).length ? 'impostazioni-salvate' : 'impostazioni');
  await b.Apri('/ui.html#/pagina/impostazioni');
  await b.pagina.locator('input[name=cache_age_days]').waitFor();
  assert.deepEqual(await b.AttendiRichiesta('/api/settings'), {});
  for (const [chiave, [min, max]] of Object.entries(descr.limiti)) {
    const campo = b.pagina.locator(`input[name=${chiave}]`);
    assert.equal(await campo.inputValue(), String(descr.valori[chiave]));
    assert.deepEqual([await campo.getAttribute('min'), await campo.getAttribute('max')], [String(min), String(max)]);
  }
  await b.Schermata('impostazioni');

  const salvate = risposte.get('impostazioni-salvate');
  for (const [chiave, valore] of Object.entries(salvate.corpo)) await b.pagina.locator(`input[name=${chiave}]`).fill(String(valore));
  await b.pagina.locator('button.salva').click();
  assert.deepEqual(await b.AttendiRichiesta('/api/settings', 2), salvate.corpo);
  const rifiutate = Object.keys(salvate.corpo).filter((k) => salvate.risposta.valori[k] !== salvate.corpo[k]);
  assert.ok(rifiutate.length > 0, 'la risposta registrata non rifiuta nessun valore');
  await TestoAvviso(b.pagina, 'Valori non accettati');
  for (const k of Object.keys(salvate.corpo)) {
    assert.equal(await b.pagina.locator(`input[name=${k}]`).inputValue(), String(salvate.risposta.valori[k]));
  }

  await b.pagina.locator('button.predefiniti').click();
  assert.deepEqual(await b.AttendiRichiesta('/api/settings', 3), { reset: true });
  await TestoAvviso(b.pagina, 'predefiniti');
  assert.equal(await b.pagina.locator('input[name=cache_age_days]').inputValue(), String(R('impostazioni-reset').valori.cache_age_days));
});

prova('il cambio di lingua traduce le parole della pagina e chiede i testi al motore', async (b) => {
  const en = R('stato-en');
  b.rotte['/api/state'] = 'stato-iniziale';
  b.rotte['/api/lingua'] = 'lingua-en';
  await b.Apri();
  await b.pagina.locator('.analizza-tutto').waitFor();
  assert.equal(await Testo(b.pagina, '.analizza-tutto'), 'Analizza tutto');
  b.rotte['/api/state'] = 'stato-en';
  await ScegliLingua(b.pagina, 'en');
  assert.deepEqual(await b.AttendiRichiesta('/api/lingua'), { codice: 'en' });
  await Finche(async () => (await b.pagina.locator('.analizza-tutto').textContent()) === 'Scan all', 'le parole della pagina non sono passate all\'inglese');
  assert.deepEqual(await b.pagina.locator('#menu a.sezione .nome').allTextContents(), en.sections.map((s) => s.name));
  assert.deepEqual(await b.pagina.locator('#menu h2').allTextContents(), ['Scans', ...new Set(en.pagine.map((p) => p.gruppo))]);
  assert.equal(await b.pagina.evaluate(() => document.documentElement.lang), 'en');
  assert.equal(await Testo(b.pagina, '#menu .scelta-lingua'), 'English');
  await b.Schermata('english');
});

// ---- the other screens: each prove_<screen>.mjs beside this file registers its own tests ----

const aiuti = { prova, risposte, R, Finche, Testo, TestoAvviso, Ritrovamento, Conferma, TL, ScegliLingua };
for (const f of fs.readdirSync(new URL('.', import.meta.url)).filter((n) => /^prove_.+\.mjs$/.test(n) && n !== 'prove_pagina.mjs').sort()) {
  (await import(new URL(f, import.meta.url))).default(aiuti);
}

// ---- runner ----

const filtro = process.argv[2];
const scelte = prove.filter((p) => !filtro || p.nome.includes(filtro));
const browser = await AvviaBrowser();
let passate = 0;
let fallite = 0;
try {
  for (const p of scelte) {
    const b = new Banco(browser, risposte);
    try {
      await p.corpo(b);
      await b.coda;
      assert.deepEqual(b.inattese, [], 'richieste a rotte che la prova non aspettava');
      assert.deepEqual(b.scartati, [], 'messaggi che il programma scarterebbe');
      assert.deepEqual(b.erroriPagina, [], 'errori nella pagina');
      passate += 1;
      console.log(`ok      ${p.nome}`);
    } catch (e) {
      fallite += 1;
      console.log(`FALLITA ${p.nome}\n        ${String(e.stack || e).split('\n').slice(0, 6).join('\n        ')}`);
    } finally {
      await b.Chiudi().catch(() => {});
    }
  }
} finally {
  await browser.chiudi();
}
console.log(`${passate} passed, ${fallite} failed`);
process.exit(fallite ? 1 : 0);
