// Browser tests of where results and refusals show and of what stays put when they come, in both
// languages and from the narrowest window up: the notice strip under the view, the buttons under
// the pointer, the language list inside the window; what the page adds after a click, a scan or a
// language switch, and the scroll bar, moving nothing below or beside. Then the words of the
// overview's headline (also while a scan refreshes it),
// of report-only sections, of sets of identical files, of cards from a scan in the other language
// and of a restore. Registered with the runner of prove_pagina.mjs.

import assert from 'node:assert/strict';
import { Peso } from '../../interfaccia/js/formato.js';
import { AvviaBrowser, Banco } from './banco.mjs';

const Larghezze = [900, 1100, 1400];
const Lingue = [
  { codice: 'it', altra: 'en', finito: 'stato-finito', pulizia: 'stato-pulizia', ultima: 'stato-ultima', riscansione: 'stato-riscansione' },
  { codice: 'en', altra: 'it', finito: 'stato-en', pulizia: 'stato-pulizia-en', ultima: 'stato-ultima-en', riscansione: 'stato-riscansione-en' },
];

export default function Registra({ prova, risposte, R, Finche, Testo, Ritrovamento, Conferma, TL, ScegliLingua }) {
  const Trovato = (stato, id) => stato.sections.flatMap((s) => s.findings).find((r) => r.id === id);

  // Every button in the window, by where it belongs (the data-* of its cards and its class, so that
  // a redraw finds it again), with its place; and what the pointer is on.
  const Pulsanti = (pagina) => pagina.evaluate(() => {
    const conti = new Map();
    const pulsanti = {};
    for (const e of document.querySelectorAll('#app button, #app input, #app select')) {
      const r = e.getBoundingClientRect();
      if (!r.width) continue;
      const dove = [];
      for (let a = e.parentElement; a; a = a.parentElement) {
        for (const k of ['id', 'gruppo', 'sezione', 'op', 'pagina']) if (a.dataset?.[k] !== undefined) dove.push(`${k}=${a.dataset[k]}`);
      }
      const base = `${dove.join(',')}|${e.tagName}.${e.className}`;
      const n = conti.get(base) ?? 0;
      conti.set(base, n + 1);
      pulsanti[`${base}#${n}`] = [r.x, r.y, r.width, r.height].map(Math.round);
    }
    return pulsanti;
  });
  const Chiave = (pagina, x, y) => pagina.evaluate(([x, y]) => {
    const e = document.elementFromPoint(x, y)?.closest('button, input, select, a');
    return e ? `${e.tagName}.${e.className}:${e.textContent}` : null;
  }, [x, y]);

  // Each button still drawn is where it was, and under the pointer is what was there or nothing
  // one could click.
  async function Fermi(pagina, { prima, puntatore, sotto, scorrimento }, dove) {
    const dopo = await Pulsanti(pagina);
    const mossi = Object.entries(prima).filter(([k, r]) => dopo[k] && dopo[k].some((v, i) => Math.abs(v - r[i]) > 1))
      .map(([k, r]) => `${k}: ${r} -> ${dopo[k]}`);
    assert.deepEqual(mossi, [], `pulsanti mossi (${dove})`);
    const ora = await Chiave(pagina, puntatore.x, puntatore.y);
    assert.ok(ora === sotto || ora === null, `sotto il puntatore (${dove}): ${sotto} -> ${ora}`);
    // The notice has its own place under the view, which has not scrolled: at its top, its title
    // stays in sight.
    const [vista, notizie, titolo] = await Promise.all(['#vista', '#notizie', '#vista h1'].map((s) => pagina.locator(s).first().boundingBox()));
    assert.ok(vista.y + vista.height <= notizie.y + 0.5, `la vista e l'avviso si coprono (${dove})`);
    assert.equal(await pagina.locator('#vista').evaluate((v) => v.scrollTop), scorrimento, `la vista è scorsa (${dove})`);
    if (scorrimento === 0) assert.ok(titolo.y >= vista.y && titolo.y + titolo.height <= notizie.y, `titolo fuori vista (${dove})`);
    const largo = await pagina.locator('#avviso').evaluate((z) => z.scrollWidth <= z.clientWidth);
    assert.ok(largo, `l'avviso esce di lato (${dove})`);
  }

  async function Clicca(pagina, locator) {
    await locator.scrollIntoViewIfNeeded();
    const r = await locator.boundingBox();
    const puntatore = { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    await pagina.mouse.move(puntatore.x, puntatore.y);
    const sotto = await Chiave(pagina, puntatore.x, puntatore.y);
    const prima = await Pulsanti(pagina);
    const scorrimento = await pagina.locator('#vista').evaluate((v) => v.scrollTop);
    await locator.click();
    return { prima, puntatore, sotto, scorrimento };
  }

  const TestoAvviso = (pagina) => pagina.locator('#avviso').evaluate((z) => ({
    testo: z.querySelector('p')?.textContent ?? '', dettagli: [...z.querySelectorAll('li')].map((l) => l.textContent),
  }));
  const AttendiAvviso = (pagina, testo) => Finche(async () => (await TestoAvviso(pagina)).testo === testo, `l'avviso non è «${testo}»`);

  prova('a 900, 1100 e 1400 px, nelle due lingue: un rifiuto, un esito e un cambio di lingua non spostano nessun pulsante', async (b) => {
    for (const lingua of Lingue) {
      for (const larghezza of Larghezze) {
        const dove = (cosa) => `${cosa} in ${lingua.codice} a ${larghezza} px`;
        let attuale = lingua;
        b.rotte['/api/state'] = () => attuale.ultima;
        b.rotte['/api/voci'] = 'voci-temp-utente';
        b.rotte['/api/dup_scarta'] = 'dup-scarta-ultima';
        b.rotte['/api/trash_sel'] = 'trash-sel-ultima';
        b.rotte['/api/lingua'] = (corpo) => {
          attuale = Lingue.find((l) => l.codice === corpo.codice);
          return `lingua-${corpo.codice}`;
        };
        await b.Apri('/ui.html#/sezione/duplicati');
        await b.pagina.setViewportSize({ width: larghezza, height: 740 });

        // A refusal: every copy of a set but one already gone, the last one kept.
        const gruppo = b.pagina.locator('.gruppo[data-gruppo="1"]');
        await gruppo.locator('.spunta-copia').nth(1).check();
        let passo = await Clicca(b.pagina, gruppo.locator('.sposta-spuntate'));
        await Conferma(b.pagina, true);
        await b.pagina.mouse.move(passo.puntatore.x, passo.puntatore.y);
        await AttendiAvviso(b.pagina, TL(lingua.codice, 'rif.ultima_copia'));
        await Fermi(b.pagina, passo, dove('un rifiuto'));
        if (lingua.codice === 'it') await b.Schermata(`duplicati-${larghezza}`);

        // A result of several lines, from the selection bar, which goes with the selection.
        await b.pagina.locator('#menu a[data-sezione="pulizia"]').click();
        await Ritrovamento(b.pagina, 'temp-utente').locator('.mostra-voci').click();
        await Ritrovamento(b.pagina, 'temp-utente').locator('tr.voce').first().waitFor();
        await Ritrovamento(b.pagina, 'installer-vecchi').locator('.seleziona-tutto').check();
        passo = await Clicca(b.pagina, b.pagina.locator('.sposta-selezione'));
        await Conferma(b.pagina, true);
        await b.pagina.mouse.move(passo.puntatore.x, passo.puntatore.y);
        await AttendiAvviso(b.pagina, TL(lingua.codice, 'esito.spostati', 1, 3));
        await b.pagina.locator('#barra-selezione').waitFor({ state: 'hidden' });
        assert.ok((await TestoAvviso(b.pagina)).dettagli.length >= 1);
        await Fermi(b.pagina, passo, dove('un esito'));
        if (lingua.codice === 'it') await b.Schermata(`pulizia-${larghezza}`);

        // The language switched with the notice on show: worded again, in its place; the view's
        // words change, its top does not.
        const [titolo, vista, scelta] = await Promise.all(['#vista h1', '#vista', '#menu .scelta-lingua'].map((s) => b.pagina.locator(s).boundingBox()));
        passo = await Clicca(b.pagina, b.pagina.locator('#menu .scelta-lingua'));
        await b.pagina.locator(`#elenco-lingue [data-lingua="${lingua.altra}"]`).click();
        await b.pagina.mouse.move(passo.puntatore.x, passo.puntatore.y);
        await AttendiAvviso(b.pagina, TL(lingua.altra, 'esito.spostati', 1, 3));
        await Finche(async () => (await Testo(b.pagina, '#menu .scelta-lingua')) === (lingua.altra === 'en' ? 'English' : 'Italiano'), 'lingua non cambiata');
        const sotto = await Chiave(b.pagina, passo.puntatore.x, passo.puntatore.y);
        assert.match(sotto, /scelta-lingua/, dove('il cambio di lingua'));
        assert.deepEqual(await b.pagina.locator('#menu .scelta-lingua').boundingBox(), scelta, dove('la scelta della lingua'));
        assert.equal((await b.pagina.locator('#vista h1').boundingBox()).y, titolo.y, dove('il titolo dopo il cambio di lingua'));
        assert.equal((await b.pagina.locator('#vista').boundingBox()).y, vista.y, dove('la vista dopo il cambio di lingua'));

        // Closed, the notice goes and what is above it stays.
        passo = await Clicca(b.pagina, b.pagina.locator('#chiudi-avviso'));
        await Finche(async () => (await b.pagina.locator('#avviso').textContent()) === '', "l'avviso non si chiude");
        assert.ok(await b.pagina.locator('#chiudi-avviso').isHidden());
        await Fermi(b.pagina, passo, dove("l'avviso chiuso"));
        await b.Chiudi();
      }
    }
  });

  // ---- what the page adds after a click, a scan or a language switch ----
  // Every control of the view by where it belongs, with its place in the view's own coordinates:
  // what the view scrolled (a box ticked below the fold scrolls it) is added back.
  const Posti = (pagina) => pagina.evaluate(() => {
    const vista = document.getElementById('vista');
    const conti = new Map();
    const posti = {};
    for (const e of vista.querySelectorAll('button, input, select, a')) {
      const r = e.getBoundingClientRect();
      if (!r.width) continue;
      const dove = [];
      for (let a = e.parentElement; a && a !== vista; a = a.parentElement) {
        for (const k of ['id', 'gruppo', 'sezione', 'op']) if (a.dataset?.[k] !== undefined) dove.push(`${k}=${a.dataset[k]}`);
      }
      const base = `${dove.join(',')}|${e.tagName}.${e.className}`;
      const n = conti.get(base) ?? 0;
      conti.set(base, n + 1);
      posti[`${base}#${n}`] = [r.x, r.y + vista.scrollTop];
    }
    return posti;
  });
  // What moved by more than a pixel, across (`x`) or down (`y`), of what is drawn before and after.
  const Mossi = (prima, dopo, { x = true, y = true } = {}) => Object.entries(prima)
    .filter(([k, p]) => dopo[k] && ((y && Math.abs(dopo[k][1] - p[1]) > 1) || (x && Math.abs(dopo[k][0] - p[0]) > 1)))
    .map(([k, p]) => `${k}: ${p.map(Math.round)} -> ${dopo[k].map(Math.round)}`);
  const Confrontati = (prima, dopo, parte) => Object.keys(prima).filter((k) => k.includes(parte) && dopo[k]).length;
  // A text beside a button is read whole: nothing of it cut.
  const Intero = (locator) => locator.evaluate((e) => e.scrollHeight <= e.clientHeight + 1 && e.scrollWidth <= e.clientWidth + 1);

  prova("a 900, 1100 e 1400 px, nelle due lingue: la nota di una sezione analizzata nell'altra lingua, che il cambio di lingua porta o toglie, non sposta nulla", async (b) => {
    for (const lingua of Lingue) {
      for (const larghezza of Larghezze) {
        const dove = `in ${lingua.codice} a ${larghezza} px`;
        let attuale = lingua.finito;
        b.rotte['/api/state'] = () => attuale;
        b.rotte['/api/lingua'] = (corpo) => {
          attuale = Lingue.find((l) => l.codice === corpo.codice).finito;
          return `lingua-${corpo.codice}`;
        };
        await b.Apri('/ui.html#/sezione/sviluppo');
        await b.pagina.setViewportSize({ width: larghezza, height: 740 });
        await b.pagina.locator('article.ritrovamento').first().waitFor();
        // Scanned in Italian: the note is there while the page is in English.
        const nota = async () => (await b.pagina.locator('.altra-lingua').count()) > 0;
        assert.equal(await nota(), lingua.codice === 'en', dove);
        const prima = await Posti(b.pagina);
        await ScegliLingua(b.pagina, lingua.altra);
        await Finche(async () => (await nota()) === (lingua.codice === 'it'), `la nota non segue la lingua (${dove})`);
        // Every label is worded anew, and a button's width with it: what matters is that nothing
        // goes up or down.
        const dopo = await Posti(b.pagina);
        assert.ok(Confrontati(prima, dopo, 'mostra-voci') >= 6, dove);
        assert.deepEqual(Mossi(prima, dopo, { x: false }), [], dove);
        if (lingua.codice === 'it') assert.ok(await Intero(b.pagina.locator('.altra-lingua').first()), `nota tagliata (${dove})`);
        await b.Chiudi();
      }
    }
  });

  prova("a 900, 1100 e 1400 px, nelle due lingue: il motivo accanto allo spostamento spento, con ogni copia spuntata, non sposta l'elenco", async (b) => {
    for (const lingua of Lingue) {
      for (const larghezza of Larghezze) {
        const dove = `in ${lingua.codice} a ${larghezza} px`;
        b.rotte['/api/state'] = lingua.finito;
        await b.Apri('/ui.html#/sezione/duplicati');
        await b.pagina.setViewportSize({ width: larghezza, height: 740 });
        const gruppo = b.pagina.locator('.gruppo[data-gruppo="0"]');
        const caselle = await gruppo.locator('.spunta-copia').all();
        for (const c of caselle.slice(0, -1)) await c.check();
        const prima = await Posti(b.pagina);
        await caselle.at(-1).check();
        const motivo = gruppo.locator('.motivo');
        await motivo.waitFor();
        assert.equal(await motivo.textContent(), TL(lingua.codice, 'dup.tutte_spuntate'));
        assert.ok(await Intero(motivo), `motivo tagliato (${dove})`);
        const dopo = await Posti(b.pagina);
        assert.ok(Confrontati(prima, dopo, 'gruppo=1') > 0, dove);
        assert.deepEqual(Mossi(prima, dopo), [], dove);
        await b.Chiudi();
      }
    }
  });

  // The journal as the router gives it after the undo of the action that kept the first copy of
  // every set, and before it: that action's copies still in the Recycle Bin.
  prova('a 900, 1100 e 1400 px, nelle due lingue: «ripristinati» dopo un annullamento non sposta le voci del registro', async (b) => {
    const dopo = R('log-nota');
    const i = dopo.ops.findIndex((op) => op.azione.startsWith('Duplicati: pulizia completa') && op.items.every((x) => x.rip && x.trash));
    assert.ok(i >= 0 && i + 1 < dopo.ops.length, 'nessuna azione annullata con altre dopo');
    const op = dopo.ops[i];
    const prima = structuredClone(dopo);
    for (const x of prima.ops[i].items) x.rip = false;
    for (const lingua of Lingue) {
      for (const larghezza of Larghezze) {
        const dove = `in ${lingua.codice} a ${larghezza} px`;
        let annullato = false;
        b.rotte['/api/state'] = lingua.finito;
        b.rotte['/api/log'] = () => ({ stato: 200, risposta: annullato ? dopo : prima });
        b.rotte['/api/restore'] = () => { annullato = true; return { stato: 200, risposta: { ok: op.items.length } }; };
        await b.Apri('/ui.html#/pagina/registro');
        await b.pagina.setViewportSize({ width: larghezza, height: 740 });
        const voce = b.pagina.locator(`article.operazione[data-op="${op.id}"]`);
        await voce.locator('.annulla-azione').waitFor();
        const posti = await Posti(b.pagina);
        await voce.locator('.annulla-azione').click();
        await voce.locator('.ripristinati').waitFor();
        assert.equal(await voce.locator('.ripristinati').textContent(), TL(lingua.codice, 'reg.ripristinati', op.items.length));
        const ora = await Posti(b.pagina);
        assert.ok(Confrontati(posti, ora, `op=${dopo.ops[i + 1].id}`) > 0, dove);
        assert.deepEqual(Mossi(posti, ora), [], dove);
        await b.Chiudi();
      }
    }
  });

  prova('a 900, 1100 e 1400 px, nelle due lingue: «Analizza tutto» e «Analizza questa sezione» restano dove sono quando l\'analisi parte', async (b) => {
    for (const lingua of Lingue) {
      for (const larghezza of Larghezze) {
        for (const [indirizzo, pulsante] of [['/ui.html', '.analizza-tutto'], ['/ui.html#/sezione/sviluppo', '.analizza-sezione']]) {
          const dove = `${pulsante} in ${lingua.codice} a ${larghezza} px`;
          let stato = lingua.finito;
          b.rotte['/api/state'] = () => stato;
          b.rotte['/api/scan'] = () => { stato = lingua.riscansione; return 'scan-tutto'; };
          await b.Apri(indirizzo);
          await b.pagina.setViewportSize({ width: larghezza, height: 740 });
          await b.pagina.locator(pulsante).waitFor();
          const prima = await Posti(b.pagina);
          await b.pagina.locator(pulsante).click();
          await b.pagina.locator('#vista .ferma').waitFor();
          const dopo = await Posti(b.pagina);
          assert.ok(Confrontati(prima, dopo, pulsante.slice(1)) === 1, dove);
          assert.deepEqual(Mossi(prima, dopo), [], dove);
          await b.Chiudi();
        }
      }
    }
  });

  // The program's window draws scroll bars, which the headless browser hides unless asked: the
  // journal with one action's items open, in a window just taller than it, then another's.
  prova('a 900, 1100 e 1400 px, nelle due lingue: la barra di scorrimento che compare non sposta nulla di lato', async () => {
    const browser = await AvviaBrowser({ barre: true });
    try {
      for (const lingua of Lingue) {
        for (const larghezza of Larghezze) {
          const dove = `in ${lingua.codice} a ${larghezza} px`;
          const b = new Banco(browser, risposte);
          try {
            b.rotte['/api/state'] = lingua.finito;
            b.rotte['/api/log'] = 'log';
            await b.Apri('/ui.html#/pagina/registro');
            await b.pagina.setViewportSize({ width: larghezza, height: 300 });
            const voci = b.pagina.locator('article.operazione');
            await voci.nth(0).locator('.dettagli').click();
            await voci.nth(0).locator('.ripristina').first().waitFor();
            const [contenuto, vista] = await b.pagina.locator('#vista').evaluate((v) => [v.scrollHeight, v.clientHeight]);
            await b.pagina.setViewportSize({ width: larghezza, height: 300 - vista + contenuto + 4 });
            const Barra = () => b.pagina.locator('#vista').evaluate((v) => v.scrollHeight > v.clientHeight);
            assert.equal(await Barra(), false, dove);
            const prima = await Posti(b.pagina);
            await voci.nth(1).locator('.dettagli').click();
            await voci.nth(1).locator('.ripristina').first().waitFor();
            assert.equal(await Barra(), true, dove);
            const dopo = await Posti(b.pagina);
            assert.ok(Confrontati(prima, dopo, 'ripristina') > 0, dove);
            // What follows the opened list goes down with it; nothing goes sideways.
            assert.deepEqual(Mossi(prima, dopo, { y: false }), [], dove);
            assert.deepEqual([b.inattese, b.erroriPagina], [[], []], dove);
          } finally {
            await b.Chiudi();
          }
        }
      }
    } finally {
      await browser.chiudi();
    }
  });

  // A view scrolled to its end keeps its place when the strip under it gives room back.
  prova('una vista in fondo resta dov\'è quando l\'avviso sotto di lei si chiude', async (b) => {
    b.rotte['/api/state'] = 'stato-ultima';
    b.rotte['/api/trash_sel'] = 'trash-sel-ultima';
    await b.Apri('/ui.html#/sezione/pulizia');
    await b.pagina.setViewportSize({ width: 900, height: 740 });
    await Ritrovamento(b.pagina, 'installer-vecchi').locator('.seleziona-tutto').check();
    await b.pagina.locator('.sposta-selezione').click();
    await Conferma(b.pagina, true);
    await AttendiAvviso(b.pagina, TL('it', 'esito.spostati', 1, 3));
    await b.pagina.locator('#vista').evaluate((v) => { v.scrollTop = v.scrollHeight; });
    const ultimo = b.pagina.locator('article.ritrovamento').last();
    const prima = await ultimo.boundingBox();
    await b.pagina.locator('#chiudi-avviso').click();
    await Finche(async () => (await b.pagina.locator('#avviso').textContent()) === '', "l'avviso non si chiude");
    await b.pagina.waitForTimeout(100);
    const ora = await ultimo.boundingBox();
    assert.ok(Math.abs(ora.y - prima.y) <= 1, `${JSON.stringify(prima)} -> ${JSON.stringify(ora)}`);
  });

  prova('la scelta della lingua si apre dentro la finestra, a ogni misura', async (b) => {
    b.rotte['/api/state'] = 'stato-finito';
    b.rotte['/api/lingua'] = 'lingua-en';
    await b.Apri();
    for (const [larghezza, altezza] of [[900, 740], [1400, 740], [1100, 420], [900, 300]]) {
      await b.pagina.setViewportSize({ width: larghezza, height: altezza });
      await b.pagina.locator('#menu .scelta-lingua').click();
      const elenco = b.pagina.locator('#elenco-lingue');
      await elenco.waitFor();
      const r = await elenco.boundingBox();
      const dove = `${larghezza} x ${altezza}`;
      assert.ok(r.x >= 0 && r.y >= 0 && r.x + r.width <= larghezza && r.y + r.height <= altezza, `fuori dalla finestra (${dove}): ${JSON.stringify(r)}`);
      assert.deepEqual(await elenco.locator('[role="menuitemradio"]').allTextContents(), ['Italiano', 'English']);
      assert.equal(await elenco.locator('[aria-checked="true"]').textContent(), 'Italiano');
      assert.equal(await b.pagina.locator('#menu .scelta-lingua').getAttribute('aria-expanded'), 'true');
      // Escape closes it and gives the focus back.
      await b.pagina.keyboard.press('Escape');
      await elenco.waitFor({ state: 'hidden' });
      await Finche(async () => (await b.pagina.locator('#menu .scelta-lingua').getAttribute('aria-expanded')) === 'false', `ancora aperta (${dove})`);
      assert.equal(await b.pagina.evaluate(() => document.activeElement?.id), 'scelta-lingua');
    }
    // From the keyboard: down to English, Enter.
    b.rotte['/api/state'] = 'stato-en';
    await b.pagina.locator('#menu .scelta-lingua').press('Enter');
    await b.pagina.keyboard.press('ArrowDown');
    await b.pagina.keyboard.press('Enter');
    assert.deepEqual(await b.AttendiRichiesta('/api/lingua'), { codice: 'en' });
    await Finche(async () => (await Testo(b.pagina, '#menu .scelta-lingua')) === 'English', 'la lingua non è cambiata');
  });

  // ---- what the words say ----

  prova("panoramica, nelle due lingue: il totale conta una volta il file che due sezioni propongono", async (b) => {
    for (const lingua of Lingue) {
      const stato = R(lingua.ultima);
      const somma = stato.sections.reduce((s, x) => s + x.total, 0);
      // The old installer is also the spare copy of a set: the sections count it twice.
      assert.ok(stato.total_unique > 0 && stato.total_unique < somma, `${stato.total_unique} / ${somma}`);
      b.rotte['/api/state'] = lingua.ultima;
      await b.Apri();
      await b.pagina.locator('.totale-grande .cifra').waitFor();
      assert.equal(await Testo(b.pagina, '.totale-grande .cifra'), stato.total_unique_h);
      assert.equal(await Testo(b.pagina, '.vista-panoramica .totale'), TL(lingua.codice, 'pan.totale', stato.total_unique_h));
      await b.Chiudi();
    }
  });

  // The engine clears what it scans again: at the first look after "Scan all" every section is
  // queued and the whole is 0 B.
  prova("panoramica, nelle due lingue: mentre un'analisi nuova gira tiene le cifre dell'ultima e dice che le aggiorna", async (b) => {
    for (const lingua of Lingue) {
      const [prima, durante, dopo] = [lingua.finito, lingua.riscansione, lingua.ultima].map(R);
      assert.ok(durante.busy && durante.total_unique === 0 && durante.sections.every((s) => s.queued && !s.findings.length));
      assert.notEqual(dopo.total_unique_h, prima.total_unique_h);
      let stato = lingua.finito;
      b.rotte['/api/state'] = () => stato;
      b.rotte['/api/scan'] = () => { stato = lingua.riscansione; return 'scan-tutto'; };
      await b.Apri();
      const cifra = '.vista-panoramica .totale-grande .cifra';
      const Barre = () => b.pagina.locator('.grafico-sezioni .barra-piena').evaluateAll((e) => e.map((x) => x.style.width));
      await b.pagina.locator(cifra).waitFor();
      const barre = await Barre();
      assert.ok(barre.some((l) => l !== '0.00%'), lingua.codice);
      await b.pagina.locator('.analizza-tutto').click();
      await b.pagina.locator('.vista-panoramica .ferma').waitFor();
      assert.equal(await Testo(b.pagina, cifra), prima.total_unique_h, lingua.codice);
      assert.equal(await Testo(b.pagina, '.vista-panoramica .totale'), TL(lingua.codice, 'pan.in_aggiornamento', prima.total_unique_h));
      assert.deepEqual(await Barre(), barre, lingua.codice);
      // It ends: the figures of this scan.
      stato = lingua.ultima;
      await b.pagina.locator('.vista-panoramica .ferma').waitFor({ state: 'detached' });
      assert.equal(await Testo(b.pagina, cifra), dopo.total_unique_h, lingua.codice);
      assert.equal(await Testo(b.pagina, '.vista-panoramica .totale'), TL(lingua.codice, 'pan.totale', dopo.total_unique_h));
      await b.Chiudi();
    }
    // The first scan has no figures before it: what it has found so far.
    const primo = R('stato-in-corso');
    b.rotte['/api/state'] = 'stato-in-corso';
    await b.Apri();
    assert.equal(await Testo(b.pagina, '.vista-panoramica .totale'), TL('it', 'pan.finora', primo.total_unique_h));
  });

  prova('sezioni di sola segnalazione, nelle due lingue: dicono quanto c\'è da esaminare, nel menu, nella panoramica e nella sezione', async (b) => {
    for (const lingua of Lingue) {
      const grandi = R(lingua.finito).sections.find((s) => s.id === 'grandi');
      assert.ok(grandi.total === 0 && grandi.findings.length >= 2 && grandi.findings.every((r) => r.mode === 'report'));
      const peso = Peso(grandi.findings.reduce((n, r) => n + r.total, 0));
      const atteso = TL(lingua.codice, 'sez.da_esaminare', peso);
      b.rotte['/api/state'] = lingua.finito;
      await b.Apri();
      await b.pagina.locator('.grafico-sezioni').waitFor();
      assert.equal(await Testo(b.pagina, '#menu a[data-sezione="grandi"] .stato-breve'), atteso);
      assert.equal(await Testo(b.pagina, '.grafico-sezioni li[data-sezione="grandi"] .stato-breve'), atteso);
      await b.pagina.locator('#menu a[data-sezione="grandi"]').click();
      // The overview's figure stays until the section's view replaces it: read the section's own.
      const figura = '.vista-sezione[data-sezione="grandi"] .totale-grande';
      await b.pagina.locator(figura).waitFor();
      assert.equal(await Testo(b.pagina, figura), `${TL(lingua.codice, 'sezione.da_esaminare')}${peso}`);
      await b.Chiudi();
    }
  });

  prova('duplicati, nelle due lingue: la scheda conta le copie in più e i gruppi', async (b) => {
    for (const lingua of Lingue) {
      const dup = Trovato(R(lingua.finito), 'duplicates');
      const copie = dup.groups.reduce((n, g) => n + g.paths.length - 1, 0);
      assert.ok(copie > dup.groups.length, 'nessun gruppo con più di due copie');
      b.rotte['/api/state'] = lingua.finito;
      await b.Apri('/ui.html#/sezione/duplicati');
      const atteso = TL(lingua.codice, 'dup.conteggio', TL(lingua.codice, 'dup.copie_in_piu', copie), TL(lingua.codice, 'dup.insiemi', dup.groups.length));
      assert.equal(await Testo(b.pagina, 'article.ritrovamento[data-id="duplicates"] .conteggio'), atteso);
      await b.Chiudi();
    }
    assert.equal(TL('en', 'dup.conteggio', TL('en', 'dup.copie_in_piu', 4), TL('en', 'dup.insiemi', 3)), '4 spare copies in 3 sets');
    assert.equal(TL('it', 'dup.conteggio', TL('it', 'dup.copie_in_piu', 1), TL('it', 'dup.insiemi', 1)), '1 copia in più in 1 gruppo');
  });

  prova("sezioni analizzate nell'altra lingua, nelle due lingue: lo dicono una volta, accanto al pulsante che analizza di nuovo", async (b) => {
    for (const [nome, codice, altra] of [['stato-en', 'en', true], ['stato-analisi-en', 'it', true], ['stato-finito', 'it', false]]) {
      const stato = R(nome);
      b.rotte['/api/state'] = nome;
      await b.Apri('/ui.html#/sezione/sviluppo');
      await b.pagina.locator('article.ritrovamento').first().waitFor();
      const note = await b.pagina.locator('.altra-lingua').allTextContents();
      assert.equal(stato.sections.find((s) => s.id === 'sviluppo').lingua !== stato.lingua, altra, nome);
      assert.deepEqual(note, altra ? [TL(codice, 'rit.altra_lingua')] : [], nome);
      if (altra) assert.equal(await b.pagina.locator('.analizza-sezione + .altra-lingua').count(), 1, nome);
      await b.Chiudi();
    }
  });

  prova('registro, nelle due lingue: «Dettagli» ha l\'aspetto di un pulsante attivo e resta fermo quando l\'annullamento se ne va; il ripristino dice quando ricompare', async (b) => {
    const log = R('log');
    const op = log.ops[0];
    // The journal after the undo: every item of the entry back.
    const dopo = structuredClone(log);
    for (const x of dopo.ops[0].items) x.rip = true;
    const n = op.items.length;
    const risposta = { stato: 200, risposta: { ok: n } };
    for (const lingua of Lingue) {
      let annullato = false;
      b.rotte['/api/state'] = lingua.finito;
      b.rotte['/api/log'] = () => ({ stato: 200, risposta: annullato ? dopo : log });
      b.rotte['/api/restore'] = () => { annullato = true; return risposta; };
      await b.Apri('/ui.html#/pagina/registro');
      const voce = b.pagina.locator(`article.operazione[data-op="${op.id}"]`);
      await voce.waitFor();
      const [dettagli, normale] = await Promise.all([voce.locator('.dettagli'), b.pagina.locator('.aggiorna')].map((l) => l.evaluate((e) => {
        const s = getComputedStyle(e);
        return [s.color, s.opacity];
      })));
      assert.deepEqual(dettagli, normale);
      await voce.locator('.annulla-azione').scrollIntoViewIfNeeded();
      const dovera = await voce.locator('.dettagli').boundingBox();
      const passo = await Clicca(b.pagina, voce.locator('.annulla-azione'));
      await AttendiAvviso(b.pagina, `${TL(lingua.codice, 'esito.ripristinati', n)} ${TL(lingua.codice, 'esito.alla_prossima', n)}`);
      await voce.locator('.annulla-azione').waitFor({ state: 'detached' });
      const ora = await voce.locator('.dettagli').boundingBox();
      assert.deepEqual(ora, dovera, `${JSON.stringify(dovera)} -> ${JSON.stringify(ora)}`);
      const sotto = await Chiave(b.pagina, passo.puntatore.x, passo.puntatore.y);
      assert.equal(sotto, null, `sotto il puntatore è arrivato ${sotto}`);
      await b.Chiudi();
    }
    assert.equal(TL('en', 'esito.alla_prossima', 1), 'It shows again in its section at the next scan.');
  });
}
