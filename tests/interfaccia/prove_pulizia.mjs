// Browser tests of the general cleaning and privacy sections: their findings as the engine sends
// them, the report-only system space, opening or showing an entry, and confirmations that say
// what moving browser traces and recent lists costs.

import assert from 'node:assert/strict';
import { T } from '../../interfaccia/js/testi.js';

export default function Registra({ prova, risposte, R, Finche, TestoAvviso, Ritrovamento, Conferma }) {
  const Trovato = (stato, id) => stato.sections.flatMap((s) => s.findings).find((r) => r.id === id);
  const Nota = (pagina) => pagina.locator('dialog#conferma[open] .conferma-nota').textContent();

  prova('pulizia: cinque categorie, lo spazio di sistema solo segnalato, apri e mostra mandano il percorso', async (b) => {
    const stato = R('stato-pulizia');
    b.rotte['/api/state'] = 'stato-pulizia';
    b.rotte['/api/voci'] = 'voci-temp-utente';
    b.rotte['/api/apri'] = 'apri';
    b.rotte['/api/mostra'] = 'mostra';
    await b.Apri('/ui.html#/sezione/pulizia');
    const articoli = b.pagina.locator('.vista-sezione article.ritrovamento');
    await articoli.first().waitFor();
    assert.deepEqual(await articoli.evaluateAll((a) => a.map((x) => x.dataset.id)),
      ['temp-utente', 'cache-app', 'installer-vecchi', 'rapporti-errore', 'spazio-sistema']);
    for (const id of ['temp-utente', 'installer-vecchi', 'spazio-sistema']) {
      const r = Trovato(stato, id);
      assert.equal(await Ritrovamento(b.pagina, id).locator('.peso').first().textContent(), r.total_h, id);
      assert.equal(await Ritrovamento(b.pagina, id).locator('.suggerimento').textContent(), r.hint, id);
    }
    // Windows' own folders: shown, never offered for a move.
    const spazio = Ritrovamento(b.pagina, 'spazio-sistema');
    assert.match(await spazio.getAttribute('class'), /solo-segnalazione/);
    assert.equal(await spazio.locator('.sposta-tutto, .seleziona-tutto').count(), 0);

    const temp = Ritrovamento(b.pagina, 'temp-utente');
    await temp.locator('.mostra-voci').click();
    const righe = temp.locator('tr.voce');
    await righe.first().waitFor();
    const voci = R('voci-temp-utente').items;
    assert.deepEqual(await righe.locator('td.col-percorso').allTextContents(), voci.map((v) => v.path));
    await righe.first().locator('button.apri').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/apri'), risposte.get('apri').corpo);
    await righe.first().locator('button.mostra').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/mostra'), risposte.get('mostra').corpo);
    await b.Schermata('pulizia');

    // An entry gone since the scan: the refusal says so, and what to do.
    b.rotte['/api/apri'] = 'apri-sparito';
    await righe.nth(1).locator('button.apri').click();
    assert.equal(R('apri-sparito').err, 'non esiste più');
    await TestoAvviso(b.pagina, T('rif.non_esiste'));
  });

  prova('privacy: un gruppo per profilo; spostare cronologia e cookie avvisa del logout, gli elenchi recenti restano documenti', async (b) => {
    const stato = R('stato-pulizia');
    b.rotte['/api/state'] = 'stato-pulizia';
    b.rotte['/api/trash'] = 'trash-recenti';
    await b.Apri('/ui.html#/sezione/privacy');
    await Ritrovamento(b.pagina, 'browser-privacy').locator('.gruppo').first().waitFor();
    for (const id of ['browser-cache', 'browser-privacy']) {
      const gruppi = Trovato(stato, id).groups;
      const mostrati = Ritrovamento(b.pagina, id).locator('.gruppo');
      assert.deepEqual(await mostrati.locator('.nome').allTextContents(), gruppi.map((g) => g.name), id);
      assert.deepEqual(await mostrati.first().locator('.percorsi .percorso').allTextContents(), gruppi[0].paths, id);
      assert.deepEqual(await mostrati.first().locator('.percorsi .peso').allTextContents(), gruppi[0].pesi, id);
    }
    // Saved passwords are never among them.
    assert.equal(await b.pagina.locator('.percorso', { hasText: /Login Data|logins\.json/ }).count(), 0);
    await b.Schermata('privacy');

    // History and cookies: the confirmation says what the user loses; nothing is sent on "no".
    await Ritrovamento(b.pagina, 'browser-privacy').locator('.gruppo').first().locator('.sposta-gruppo').click();
    await b.pagina.locator('dialog#conferma[open]').waitFor();
    assert.match(await Nota(b.pagina), /scollegano.*Cronologia/);
    await Conferma(b.pagina, false);
    // Browser caches cost nothing of the kind.
    await Ritrovamento(b.pagina, 'browser-cache').locator('.sposta-gruppo').first().click();
    await b.pagina.locator('dialog#conferma[open]').waitFor();
    assert.doesNotMatch(await Nota(b.pagina), /scollegano/);
    await Conferma(b.pagina, false);
    assert.equal(b.Richieste('/api/trash_group').length, 0);

    // The recent lists, all at once: the documents themselves stay.
    const recenti = Trovato(stato, 'recent-items');
    await Ritrovamento(b.pagina, 'recent-items').locator('.sposta-tutto').click();
    await b.pagina.locator('dialog#conferma[open]').waitFor();
    assert.match(await Nota(b.pagina), /restano dove sono/);
    b.rotte['/api/state'] = 'stato-pulizia-dopo';
    await Conferma(b.pagina, true);
    assert.deepEqual(await b.AttendiRichiesta('/api/trash'), { id: 'recent-items' });
    await TestoAvviso(b.pagina, `Spostati nel Cestino: ${recenti.count} di ${recenti.count}.`);
    await Finche(async () => (await Ritrovamento(b.pagina, 'recent-items').locator('.sposta-tutto').count()) === 0,
      `restano ${recenti.count} elenchi`);
  });

  prova('duplicati: "mostra nella cartella" chiede al motore la prima copia del gruppo', async (b) => {
    b.rotte['/api/state'] = 'stato-finito';
    b.rotte['/api/reveal'] = 'reveal';
    await b.Apri('/ui.html#/sezione/duplicati');
    const gruppo = Ritrovamento(b.pagina, 'duplicates').locator('.gruppo').first();
    await gruppo.locator('button.rivela').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/reveal'), risposte.get('reveal').corpo);
  });
}
