// Browser tests of the preferences screen: every tweak with the state the registry holds, one
// that cannot be read, a switch changed and shown as the engine reads it back, a refusal.

import assert from 'node:assert/strict';
import { T } from '../../interfaccia/js/testi.js';

export default function Registra({ prova, R, Finche, TestoAvviso }) {
  const Regola = (pagina, id) => pagina.locator(`.regola[data-regola="${id}"]`);

  prova('regolazioni: ogni regolazione con il suo stato; cambiarne una mostra quello che il registro ha adesso', async (b) => {
    const prima = R('regolazioni');
    let cambiata = false;
    b.rotte['/api/state'] = 'stato-iniziale';
    b.rotte['/api/regolazioni'] = (corpo) => (corpo.chiave ? (cambiata = true, 'regolazioni-estensioni') : cambiata ? 'regolazioni-dopo' : 'regolazioni');
    await b.Apri('/ui.html#/pagina/regolazioni');
    await b.pagina.locator('.regola').first().waitFor();

    assert.deepEqual(await b.pagina.locator('.regola .nome').allTextContents(), prima.regole.map((g) => g.nome));
    assert.deepEqual(await b.pagina.locator('.regola .nota:not(.stato-ignoto)').allTextContents(), prima.regole.map((g) => g.nota));
    for (const g of prima.regole) {
      const v = prima.valori[g.id];
      const voce = Regola(b.pagina, g.id);
      assert.equal(await voce.locator('.stato-ignoto').count(), v === null ? 1 : 0, `${g.id}: stato ignoto`);
      if (g.tipo === 'scelta') {
        assert.deepEqual(await voce.locator('option:not([disabled])').allTextContents(), g.opzioni.map((o) => o.nome));
        assert.equal(await voce.locator('select').inputValue(), v === null ? '' : String(v));
      } else {
        assert.equal(await voce.locator('input[role=switch]').isChecked(), v === true, `${g.id}: interruttore`);
      }
    }
    assert.equal(prima.valori.percorso_completo, null, 'nessuna regolazione illeggibile registrata');

    await Regola(b.pagina, 'estensioni').locator('input[role=switch]').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/regolazioni', 2), { chiave: 'estensioni', valore: true });
    await TestoAvviso(b.pagina, R('regolazioni-estensioni').nota);
    await b.AttendiRichiesta('/api/regolazioni', 3);
    await Finche(() => Regola(b.pagina, 'estensioni').locator('input[role=switch]').isChecked(), "l'interruttore non è acceso");
    assert.equal(R('regolazioni-dopo').valori.estensioni, true);
    await b.Schermata('regolazioni');
  });

  prova('regolazioni: un valore rifiutato lascia la scelta com\'era e dice perché', async (b) => {
    const prima = R('regolazioni');
    b.rotte['/api/state'] = 'stato-iniziale';
    b.rotte['/api/regolazioni'] = (corpo) => (corpo.chiave ? 'regolazioni-rifiutata' : 'regolazioni');
    await b.Apri('/ui.html#/pagina/regolazioni');
    const scelta = Regola(b.pagina, 'apri_esplora').locator('select');
    await scelta.waitFor();
    await scelta.selectOption('1');
    assert.deepEqual(await b.AttendiRichiesta('/api/regolazioni', 2), { chiave: 'apri_esplora', valore: 1 });
    assert.equal(R('regolazioni-rifiutata').err, 'valore non previsto per questa regolazione');
    await TestoAvviso(b.pagina, T('rif.regolazione_valore'));
    await b.AttendiRichiesta('/api/regolazioni', 3);
    await Finche(async () => (await Regola(b.pagina, 'apri_esplora').locator('select').inputValue()) === String(prima.valori.apri_esplora),
      'la scelta non è tornata com\'era');
  });
}
