// Browser tests of the processes screen, registered with the runner of prove_pagina.mjs.

import assert from 'node:assert/strict';
import { T } from '../../interfaccia/js/testi.js';
import { Peso } from '../../interfaccia/js/formato.js';

export default function RegistraProcessi({ prova, R, Finche, Testo, TestoAvviso, Conferma }) {
  const Pid = (pagina) => pagina.locator('tr.processo').evaluateAll((righe) => righe.map((r) => Number(r.dataset.pid)));
  const Ordine = (righe, chiave, discendente) => [...righe].sort((a, b) => {
    const x = chiave(a), y = chiave(b);
    const verso = discendente ? -1 : 1;
    return x < y ? -verso : x > y ? verso : a.pid - b.pid;
  }).map((p) => p.pid);

  // The first reading, then every later one; after a close, the list without the closed program.
  function Letture(b) {
    const stato = { letture: 0, chiuso: false };
    b.rotte['/api/processi'] = () => (stato.letture++ === 0 ? 'processi-prima' : stato.chiuso ? 'processi-dopo' : 'processi');
    b.rotte['/api/icons'] = 'icone-processi';
    return stato;
  }

  prova('processi: tabella ordinabile, memoria e aggiornamento ogni pochi secondi', async (b) => {
    const prima = R('processi-prima');
    const seconda = R('processi');
    b.rotte['/api/state'] = 'stato-iniziale';
    Letture(b);
    await b.Apri('/ui.html#/pagina/processi');
    await Finche(async () => (await b.pagina.locator('tr.processo').count()) === prima.totale, 'la tabella non mostra tutti i processi');
    assert.equal(await Testo(b.pagina, '#vista h1'), 'Processi');
    assert.equal(await Testo(b.pagina, '.memoria p'),
      `Memoria: ${Peso(prima.memoria.usata)} in uso su ${Peso(prima.memoria.totale)} (${Peso(prima.memoria.libera)} libera)`);
    assert.equal(await Testo(b.pagina, '.riepilogo-processi'), `${prima.totale} processi · ${prima.nota_cpu}`);
    assert.deepEqual(await b.pagina.locator('td.cpu').allTextContents(), prima.processi.map(() => '0.0 %'));

    // The second reading comes by itself and carries the shares, highest first.
    await b.AttendiRichiesta('/api/processi', 2, 6000);
    await Finche(async () => (await Testo(b.pagina, 'td.cpu')) === `${seconda.processi[0].cpu.toFixed(1)} %`, 'la seconda lettura non è mostrata');
    assert.deepEqual(await Pid(b.pagina), Ordine(seconda.processi, (p) => p.cpu, true));
    const firefox = seconda.processi.find((p) => p.nome === 'firefox');
    const riga = b.pagina.locator(`tr.processo[data-pid="${firefox.pid}"]`);
    assert.equal(await riga.locator('td.mem').textContent(), Peso(firefox.mem));
    assert.equal(await riga.locator('td.io').textContent(), `↓ ${Peso(firefox.letti)} ↑ ${Peso(firefox.scritti)}`);
    assert.equal(await riga.locator('td.percorso').textContent(), firefox.percorso);
    assert.equal(await riga.locator('td.utente').textContent(), firefox.utente);
    assert.equal(await riga.locator('td.nome').getAttribute('title'), `in esecuzione da ${firefox.tempo}`);
    const senzaIO = seconda.processi.find((p) => p.letti < 0);
    assert.equal(await b.pagina.locator(`tr.processo[data-pid="${senzaIO.pid}"] td.io`).textContent(), '—');
    assert.equal(await b.pagina.locator('th.col-cpu').getAttribute('aria-sort'), 'descending');
    await b.Schermata('processi');

    // Names ascending, then descending; memory largest first.
    await b.pagina.locator('button.ordina[data-colonna="nome"]').click();
    assert.deepEqual(await Pid(b.pagina), Ordine(seconda.processi, (p) => p.nome.toLowerCase(), false));
    assert.equal(await b.pagina.locator('th.col-nome').getAttribute('aria-sort'), 'ascending');
    assert.equal(await b.pagina.locator('th.col-cpu').getAttribute('aria-sort'), 'none');
    await b.pagina.locator('button.ordina[data-colonna="nome"]').click();
    assert.deepEqual(await Pid(b.pagina), Ordine(seconda.processi, (p) => p.nome.toLowerCase(), true));
    await b.pagina.locator('button.ordina[data-colonna="mem"]').click();
    assert.deepEqual(await Pid(b.pagina), Ordine(seconda.processi, (p) => p.mem, true));
    // The chosen order survives the next refresh.
    const viste = b.Richieste('/api/processi').length;
    await b.AttendiRichiesta('/api/processi', viste + 1, 6000);
    await b.coda;
    assert.deepEqual(await Pid(b.pagina), Ordine(seconda.processi, (p) => p.mem, true));

    // Away from the screen, the readings stop.
    await b.pagina.evaluate(() => { location.hash = '#/'; });
    await b.pagina.locator('.analizza-tutto').waitFor();
    const dopo = b.Richieste('/api/processi').length;
    await new Promise((r) => setTimeout(r, 4000));
    assert.equal(b.Richieste('/api/processi').length, dopo, 'la pagina interroga i processi anche quando non li mostra');
    // Back to the processes: the last order chosen is still in force.
    await b.pagina.evaluate(() => { location.hash = '#/pagina/processi'; });
    await b.AttendiRichiesta('/api/processi', dopo + 1);
    await Finche(async () => (await b.pagina.locator('th.col-mem').getAttribute('aria-sort')) === 'descending', 'ordine perso');
  });

  prova('processi: la chiusura cortese chiede conferma e dice com\'è andata', async (b) => {
    b.rotte['/api/state'] = 'stato-iniziale';
    const stato = Letture(b);
    const chiusure = { 7788: 'processi-chiudi', 6410: 'processi-chiudi-resta', 612: 'processi-chiudi-servizio' };
    b.rotte['/api/processi/chiudi'] = (corpo) => {
      if (corpo.pid === 7788) stato.chiuso = true;
      return chiusure[corpo.pid];
    };
    await b.Apri('/ui.html#/pagina/processi');
    await b.pagina.locator('tr.processo[data-pid="612"]').waitFor();

    // Cancelled: nothing is asked of the engine.
    await b.pagina.locator('tr.processo[data-pid="612"] button.chiudi').click();
    assert.match(await Conferma(b.pagina, false), /«svchost» \(pid 612\)/);
    assert.equal(b.Richieste('/api/processi/chiudi').length, 0);

    await b.pagina.locator('tr.processo[data-pid="612"] button.chiudi').click();
    await Conferma(b.pagina, true);
    assert.deepEqual(await b.AttendiRichiesta('/api/processi/chiudi', 1), { pid: 612 });
    assert.match(R('processi-chiudi-servizio').err, /^svchost non ha una finestra/);
    assert.equal(await TestoAvviso(b.pagina, 'svchost'), `svchost: ${T('rif.proc_senza_finestra')}`);
    assert.equal(await b.pagina.locator('#avviso').getAttribute('class'), 'avviso avviso-attenzione');

    await b.pagina.locator('tr.processo[data-pid="6410"] button.chiudi').click();
    await Conferma(b.pagina, true);
    assert.deepEqual(await b.AttendiRichiesta('/api/processi/chiudi', 2), { pid: 6410 });
    assert.match(R('processi-chiudi-resta').err, /^ha ricevuto la richiesta/);
    await TestoAvviso(b.pagina, T('rif.proc_ancora_aperto'));

    await b.pagina.locator('tr.processo[data-pid="7788"] button.chiudi').click();
    await Conferma(b.pagina, true);
    assert.deepEqual(await b.AttendiRichiesta('/api/processi/chiudi', 3), { pid: 7788 });
    await TestoAvviso(b.pagina, 'notepad si è chiuso.');
    assert.equal(await b.pagina.locator('#avviso').getAttribute('class'), 'avviso avviso-ok');
    // The list is read again at once, without the closed program.
    await b.pagina.locator('tr.processo[data-pid="7788"]').waitFor({ state: 'detached' });
    assert.equal(await b.pagina.locator('tr.processo').count(), R('processi-dopo').totale);
  });
}
