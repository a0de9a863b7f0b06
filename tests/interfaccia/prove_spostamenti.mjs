// Browser tests of moves and restores that take long: while one is out the page says what it is
// doing and keeps every button that would start another off, whatever the reply; and counts are
// written with the language's thousands separator, the journal's length among them.

import assert from 'node:assert/strict';
import { Peso } from '../../interfaccia/js/formato.js';
import { T } from '../../interfaccia/js/testi.js';

export default function Registra({ prova, risposte, R, Finche, Testo, TestoAvviso, Ritrovamento, Conferma }) {
  const Trovato = (stato, id) => stato.sections.flatMap((s) => s.findings).find((r) => r.id === id);

  // The recording machine's caches hold a few hundred files, and moving 21,003 there would take
  // the run many minutes: a finding that large is the recorded one with its count raised, which
  // is all the page reads of it.
  function ConNpm(nome, count) {
    const stato = structuredClone(R(nome));
    Trovato(stato, 'npm-cache').count = count;
    return () => ({ stato: 200, risposta: stato });
  }

  // true when every control found is off, false when every one is on, the list otherwise. A view
  // just opened is drawn after its click returns: its controls are waited for.
  async function Spenti(pagina, selettore) {
    await pagina.locator(selettore).first().waitFor({ state: 'attached' });
    const stati = await pagina.locator(selettore).evaluateAll((e) => e.map((x) => x.disabled));
    assert.ok(stati.length > 0, `nessun ${selettore}`);
    return stati.every(Boolean) ? true : stati.every((x) => !x) ? false : stati;
  }

  async function Lavoro(pagina) {
    await pagina.locator('#lavoro').waitFor();
    return pagina.locator('#lavoro').textContent();
  }

  const Mosse = '.sposta-tutto, .sposta-selezione';
  const Copie = '.tieni-questa, .tieni-tutti';
  const Annulla = 'article.operazione .annulla-azione, article.operazione .ripristina';

  prova('una selezione nel Cestino: mentre va, il registro aperto non annulla nulla e la pagina dice quanti elementi', async (b) => {
    const n = 21003;
    const ops = R('log').ops;
    const fine = { ...R('trash-sel'), ok: n };
    const attesa = b.Trattieni();
    b.rotte['/api/state'] = ConNpm('stato-finito', n);
    b.rotte['/api/log'] = 'log';
    b.rotte['/api/trash_sel'] = attesa.rotta;
    await b.Apri('/ui.html#/sezione/sviluppo');
    await Ritrovamento(b.pagina, 'npm-cache').locator('.seleziona-tutto').check();
    const npm = Trovato(R('stato-finito'), 'npm-cache');
    assert.equal(await Testo(b.pagina, '#barra-selezione .riepilogo'), `21.003 selezionati · ${npm.total_h}`);

    // The journal is a page of its own, which keeps its content while the scan views are drawn again.
    await b.pagina.locator('#menu a[data-pagina="registro"]').click();
    const primo = b.pagina.locator('article.operazione').first();
    await primo.locator('.dettagli').click();
    await primo.locator('.ripristina').first().waitFor();
    assert.equal(await Spenti(b.pagina, Annulla), false);

    await b.pagina.locator('.sposta-selezione').click();
    assert.equal(await Conferma(b.pagina, true), `Spostare nel Cestino 21.003 voci selezionate (${Peso(npm.total)})?`);
    assert.deepEqual(await b.AttendiRichiesta('/api/trash_sel'), { sel: [{ id: 'npm-cache' }] });
    assert.equal(await Lavoro(b.pagina), 'Spostamento nel Cestino di 21.003 elementi…');
    assert.equal(await Spenti(b.pagina, '.sposta-selezione'), true);
    assert.equal(await Spenti(b.pagina, Annulla), true);
    assert.equal(await b.pagina.locator('article.operazione').count(), ops.length);

    attesa.Lascia({ stato: 200, risposta: fine });
    await TestoAvviso(b.pagina, 'Spostati nel Cestino: 21.003 di 21.003.');
    await b.pagina.locator('#lavoro').waitFor({ state: 'hidden' });
    await Finche(async () => (await Spenti(b.pagina, Annulla)) === false, 'i pulsanti del registro restano spenti');
    await b.pagina.locator('#barra-selezione').waitFor({ state: 'hidden' });
  });

  // Every ending gives the buttons back: a move done, one the engine refuses, one that failed
  // (an unexpected failure cannot be caused at will: that reply is written here, in its shape).
  prova('tenere una copia: mentre va nessuna altra mossa parte, in nessuna sezione; qualunque risposta le riaccende', async (b) => {
    const gruppi = Trovato(R('stato-finito'), 'duplicates').groups;
    const altre = gruppi[0].paths.length - 1;
    const finali = [
      ['keep', `Spostati nel Cestino: ${altre} di ${altre}.`],
      ['keep-cambiato', T('rif.dopo_analisi')],
      [{ stato: 500, risposta: { err: 'errore interno' } }, 'errore interno'],
    ];
    b.rotte['/api/state'] = 'stato-finito';
    await b.Apri('/ui.html#/sezione/duplicati');
    for (const [risposta, avviso] of finali) {
      const attesa = b.Trattieni();
      b.rotte['/api/keep'] = attesa.rotta;
      const prima = b.Richieste('/api/keep').length;
      await b.pagina.locator('#menu a[data-sezione="duplicati"]').click();
      await b.pagina.locator('.gruppo[data-gruppo="0"] .tieni-questa').nth(1).click();
      await Conferma(b.pagina, true);
      assert.deepEqual(await b.AttendiRichiesta('/api/keep', prima + 1), { group: 0, keep: 1, visti: gruppi[0].paths });
      assert.equal(await Lavoro(b.pagina), `Spostamento nel Cestino di ${gruppi[0].paths.length - 1} elementi…`);
      assert.equal(await b.pagina.locator('#avviso').textContent(), '', "l'esito della mossa di prima resta");
      assert.equal(await Spenti(b.pagina, Copie), true);
      if (risposta === 'keep') await b.Schermata('spostamento-in-corso');
      // A tick draws the view again: the button it would turn on stays off.
      await b.pagina.locator('.gruppo[data-gruppo="1"] .spunta-copia').nth(1).check();
      assert.equal(await Spenti(b.pagina, '.gruppo[data-gruppo="1"] .sposta-spuntate'), true);
      // The message and the off buttons follow the user to another section.
      await b.pagina.locator('#menu a[data-sezione="sviluppo"]').click();
      await Ritrovamento(b.pagina, 'npm-cache').waitFor();
      assert.equal(await Spenti(b.pagina, Mosse), true);
      assert.match(await Lavoro(b.pagina), /^Spostamento nel Cestino/);

      attesa.Lascia(risposta);
      await TestoAvviso(b.pagina, avviso);
      await b.pagina.locator('#lavoro').waitFor({ state: 'hidden' });
      assert.equal(await Spenti(b.pagina, Mosse), false);
      await b.pagina.locator('#menu a[data-sezione="duplicati"]').click();
      assert.equal(await Spenti(b.pagina, Copie), false);
    }
  });

  prova("annullare un'azione o un elemento: il pulsante di annullamento si spegne finché il ripristino non risponde", async (b) => {
    const azione = R('log').ops.find((o) => o.id === risposte.get('restore-tutto').corpo.op);
    const tutta = b.Trattieni();
    b.rotte['/api/state'] = 'stato-finito';
    b.rotte['/api/log'] = 'log';
    b.rotte['/api/restore'] = tutta.rotta;
    await b.Apri('/ui.html#/pagina/registro');
    const voce = b.pagina.locator(`article.operazione[data-op="${azione.id}"]`);
    await voce.locator('.dettagli').click();
    await voce.locator('.ripristina').first().waitFor();
    await voce.locator('.annulla-azione').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/restore'), { op: azione.id });
    const daRipristinare = azione.items.filter((x) => !x.rip && x.trash).length;
    assert.equal(await Lavoro(b.pagina), `Ripristino di ${daRipristinare} elementi…`);
    assert.equal(await Spenti(b.pagina, Annulla), true);
    await b.Schermata('ripristino-in-corso');
    // The scan views, drawn afresh, know of it too. Back in the journal, its list waits behind the
    // restore's reply.
    await b.pagina.locator('#menu a[data-sezione="duplicati"]').click();
    assert.equal(await Spenti(b.pagina, Copie), true);
    await b.pagina.locator('#menu a[data-pagina="registro"]').click();
    await b.pagina.locator('.registro .caricamento').waitFor();

    b.rotte['/api/log'] = 'log-dopo';
    tutta.Lascia('restore-tutto');
    await TestoAvviso(b.pagina, `Ripristinati: ${R('restore-tutto').ok}.`);
    await b.pagina.locator('#lavoro').waitFor({ state: 'hidden' });
    const dopo = R('log-dopo').ops.find((o) => o.id === azione.id);
    const indice = dopo.items.findIndex((x) => !x.rip && x.trash);
    await Finche(async () => (await voce.locator('.ripristina').count()) === 1, 'il registro non è quello dopo il ripristino');
    assert.equal(await Spenti(b.pagina, Annulla), false);

    // One item: the same, in the singular.
    const una = b.Trattieni();
    b.rotte['/api/restore'] = una.rotta;
    await voce.locator('.percorsi li').nth(indice).locator('.ripristina').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/restore', 2), { op: azione.id, index: indice });
    assert.equal(await Lavoro(b.pagina), 'Ripristino di 1 elemento…');
    assert.equal(await Spenti(b.pagina, Annulla), true);
    una.Lascia('restore-voce');
    await TestoAvviso(b.pagina, `Ripristinati: ${R('restore-voce').ok}.`);
    await b.pagina.locator('#lavoro').waitFor({ state: 'hidden' });
    await Finche(async () => (await Spenti(b.pagina, Annulla)) === false, 'i pulsanti del registro restano spenti');
  });

  // Italian leaves four digits whole, as its own rules have it; the form follows the count
  // whichever way it is written.
  prova('un conteggio scritto nella lingua della pagina, con la forma che il suo numero chiede', async (b) => {
    b.rotte['/api/state'] = 'stato-iniziale';
    await b.Apri();
    await b.pagina.locator('.analizza-tutto').waitFor();
    const casi = [
      // [count, Italian, English]
      [1, '1 elemento', '1 item'],
      [999, '999 elementi', '999 items'],
      [1000, '1000 elementi', '1,000 items'],
      [21003, '21.003 elementi', '21,003 items'],
      [1234567, '1.234.567 elementi', '1,234,567 items'],
    ];
    const visti = await b.pagina.evaluate(async (casi) => {
      const { T, ImpostaLingua } = await import('/js/testi.js');
      const { Conteggio } = await import('/js/formato.js');
      const fuori = [];
      for (const lingua of ['it', 'en']) {
        ImpostaLingua(lingua);
        fuori.push(casi.map(([n]) => T('rit.elementi', Conteggio(n))));
      }
      ImpostaLingua('it');
      return fuori;
    }, casi);
    assert.deepEqual(visti, [casi.map((c) => c[1]), casi.map((c) => c[2])]);
  });

  // The same screens in both languages: a finding's count, a move's message and result, and the
  // journal's note when it lists only the newest of a longer history.
  const lingue = [
    { stato: 'stato-finito', elementi: '21.003 elementi', lavoro: 'Spostamento nel Cestino di 21.003 elementi…',
      esito: 'Spostati nel Cestino: 21.003 di 21.003.', registro: 'Sono elencate le 200 azioni più recenti; quelle precedenti restano nel registro.' },
    { stato: 'stato-en', elementi: '21,003 items', lavoro: 'Moving 21,003 items to the Recycle Bin…',
      esito: 'Moved to the Recycle Bin: 21,003 of 21,003.', registro: 'The newest 200 actions are listed; older ones stay in the journal.' },
  ];
  prova('conteggi con il separatore delle migliaia della lingua, e il registro che ne mostra solo i più recenti lo dice', async (b) => {
    const lungo = R('log-lungo');
    assert.equal(lungo.ops.length, 200);
    assert.equal(lungo.precedenti, true);
    for (const caso of lingue) {
      const attesa = b.Trattieni();
      b.rotte['/api/state'] = ConNpm(caso.stato, 21003);
      b.rotte['/api/trash'] = attesa.rotta;
      b.rotte['/api/log'] = 'log-lungo';
      await b.Apri('/ui.html#/sezione/sviluppo');
      const npm = Ritrovamento(b.pagina, 'npm-cache');
      assert.equal(await Testo(b.pagina, 'article.ritrovamento[data-id="npm-cache"] .conteggio'), caso.elementi);
      const prima = b.Richieste('/api/trash').length;
      await npm.locator('.sposta-tutto').click();
      assert.ok((await Conferma(b.pagina, true)).includes(caso.elementi));
      assert.deepEqual(await b.AttendiRichiesta('/api/trash', prima + 1), { id: 'npm-cache' });
      assert.equal(await Lavoro(b.pagina), caso.lavoro);
      // The recorded move of a whole cache, with the count of that finding.
      attesa.Lascia({ stato: 200, risposta: { ...R('trash'), ok: 21003 } });
      await TestoAvviso(b.pagina, caso.esito);

      await b.pagina.locator('#menu a[data-pagina="registro"]').click();
      await b.pagina.locator('article.operazione').first().waitFor();
      assert.equal(await Testo(b.pagina, '.registro .parziale'), caso.registro);
      assert.equal(await b.pagina.locator('article.operazione').count(), 200);
      if (caso.stato === 'stato-finito') await b.Schermata('registro-lungo');
      await b.Chiudi();
    }
  });

  // A journal no longer than the list, or a reply that does not say, adds nothing.
  prova('il registro intero, o una risposta che non dice se ce ne sono di precedenti, non aggiunge note', async (b) => {
    const senza = structuredClone(R('log'));
    delete senza.precedenti;
    for (const risposta of ['log', () => ({ stato: 200, risposta: senza })]) {
      b.rotte['/api/state'] = 'stato-finito';
      b.rotte['/api/log'] = risposta;
      await b.Apri('/ui.html#/pagina/registro');
      await b.pagina.locator('article.operazione').first().waitFor();
      assert.equal(await b.pagina.locator('article.operazione').count(), senza.ops.length);
      assert.equal(await b.pagina.locator('.registro .parziale').count(), 0);
      await b.Chiudi();
    }
    assert.equal(R('log').precedenti, false, 'il registro registrato è più lungo di quanto mostra');
  });
}
