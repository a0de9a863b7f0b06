// Browser tests of the maintenance screen: each action's card, the busy state shown before the
// request goes out (the engine holds the window while an action runs), results and errors, and
// the confirmation of the actions that leave a mark.

import assert from 'node:assert/strict';
import { T } from '../../interfaccia/js/testi.js';

export default function Registra({ prova, risposte, R, Finche, TestoAvviso, Conferma }) {
  const Scheda = (pagina, id) => pagina.locator(`article.attivita[data-attivita="${id}"]`);

  async function Apri(b) {
    b.rotte['/api/state'] = 'stato-iniziale';
    b.rotte['/api/manutenzione/elenco'] = 'manutenzione-elenco';
    await b.Apri('/ui.html#/pagina/manutenzione');
    await b.pagina.locator('article.attivita').first().waitFor();
  }

  prova("manutenzione: ogni attività dice cosa fa, chi chiede l'amministratore lo mostra e tre avvisano", async (b) => {
    await Apri(b);
    const attivita = R('manutenzione-elenco').attivita;
    const schede = b.pagina.locator('article.attivita');
    assert.equal(await schede.count(), attivita.length);
    assert.deepEqual(await schede.locator('h2').allTextContents(), attivita.map((a) => a.nome));
    assert.deepEqual(await schede.locator('.nota').allTextContents(), attivita.map((a) => a.nota));
    for (const a of attivita) {
      assert.equal(await Scheda(b.pagina, a.id).locator('.amministratore').count(), a.admin ? 1 : 0, `${a.id}: segno`);
      assert.deepEqual(await Scheda(b.pagina, a.id).locator('.avvertenza').allTextContents(), a.avviso ? [a.avviso] : [], `${a.id}: avviso`);
    }
    assert.deepEqual(attivita.filter((a) => a.avviso).map((a) => a.id), ['ricerca', 'font', 'ripristino']);
    assert.equal(await Scheda(b.pagina, 'dns').locator('.amministratore').textContent(), 'amministratore');
  });

  prova("manutenzione: la scheda mostra che lavora prima che la richiesta parta, poi il risultato riga per riga", async (b) => {
    let rispondi;
    const risposta = new Promise((r) => { rispondi = r; });
    let occupataAllArrivo = null;
    b.rotte['/api/manutenzione'] = async (corpo, banco) => {
      // The real host answers only at the end, with the window held: the busy card must already be
      // on screen when the request arrives.
      occupataAllArrivo = await Scheda(banco.pagina, corpo.task).getAttribute('aria-busy');
      await risposta;
      return 'manutenzione-salute';
    };
    await Apri(b);
    await Scheda(b.pagina, 'salute').locator('button.esegui').click();
    assert.deepEqual(await b.AttendiRichiesta('/api/manutenzione'), { task: 'salute' });
    await Finche(() => occupataAllArrivo !== null, 'la richiesta non è arrivata');
    assert.equal(occupataAllArrivo, 'true');
    assert.equal(await Scheda(b.pagina, 'salute').locator('button.esegui').textContent(), 'In corso…');
    // Nothing else can start meanwhile.
    assert.equal(await b.pagina.locator('button.esegui:not([disabled])').count(), 0);
    await TestoAvviso(b.pagina, 'in corso');

    rispondi();
    const esito = Scheda(b.pagina, 'salute').locator('.esito.riuscito');
    await esito.waitFor();
    assert.equal(await esito.textContent(), R('manutenzione-salute').out);
    // The lines stay lines.
    assert.equal(await esito.evaluate((e) => getComputedStyle(e).whiteSpace), 'pre-line');
    assert.equal(await Scheda(b.pagina, 'salute').getAttribute('aria-busy'), null);
    assert.equal(await b.pagina.locator('button.esegui[disabled]').count(), 0);
    await TestoAvviso(b.pagina, 'fatto');
    await b.Schermata('manutenzione');
  });

  prova("manutenzione: un errore dell'azione si legge nella sua scheda, con quello che è riuscito a fare", async (b) => {
    b.rotte['/api/manutenzione'] = 'manutenzione-icone';
    await Apri(b);
    await Scheda(b.pagina, 'icone').locator('button.esegui').click();
    const esito = Scheda(b.pagina, 'icone').locator('.esito.fallito');
    await esito.waitFor();
    const err = R('manutenzione-icone').err;
    assert.equal(await esito.textContent(), err);
    assert.match(err, /non è ripartito[\s\S]*\nRimossi 2 file/);
    const nome = R('manutenzione-elenco').attivita.find((a) => a.id === 'icone').nome;
    await TestoAvviso(b.pagina, T('man.non_riuscita', nome));
    assert.deepEqual(await b.pagina.locator('#avviso li').allTextContents(), err.split('\n'));
  });

  prova("manutenzione: un'azione che lascia il segno chiede conferma con il suo avviso", async (b) => {
    b.rotte['/api/manutenzione'] = 'manutenzione-ricerca';
    await Apri(b);
    const avviso = R('manutenzione-elenco').attivita.find((a) => a.id === 'ricerca').avviso;
    await Scheda(b.pagina, 'ricerca').locator('button.esegui').click();
    assert.equal(await b.pagina.locator('dialog#conferma .conferma-nota').textContent(), avviso);
    await Conferma(b.pagina, false);
    await new Promise((r) => setTimeout(r, 150));
    assert.equal(b.Richieste('/api/manutenzione').length, 0);

    await Scheda(b.pagina, 'ricerca').locator('button.esegui').click();
    assert.match(await Conferma(b.pagina, true), /Ricostruisci l'indice della ricerca/);
    assert.deepEqual(await b.AttendiRichiesta('/api/manutenzione'), { task: 'ricerca' });
    // The administrator prompt the native stand-in refuses.
    await Scheda(b.pagina, 'ricerca').locator('.esito.fallito').waitFor();
    assert.equal(R('manutenzione-ricerca').err, "l'autorizzazione di amministratore è stata annullata: nessuna operazione è stata eseguita");
    assert.equal(await Scheda(b.pagina, 'ricerca').locator('.esito').textContent(), T('rif.amministratore_annullato'));
  });
}
