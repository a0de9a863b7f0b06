// Browser tests of the update banner: the check's replies, the download, the install followed
// through its phases. Registered with the runner of prove_pagina.mjs.

import assert from 'node:assert/strict';

export default function ({ prova, R, Finche, Testo, Conferma, ScegliLingua, TL }) {
  const Banner = (b) => b.pagina.locator('#aggiornamento');
  const offerta = R('update-disponibile');

  // The page at the overview, its check answered with `aggiornamento`.
  async function Apri(b, aggiornamento = 'update-disponibile') {
    b.rotte['/api/state'] = 'stato-iniziale';
    b.rotte['/api/update'] = aggiornamento;
    await b.Apri();
    await b.pagina.locator('.analizza-tutto').waitFor();
    await b.AttendiRichiesta('/api/update');
  }

  prova('aggiornamento: una versione nuova firmata si annuncia con le note nella lingua della pagina', async (b) => {
    b.rotte['/api/lingua'] = 'lingua-en';
    await Apri(b);
    // The running install state is asked first, then the channel.
    assert.deepEqual(b.richieste.filter((r) => r.rotta.startsWith('/api/update')).map((r) => r.rotta), ['/api/update/stato', '/api/update']);
    await Banner(b).locator('h2').waitFor();
    assert.equal(await Testo(b.pagina, '#aggiornamento h2'), 'È disponibile Torvin Lustrex 9.9.9');
    assert.equal(await Testo(b.pagina, '.agg-attuale'), `Versione in uso: ${offerta.attuale}`);
    // The notes as text, markup and line breaks included.
    assert.equal(await Testo(b.pagina, '.agg-note'), offerta.note);
    assert.equal(await Banner(b).locator('b').count(), 0);
    await b.Schermata('aggiornamento');

    b.rotte['/api/state'] = 'stato-en';
    await ScegliLingua(b.pagina, 'en');
    await Finche(async () => (await Testo(b.pagina, '.agg-note')) === offerta.note_en, 'le note non sono passate all\'inglese');
    assert.equal(await Testo(b.pagina, '#aggiornamento h2'), 'Torvin Lustrex 9.9.9 is available');
    assert.equal(b.Richieste('/api/update').length, 1, 'il cambio di lingua ha chiesto di nuovo il canale');

    await Banner(b).locator('.agg-chiudi').click();
    assert.equal(await Banner(b).isHidden(), true);
  });

  prova('aggiornamento: nulla da dire quando è aggiornato o il canale non risponde; un feed non verificato lo dice', async (b) => {
    for (const nome of ['update-aggiornato', 'update-irraggiungibile']) {
      await Apri(b, nome);
      await b.pagina.waitForTimeout(100);
      assert.equal(await Banner(b).isHidden(), true, nome);
      await b.pagina.close();
    }
    await Apri(b, 'update-non-verificato');
    const non = R('update-non-verificato');
    assert.equal(non.codice, 'aggiornamenti.non_verificato');
    assert.equal(await Testo(b.pagina, '.agg-rifiuto'), TL('it', 'cod.aggiornamenti.non_verificato', ...non.valori));
    assert.equal(await Banner(b).locator('.agg-scarica, .agg-installa').count(), 0);
  });

  prova('aggiornamento: scaricare dice dove è il pacchetto, e un rifiuto con le parole del motore', async (b) => {
    const risposte = ['update-scarica-ok', 'update-scarica-rifiutato'];
    b.rotte['/api/update/scarica'] = () => risposte.shift();
    await Apri(b);
    await Banner(b).locator('.agg-scarica').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/update/scarica'), { url: offerta.url });
    assert.equal(await Testo(b.pagina, '.agg-esito'), `Pacchetto salvato in ${R('update-scarica-ok').file}.`);
    await Banner(b).locator('.agg-scarica').click();
    await b.AttendiRichiesta('/api/update/scarica', 2);
    await Finche(async () => (await Testo(b.pagina, '.agg-esito')).includes(R('update-scarica-rifiutato').err), 'il rifiuto non è mostrato');
    assert.ok(await b.pagina.locator('.agg-esito.errore').count());
    assert.equal(await Banner(b).locator('.agg-scarica').isEnabled(), true);
  });

  prova("aggiornamento: l'installazione chiede conferma, segue le fasi e il progresso, poi si chiude", async (b) => {
    const fasi = ['update-stato-scarico-1', 'update-stato-scarico-42', 'update-stato-scarico-42', 'update-stato-verifico', 'update-stato-riavvio'];
    let chiesteDopo = 0;
    b.rotte['/api/update/installa'] = 'update-installa-avviato';
    b.rotte['/api/update/stato'] = () => {
      if (!b.Richieste('/api/update/installa').length) return 'update-stato-fermo';
      chiesteDopo += 1;
      return fasi.length > 1 ? fasi.shift() : fasi[0];
    };
    await Apri(b);
    await Banner(b).locator('.agg-installa').click();
    assert.equal(await Conferma(b.pagina, false), 'Installare Torvin Lustrex 9.9.9?');
    await b.pagina.waitForTimeout(100);
    assert.equal(b.Richieste('/api/update/installa').length, 0, 'installazione partita senza conferma');

    await Banner(b).locator('.agg-installa').click();
    await Conferma(b.pagina, true);
    assert.deepEqual(await b.AttendiRichiesta('/api/update/installa'), { url: offerta.url });
    await Finche(async () => (await Testo(b.pagina, '.agg-fase')) === 'Scaricamento del pacchetto: 42%', 'il progresso non è mostrato');
    const larghezza = await Banner(b).locator('.barra-piena').evaluate((e) => e.style.width);
    assert.equal(larghezza, '42%');
    assert.equal(await Banner(b).locator('.agg-installa').isDisabled(), true);
    await b.Schermata('aggiornamento-installa');
    await Finche(async () => (await Testo(b.pagina, '.agg-fase')) === 'Installazione avviata: Torvin Lustrex si chiude.', 'la fase finale non è mostrata');
    const viste = chiesteDopo;
    await b.pagina.waitForTimeout(1200);
    assert.equal(chiesteDopo, viste, 'la pagina chiede ancora lo stato dopo l\'avvio dell\'installazione');
    assert.equal(await Banner(b).locator('.agg-chiudi').count(), 0);
  });

  prova("aggiornamento: un'installazione fallita si legge e si può riprovare; un rifiuto immediato anche", async (b) => {
    const installa = ['update-installa-avviato', 'update-installa-rifiutato'];
    b.rotte['/api/update/installa'] = () => installa.shift();
    b.rotte['/api/update/stato'] = () => (b.Richieste('/api/update/installa').length ? 'update-stato-errore' : 'update-stato-fermo');
    await Apri(b);
    await Banner(b).locator('.agg-installa').click();
    await Conferma(b.pagina, true);
    await Finche(async () => (await b.pagina.locator('.agg-fase.errore').count()) === 1, 'l\'errore non è mostrato');
    assert.equal(await Testo(b.pagina, '.agg-fase'), `Aggiornamento non riuscito: ${R('update-stato-errore').err}`);
    assert.equal(await Banner(b).locator('.agg-installa').isEnabled(), true);

    await Banner(b).locator('.agg-installa').click();
    await Conferma(b.pagina, true);
    await Finche(async () => (await Testo(b.pagina, '.agg-esito')) === `Aggiornamento non riuscito: ${R('update-installa-rifiutato').err}`,
      'il rifiuto non è mostrato');
  });

  prova("aggiornamento: un'installazione già in corso all'apertura viene seguita senza chiedere il canale", async (b) => {
    const fasi = ['update-stato-verifico', 'update-stato-errore'];
    b.rotte['/api/update/stato'] = () => (fasi.length > 1 ? fasi.shift() : fasi[0]);
    b.rotte['/api/state'] = 'stato-iniziale';
    await b.Apri();
    await Finche(async () => (await b.pagina.locator('.agg-fase').count()) && (await Testo(b.pagina, '.agg-fase')), 'nessuna fase');
    await Finche(async () => (await b.pagina.locator('.agg-fase.errore').count()) === 1, 'l\'errore non è mostrato');
    assert.equal(b.Richieste('/api/update').length, 0);
  });
}
