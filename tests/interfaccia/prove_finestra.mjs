// Browser tests of the page as a user meets it in the program's window (1100 x 740) and in a
// narrow one, in both languages: what fits, what the words say, what the controls are called.
// Registered with the runner of prove_pagina.mjs.

import assert from 'node:assert/strict';

const Larghezze = [1100, 760];
const Lingue = [
  { codice: 'it', stato: 'stato-finito', registro: 'Registro' },
  { codice: 'en', stato: 'stato-en', registro: 'Activity log' },
];

// Where an element sits on the screen, or null when it is not drawn.
const Riquadro = (locator) => locator.boundingBox();

export default function RegistraFinestra({ prova, R, Finche, Testo, TestoAvviso, Ritrovamento, Conferma }) {
  prova('finestra: menu, registro e lingua in vista, barre leggibili, nulla fuori misura, a ogni larghezza e lingua', async (b) => {
    b.rotte['/api/state'] = Lingue[0].stato;
    await b.Apri();
    for (const lingua of Lingue) {
      b.rotte['/api/state'] = lingua.stato;
      b.rotte['/api/log'] = 'log';
      await b.pagina.goto(b.pagina.url().replace(/#.*$/, '') + '#/');
      await b.pagina.reload();
      for (const larghezza of Larghezze) {
        await b.pagina.setViewportSize({ width: larghezza, height: 740 });
        const dove = `${lingua.codice} a ${larghezza} px`;
        await b.pagina.locator('.grafico-sezioni .barra').first().waitFor();
        // The journal's entry and the language switch are in sight without scrolling anything.
        for (const sel of ['#menu a[data-pagina="registro"]', '#menu .scelta-lingua']) {
          const r = await Riquadro(b.pagina.locator(sel));
          assert.ok(r && r.y >= 0 && r.y + r.height <= 740, `${sel} fuori vista (${dove}): ${JSON.stringify(r)}`);
        }
        assert.equal(await Testo(b.pagina, '#menu a[data-pagina="registro"]'), lingua.registro);
        const bordi = await b.pagina.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
        assert.ok(bordi[0] <= bordi[1], `la pagina esce di lato (${dove}): ${bordi}`);
        // Every bar of the overview has room to show a share, not a dot.
        const barre = await b.pagina.locator('.grafico-sezioni .barra').evaluateAll((e) => e.map((x) => x.getBoundingClientRect().width));
        assert.ok(Math.min(...barre) >= 200, `barre della panoramica strette (${dove}): ${barre}`);
        // Each section's name, bar and status stay together: the status on the name's line, the
        // bar not above the name.
        const righe = await b.pagina.locator('.grafico-sezioni li').evaluateAll((li) => li.map((x) => {
          const [nome, barra, stato] = [...x.children].map((e) => e.getBoundingClientRect());
          return { nome: nome.top, barra: barra.top, stato: stato.top };
        }));
        for (const r of righe) {
          assert.ok(Math.abs(r.nome - r.stato) < 8 && r.barra >= r.nome - 8, `una riga della panoramica si è spezzata (${dove}): ${JSON.stringify(r)}`);
        }
        // The large figure says what it is.
        assert.match(await Testo(b.pagina, '.totale-grande .etichetta-totale'), lingua.codice === 'it' ? /Recuperabile/ : /Recoverable/);
      }
      await b.pagina.setViewportSize({ width: 1100, height: 740 });
      if (lingua.codice === 'en') await b.Schermata('panoramica-en');
    }
    await b.pagina.setViewportSize({ width: 760, height: 740 });
    await b.Schermata('panoramica-stretta');
  });

  prova('finestra: un esito sta sotto le righe senza coprirle', async (b) => {
    b.rotte['/api/state'] = 'stato-finito';
    b.rotte['/api/trash'] = 'trash';
    const id = 'npm-cache';
    await b.Apri('/ui.html#/sezione/sviluppo');
    await Ritrovamento(b.pagina, id).locator('.sposta-tutto').click();
    await Conferma(b.pagina, true);
    await TestoAvviso(b.pagina, 'Spostati nel Cestino');
    const avviso = await Riquadro(b.pagina.locator('#avviso'));
    const vista = await Riquadro(b.pagina.locator('#vista'));
    assert.ok(vista.y + vista.height <= avviso.y, `l'avviso copre la vista: ${JSON.stringify([avviso, vista])}`);
  });

  prova('parole: numeri al singolare e al plurale, virgolette della lingua', async (b) => {
    b.rotte['/api/state'] = 'stato-iniziale';
    await b.Apri();
    await b.pagina.locator('.analizza-tutto').waitFor();
    const casi = [
      // [key, arguments, Italian, English]
      ['rit.elementi', [1], '1 elemento', '1 item'],
      ['rit.elementi', [0], '0 elementi', '0 items'],
      ['rit.elementi', [2], '2 elementi', '2 items'],
      ['sel.riepilogo', [1, '1 B'], '1 selezionato · 1 B', '1 selected · 1 B'],
      ['conf.selezione', [1, '5 B'], 'Spostare nel Cestino la voce selezionata (5 B)?', 'Move the selected entry to the Recycle Bin (5 B)?'],
      ['conf.selezione', [3, '5 B'], 'Spostare nel Cestino 3 voci selezionate (5 B)?', 'Move 3 selected entries to the Recycle Bin (5 B)?'],
      ['conf.tieni', [1, 'a.txt', '5 B'], "Tenere «a.txt» e spostare nel Cestino l'altra copia (5 B)?", 'Keep “a.txt” and move the other copy to the Recycle Bin (5 B)?'],
      ['reg.ripristinati', [1], '1 ripristinato', '1 restored'],
      ['proc.totale', [1], '1 processo', '1 process'],
      ['rete.nconn', [1], '1 connessione', '1 connection'],
      ['map.misurando', [1], 'Misura in corso: una cartella', 'Measuring: one folder'],
    ];
    const visti = await b.pagina.evaluate(async (casi) => {
      const { T, ImpostaLingua } = await import('/js/testi.js');
      const fuori = [];
      for (const lingua of ['it', 'en']) {
        ImpostaLingua(lingua);
        fuori.push(casi.map(([chiave, argomenti]) => T(chiave, ...argomenti)));
      }
      ImpostaLingua('it');
      return fuori;
    }, casi);
    assert.deepEqual(visti[0], casi.map((c) => c[2]));
    assert.deepEqual(visti[1], casi.map((c) => c[3]));
    const { ChiaviPagina } = await import('../../interfaccia/js/testi.js');
    const inglesi = await b.pagina.evaluate(async (chiavi) => {
      const { T, ImpostaLingua } = await import('/js/testi.js');
      ImpostaLingua('en');
      const testi = chiavi.flatMap((k) => [T(k, 1, 'x', 'y'), T(k, 2, 'x', 'y')]);
      ImpostaLingua('it');
      return testi;
    }, ChiaviPagina.en);
    assert.deepEqual(inglesi.filter((t) => /[«»]/.test(t)), [], 'virgolette italiane in inglese');
  });

  prova('sezioni: non analizzata, analizzata senza nulla, ritrovamenti vuoti fuori elenco', async (b) => {
    b.rotte['/api/state'] = 'stato-iniziale';
    await b.Apri('/ui.html#/sezione/privacy');
    await b.pagina.locator('.vista-sezione').waitFor();
    // Never scanned: no figure that looks measured.
    assert.equal(await Testo(b.pagina, '.totale-grande'), 'non analizzata—');
    assert.equal(await Testo(b.pagina, '.vista-sezione .vuoto'), "Avviare l'analisi per vedere cosa si può recuperare.");
    assert.equal(await Testo(b.pagina, '#menu a[data-sezione="privacy"] .stato-breve'), 'non analizzata');
    b.rotte['/api/state'] = 'stato-finito';
    await b.pagina.reload();
    await b.pagina.locator('.vista-sezione .ultima').waitFor();
    assert.equal(await Testo(b.pagina, '.totale-grande'), 'Recuperabile0 B');
    assert.equal(await Testo(b.pagina, '.vista-sezione .vuoto'), 'Nessun elemento trovato.');
    assert.equal(await Testo(b.pagina, '#menu a[data-sezione="privacy"] .stato-breve'), 'nulla da recuperare');
    // The startup section's findings hold no entry here: they leave the list and the section says so.
    const avvio = R('stato-finito').sections.find((s) => s.id === 'avvio');
    assert.ok(avvio.findings.length > 0 && avvio.findings.every((r) => r.count === 0 && !(r.groups ?? []).length));
    await b.pagina.goto(b.pagina.url().replace(/#.*$/, '') + '#/sezione/avvio');
    await b.pagina.locator('.vista-sezione[data-sezione="avvio"] .vuoto').waitFor();
    assert.equal(await b.pagina.locator('article.ritrovamento').count(), 0);
    assert.equal(await Testo(b.pagina, '.totale-grande'), 'Voci di avvio0');
  });

  prova('promesse: lo spazio si libera svuotando il Cestino; avanzamento di tutte le sezioni', async (b) => {
    b.rotte['/api/state'] = 'stato-iniziale';
    b.rotte['/api/scan'] = 'scan-tutto';
    await b.Apri();
    await b.pagina.locator('.analizza-tutto').click();
    await b.AttendiRichiesta('/api/scan');
    b.rotte['/api/state'] = 'stato-in-corso';
    const inCorso = R('stato-in-corso');
    const finite = inCorso.sections.filter((s) => !s.scanning && !s.queued).length;
    await b.pagina.locator('progress#giro').waitFor();
    assert.deepEqual(await b.pagina.locator('progress#giro').evaluate((p) => [p.value, p.max]), [finite, inCorso.sections.length]);
    assert.equal(await Testo(b.pagina, 'label[for="giro"]'), `Sezioni analizzate: ${finite} di ${inCorso.sections.length}`);
    b.rotte['/api/state'] = 'stato-finito';
    await b.pagina.locator('progress#giro').waitFor({ state: 'detached' });

    b.rotte['/api/trash'] = 'trash';
    await b.pagina.goto(b.pagina.url().replace(/#.*$/, '') + '#/sezione/sviluppo');
    await Ritrovamento(b.pagina, 'npm-cache').locator('.sposta-tutto').click();
    const nota = await b.pagina.locator('dialog#conferma[open] .conferma-nota').textContent();
    assert.match(nota, /Lo spazio si libera quando il Cestino viene svuotato\./);
    await Conferma(b.pagina, false);
  });

  // The recorded journal with its places in the Recycle Bin taken away or already restored:
  // the engine cannot bring back what it cannot find, so nothing offers to.
  prova('registro: annullare è offerto solo dove il motore sa ripristinare', async (b) => {
    const log = structuredClone(R('log'));
    assert.ok(log.ops.length >= 2 && log.ops.every((o) => o.items.length > 0 && o.items.every((x) => x.trash)));
    const [perso, fatto] = log.ops;
    for (const x of perso.items) x.trash = null;
    for (const x of fatto.items) x.rip = true;
    b.rotte['/api/state'] = 'stato-finito';
    b.rotte['/api/log'] = () => ({ stato: 200, risposta: log });
    await b.Apri('/ui.html#/pagina/registro');
    await b.pagina.locator('article.operazione').first().waitFor();
    for (const op of [perso, fatto]) {
      const voce = b.pagina.locator(`article.operazione[data-op="${op.id}"]`);
      assert.equal(await voce.locator('.annulla-azione').count(), 0, op.azione);
      await voce.locator('.dettagli').click();
      await voce.locator('.percorsi li').first().waitFor();
      assert.equal(await voce.locator('.ripristina').count(), 0, op.azione);
    }
    assert.equal(await b.pagina.locator('article.operazione .annulla-azione').count(), log.ops.length - 2);
    assert.equal(b.Richieste('/api/restore').length, 0);
  });

  prova('duplicati: la copia che resta con «Tieni la prima copia» è segnata e detta', async (b) => {
    b.rotte['/api/state'] = 'stato-en';
    await b.Apri('/ui.html#/sezione/duplicati');
    const gruppi = R('stato-en').sections.flatMap((s) => s.findings).find((r) => r.id === 'duplicates').groups;
    await b.pagina.locator('.gruppo').first().waitFor();
    for (const [i, g] of gruppi.entries()) {
      const segnate = await b.pagina.locator(`.gruppo[data-gruppo="${i}"] .percorsi li:has(.resta) .percorso`).allTextContents();
      assert.deepEqual(segnate, [g.paths[0]]);
    }
    const descritto = await b.pagina.locator('button.tieni-tutti').getAttribute('aria-describedby');
    assert.equal(await Testo(b.pagina, `#${descritto}`), 'The first listed copy of every set, the one marked, stays; the others go to the Recycle Bin.');
    await b.Schermata('duplicati-en');
  });

  // Each copy with the folder it sits in and its date, beside its path and in line with it, at
  // each width and in both languages.
  prova('duplicati: cartella e data di ogni copia accanto al suo percorso, a ogni larghezza e lingua', async (b) => {
    for (const lingua of Lingue) {
      const gruppi = R(lingua.stato).sections.flatMap((s) => s.findings).find((r) => r.id === 'duplicates').groups;
      b.rotte['/api/state'] = lingua.stato;
      await b.Apri('/ui.html#/sezione/duplicati');
      for (const larghezza of Larghezze) {
        await b.pagina.setViewportSize({ width: larghezza, height: 740 });
        const dove = `${lingua.codice} a ${larghezza} px`;
        await b.pagina.locator('.gruppo').first().waitFor();
        for (const [i, g] of gruppi.entries()) {
          assert.equal(g.whens.length, g.paths.length);
          const copie = await b.pagina.locator(`.gruppo[data-gruppo="${i}"] .percorsi li`).evaluateAll((li) => li.map((x) => {
            const [percorso, luogo] = [x.querySelector('.percorso'), x.querySelector('.dove')];
            const [p, l] = [percorso.getBoundingClientRect(), luogo.getBoundingClientRect()];
            return { percorso: percorso.textContent, dove: luogo.textContent, sotto: l.top >= p.bottom - 1 && l.left === p.left };
          }));
          assert.deepEqual(copie.map((c) => c.percorso), g.paths, dove);
          for (const [j, c] of copie.entries()) {
            const cartella = g.paths[j].split('/').slice(-2, -1)[0];
            assert.match(g.whens[j], /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
            const atteso = lingua.codice === 'it' ? `nella cartella ${cartella} · modificato il ${g.whens[j]}`
              : `in the folder ${cartella} · modified ${g.whens[j]}`;
            assert.equal(c.dove, atteso, dove);
            assert.ok(c.sotto, `cartella e data non sotto il percorso (${dove})`);
          }
        }
        const bordi = await b.pagina.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
        assert.ok(bordi[0] <= bordi[1], `la pagina esce di lato (${dove}): ${bordi}`);
      }
      await b.pagina.setViewportSize({ width: 1100, height: 740 });
    }
  });

  // A bucket of large copies takes a while: the section's status carries its share, as the
  // engine gives it, in the section and in the overview.
  prova('avanzamento: la quota di un gruppo di duplicati si vede mentre lo confronta', async (b) => {
    const stato = R('stato-duplicati-quota');
    const dup = stato.sections.find((s) => s.id === 'duplicati');
    assert.ok(dup.scanning);
    assert.match(dup.status, /^confronto \d+ di \d+ gruppi… \d+%$/);
    b.rotte['/api/state'] = 'stato-duplicati-quota';
    b.rotte['/api/stop'] = 'stop';
    await b.Apri('/ui.html#/sezione/duplicati');
    await b.pagina.locator('.vista-sezione .stato-testo.in-corso').waitFor();
    assert.equal(await Testo(b.pagina, '.vista-sezione .stato-testo'), dup.status);
    assert.equal(await Testo(b.pagina, '#menu a[data-sezione="duplicati"] .stato-breve'), dup.status);
    // Under way is neither "not scanned" nor "start a scan".
    assert.equal(await Testo(b.pagina, '.totale-grande'), 'in corso—');
    assert.equal(await Testo(b.pagina, '.vista-sezione .vuoto'), 'Analisi in corso: i risultati compaiono qui al termine.');
    await b.Schermata('duplicati-avanzamento');
  });

  // Every screen, in both languages, at the window's width and a narrow one: nothing runs off to
  // the side, the journal and the language stay in sight, every control has a name and every bar
  // a text.
  prova('ogni schermata, a ogni larghezza e lingua: nulla fuori misura, comandi con un nome, barre con un testo', async (b) => {
    Object.assign(b.rotte, {
      '/api/log': 'log', '/api/processi': 'processi', '/api/rete': 'rete', '/api/rete/conn': 'rete-conn',
      '/api/firewall': 'firewall', '/api/manutenzione/elenco': 'manutenzione-elenco', '/api/batteria': 'batteria',
      '/api/batteria/viva': 'batteria-viva', '/api/regolazioni': 'regolazioni', '/api/mappa': 'mappa',
      '/api/settings': 'impostazioni', '/api/icons': 'icone-processi',
    });
    const stato = R('stato-finito');
    const schermate = ['#/', ...stato.sections.map((s) => `#/sezione/${s.id}`), ...stato.pagine.map((p) => `#/pagina/${p.id}`)];
    b.rotte['/api/state'] = 'stato-finito';
    await b.Apri();
    for (const lingua of Lingue) {
      b.rotte['/api/state'] = lingua.stato;
      for (const larghezza of Larghezze) {
        await b.pagina.setViewportSize({ width: larghezza, height: 740 });
        for (const schermata of schermate) {
          const dove = `${schermata} in ${lingua.codice} a ${larghezza} px`;
          await b.pagina.goto(b.pagina.url().replace(/#.*$/, '') + schermata);
          await b.pagina.reload();
          await b.pagina.locator('#vista h1').first().waitFor();
          await b.pagina.waitForTimeout(150);
          const esito = await b.pagina.evaluate(() => ({
            bordi: [document.documentElement.scrollWidth, window.innerWidth],
            senzaNome: [...document.querySelectorAll('a[href], button, input, select, progress')].filter((e) => {
              const etichetta = e.getAttribute('aria-label') || (e.labels && [...e.labels].map((l) => l.textContent).join('')) || e.textContent;
              return !etichetta || !etichetta.trim();
            }).map((e) => e.outerHTML.slice(0, 100)),
            barreMute: [...document.querySelectorAll('.barra')]
              .filter((e) => !(e.getAttribute('role') === 'img' && e.getAttribute('aria-label')) && e.getAttribute('aria-hidden') !== 'true')
              .map((e) => e.outerHTML.slice(0, 100)),
          }));
          assert.ok(esito.bordi[0] <= esito.bordi[1], `la pagina esce di lato (${dove}): ${esito.bordi}`);
          assert.deepEqual(esito.senzaNome, [], dove);
          assert.deepEqual(esito.barreMute, [], dove);
          for (const sel of ['#menu a[data-pagina="registro"]', '#menu .scelta-lingua']) {
            const r = await Riquadro(b.pagina.locator(sel));
            assert.ok(r && r.y >= 0 && r.y + r.height <= 740, `${sel} fuori vista (${dove})`);
          }
        }
      }
    }
  });

  prova('accessibilità: comandi con un nome, barre con un testo, meno movimento, contrasto alto', async (b) => {
    b.rotte['/api/state'] = 'stato-finito';
    await b.Apri('/ui.html#/sezione/duplicati');
    await b.pagina.locator('.vista-sezione .gruppo').first().waitFor();
    const senzaNome = await b.pagina.evaluate(() => [...document.querySelectorAll('a[href], button, input, select, progress')]
      .filter((e) => {
        const etichetta = e.getAttribute('aria-label') || (e.labels && [...e.labels].map((l) => l.textContent).join('')) || e.textContent;
        return !etichetta || !etichetta.trim();
      }).map((e) => e.outerHTML.slice(0, 120)));
    assert.deepEqual(senzaNome, []);
    const barre = await b.pagina.evaluate(() => [...document.querySelectorAll('.barra')]
      .filter((e) => !(e.getAttribute('role') === 'img' && e.getAttribute('aria-label')) && e.getAttribute('aria-hidden') !== 'true')
      .map((e) => e.outerHTML.slice(0, 120)));
    assert.deepEqual(barre, []);
    assert.ok(await b.pagina.locator('.vista-sezione .barra[role="img"][aria-label]').count() > 0);

    b.rotte['/api/state'] = 'stato-in-corso';
    await b.pagina.goto(b.pagina.url().replace(/#.*$/, '') + '#/');
    await b.pagina.reload();
    const animazione = () => b.pagina.locator('.grafico-sezioni .rotella').evaluate((e) => getComputedStyle(e).animationName);
    assert.equal(await animazione(), 'gira');
    await b.pagina.emulateMedia({ reducedMotion: 'reduce' });
    assert.equal(await animazione(), 'none');

    await b.pagina.emulateMedia({ forcedColors: 'active' });
    const contorno = await b.pagina.locator('.grafico-sezioni .barra').first().evaluate((e) => getComputedStyle(e).borderTopStyle);
    assert.equal(contorno, 'solid');
  });
}
