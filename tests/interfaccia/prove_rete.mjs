// Browser tests of the network screen, registered with the runner of prove_pagina.mjs.

import assert from 'node:assert/strict';
import { Peso } from '../../interfaccia/js/formato.js';

export default function RegistraRete({ prova, R, Finche, Testo }) {
  prova('rete: programmi con le loro etichette, chi ascolta soltanto a parte, i totali della scheda', async (b) => {
    const rete = R('rete');
    const conn = R('rete-conn').conn;
    b.rotte['/api/state'] = 'stato-iniziale';
    b.rotte['/api/rete'] = 'rete';
    b.rotte['/api/icons'] = 'icone-rete';
    b.rotte['/api/rete/conn'] = (corpo) => (corpo.pid === 6132 ? 'rete-conn' : 'rete-conn-ascolto');
    await b.Apri('/ui.html#/pagina/rete');
    await b.pagina.locator('article.programma-rete').first().waitFor();
    assert.equal(await Testo(b.pagina, '#vista h1'), 'Rete');
    assert.equal(await Testo(b.pagina, '.vista-rete .descrizione'), rete.testata);
    assert.equal(await Testo(b.pagina, '.adattatore'),
      `Scheda ${rete.interfaccia} (${rete.ip}): ricevuti ${Peso(rete.if_rx)}, inviati ${Peso(rete.if_tx)}`);
    assert.equal(await Testo(b.pagina, '.scheda-rete .intervalli'), `${rete.tabella_indirizzi} intervalli di indirizzi con nome`);

    const parlano = rete.rete.filter((p) => p.nconn > 0);
    const ascoltano = rete.rete.filter((p) => p.nconn === 0);
    assert.ok(parlano.length > 2 && ascoltano.length > 1, 'la risposta registrata non ha entrambi i gruppi');
    assert.deepEqual(await b.pagina.locator('.connessi article.programma-rete').evaluateAll((a) => a.map((x) => Number(x.dataset.pid))),
      parlano.map((p) => p.pid));
    assert.deepEqual(await b.pagina.locator('.in-ascolto li').evaluateAll((a) => a.map((x) => Number(x.dataset.pid))),
      ascoltano.map((p) => p.pid));
    for (const p of parlano) {
      const articolo = b.pagina.locator(`article.programma-rete[data-pid="${p.pid}"]`);
      assert.equal(await articolo.locator('.nome').textContent(), p.nome);
      assert.deepEqual(await articolo.locator('ul.chi li').allTextContents(), p.chi);
      assert.match(await articolo.locator('header').textContent(), new RegExp(`${p.nconn} connession${p.nconn === 1 ? 'e' : 'i'}`));
    }
    const svchost = ascoltano[0];
    assert.equal(await b.pagina.locator(`.in-ascolto li[data-pid="${svchost.pid}"]`).textContent(),
      `${svchost.nome}pid ${svchost.pid}${svchost.utente}${svchost.in_ascolto} in ascolto`);

    // One program's connections, on request; still open after a refresh.
    const firefox = b.pagina.locator('article.programma-rete[data-pid="6132"]');
    await firefox.locator('button.mostra-connessioni').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/rete/conn'), { pid: 6132 });
    await Finche(async () => (await firefox.locator('tr.connessione').count()) === conn.length, 'connessioni non mostrate');
    assert.deepEqual(await firefox.locator('tr.connessione').first().locator('td').allTextContents(),
      [conn[0].proto, conn[0].ip, String(conn[0].porta), conn[0].chi, conn[0].stato, conn[0].locale]);
    assert.equal(await firefox.locator('button.mostra-connessioni').getAttribute('aria-expanded'), 'true');
    await b.Schermata('rete');

    await b.pagina.locator('.vista-rete button.aggiorna').click();
    await b.AttendiRichiesta('/api/rete', 2);
    await b.AttendiRichiesta('/api/rete/conn', 2);
    await Finche(async () => (await b.pagina.locator('article.programma-rete[data-pid="6132"] tr.connessione').count()) === conn.length,
      'le connessioni aperte si sono chiuse al rinnovo');
    await b.pagina.locator('article.programma-rete[data-pid="6132"] button.mostra-connessioni').click();
    assert.equal(await b.pagina.locator('article.programma-rete[data-pid="6132"] tr.connessione').count(), 0);
  });

  prova('rete: una macchina senza connessioni né scheda lo dice', async (b) => {
    b.rotte['/api/state'] = 'stato-iniziale';
    b.rotte['/api/rete'] = 'rete-vuota';
    await b.Apri('/ui.html#/pagina/rete');
    await b.pagina.locator('.elenco-rete .vuoto').waitFor();
    assert.equal(await Testo(b.pagina, '.elenco-rete .vuoto'), 'Nessun programma ha connessioni aperte.');
    assert.equal(await Testo(b.pagina, '.adattatore'), 'Nessuna scheda di rete attiva trovata.');
  });
}
