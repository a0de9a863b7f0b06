// Browser tests of the disk map and of the program icons, registered with the runner of
// prove_pagina.mjs.

import assert from 'node:assert/strict';
import { T } from '../../interfaccia/js/testi.js';

export default function Registra({ prova, R, risposte, Finche, Testo, Ritrovamento }) {
  // The map's replies for one folder in turn: the first listing, then the measured one for good.
  const InSequenza = (...nomi) => {
    let n = 0;
    return () => nomi[Math.min(n++, nomi.length - 1)];
  };
  // The same, with the replies after the first held back until the test has seen the first one
  // (the page asks again on its own after half a second, sooner than a busy machine looks).
  const Trattenuta = (prima, poi) => {
    let lascia;
    const via = new Promise((r) => { lascia = r; });
    let n = 0;
    const rotta = async () => (n++ === 0 ? prima : (await via, poi));
    rotta.lascia = lascia;
    return rotta;
  };

  const Righe = (pagina) => pagina.locator('.elenco-mappa tbody tr').evaluateAll((righe) => righe.map((r) => [
    r.classList.contains('cartella') ? 'cartella' : 'file',
    r.querySelector('.nome-voce').textContent,
    r.querySelector('.peso').textContent,
  ]));
  const Attese = (risposta) => risposta.items.map((v) => [v.dir ? 'cartella' : 'file', v.nome, v.size_h]);
  const Briciole = (pagina) => pagina.locator('.briciole li').allTextContents();

  prova('mappa: la cartella utente si riempie mentre le sue cartelle vengono misurate', async (b) => {
    const misura = R('mappa-misura');
    const finita = R('mappa');
    b.rotte['/api/state'] = 'stato-finito';
    const sequenza = Trattenuta('mappa-misura', 'mappa');
    b.rotte['/api/mappa'] = sequenza;
    await b.Apri('/ui.html#/pagina/mappa');
    await b.pagina.locator('.elenco-mappa').waitFor();
    assert.deepEqual(await b.AttendiRichiesta('/api/mappa'), { path: '~' });
    // Folders not measured yet: "…", and the page says it is measuring.
    assert.ok(misura.items.some((v) => v.size < 0));
    assert.deepEqual(await Righe(b.pagina), Attese(misura));
    assert.match(await Testo(b.pagina, '.misurando'), new RegExp(`${misura.misurando} cartelle`));

    // It asks again on its own until the engine has measured them all.
    sequenza.lascia();
    assert.deepEqual(await b.AttendiRichiesta('/api/mappa', 2), { path: '~' });
    await b.pagina.locator('.misurando').waitFor({ state: 'detached' });
    assert.deepEqual(await Righe(b.pagina), Attese(finita));
    assert.equal(await Testo(b.pagina, '.totale-mappa'), `Totale: ${finita.tot_h}`);
    assert.deepEqual(await Briciole(b.pagina), ['~']);
    // Folders open, files do not.
    assert.equal(await b.pagina.locator('tr.cartella .apri-cartella').count(), finita.items.filter((v) => v.dir).length);
    assert.equal(await b.pagina.locator('tr.file button').count(), 0);

    // The tiles: one per entry with bytes, their areas in the proportion of the sizes.
    const piene = finita.items.filter((v) => v.size > 0);
    const tessere = b.pagina.locator('.riquadri .tessera');
    assert.equal(await tessere.count(), piene.length);
    const aree = await tessere.evaluateAll((t) => t.map((x) => x.getBoundingClientRect().width * x.getBoundingClientRect().height));
    const scatola = await b.pagina.locator('.riquadri').evaluate((x) => x.clientWidth * x.clientHeight);
    piene.forEach((v, i) => {
      const quota = aree[i] / scatola;
      assert.ok(Math.abs(quota - v.size / finita.tot) < 0.01, `${v.nome}: ${quota} dell'area per ${v.size / finita.tot} dei byte`);
    });
    await b.Schermata('mappa');

    // Once everything is measured the page stops asking.
    await new Promise((fatto) => setTimeout(fatto, 1200));
    assert.equal(b.Richieste('/api/mappa').length, 2);
  });

  prova('mappa: si scende in una cartella, si risale dalle briciole e «Aggiorna» misura di nuovo', async (b) => {
    const documenti = R('mappa-documenti');
    b.rotte['/api/state'] = 'stato-finito';
    const radice = InSequenza('mappa');
    const dentro = InSequenza('mappa-documenti-misura', 'mappa-documenti');
    const forzata = Trattenuta('mappa-forzata', 'mappa');
    let forzato = false;
    b.rotte['/api/mappa'] = (corpo) => {
      forzato ||= corpo.force === true;
      return forzato ? forzata() : corpo.path === '~/Documents' ? dentro() : radice();
    };
    await b.Apri('/ui.html#/pagina/mappa');
    await b.pagina.locator('tr.cartella .apri-cartella').first().waitFor();

    await b.pagina.locator('.apri-cartella', { hasText: /^Documents$/ }).click();
    assert.deepEqual(await b.AttendiRichiesta('/api/mappa', 2), { path: '~/Documents' });
    await Finche(async () => (await Briciole(b.pagina)).join('|') === '~|Documents', 'le briciole non portano a Documents');
    await b.pagina.locator('.misurando').waitFor({ state: 'detached' });
    assert.deepEqual(await Righe(b.pagina), Attese(documenti));
    assert.equal(await b.pagina.locator('.briciole [aria-current="location"]').textContent(), 'Documents');

    await b.pagina.locator('.briciole button.briciola', { hasText: '~' }).click();
    await Finche(async () => (await Briciole(b.pagina)).join('|') === '~', 'le briciole non tornano a ~');
    assert.deepEqual(b.Richieste('/api/mappa').at(-1).corpo, { path: '~' });

    const prima = b.Richieste('/api/mappa').length;
    await b.pagina.locator('.vista-mappa button.aggiorna').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/mappa', prima + 1), { path: '~', force: true });
    await b.pagina.locator('.misurando').waitFor();
    forzata.lascia();
    assert.deepEqual(await b.AttendiRichiesta('/api/mappa', prima + 2), { path: '~' });
    await b.pagina.locator('.misurando').waitFor({ state: 'detached' });
  });

  prova('mappa: nomi del disco mostrati come testo e rifiuti del motore con le sue parole', async (b) => {
    const ostile = R('mappa-ostile');
    b.rotte['/api/state'] = 'stato-finito';
    // The stand-in host answers the first request with a folder deep in the profile, as if the
    // page had walked down there.
    b.rotte['/api/mappa'] = (corpo) => (corpo.path === '~' ? 'mappa-ostile' : 'mappa-assente');
    await b.Apri('/ui.html#/pagina/mappa');
    await b.pagina.locator('.elenco-mappa').waitFor();
    assert.deepEqual(await Briciole(b.pagina), ['~', 'AppData', 'Roaming', 'npm-cache', '_cacache']);
    const nomi = await b.pagina.locator('.elenco-mappa .nome-voce').allTextContents();
    assert.deepEqual(nomi, ostile.items.map((v) => v.nome));
    assert.ok(nomi.filter((n) => n.includes('<img')).length >= 2);
    assert.equal(await b.pagina.locator('.vista-mappa img').count(), 0, 'un nome è diventato un elemento');
    assert.equal(await b.pagina.title(), 'Torvin Lustrex');

    await b.pagina.locator('.briciole button.briciola', { hasText: 'Roaming' }).click();
    assert.deepEqual(await b.AttendiRichiesta('/api/mappa', 2), { path: '~/AppData/Roaming' });
    const errore = await Finche(async () => (await b.pagina.locator('.vista-mappa .errore').count()) && Testo(b.pagina, '.vista-mappa .errore'),
      "il rifiuto non è mostrato");
    assert.equal(R('mappa-assente').err, 'cartella non trovata');
    assert.equal(errore, T('rif.mappa_assente'));
    assert.deepEqual(await Briciole(b.pagina), ['~', 'AppData', 'Roaming']);
  });

  prova('icone dei programmi: un lotto per le chiavi mostrate, immagini PNG del motore e nient\'altro', async (b) => {
    const icone = risposte.get('icone-programmi');
    const [blocco, registro, cmd, assente] = icone.corpo.keys;
    const stato = structuredClone(R('stato-finito'));
    const applicazioni = stato.sections.find((s) => s.id === 'applicazioni');
    const programmi = applicazioni.findings.find((r) => r.id === 'apps').groups;
    // Only these keys are shown: no other program has an icon.
    programmi.forEach((g, i) => { g.icon_src = [blocco, registro, assente][i] ?? ''; });
    applicazioni.findings.find((r) => r.id === 'app-leftovers').groups[0].icon_src = cmd;
    b.rotte['/api/state'] = () => ({ stato: 200, risposta: structuredClone(stato) });
    b.rotte['/api/icons'] = () => {
      const r = structuredClone(icone.risposta);
      r.icons[cmd] = 'https://altrove.example/icona.png';  // not the engine's PNG: never loaded
      return { stato: icone.stato, risposta: r };
    };
    await b.Apri('/ui.html#/sezione/applicazioni');
    const Immagini = () => b.pagina.locator('img.icona-programma:visible, img.icona:visible');
    await Finche(async () => (await Immagini().count()) === 2, 'le icone non compaiono');
    assert.deepEqual((await b.AttendiRichiesta('/api/icons')).keys.sort(), [blocco, registro, assente, cmd].sort());
    // A program without an icon keeps the first letter of its name; the leftover's foreign picture stays hidden.
    const senza = Ritrovamento(b.pagina, 'apps').locator('.gruppo[data-gruppo="2"]');
    assert.equal(await senza.locator('img').count(), 0);
    assert.equal(await senza.locator('.icona.segnaposto').textContent(), programmi[2].name.trim()[0].toUpperCase());
    assert.equal(await Ritrovamento(b.pagina, 'app-leftovers').locator('img.icona-programma').isHidden(), true);
    assert.deepEqual(b.browser.esterne.filter((u) => u.includes('altrove')), []);

    // Chromium decodes the engine's PNG: its size, and both drawn and transparent pixels.
    const decodificate = await Immagini().evaluateAll((img) => img.map((x) => {
      const tela = document.createElement('canvas');
      tela.width = x.naturalWidth;
      tela.height = x.naturalHeight;
      const c = tela.getContext('2d');
      c.drawImage(x, 0, 0);
      const alfa = [...c.getImageData(0, 0, tela.width, tela.height).data].filter((_, i) => i % 4 === 3);
      return [x.naturalWidth, x.naturalHeight, alfa.some((a) => a === 255), alfa.some((a) => a === 0)];
    }));
    assert.deepEqual(decodificate, [[32, 32, true, true], [32, 32, true, true]]);

    // Drawn again elsewhere and back: the icons come from the page's own memory.
    await b.pagina.locator('#menu a[href="#/"]').click();
    await b.pagina.locator('#menu a[data-sezione="applicazioni"]').click();
    await Finche(async () => (await Immagini().count()) === 2, 'le icone non tornano');
    assert.equal(b.Richieste('/api/icons').length, 1);
    await b.Schermata('icone');
  });
}
