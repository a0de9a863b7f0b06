// Browser tests of the firewall page: the network types and the programs as the engine gives
// them, changes prepared and sent together (refused, then applied), the program chooser, and a
// firewall that does not answer.

import assert from 'node:assert/strict';
import { T } from '../../interfaccia/js/testi.js';

export default function Registra({ prova, risposte, R, Finche, TestoAvviso }) {
  const Apri = async (b) => {
    b.rotte['/api/state'] = 'stato-iniziale';
    await b.Apri('/ui.html#/pagina/firewall');
  };
  const Profilo = (pagina, id) => pagina.locator(`.riga-fw.profilo[data-id="${id}"]`);
  const Programma = (pagina, i) => pagina.locator(`.programma-fw[data-indice="${i}"]`);
  const Interruttore = (riga) => riga.locator('input[role=switch]');

  prova('firewall: tipi di rete e programmi con le loro regole, come li dà il motore', async (b) => {
    const fw = R('firewall');
    b.rotte['/api/firewall'] = 'firewall';
    await Apri(b);
    await b.pagina.locator('.programma-fw').first().waitFor();

    assert.equal(await b.pagina.locator('.vista-firewall h1').textContent(), 'Firewall');
    assert.equal(await b.pagina.locator('.vista-firewall .descrizione').textContent(), fw.testata);
    assert.equal(await b.pagina.locator('.rete-attuale').textContent(), fw.stat);
    assert.equal(await Interruttore(Profilo(b.pagina, 'attivo')).isChecked(), fw.attivo);
    assert.equal(await Profilo(b.pagina, 'attivo').locator('.nota').textContent(), fw.nota_attivo);
    for (const p of fw.interruttori) {
      const riga = Profilo(b.pagina, p.id);
      assert.equal(await riga.locator('.nome').textContent(), p.nome);
      assert.equal(await riga.locator('.nota').textContent(), p.nota);
      assert.equal(await Interruttore(riga).isChecked(), p.valore, `${p.id}: interruttore`);
    }

    assert.equal(await b.pagina.locator('.programma-fw').count(), fw.elenco.length);
    for (const [i, p] of fw.elenco.entries()) {
      const riga = Programma(b.pagina, i);
      assert.equal(await riga.locator('.nome').textContent(), p.nome);
      assert.equal(await riga.locator('.percorso').textContent(), p.percorso);
      assert.deepEqual(await riga.locator('.conti li').allTextContents(), p.etichette);
      assert.equal(await Interruttore(riga).isChecked(), p.permesso, `${p.nome}: interruttore`);
      assert.equal(await riga.locator('.stato').textContent(), p.permesso ? 'regole attive' : 'regole disattivate');
      // Only programs with rules of ours can lose them.
      assert.equal(await riga.locator('button.rimuovi').count(), p.rimovibile ? 1 : 0, `${p.nome}: rimuovi`);
    }
    // A name that is markup is shown as text.
    assert.ok(fw.elenco.some((p) => p.nome.includes('<img')), 'nessun nome ostile registrato');
    assert.equal(await b.pagina.locator('.programma-fw .nome img').count(), 0);
    assert.equal(await b.pagina.locator('.elenco-modifiche').count(), 0);
    assert.equal(await b.pagina.locator('button.applica').isDisabled(), true);
    await b.Schermata('firewall');
  });

  prova("firewall: le modifiche si preparano e partono insieme; l'autorizzazione negata le lascia, quella data le applica", async (b) => {
    const fw = R('firewall');
    const rifiutata = risposte.get('firewall-applica-rifiutata');
    const [programma, , crea, rimuovi] = rifiutata.corpo.azioni;
    const iSpento = fw.elenco.findIndex((p) => p.percorso === programma.percorso);
    const iRimovibile = fw.elenco.findIndex((p) => p.percorso === rimuovi.percorso);
    b.rotte['/api/firewall'] = 'firewall';
    b.rotte['/api/firewall/scegli'] = 'firewall-scegli';
    await Apri(b);
    await Programma(b.pagina, iSpento).waitFor();

    // Prepared in the order the engine is told: a program's rules off, the domain network off, a
    // new blocking rule for a chosen program, our rules of another program removed.
    await Interruttore(Programma(b.pagina, iSpento)).click();
    await Interruttore(Profilo(b.pagina, 'dominio')).click();
    // A switch set back takes its change away again.
    await Interruttore(Profilo(b.pagina, 'privato')).click();
    await Interruttore(Profilo(b.pagina, 'privato')).click();
    await b.pagina.locator('button.scegli').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/firewall/scegli'), {});
    const scelto = R('firewall-scegli');
    await b.pagina.locator('.scelto .nome').waitFor();
    assert.equal(await b.pagina.locator('.scelto .percorso').textContent(), scelto.percorso);
    assert.equal(await b.pagina.locator('select.azione').inputValue(), crea.valore ? 'consenti' : 'blocca');
    await b.pagina.locator('select.verso').selectOption(crea.verso);
    await b.pagina.locator('button.aggiungi').click();
    await Programma(b.pagina, iRimovibile).locator('button.rimuovi').click();
    assert.equal(await Programma(b.pagina, iRimovibile).locator('button.rimuovi').isDisabled(), true);

    const voci = b.pagina.locator('.elenco-modifiche li .testo');
    assert.deepEqual(await voci.allTextContents(), [
      `Disattivare le regole di «${fw.elenco[iSpento].nome}»`,
      `Disattivare il firewall per «${fw.interruttori.find((p) => p.id === 'dominio').nome}»`,
      `Nuova regola per «${scelto.nome}»: blocca in entrata`,
      `Rimuovere le regole di Torvin per «${fw.elenco[iRimovibile].nome}»`,
    ]);
    assert.equal(await Interruttore(Programma(b.pagina, iSpento)).isChecked(), false);
    assert.equal(await Programma(b.pagina, iSpento).locator('.da-applicare').count(), 1);
    assert.match(await b.pagina.locator('.modifiche .amministratore').textContent(), /una sola volta/);
    assert.equal(await b.pagina.locator('button.applica').textContent(), 'Applica le modifiche (4)');
    await b.pagina.locator('.modifiche').scrollIntoViewIfNeeded();
    await b.Schermata('firewall-modifiche');

    // Refused: said in the page's words, and the changes stay for another try.
    b.rotte['/api/firewall/applica'] = 'firewall-applica-rifiutata';
    await b.pagina.locator('button.applica').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/firewall/applica'), rifiutata.corpo);
    assert.match(rifiutata.risposta.err, /^l'autorizzazione di amministratore è stata annullata/);
    await TestoAvviso(b.pagina, T('rif.amministratore_annullato'));
    await b.AttendiRichiesta('/api/firewall', 2);
    await Finche(async () => !(await b.pagina.locator('button.applica').isDisabled()), 'il pulsante non torna disponibile');
    assert.equal(await voci.count(), 4);

    // Approved: the changes go, and the page shows what the firewall holds now.
    const dopo = R('firewall-dopo');
    b.rotte['/api/firewall/applica'] = 'firewall-applica';
    b.rotte['/api/firewall'] = 'firewall-dopo';
    await b.pagina.locator('button.applica').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/firewall/applica', 2), rifiutata.corpo);
    await TestoAvviso(b.pagina, 'Modifiche applicate: 4.');
    await b.AttendiRichiesta('/api/firewall', 3);
    await Finche(async () => (await b.pagina.locator('.programma-fw').count()) === dopo.elenco.length, "l'elenco non è quello nuovo");
    assert.equal(await b.pagina.locator('.elenco-modifiche').count(), 0);
    assert.equal(await Interruttore(Profilo(b.pagina, 'dominio')).isChecked(), false);
    const nuovo = dopo.elenco.findIndex((p) => p.percorso === scelto.percorso);
    assert.ok(nuovo >= 0);
    assert.equal(await Programma(b.pagina, nuovo).locator('.nome').textContent(), dopo.elenco[nuovo].nome);
  });

  prova('firewall: una scelta annullata non prepara nulla', async (b) => {
    b.rotte['/api/firewall'] = 'firewall';
    b.rotte['/api/firewall/scegli'] = 'firewall-scegli-annullato';
    await Apri(b);
    await b.pagina.locator('button.scegli').click();
    await b.AttendiRichiesta('/api/firewall/scegli');
    await b.coda;
    assert.equal(await b.pagina.locator('.scelto').count(), 0);
    assert.equal(await b.pagina.locator('button.aggiungi').count(), 0);
    assert.equal(await b.pagina.locator('.elenco-modifiche').count(), 0);
  });

  prova('firewall: un firewall che non risponde lo dice con le parole del motore', async (b) => {
    b.rotte['/api/firewall'] = 'firewall-assente';
    await Apri(b);
    const testo = await b.pagina.locator('.non-disponibile').textContent();
    assert.equal(testo, `Lo stato del firewall non è disponibile: ${R('firewall-assente').err}`);
    assert.equal(await b.pagina.locator('.riga-fw').count(), 0);
  });
}
