// Browser tests of what the page says when the engine refuses or moves, in both languages: one
// message of the page's own for each refusal, the same whichever button led to it, never a status
// code; no move offered that the engine must refuse; a move's result that accounts for every item
// picked; a language switch that words again what is on screen and keeps what the user picked.
// Registered with the runner of prove_pagina.mjs.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { ChiaviDelCodice, CodiciCondivisi } from '../../interfaccia/js/esiti.js';
import { ChiaviPagina } from '../../interfaccia/js/testi.js';
import { Peso } from '../../interfaccia/js/formato.js';

const Radice = new URL('../../', import.meta.url);
const Leggi = (relativo) => fs.readFileSync(new URL(relativo, Radice), 'utf8');

const Lingue = [
  { codice: 'it', finito: 'stato-finito', pulizia: 'stato-pulizia', lingua: 'lingua-it', elenco: 'manutenzione-elenco' },
  { codice: 'en', finito: 'stato-en', pulizia: 'stato-pulizia-en', lingua: 'lingua-en', elenco: 'manutenzione-elenco-en' },
];

export default function Registra({ prova, risposte, R, Finche, Testo, Ritrovamento, Conferma, TL, ScegliLingua }) {
  const Trovato = (stato, id) => stato.sections.flatMap((s) => s.findings).find((r) => r.id === id);

  // The notice once its text is `testo`: {testo, dettagli, classe}.
  async function Avviso(pagina, testo) {
    const leggi = () => pagina.locator('#avviso').evaluate((z) => ({
      testo: z.querySelector('p')?.textContent ?? '', dettagli: [...z.querySelectorAll('li')].map((l) => l.textContent), classe: z.className,
    }));
    await Finche(async () => (await leggi()).testo === testo, `l'avviso non è «${testo}»`);
    return leggi();
  }

  prova('ogni codice che il motore può mandare ha parole della pagina in entrambe le lingue', async () => {
    // The one list of codes, as the engine declares it: a code cannot be made outside it.
    const elenco = [...Leggi('engine/rifiuto.h').matchAll(/^\s*\{"([^"]+)", Fonte::(Fisso|Chiave|Dato), /gm)].map((m) => m[1]);
    assert.ok(elenco.length >= 60, `codici trovati: ${elenco.length}`);
    assert.equal(new Set(elenco).size, elenco.length);
    const senza = [];
    for (const codice of elenco) {
      for (const chiave of ChiaviDelCodice(codice)) {
        for (const lingua of ['it', 'en']) if (!ChiaviPagina[lingua].includes(chiave)) senza.push(`${codice} (${lingua}: ${chiave})`);
      }
    }
    assert.deepEqual(senza, [], 'codici senza parole della pagina');
    // The page's shared words name no code the engine no longer sends.
    assert.deepEqual(CodiciCondivisi.filter((c) => !c.startsWith('pagina.') && !elenco.includes(c)), []);
    // No page script tells refusals apart by the engine's text.
    for (const f of ['interfaccia/js/esiti.js', ...fs.readdirSync(new URL('interfaccia/js/viste/', Radice)).map((n) => `interfaccia/js/viste/${n}`)]) {
      assert.doesNotMatch(Leggi(f), /(?<!typeof [\w?.]*)\.err\s*[!=]==?\s*['"`]|\berr\.(?:includes|startsWith|endsWith|match)\(/, f);
    }
  });

  // What the user does, on which screen and state, what the engine answers, and what the page
  // must say. Cases of one `situazione` must read the same, whichever button led to them.
  const Casi = [
    { nome: "un'analisi già in corso", indirizzo: '#/sezione/sviluppo', stato: 'finito', rotta: '/api/scan', risposta: 'scan-occupato',
      fai: (p) => p.locator('.vista-sezione .analizza-sezione').click(), testo: () => ['rif.analisi_in_corso'] },
    { nome: 'tutta la categoria, cambiata', indirizzo: '#/sezione/pulizia', stato: 'pulizia', rotta: '/api/trash', risposta: 'trash-cambiato',
      inglese: 'trash-cambiato-en', situazione: 'cambiato', testo: () => ['rif.dopo_analisi'],
      fai: async (p) => {
        await Ritrovamento(p, 'rapporti-errore').locator('.sposta-tutto').click();
        await Conferma(p, true);
      } },
    { nome: 'la stessa categoria dalla barra della selezione', indirizzo: '#/sezione/pulizia', stato: 'pulizia', rotta: '/api/trash_sel',
      risposta: 'trash-sel-cambiato', inglese: 'trash-sel-cambiato-en', situazione: 'cambiato', testo: () => ['rif.dopo_analisi'],
      fai: async (p) => {
        await Ritrovamento(p, 'rapporti-errore').locator('.seleziona-tutto').check();
        await p.locator('.sposta-selezione').click();
        await Conferma(p, true);
      } },
    { nome: 'le copie spuntate, e quella lasciata non c’è più', indirizzo: '#/sezione/duplicati', stato: 'finito', rotta: '/api/dup_scarta',
      risposta: 'dup-scarta-ultima', situazione: 'ultima', testo: () => ['rif.ultima_copia'],
      dettagli: () => [['esito.ultima_copia', 1, R('dup-scarta-ultima').ultima_copia.join(', ')]],
      fai: async (p) => {
        await p.locator('.gruppo[data-gruppo="1"] .spunta-copia').nth(1).check();
        await p.locator('.gruppo[data-gruppo="1"] .sposta-spuntate').click();
        await Conferma(p, true);
      } },
    // The copy asked to be kept is gone: the set is held back for it, and the notice names it.
    { nome: 'tenere una copia che non c’è più', indirizzo: '#/sezione/duplicati', stato: 'finito', rotta: '/api/keep', risposta: 'keep-ultima',
      situazione: 'tenuta', testo: () => ['rif.tenuta_cambiata'],
      dettagli: () => [['esito.tenuta_cambiata', 1, R('keep-ultima').tenuta_cambiata.join(', ')],
        ['esito.trattenuti', R('keep-ultima').trattenuti.length, R('keep-ultima').trattenuti.join(', ')]],
      fai: async (p) => {
        await p.locator('.gruppo[data-gruppo="1"] .tieni-questa').nth(0).click();
        await Conferma(p, true);
      } },
    // The refusal was recorded for a path named by hand, not one of the list's.
    { nome: 'aprire ciò che non c’è più', indirizzo: '#/sezione/pulizia', stato: 'pulizia', rotta: '/api/apri', risposta: 'apri-sparito',
      altre: { '/api/voci': 'voci-temp-utente' }, testo: () => ['rif.non_esiste'], altroCorpo: true,
      fai: async (p) => {
        await Ritrovamento(p, 'temp-utente').locator('.mostra-voci').click();
        await Ritrovamento(p, 'temp-utente').locator('tr.voce button.apri').first().click();
      } },
    { nome: "un'attività di manutenzione senza l'autorizzazione", indirizzo: '#/pagina/manutenzione', stato: 'finito', rotta: '/api/manutenzione',
      risposta: 'manutenzione-ricerca', elenco: true,
      testo: (l) => ['man.non_riuscita', R(l.elenco).attivita.find((a) => a.id === 'ricerca').nome], dettagli: () => [['rif.amministratore_annullato']],
      fai: async (p) => {
        await p.locator('article.attivita[data-attivita="ricerca"] button.esegui').click();
        await Conferma(p, true);
      } },
  ];

  prova('un rifiuto, nelle due lingue: un messaggio della pagina che dice cosa fare, uguale per ogni pulsante, senza codici', async (b) => {
    const letti = new Map();
    for (const lingua of Lingue) {
      // Cases of one screen and state follow each other on the same page.
      let aperta = null;
      for (const caso of Casi) {
        const nome = lingua.codice === 'en' && caso.inglese ? caso.inglese : caso.risposta;
        const dove = `${caso.nome} (${lingua.codice})`;
        b.rotte = { ...b.rotte, ...caso.altre, '/api/state': lingua[caso.stato], [caso.rotta]: nome };
        if (caso.elenco) b.rotte['/api/manutenzione/elenco'] = lingua.elenco;
        if (aperta !== `${caso.indirizzo}|${caso.stato}`) {
          if (aperta) await b.Chiudi();
          aperta = `${caso.indirizzo}|${caso.stato}`;
          await b.Apri(`/ui.html${caso.indirizzo}`);
          await b.pagina.locator('#vista h1').waitFor();
        }
        const prima = b.Richieste(caso.rotta).length;
        await caso.fai(b.pagina);
        const corpo = await b.AttendiRichiesta(caso.rotta, prima + 1);
        if (!caso.altroCorpo) assert.deepEqual(corpo, risposte.get(nome).corpo, dove);
        // The reply has reached the page: the notice read below is this case's.
        await b.coda;
        const risposta = R(nome);
        const avviso = await Avviso(b.pagina, TL(lingua.codice, ...caso.testo(lingua)));
        const cambiati = risposta.cambiati ? [TL(lingua.codice, 'esito.cambiati', risposta.cambiati.length, risposta.cambiati.join(', '))] : [];
        const dettagli = caso.dettagli ? caso.dettagli(lingua).map((d) => TL(lingua.codice, ...d)) : cambiati;
        assert.deepEqual(avviso.dettagli, dettagli, dove);
        const tutto = [avviso.testo, ...avviso.dettagli].join('\n');
        assert.doesNotMatch(tutto, /\(\d{3}\)|Errore|Error/, dove);
        assert.ok(!tutto.includes(risposta.err), `${dove}: il testo del motore è mostrato com'è`);
        if (caso.situazione) {
          const chiave = `${caso.situazione}|${lingua.codice}`;
          if (!letti.has(chiave)) letti.set(chiave, avviso);
          else assert.deepEqual(avviso, letti.get(chiave), `${dove}: la stessa situazione si legge diversa`);
        }
      }
      await b.Chiudi();
    }
    assert.equal(letti.size, 6);
  });

  prova('tutte le copie di un gruppo spuntate, nelle due lingue: lo spostamento è spento e dice perché', async (b) => {
    for (const lingua of Lingue) {
      b.rotte['/api/state'] = lingua.finito;
      await b.Apri('/ui.html#/sezione/duplicati');
      const gruppo = b.pagina.locator('.gruppo[data-gruppo="0"]');
      const pulsante = gruppo.locator('.sposta-spuntate');
      const caselle = await gruppo.locator('.spunta-copia').all();
      assert.equal(caselle.length, 3);
      for (const c of caselle.slice(0, 2)) await c.check();
      assert.equal(await pulsante.isDisabled(), false);
      assert.equal(await pulsante.getAttribute('aria-describedby'), null);
      await caselle[2].check();
      assert.equal(await pulsante.isDisabled(), true);
      const motivo = await pulsante.getAttribute('aria-describedby');
      assert.equal(await Testo(b.pagina, `#${motivo}`), TL(lingua.codice, 'dup.tutte_spuntate'));
      // One left out: the move is offered again, for the others.
      await caselle[0].uncheck();
      assert.equal(await pulsante.isDisabled(), false);
      assert.equal(await b.pagina.locator(`#${motivo}`).count(), 0);
      await b.Chiudi();
    }
    assert.equal(b.Richieste('/api/dup_scarta').length, 0);
  });

  prova("l'esito di uno spostamento, nelle due lingue, conta ogni elemento scelto: spostati, non riusciti, lasciati e perché", async (b) => {
    const misto = risposte.get('trash-sel-misto');
    const voci = R('voci-npm-spazio-0').items;
    assert.deepEqual(misto.corpo.sel.map((s) => s.path), voci.slice(2, 5).map((v) => v.path), 'la selezione registrata non è la terza, quarta e quinta voce');
    // Three picked: one moved, one rewritten since the scan and named, one deleted since and named.
    assert.deepEqual([misto.risposta.ok, misto.risposta.failed, misto.risposta.cambiati.length, misto.risposta.spariti.length], [1, 0, 1, 1]);
    const tutti = R('keep-all-cambiato');
    const copie = Trovato(R('stato-finito'), 'duplicates').groups.reduce((n, g) => n + g.paths.length - 1, 0);
    assert.ok(tutti.ok === copie - 2 && tutti.cambiati.length === 1 && tutti.trattenuti.length === 1);
    for (const lingua of Lingue) {
      const L = (...a) => TL(lingua.codice, ...a);
      b.rotte['/api/state'] = lingua.finito;
      b.rotte['/api/voci'] = 'voci-npm-spazio-0';
      b.rotte['/api/trash_sel'] = 'trash-sel-misto';
      b.rotte['/api/keep_all'] = 'keep-all-cambiato';
      await b.Apri('/ui.html#/sezione/sviluppo');
      const npm = Ritrovamento(b.pagina, 'npm-cache');
      await npm.locator('.mostra-voci').click();
      for (const i of [2, 3, 4]) await npm.locator('tr.voce input[type=checkbox]').nth(i).check();
      await b.pagina.locator('.sposta-selezione').click();
      await Conferma(b.pagina, true);
      const n = b.Richieste('/api/trash_sel').length;
      assert.deepEqual(await b.AttendiRichiesta('/api/trash_sel', n), misto.corpo);
      const avviso = await Avviso(b.pagina, L('esito.spostati', 1, 3));
      // Each of the two that stayed is told once, a vanished one without asking to pick it again.
      assert.deepEqual(avviso.dettagli, [L('esito.cambiati', 1, misto.risposta.cambiati[0]), L('esito.spariti', 1, misto.risposta.spariti[0])]);
      assert.match(avviso.classe, /avviso-attenzione/);

      await b.pagina.locator('#menu a[data-sezione="duplicati"]').click();
      await b.pagina.locator('.tieni-tutti').click();
      await Conferma(b.pagina, true);
      const dopo = await Avviso(b.pagina, L('esito.spostati', tutti.ok, copie));
      // The copy rewritten is named, and so is the other copy of its set, held with it.
      assert.deepEqual(dopo.dettagli, [L('esito.cambiati', 1, tutti.cambiati[0]), L('esito.trattenuti', 1, tutti.trattenuti[0])]);
      if (lingua.codice === 'en') await b.Schermata('esito-en');
      await b.Chiudi();
    }
  });

  prova('ciò che resta per non perdere l’ultima copia, la cartella che un programma usa e lo spostamento non annotato, nelle due lingue', async (b) => {
    const ultima = risposte.get('trash-sel-ultima');
    const installer = Trovato(R('stato-ultima'), 'installer-vecchi');
    assert.deepEqual([installer.count, ultima.risposta.ok, ultima.risposta.ultima_copia.length], [3, 1, 2]);
    const residuo = R('trash-group-cambiato');
    const annotato = R('trash-non-registrato');
    let lingua = Lingue[0];
    b.rotte['/api/state'] = () => (lingua.codice === 'it' ? 'stato-ultima' : 'stato-ultima-en');
    b.rotte['/api/lingua'] = (corpo) => {
      lingua = Lingue.find((l) => l.codice === corpo.codice);
      return lingua.lingua;
    };
    b.rotte['/api/trash_sel'] = 'trash-sel-ultima';
    b.rotte['/api/trash_group'] = 'trash-group-cambiato';
    b.rotte['/api/trash'] = 'trash-non-registrato';
    b.rotte['/api/icons'] = (corpo) => ({ stato: 200, risposta: { icons: Object.fromEntries(corpo.keys.map((k) => [k, ''])) } });
    await b.Apri('/ui.html#/sezione/pulizia');
    // All three old downloads picked: the two copies of one installer stay, the other goes.
    await Ritrovamento(b.pagina, 'installer-vecchi').locator('.seleziona-tutto').check();
    await b.pagina.locator('.sposta-selezione').click();
    await Conferma(b.pagina, true);
    assert.deepEqual(await b.AttendiRichiesta('/api/trash_sel'), ultima.corpo);
    const copie = ultima.risposta.ultima_copia.join(', ');
    for (const codice of ['it', 'en']) {
      if (codice === 'en') await ScegliLingua(b.pagina, 'en');
      const avviso = await Avviso(b.pagina, TL(codice, 'esito.spostati', 1, 3));
      assert.deepEqual(avviso.dettagli, [TL(codice, 'esito.ultima_copia', 2, copie)]);
      assert.match(avviso.classe, /avviso-attenzione/);
    }
    // A leftover folder written since the scan, refused whole: it says a program may be using it.
    await b.pagina.locator('#menu a[data-sezione="applicazioni"]').click();
    await Ritrovamento(b.pagina, 'app-leftovers').locator('.gruppo[data-gruppo="0"] .sposta-gruppo').click();
    await Conferma(b.pagina, true);
    await b.AttendiRichiesta('/api/trash_group');
    const cartella = await Avviso(b.pagina, TL('en', 'rif.dopo_analisi'));
    assert.deepEqual(cartella.dettagli, [TL('en', 'esito.cambiati', 1, residuo.cambiati[0]), TL('en', 'rif.cartella_in_uso')]);
    // A whole category stopped at its third item, its line refused by a full disk: the two left
    // where they are, why, and that the two moved are listed at the next start.
    await b.pagina.locator('#menu a[data-sezione="sviluppo"]').click();
    await Ritrovamento(b.pagina, risposte.get('trash-non-registrato').corpo.id).locator('.sposta-tutto').click();
    await Conferma(b.pagina, true);
    await b.AttendiRichiesta('/api/trash');
    const [causa] = annotato.non_registrato_valori;
    assert.equal(annotato.non_registrato_codice, 'registro.non_scritto');
    for (const codice of ['en', 'it']) {
      if (codice === 'it') await ScegliLingua(b.pagina, 'it');
      const fermi = annotato.non_spostati;
      const avviso = await Avviso(b.pagina, TL(codice, 'esito.spostati', annotato.ok, annotato.ok + fermi.length));
      assert.deepEqual(avviso.dettagli, [
        TL(codice, 'esito.non_registrati', fermi.length, fermi.join(', ')),
        TL(codice, 'cod.registro.non_scritto', causa),
        TL(codice, 'esito.in_attesa'),
      ]);
      assert.match(avviso.classe, /avviso-attenzione/);
    }
  });

  // The replies of an older list, of an item picked twice and of a copy held with its set were
  // recorded for bodies the page sends only from another state: the page's words are what is tried
  // here.
  prova('la copia da tenere cambiata, un elenco vecchio, una voce scelta due volte, una andata con la sua cartella e una trattenuta col suo gruppo, nelle due lingue', async (b) => {
    const tenuta = R('keep-tenuta-cambiata');
    assert.equal(tenuta.codice, 'piano.tenuta_cambiata');
    assert.equal(R('keep-elenco-cambiato').codice, 'piano.elenco_cambiato');
    for (const lingua of Lingue) {
      const L = (...a) => TL(lingua.codice, ...a);
      b.rotte['/api/state'] = lingua.finito;
      b.rotte['/api/voci'] = 'voci-npm-spazio-0';
      await b.Apri('/ui.html#/sezione/duplicati');
      const Tieni = async (risposta, j) => {
        b.rotte['/api/keep'] = risposta;
        const prima = b.Richieste('/api/keep').length;
        await b.pagina.locator('.gruppo[data-gruppo="0"] .tieni-questa').nth(j).click();
        await Conferma(b.pagina, true);
        return b.AttendiRichiesta('/api/keep', prima + 1);
      };
      assert.deepEqual(await Tieni('keep-tenuta-cambiata', 0), risposte.get('keep-tenuta-cambiata').corpo);
      let avviso = await Avviso(b.pagina, L('rif.tenuta_cambiata'));
      assert.deepEqual(avviso.dettagli, [L('esito.tenuta_cambiata', 1, tenuta.tenuta_cambiata.join(', ')),
        L('esito.trattenuti', tenuta.trattenuti.length, tenuta.trattenuti.join(', '))]);
      await Tieni('keep-elenco-cambiato', 1);
      avviso = await Avviso(b.pagina, L('rif.elenco_vecchio'));
      assert.deepEqual(avviso.dettagli, []);

      await b.pagina.locator('#menu a[data-sezione="sviluppo"]').click();
      const npm = Ritrovamento(b.pagina, 'npm-cache');
      await npm.locator('.mostra-voci').click();
      for (const [nome, chiave] of [['trash-sel-doppi', 'doppi'], ['trash-sel-con-cartella', 'con_cartella']]) {
        b.rotte['/api/trash_sel'] = nome;
        for (const i of [0, 1]) await npm.locator('tr.voce input[type=checkbox]').nth(i).check();
        await b.pagina.locator('.sposta-selezione').click();
        await Conferma(b.pagina, true);
        const r = R(nome);
        avviso = await Avviso(b.pagina, L('esito.spostati', r.ok, 2));
        // Both picks are accounted for: no line asks to scan and pick again.
        assert.deepEqual(avviso.dettagli, [L(`esito.${chiave}`, r[chiave].length, r[chiave].join(', '))], nome);
        assert.match(avviso.classe, /avviso-attenzione/);
      }
      // One spare copy of a set changed since the scan: nothing moved, and the other spare copy is
      // named as held with it, not left out unsaid.
      b.rotte['/api/trash_sel'] = 'trash-sel-trattenuto';
      for (const i of [0, 1]) await npm.locator('tr.voce input[type=checkbox]').nth(i).check();
      await b.pagina.locator('.sposta-selezione').click();
      await Conferma(b.pagina, true);
      const trattenuto = R('trash-sel-trattenuto');
      avviso = await Avviso(b.pagina, L('rif.dopo_analisi'));
      assert.deepEqual(avviso.dettagli, [L('esito.cambiati', trattenuto.cambiati.length, trattenuto.cambiati.join(', ')),
        L('esito.trattenuti', trattenuto.trattenuti.length, trattenuto.trattenuti.join(', '))]);
      await b.Chiudi();
    }
  });

  // The journal that cannot be read or opened, and an undo refused item by item or whole: each
  // reaches the page by its code, in the page's words, in both languages. The English replies were
  // recorded with the engine in English, as the page's language switch leaves it.
  prova('i rifiuti del registro e del ripristino, nelle due lingue, con le parole della pagina per il loro codice', async (b) => {
    const Italiano = /c'è |qualcos'altro|collegamento \(|cartella di partenza|si è accorciato|non si è potuto|non si apre/;
    for (const lingua of Lingue) {
      const L = (...a) => TL(lingua.codice, ...a);
      const Nome = (n) => (lingua.codice === 'en' ? `${n}-en` : n);
      const Dice = (r) => L(`cod.${r.codice}`, ...(r.valori ?? []));
      const Controlla = (avviso, dove) => {
        const tutto = [avviso.testo, ...avviso.dettagli].join('\n');
        assert.doesNotMatch(tutto, /\{\d\}|undefined|\(\d{3}\)/, dove);
        if (lingua.codice === 'en') assert.doesNotMatch(tutto, Italiano, `${dove}: italiano nella pagina inglese`);
      };
      b.rotte['/api/state'] = lingua.finito;
      b.rotte['/api/voci'] = 'voci-npm-spazio-0';
      // A link, then a folder, where the journal belongs: the journal page says so.
      for (const nome of ['log-collegamento', 'log-estraneo']) {
        b.rotte['/api/log'] = Nome(nome);
        await b.Apri('/ui.html#/pagina/registro');
        const avviso = await Avviso(b.pagina, Dice(R(Nome(nome))));
        assert.match(avviso.classe, /avviso-errore/);
        Controlla(avviso, `${nome} (${lingua.codice})`);
        await b.Chiudi();
      }
      // Undos: the folder an item left is another now; the items came back but their line could
      // not be rewritten; the journal is a link.
      b.rotte['/api/log'] = 'log';
      await b.Apri('/ui.html#/pagina/registro');
      const azione = R('log').ops.find((o) => o.items.some((x) => !x.rip && x.trash));
      const voce = b.pagina.locator(`article.operazione[data-op="${azione.id}"]`);
      for (const nome of ['restore-altra-cartella', 'restore-riscrittura', 'restore-collegamento']) {
        const r = R(Nome(nome));
        b.rotte['/api/restore'] = Nome(nome);
        const prima = b.Richieste('/api/restore').length;
        await voce.locator('.annulla-azione').click();
        await b.AttendiRichiesta('/api/restore', prima + 1);
        const dove = `${nome} (${lingua.codice})`;
        if (r.errs) {
          assert.equal(r.errs_codici.length, r.errs.length, dove);
          // What came back shows again at the next scan, and the notice says so.
          const detto = r.ok > 0 ? `${L('esito.ripristinati', r.ok)} ${L('esito.alla_prossima', r.ok)}` : L('esito.ripristinati', r.ok);
          const avviso = await Avviso(b.pagina, detto);
          assert.deepEqual(avviso.dettagli, r.errs_codici.map(Dice), dove);
          Controlla(avviso, dove);
        } else {
          Controlla(await Avviso(b.pagina, Dice(r)), dove);
        }
      }
      const altra = R(Nome('restore-altra-cartella')).errs_codici[0];
      assert.equal(altra.codice, 'ripristino.altra_cartella');
      assert.ok(L('cod.ripristino.altra_cartella', ...altra.valori).startsWith(`${altra.valori[0]}: `));
      // A move, with the journal not to be opened: nothing moved, and the page says why.
      await b.pagina.locator('#menu a[data-sezione="sviluppo"]').click();
      const npm = Ritrovamento(b.pagina, 'npm-cache');
      await npm.locator('.mostra-voci').click();
      await npm.locator('tr.voce input[type=checkbox]').nth(0).check();
      b.rotte['/api/trash_sel'] = Nome('trash-sel-registro');
      await b.pagina.locator('.sposta-selezione').click();
      await Conferma(b.pagina, true);
      await b.AttendiRichiesta('/api/trash_sel');
      const rifiuto = R(Nome('trash-sel-registro'));
      assert.equal(rifiuto.codice, 'registro.non_scritto');
      Controlla(await Avviso(b.pagina, Dice(rifiuto)), `trash-sel-registro (${lingua.codice})`);
      if (lingua.codice === 'en') await b.Schermata('registro-rifiutato-en');
      await b.Chiudi();
    }
  });

  prova('il cambio di lingua riscrive avviso, schede e selezione da ciò che la pagina ha, e tiene ciò che è scelto', async (b) => {
    const dup = Trovato(R('stato-finito'), 'duplicates').groups;
    let lingua = Lingue[0];
    b.rotte['/api/state'] = () => lingua.finito;
    b.rotte['/api/lingua'] = (corpo) => {
      lingua = Lingue.find((l) => l.codice === corpo.codice);
      return lingua.lingua;
    };
    b.rotte['/api/dup_scarta'] = 'dup-scarta-ultima';
    b.rotte['/api/manutenzione/elenco'] = () => lingua.elenco;
    b.rotte['/api/manutenzione'] = 'manutenzione-ricerca';
    await b.Apri('/ui.html#/sezione/duplicati');
    // A refusal on show, copies ticked and a set selected.
    await b.pagina.locator('.gruppo[data-gruppo="1"] .spunta-copia').nth(1).check();
    await b.pagina.locator('.gruppo[data-gruppo="1"] .sposta-spuntate').click();
    await Conferma(b.pagina, true);
    await Avviso(b.pagina, TL('it', 'rif.ultima_copia'));
    await b.pagina.locator('.gruppo[data-gruppo="0"] .spunta-copia').nth(2).check();
    await b.pagina.locator('.gruppo[data-gruppo="2"] .seleziona-gruppo').check();
    const Spuntate = () => b.pagina.locator('.spunta-copia').evaluateAll((c) => c.map((x) => x.checked));
    const spuntate = await Spuntate();
    assert.equal(spuntate.filter(Boolean).length, 2);
    const riepilogo = (l) => TL(l, 'sel.riepilogo', dup[2].paths.length - 1, Peso(dup[2].waste));
    assert.equal(await Testo(b.pagina, '#barra-selezione .riepilogo'), riepilogo('it'));

    for (const codice of ['en', 'it']) {
      await ScegliLingua(b.pagina, codice);
      await Finche(async () => (await b.pagina.locator('.tieni-tutti').textContent()) === TL(codice, 'az.tieni_prime'), `la pagina non è passata a ${codice}`);
      await Avviso(b.pagina, TL(codice, 'rif.ultima_copia'));
      assert.equal(await Testo(b.pagina, '#barra-selezione .riepilogo'), riepilogo(codice));
      assert.deepEqual(await Spuntate(), spuntate);
      assert.equal(await b.pagina.locator('.gruppo[data-gruppo="2"] .seleziona-gruppo').isChecked(), true);
    }

    // A maintenance action's failure, in its card and in the notice, follows the language too.
    await b.pagina.locator('#menu a[data-pagina="manutenzione"]').click();
    const scheda = b.pagina.locator('article.attivita[data-attivita="ricerca"]');
    await scheda.locator('button.esegui').click();
    await Conferma(b.pagina, true);
    for (const codice of ['it', 'en']) {
      if (codice === 'en') await ScegliLingua(b.pagina, 'en');
      const l = Lingue.find((x) => x.codice === codice);
      const nome = R(l.elenco).attivita.find((a) => a.id === 'ricerca').nome;
      await Finche(async () => (await scheda.locator('h2').textContent()) === nome, `la scheda non è in ${codice}`);
      await scheda.locator('.esito.fallito').waitFor();
      assert.equal(await scheda.locator('.esito').textContent(), TL(codice, 'rif.amministratore_annullato'));
      const avviso = await Avviso(b.pagina, TL(codice, 'man.non_riuscita', nome));
      assert.deepEqual(avviso.dettagli, [TL(codice, 'rif.amministratore_annullato')]);
    }
    // The selection outlived it all.
    assert.equal(await Testo(b.pagina, '#barra-selezione .riepilogo'), riepilogo('en'));
  });

  // Every width from the narrowest window up, both languages: what the issue found at 1000 px.
  prova('a 900, 1100 e 1400 px: percorsi su una riga nello spazio libero, comandi sotto invece di stringerli, nulla fuori dalla scheda', async (b) => {
    const schermate = [
      { nome: 'duplicati', indirizzo: '#/sezione/duplicati', stato: 'finito' },
      { nome: 'pulizia', indirizzo: '#/sezione/pulizia', stato: 'pulizia', voci: 'temp-utente' },
      { nome: 'privacy', indirizzo: '#/sezione/privacy', stato: 'pulizia' },
      { nome: 'sviluppo', indirizzo: '#/sezione/sviluppo', stato: 'finito', voci: 'npm-cache' },
    ];
    b.rotte['/api/voci'] = (corpo) => (corpo.id === 'temp-utente' ? 'voci-temp-utente' : 'voci-npm-spazio-0');
    for (const lingua of Lingue) {
      for (const s of schermate) {
        b.rotte['/api/state'] = lingua[s.stato];
        await b.Apri(`/ui.html${s.indirizzo}`);
        await b.pagina.locator('article.ritrovamento').first().waitFor();
        if (s.voci) {
          await Ritrovamento(b.pagina, s.voci).locator('.mostra-voci').click();
          await Ritrovamento(b.pagina, s.voci).locator('tr.voce').first().waitFor();
        }
        for (const larghezza of [900, 1100, 1400]) {
          await b.pagina.setViewportSize({ width: larghezza, height: 740 });
          const dove = `${s.nome} in ${lingua.codice} a ${larghezza} px`;
          const esito = await b.pagina.evaluate(() => {
            const R = (e) => e.getBoundingClientRect();
            const fuori = [];
            for (const scheda of document.querySelectorAll('article.ritrovamento')) {
              const c = R(scheda);
              for (const e of scheda.querySelectorAll('button, input, select, .etichetta, .peso, .percorso')) {
                const r = R(e);
                if (r.width && (r.left < c.left - 0.5 || r.right > c.right + 0.5)) fuori.push(`${e.className || e.tagName}: ${e.textContent.slice(0, 40)}`);
              }
            }
            const percorsi = [...document.querySelectorAll('.vista-sezione .tagliabile')].map((p) => {
              const inizio = p.querySelector('.inizio');
              const riga = p.closest('.riga');
              const comandi = riga?.querySelector(':scope > .comandi');
              const [rp, rr, rc] = [R(p), riga && R(riga), comandi && R(comandi)];
              return {
                testo: p.textContent,
                alto: rp.height,
                tagliato: inizio.scrollWidth > inizio.clientWidth + 1,
                // In a line of a list: the room the path has, and whether the commands share its line.
                larghezza: rp.width,
                riga: rr ? rr.width : null,
                accanto: rc && rc.width ? Math.abs(rc.top - rp.top) < rp.height : null,
                spazio: rc && rc.width ? rc.left - rp.right : null,
              };
            });
            return { fuori, percorsi, bordi: [document.documentElement.scrollWidth, window.innerWidth] };
          });
          assert.ok(esito.bordi[0] <= esito.bordi[1], `la pagina esce di lato (${dove})`);
          assert.deepEqual(esito.fuori, [], `fuori dalla scheda (${dove})`);
          assert.ok(esito.percorsi.length > 0, dove);
          for (const p of esito.percorsi) {
            assert.ok(p.alto < 24, `${p.testo} va a capo (${dove}): ${p.alto} px`);
            if (p.riga === null) continue;
            // Beside its commands a path keeps 22em at least; else they go below and it takes the line.
            if (p.accanto) assert.ok(p.larghezza >= Math.min(300, p.riga) && p.spazio <= 14, `${p.testo} stretto (${dove}): ${JSON.stringify(p)}`);
            else assert.ok(p.larghezza >= p.riga - 1, `${p.testo} non prende la riga (${dove}): ${JSON.stringify(p)}`);
          }
        }
        await b.Chiudi();
      }
    }
  });

  // Where an element is; the view scrolls by whole pixels, so half a pixel either way is the same place.
  const Dove = async (locator) => Object.values(await locator.boundingBox());
  const Fermo = (ora, prima, dove) => assert.ok(ora.every((v, i) => Math.abs(v - prima[i]) <= 1), `${dove}: ${prima} -> ${ora}`);

  prova("un avviso prende il suo posto sotto la vista senza spostare ciò che è sotto il puntatore, anche in una pagina corta", async (b) => {
    b.rotte['/api/state'] = 'stato-finito';
    b.rotte['/api/dup_scarta'] = 'dup-scarta-ultima';
    b.rotte['/api/settings'] = 'impostazioni';
    await b.Apri('/ui.html#/sezione/duplicati');
    const pulsante = b.pagina.locator('.gruppo[data-gruppo="1"] .sposta-spuntate');
    await b.pagina.locator('.gruppo[data-gruppo="1"] .spunta-copia').nth(1).check();
    const prima = await Dove(pulsante);
    await pulsante.click();
    await Conferma(b.pagina, true);
    await Avviso(b.pagina, TL('it', 'rif.ultima_copia'));
    Fermo(await Dove(pulsante), prima, "all'arrivo dell'avviso");
    const avviso = await b.pagina.locator('#avviso').boundingBox();
    const vista = await b.pagina.locator('#vista').boundingBox();
    assert.ok(avviso.height > 20 && vista.y + vista.height <= avviso.y);
    // Going, as a move starts: nothing moves either.
    const trattenuta = b.Trattieni();
    b.rotte['/api/dup_scarta'] = trattenuta.rotta;
    await pulsante.click();
    await Conferma(b.pagina, true);
    await b.pagina.locator('#lavoro').waitFor();
    Fermo(await Dove(pulsante), prima, "mentre lo spostamento va");
    trattenuta.Lascia('dup-scarta-ultima');
    await Avviso(b.pagina, TL('it', 'rif.ultima_copia'));
    await b.pagina.locator('#lavoro').waitFor({ state: 'hidden' });
    Fermo(await Dove(pulsante), prima, "all'avviso seguente");

    // A page shorter than the window: the room is made below it.
    await b.pagina.locator('#menu a[data-pagina="impostazioni"]').click();
    const salva = b.pagina.locator('button.salva');
    await salva.waitFor();
    const dove = await Dove(salva);
    await salva.click();
    await Avviso(b.pagina, TL('it', 'imp.salvate'));
    Fermo(await Dove(salva), dove, 'in una pagina corta');
  });
}
