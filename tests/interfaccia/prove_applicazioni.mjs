// Browser tests of the applications section: the installed programs with their icon, size,
// publisher, version, install date and how each is removed; an uninstall started after a
// confirmation that names the program (and says when it runs without a window); a leftover folder
// moved to the Recycle Bin, or refused with what changed since the scan. Registered with the runner of prove_pagina.mjs, over recorded replies.

import assert from 'node:assert/strict';
import { T } from '../../interfaccia/js/testi.js';

// The page runs in UTC (banco.mjs): an install date is that day there.
const GiornoUtc = (secondi) => new Date(secondi * 1000).toISOString().slice(0, 10);

export default function ({ prova, R, risposte, Finche, TestoAvviso, Ritrovamento }) {
  const RitrovamentoIn = (stato, id) => stato.sections.flatMap((s) => s.findings).find((r) => r.id === id);
  // The native router has no shell to take icons from: every path asked gets one picture that the
  // Windows build's router made (the reply recorded under wine).
  const immagine = Object.values(R('icone-programmi').icons).find(Boolean);
  const Icone = (corpo) => ({ stato: 200, risposta: { icons: Object.fromEntries(corpo.keys.map((k) => [k, immagine])) } });

  const programmi = () => RitrovamentoIn(R('stato-finito'), 'apps').groups;
  const posto = (nome) => programmi().findIndex((g) => g.name === nome);
  const Rimozione = (g) => (g.via === 'store' ? T('apps.via_store') : g.via === 'nessuno' ? T('apps.nessuno')
    : g.silenziosa ? T('apps.via_silenziosa') : T('apps.via_disinstallatore'));

  // The open confirmation's text and note; then the chosen button.
  async function Conferma(pagina, si) {
    const dialogo = pagina.locator('dialog#conferma[open]');
    await dialogo.waitFor();
    const testo = await dialogo.locator('.conferma-testo').textContent();
    const nota = await dialogo.locator('.conferma-nota').count() ? await dialogo.locator('.conferma-nota').textContent() : null;
    await dialogo.locator(si ? '.conferma-si' : '.conferma-no').click();
    await pagina.locator('dialog#conferma[open]').waitFor({ state: 'detached' });
    return { testo, nota };
  }

  prova('applicazioni: ogni programma con icona, peso, editore, versione, data di installazione e modo di rimozione', async (b) => {
    const gruppi = programmi();
    assert.ok(gruppi.length >= 4 && new Set(gruppi.map((g) => g.via)).size === 3, 'lo stato registrato non ha i tre modi di rimozione');
    assert.ok(gruppi.some((g) => g.silenziosa) && gruppi.some((g) => g.installato > 0), 'nessun programma silenzioso o datato');
    b.rotte['/api/state'] = 'stato-finito';
    b.rotte['/api/icons'] = Icone;
    await b.Apri('/ui.html#/sezione/applicazioni');
    const apps = Ritrovamento(b.pagina, 'apps');
    await apps.locator('.gruppo').first().waitFor();

    // One request for every icon path shown.
    const chieste = await b.AttendiRichiesta('/api/icons');
    assert.deepEqual([...chieste.keys].sort(), gruppi.map((g) => g.icon_src).filter(Boolean).sort());
    await Finche(async () => (await apps.locator('img.icona').count()) === chieste.keys.length, 'le icone non sono mostrate');
    assert.equal(await apps.locator('img.icona').first().getAttribute('src'), immagine);

    for (const [i, g] of gruppi.entries()) {
      const riquadro = apps.locator(`.gruppo[data-gruppo="${i}"]`);
      assert.equal(await riquadro.locator('.nome').textContent(), g.name);
      assert.equal(await riquadro.locator('header .peso').textContent(), g.size_h);
      // Publisher and version come in the engine's detail line.
      assert.equal(await riquadro.locator('.dettagli:not(.installato)').textContent(), g.bundle);
      assert.equal(await riquadro.locator('.installato').count() ? await riquadro.locator('.installato').textContent() : null,
        g.installato > 0 ? T('apps.installato', GiornoUtc(g.installato)) : null, g.name);
      assert.equal(await riquadro.locator('.rimozione').textContent(), Rimozione(g), g.name);
      assert.equal(await riquadro.locator('.disinstalla').count(), g.via === 'nessuno' ? 0 : 1, g.name);
      // Without an icon, the first letter of the name stands in its place.
      assert.equal(await riquadro.locator('img.icona').count(), g.icon_src ? 1 : 0, g.name);
      assert.equal(await riquadro.locator('.icona.segnaposto').count() ? await riquadro.locator('.icona.segnaposto').textContent() : null,
        g.icon_src ? null : g.name[0].toUpperCase(), g.name);
    }
    await b.Schermata('applicazioni');
  });

  prova("disinstallazione: la conferma nomina il programma, dice quando parte senza finestra, e lo Store apre le Impostazioni", async (b) => {
    const gruppi = programmi();
    const editor = gruppi[posto('Editor Prova')];
    const silenzioso = gruppi.find((g) => g.silenziosa);
    const store = gruppi.find((g) => g.via === 'store');
    assert.ok(editor && !editor.silenziosa && silenzioso && store);
    b.rotte['/api/state'] = 'stato-finito';
    b.rotte['/api/icons'] = Icone;
    b.rotte['/api/trash_group'] = (corpo) => (corpo.group === posto(store.name) ? 'trash-group-store' : 'trash-group-avviato');
    await b.Apri('/ui.html#/sezione/applicazioni');
    const apps = Ritrovamento(b.pagina, 'apps');

    await apps.locator(`.gruppo[data-gruppo="${posto('Editor Prova')}"] .disinstalla`).click();
    assert.deepEqual(await Conferma(b.pagina, true), { testo: T('conf.disinstalla', editor.name), nota: T('conf.disinstalla_nota') });
    assert.deepEqual(await b.AttendiRichiesta('/api/trash_group'), risposte.get('trash-group-avviato').corpo);
    assert.equal(R('trash-group-avviato').avviato, true);
    await TestoAvviso(b.pagina, T('esito.avviato'));

    // A quiet uninstall says so before it starts; cancelled, nothing is sent.
    await apps.locator(`.gruppo[data-gruppo="${posto(silenzioso.name)}"] .disinstalla`).click();
    assert.deepEqual(await Conferma(b.pagina, false), { testo: T('conf.disinstalla', silenzioso.name), nota: T('conf.silenziosa_nota') });

    await apps.locator(`.gruppo[data-gruppo="${posto(store.name)}"] .disinstalla`).click();
    assert.deepEqual(await Conferma(b.pagina, true), { testo: T('conf.store', store.name), nota: null });
    assert.deepEqual(await b.AttendiRichiesta('/api/trash_group', 2), risposte.get('trash-group-store').corpo);
    await TestoAvviso(b.pagina, T('esito.impostazioni'));
    assert.equal(b.Richieste('/api/trash_group').length, 2);
  });

  prova('residui: una cartella di un programma rimosso va nel Cestino dopo la conferma solita', async (b) => {
    const residui = RitrovamentoIn(R('stato-finito'), 'app-leftovers');
    const g = residui.groups[0];
    b.rotte['/api/state'] = 'stato-finito';
    b.rotte['/api/icons'] = Icone;
    b.rotte['/api/trash_group'] = 'trash-group-residui';
    await b.Apri('/ui.html#/sezione/applicazioni');
    const riquadro = Ritrovamento(b.pagina, 'app-leftovers').locator('.gruppo[data-gruppo="0"]');
    assert.equal(await riquadro.locator('.nome').textContent(), g.name);
    assert.equal(await riquadro.locator('header .peso').textContent(), g.size_h);
    assert.equal(await riquadro.locator('.dettagli').textContent(), g.bundle);
    assert.deepEqual(await riquadro.locator('.percorsi .percorso').allTextContents(), g.paths);
    assert.deepEqual(await riquadro.locator('.percorsi .peso').allTextContents(), g.pesi.filter(Boolean));

    await riquadro.locator('.sposta-gruppo').click();
    assert.deepEqual(await Conferma(b.pagina, true), { testo: T('conf.gruppo', g.name, g.size_h), nota: T('conf.annullabile') });
    assert.deepEqual(await b.AttendiRichiesta('/api/trash_group'), { id: 'app-leftovers', group: 0, visti: g.paths });
    assert.deepEqual(risposte.get('trash-group-residui').corpo, { id: 'app-leftovers', group: 0, visti: g.paths });
    await TestoAvviso(b.pagina, `Spostati nel Cestino: ${R('trash-group-residui').ok} di ${g.paths.length}.`);
  });

  prova("residui: una cartella scritta dopo l'analisi resta dov'è, e l'avviso dice quale e perché", async (b) => {
    const rifiuto = R('trash-group-cambiato');
    b.rotte['/api/state'] = 'stato-finito';
    b.rotte['/api/icons'] = Icone;
    b.rotte['/api/trash_group'] = 'trash-group-cambiato';
    await b.Apri('/ui.html#/sezione/applicazioni');
    const riquadro = Ritrovamento(b.pagina, 'app-leftovers').locator('.gruppo[data-gruppo="0"]');
    assert.deepEqual(rifiuto.cambiati, await riquadro.locator('.percorsi .percorso').allTextContents());
    await riquadro.locator('.sposta-gruppo').click();
    await Conferma(b.pagina, true);
    assert.deepEqual(await b.AttendiRichiesta('/api/trash_group'), risposte.get('trash-group-cambiato').corpo);
    await TestoAvviso(b.pagina, T('rif.dopo_analisi'));
    assert.deepEqual(await b.pagina.locator('#avviso li').allTextContents(), [T('esito.cambiati', 1, rifiuto.cambiati[0]), T('rif.cartella_in_uso')]);
    // Nothing moved: the group is still listed, its button ready for another try.
    assert.equal(await riquadro.locator('.sposta-gruppo').isDisabled(), false);
  });
}
