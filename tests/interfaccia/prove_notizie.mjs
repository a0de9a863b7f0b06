// Browser tests of where results and refusals show and of what stays put when they come, in both
// languages and from the narrowest window up: the notice strip under the view, the buttons under
// the pointer, the language list inside the window. Then the words of the overview's headline,
// of report-only sections, of sets of identical files, of cards from a scan in the other language
// and of a restore. Registered with the runner of prove_pagina.mjs.

import assert from 'node:assert/strict';
import { Peso } from '../../interfaccia/js/formato.js';

const Larghezze = [900, 1100, 1400];
const Lingue = [
  { codice: 'it', altra: 'en', finito: 'stato-finito', pulizia: 'stato-pulizia', ultima: 'stato-ultima' },
  { codice: 'en', altra: 'it', finito: 'stato-en', pulizia: 'stato-pulizia-en', ultima: 'stato-ultima-en' },
];

export default function Registra({ prova, R, Finche, Testo, Ritrovamento, Conferma, TL, ScegliLingua }) {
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
      assert.equal(await Testo(b.pagina, '.totale-grande'), `${TL(lingua.codice, 'sezione.da_esaminare')}${peso}`);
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

  prova("schede analizzate nell'altra lingua, nelle due lingue: dicono che una nuova analisi le mostra in questa", async (b) => {
    for (const [nome, codice, altra] of [['stato-en', 'en', true], ['stato-analisi-en', 'it', true], ['stato-finito', 'it', false]]) {
      const stato = R(nome);
      b.rotte['/api/state'] = nome;
      await b.Apri('/ui.html#/sezione/sviluppo');
      await b.pagina.locator('article.ritrovamento').first().waitFor();
      const schede = await b.pagina.locator('article.ritrovamento').count();
      const note = await b.pagina.locator('article.ritrovamento .altra-lingua').allTextContents();
      assert.equal(stato.sections.find((s) => s.id === 'sviluppo').lingua !== stato.lingua, altra, nome);
      assert.deepEqual(note, altra ? Array(schede).fill(TL(codice, 'rit.altra_lingua')) : [], nome);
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
