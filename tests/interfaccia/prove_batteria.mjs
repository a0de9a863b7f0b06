// Browser tests of the battery screen: the full card with its health picture, the quick reading
// that refreshes charge and time by itself, a current shown only with a voltage, and a desktop.

import assert from 'node:assert/strict';

export default function Registra({ prova, R, Finche, Testo }) {
  prova('batteria: la scheda con la salute come figura, e la lettura viva che la tiene aggiornata', async (b) => {
    const scheda = R('batteria');
    const viva = R('batteria-viva');
    b.rotte['/api/state'] = 'stato-iniziale';
    b.rotte['/api/batteria'] = 'batteria';
    b.rotte['/api/batteria/viva'] = 'batteria-viva';
    await b.Apri('/ui.html#/pagina/batteria');
    await b.pagina.locator('.batteria .percento').waitFor();

    assert.equal(await Testo(b.pagina, '.batteria .percento'), `${scheda.percento}%`);
    assert.equal(await Testo(b.pagina, '.stato-batteria'), 'Su batteria');
    assert.equal(await Testo(b.pagina, '.batteria .tempo'), `Autonomia stimata: ${scheda.tempo}`);
    // Health: the fill is the capacity left against the design capacity.
    assert.equal(await Testo(b.pagina, '.salute-testo'), `Capacità residua: ${scheda.capacita}% di quella di progetto`);
    const [riempita, corpo] = await b.pagina.evaluate(() => [document.querySelector('.salute-riempita').getBoundingClientRect().width,
      document.querySelector('.pila-corpo').clientWidth - 6]);
    assert.ok(Math.abs(riempita / corpo - scheda.capacita / 100) < 0.02, `riempimento ${riempita} su ${corpo}`);
    assert.equal(await Testo(b.pagina, '.dato.cicli dd'), String(scheda.cicli));
    assert.equal(await Testo(b.pagina, '.dato.tensione dd'), `${scheda.tensione.toFixed(2)} V`);
    assert.equal(await Testo(b.pagina, '.dato.potenza dd'), `${scheda.potenza.toFixed(1)} W`);
    assert.equal(await Testo(b.pagina, '.dato.corrente dd'), `${Math.round(scheda.corrente_ma)} mA`);
    assert.equal(await Testo(b.pagina, '.dato.nome-batteria dd'), scheda.nome);
    assert.match(await Testo(b.pagina, '.batteria .consumo'), /non riferisce il consumo/);
    await b.Schermata('batteria');

    // The quick reading comes by itself and moves charge and time.
    await b.AttendiRichiesta('/api/batteria/viva', 1, 8000);
    await Finche(async () => (await Testo(b.pagina, '.batteria .percento')) === `${viva.carica}%`, 'la carica non si è aggiornata');
    assert.equal(await Testo(b.pagina, '.batteria .tempo'), `Autonomia stimata: ${Math.floor(viva.minuti / 60)}:${String(viva.minuti % 60).padStart(2, '0')}`);
    // Leaving the page stops it.
    b.rotte['/api/regolazioni'] = 'regolazioni';
    await b.pagina.locator('#menu a[data-pagina="regolazioni"]').click();
    await b.pagina.locator('.regola').first().waitFor();
    const chieste = b.Richieste('/api/batteria/viva').length;
    await new Promise((r) => setTimeout(r, 3500));
    assert.ok(b.Richieste('/api/batteria/viva').length <= chieste + 1, 'la lettura viva continua fuori dalla pagina');
  });

  prova('batteria: senza tensione nota la pagina non mostra una corrente', async (b) => {
    const { tensione, ...senza } = R('batteria');
    assert.ok(tensione > 0);
    b.rotte['/api/state'] = 'stato-iniziale';
    b.rotte['/api/batteria'] = () => ({ stato: 200, risposta: senza });
    b.rotte['/api/batteria/viva'] = 'batteria-viva';
    await b.Apri('/ui.html#/pagina/batteria');
    await b.pagina.locator('.dato.potenza').waitFor();
    assert.equal(await b.pagina.locator('.dato.corrente').count(), 0);
    assert.equal(await b.pagina.locator('.dato.tensione').count(), 0);
  });

  prova('batteria: un computer fisso lo dice e non chiede la lettura viva', async (b) => {
    b.rotte['/api/state'] = 'stato-iniziale';
    b.rotte['/api/batteria'] = 'batteria-assente';
    await b.Apri('/ui.html#/pagina/batteria');
    assert.match(await Testo(b.pagina, '.nessuna-batteria'), /Nessuna batteria/);
    assert.equal(await b.pagina.locator('.salute, .percento').count(), 0);
    await new Promise((r) => setTimeout(r, 3500));
    assert.equal(b.Richieste('/api/batteria/viva').length, 0);
  });
}
