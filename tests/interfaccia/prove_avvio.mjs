// Browser tests of the startup entries in the "avvio" section: what each entry shows, its switch,
// a refused administrator prompt, an entry that a new scan moved since the page showed it, and
// the engine's icons where it has them.

import assert from 'node:assert/strict';
import { T } from '../../interfaccia/js/testi.js';

export default function Registra({ prova, risposte, R, Finche, TestoAvviso, Ritrovamento }) {
  const Gruppi = (stato, id) => stato.sections.flatMap((s) => s.findings).find((r) => r.id === id).groups;
  // What the router answers today for a route it does not build yet.
  const NonImplementata = (corpo, b) => ({ stato: 404, risposta: { err: 'non ancora implementato: /api/icons', codice: 'api.non_implementato', valori: ['/api/icons'] } });

  const Voce = (pagina, id, i) => Ritrovamento(pagina, id).locator(`.voce-avvio[data-gruppo="${i}"]`);
  const Acceso = (pagina, id, i) => Voce(pagina, id, i).locator('input[role=switch]').isChecked();

  prova("avvio: ogni voce mostra nome, origine e comando; spegnerla e riaccenderla segue il registro", async (b) => {
    const stato = R('stato-avvio');
    const spegni = risposte.get('avvio-spegni');
    const indice = spegni.corpo.voci[0].group;
    b.rotte['/api/state'] = 'stato-avvio';
    b.rotte['/api/icons'] = 'icone-avvio';
    await b.Apri('/ui.html#/sezione/avvio');
    await Ritrovamento(b.pagina, 'startup-system').locator('.voce-avvio').first().waitFor();

    for (const id of ['startup-user', 'startup-system']) {
      const gruppi = Gruppi(stato, id);
      const voci = Ritrovamento(b.pagina, id).locator('.voce-avvio');
      assert.equal(await voci.count(), gruppi.length);
      assert.deepEqual(await voci.locator('.nome').allTextContents(), gruppi.map((g) => g.name));
      assert.deepEqual(await voci.locator('.origine').allTextContents(), gruppi.map((g) => g.bundle));
      assert.deepEqual(await voci.locator('.comando').allTextContents(), gruppi.map((g) => g.paths[0]));
      for (const [i, g] of gruppi.entries()) {
        assert.equal(await Acceso(b.pagina, id, i), !g.spento, `${g.name}: interruttore`);
        // Only the entries for all users warn of the administrator prompt.
        assert.equal(await Voce(b.pagina, id, i).locator('.amministratore').count(), g.admin ? 1 : 0, `${g.name}: avviso`);
      }
    }
    // A name that is markup is shown as text.
    assert.ok(Gruppi(stato, 'startup-user').some((g) => g.name.includes('<b>')), 'nessun nome ostile registrato');
    assert.equal(await b.pagina.locator('.voce-avvio .nome b').count(), 0);

    // The icons the engine has, asked for once by program path; a letter where there is none.
    const chiavi = await b.AttendiRichiesta('/api/icons');
    const attese = [...new Set(['startup-user', 'startup-system'].flatMap((id) => Gruppi(stato, id)).map((g) => g.icon_src).filter(Boolean))];
    assert.deepEqual([...chiavi.keys].sort(), attese.sort());
    const icone = R('icone-avvio').icons;
    const conIcona = Gruppi(stato, 'startup-user').findIndex((g) => icone[g.icon_src]);
    await Voce(b.pagina, 'startup-user', conIcona).locator('img.icona').waitFor();
    assert.equal(await Voce(b.pagina, 'startup-user', conIcona).locator('img.icona').getAttribute('src'), icone[Gruppi(stato, 'startup-user')[conIcona].icon_src]);
    assert.equal(await b.pagina.locator('img.icona').count(), 1);
    assert.equal(await Voce(b.pagina, 'startup-user', indice).locator('.segnaposto').textContent(), Gruppi(stato, 'startup-user')[indice].name.trim()[0].toUpperCase());

    b.rotte['/api/avvio'] = 'avvio-spegni';
    b.rotte['/api/state'] = 'stato-avvio-spenta';
    // The page names the entry by its place and by what it showed there.
    const mostrata = Gruppi(stato, 'startup-user')[indice];
    assert.deepEqual(spegni.corpo.voci[0], { id: 'startup-user', group: indice, chiave: mostrata.chiave, nome: mostrata.nome_valore });
    await Voce(b.pagina, 'startup-user', indice).locator('input[role=switch]').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/avvio'), spegni.corpo);
    await TestoAvviso(b.pagina, 'non partirà più');
    await Finche(async () => !(await Acceso(b.pagina, 'startup-user', indice)), "l'interruttore non si è spento");
    assert.equal(await Voce(b.pagina, 'startup-user', indice).locator('.stato').textContent(), 'disattivata');
    await b.Schermata('avvio');

    b.rotte['/api/avvio'] = 'avvio-accendi';
    b.rotte['/api/state'] = 'stato-avvio';
    await Voce(b.pagina, 'startup-user', indice).locator('input[role=switch]').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/avvio', 2), risposte.get('avvio-accendi').corpo);
    await TestoAvviso(b.pagina, "partirà all'accesso");
    await Finche(() => Acceso(b.pagina, 'startup-user', indice), "l'interruttore non si è riacceso");
  });

  // The engine words this refusal in its own language, which is the page's.
  for (const [stato, rifiuto, inizio] of [['stato-avvio', 'avvio-cambiata', 'Nulla è stato cambiato'], ['stato-avvio-en', 'avvio-cambiata-en', 'Nothing was switched']]) {
    prova(`avvio: una voce che una nuova analisi ha spostato non si cambia, e la pagina lo dice (${rifiuto})`, async (b) => {
      const cambiata = risposte.get(rifiuto);
      const voce = cambiata.corpo.voci[0];
      const g = Gruppi(R(stato), 'startup-user')[voce.group];
      assert.deepEqual([voce.chiave, voce.nome], [g.chiave, g.nome_valore]);
      assert.equal(cambiata.risposta.codice, 'avvio.voce_cambiata');
      assert.ok(cambiata.risposta.err.startsWith(inizio), cambiata.risposta.err);
      b.rotte['/api/state'] = stato;
      b.rotte['/api/icons'] = NonImplementata;
      b.rotte['/api/avvio'] = rifiuto;
      await b.Apri('/ui.html#/sezione/avvio');
      const interruttore = Voce(b.pagina, 'startup-user', voce.group).locator('input[role=switch]');
      await interruttore.waitFor();
      assert.equal(await interruttore.isChecked(), !g.spento);
      await interruttore.click();
      assert.deepEqual(await b.AttendiRichiesta('/api/avvio'), cambiata.corpo);
      await TestoAvviso(b.pagina, cambiata.risposta.err);
      assert.match(await b.pagina.locator('#avviso').getAttribute('class'), /avviso-errore/);
      // Nothing changed: the switch shows the state it showed, and works again.
      await Finche(async () => (await interruttore.isChecked()) === !g.spento && !(await interruttore.isDisabled()),
        "l'interruttore non è tornato com'era");
    });
  }

  prova("avvio: un'autorizzazione negata lascia l'interruttore com'era e dice perché", async (b) => {
    const rifiutata = risposte.get('avvio-rifiutata');
    const indice = rifiutata.corpo.voci[0].group;
    assert.equal(Gruppi(R('stato-avvio'), 'startup-system')[indice].spento, false);
    b.rotte['/api/state'] = 'stato-avvio';
    b.rotte['/api/icons'] = NonImplementata;
    b.rotte['/api/avvio'] = 'avvio-rifiutata';
    await b.Apri('/ui.html#/sezione/avvio');
    const interruttore = Voce(b.pagina, 'startup-system', indice).locator('input[role=switch]');
    await interruttore.waitFor();
    await interruttore.click();
    assert.deepEqual(await b.AttendiRichiesta('/api/avvio'), rifiutata.corpo);
    assert.match(rifiutata.risposta.err, /^hai annullato la richiesta di amministratore/);
    await TestoAvviso(b.pagina, T('rif.amministratore_annullato'));
    assert.match(await b.pagina.locator('#avviso').getAttribute('class'), /avviso-errore/);
    // The state did not change: the switch shows the registry's state again, and works again.
    await Finche(async () => (await interruttore.isChecked()) && !(await interruttore.isDisabled()), "l'interruttore non è tornato acceso");
    await Ritrovamento(b.pagina, 'startup-system').scrollIntoViewIfNeeded();
    await b.Schermata('avvio-amministratore');
    // No icons from the engine: only letters.
    assert.equal(await b.pagina.locator('img.icona').count(), 0);
    assert.ok(await b.pagina.locator('.icona.segnaposto').count() > 0);
  });
}
