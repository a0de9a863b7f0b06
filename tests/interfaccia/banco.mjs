// The test bench: Debian's Chromium driven by playwright-core, the page served from interfaccia/
// under the program's private host name, and a stand-in for the host's side of the bridge that
// answers from the recorded replies in risposte/.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const qui = path.dirname(fileURLToPath(import.meta.url));
const Radice = path.resolve(qui, '../..');
export const CartellaPagina = path.join(Radice, 'interfaccia');
export const Origine = 'https://torvinlustrex.example';

// The script the host injects into every document, character for character.
const ScriptPonte = [
  'window.__torvinPonte = {',
  '  api:    { postMessage: m => window.chrome.webview.postMessage(',
  "              JSON.stringify({ canale: 'api', dato: m })) },",
  '  torvin: { postMessage: m => window.chrome.webview.postMessage(',
  "              JSON.stringify({ canale: 'torvin', dato: String(m) })) }",
  '};',
].join('\n');

// WebView2's message channel, which the bridge script expects; here it hands the text to the bench.
const CanaleFinto = `window.chrome = window.chrome || {};
window.chrome.webview = { postMessage: (testo) => window.__bancoMessaggio(testo) };`;

// The reply JSON as one script string literal, escaped as the host writes it: pure ASCII, and
// nothing in it can close the literal or the script early.
function Letterale(testo) {
  let s = '"';
  for (let i = 0; i < testo.length; i++) {
    const c = testo.charCodeAt(i);
    const ch = testo[i];
    if (ch === '\\') s += '\\\\';
    else if (ch === '"') s += '\\u0022';
    else if (c === 8) s += '\\b';
    else if (c === 9) s += '\\t';
    else if (c === 10) s += '\\n';
    else if (c === 12) s += '\\f';
    else if (c === 13) s += '\\r';
    else if (c < 0x20 || c > 0x7e || "<>&'+`".includes(ch)) s += '\\u' + c.toString(16).toUpperCase().padStart(4, '0');
    else s += ch;
  }
  return s + '"';
}

export function CaricaRisposte() {
  const cartella = path.join(qui, 'risposte');
  const tutte = new Map();
  for (const f of fs.readdirSync(cartella).filter((x) => x.endsWith('.json'))) {
    tutte.set(f.slice(0, -5), JSON.parse(fs.readFileSync(path.join(cartella, f), 'utf8')));
  }
  return tutte;
}

const tipi = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.svg': 'image/svg+xml', '.json': 'application/json' };

const ArgomentiChromium = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// `barre`: scroll bars drawn and taking their room, as in the program's window; headless, the
// browser hides them unless asked.
export async function AvviaBrowser({ barre = false } = {}) {
  const profilo = fs.mkdtempSync(path.join(os.tmpdir(), 'torvin-chromium-'));
  const contesto = await chromium.launchPersistentContext(profilo, {
    executablePath: process.env.TORVIN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ArgomentiChromium,
    ignoreDefaultArgs: barre ? ['--hide-scrollbars'] : [],
    // The window's client area at 96 dpi.
    viewport: { width: 1100, height: 740 },
    locale: 'it-IT',
    timezoneId: 'UTC',
  });
  const esterne = [];
  // The page's folder under the private host name, as the host maps it; nothing else is reachable.
  await contesto.route('**/*', async (instradamento) => {
    const url = new URL(instradamento.request().url());
    if (url.origin !== Origine) {
      esterne.push(url.href);
      return instradamento.abort();
    }
    const relativo = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    const file = path.resolve(CartellaPagina, relativo);
    if (!file.startsWith(CartellaPagina + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      return instradamento.fulfill({ status: 404, body: '' });
    }
    return instradamento.fulfill({ status: 200, contentType: tipi[path.extname(file)] ?? 'application/octet-stream', body: fs.readFileSync(file) });
  });
  return {
    contesto,
    esterne,
    async chiudi() {
      await contesto.close();
      fs.rmSync(profilo, { recursive: true, force: true });
    },
  };
}

// One page with its own stand-in host. `rotte` maps a route to the name of a recorded reply, or
// to a function (body, bench) that returns a name or {stato, risposta}. A route without an
// entry answers as the router answers a route it does not know, and is noted as unexpected.
export class Banco {
  constructor(browser, risposte) {
    this.browser = browser;
    this.risposte = risposte;
    // The page checks for updates once it has its first state: by default nothing newer.
    this.rotte = { '/api/update/stato': 'update-stato-fermo', '/api/update': 'update-aggiornato' };
    this.richieste = [];      // {rotta, corpo} in the order they arrived
    this.comandi = [];        // texts of the "torvin" channel
    this.scartati = [];       // messages the host would drop
    this.inattese = [];
    this.erroriPagina = [];
    this.dialoghi = [];
    this.coda = Promise.resolve();
    this.trattenute = new Set();
  }

  // A reply held back until the test lets it go: `rotta` goes in this.rotte, `Lascia(esito)` sends
  // a name or {stato, risposta}. The host answers in the order the page asks, so whatever the page
  // asks meanwhile waits behind it, as it would behind a long move. One still held when the page
  // closes (a test that failed halfway) is answered then, so that nothing waits for good.
  Trattieni() {
    let lascia;
    const via = new Promise((r) => { lascia = r; });
    const t = {
      rotta: () => via,
      Lascia: (esito) => { this.trattenute.delete(t); lascia(esito); },
    };
    this.trattenute.add(t);
    return t;
  }

  Risposta(nome) {
    const r = this.risposte.get(nome);
    if (!r) throw new Error(`nessuna risposta registrata di nome ${nome}`);
    return { stato: r.stato, risposta: structuredClone(r.risposta) };
  }

  async Apri(indirizzo = '/ui.html') {
    this.pagina = await this.browser.contesto.newPage();
    this.pagina.on('pageerror', (e) => this.erroriPagina.push(String(e)));
    this.pagina.on('console', (m) => { if (m.type() === 'error') this.erroriPagina.push(m.text()); });
    this.pagina.on('dialog', (d) => { this.dialoghi.push(d.message()); d.dismiss().catch(() => {}); });
    await this.pagina.exposeBinding('__bancoMessaggio', (_fonte, testo) => {
      this.coda = this.coda.then(() => this.Messaggio(testo)).catch((e) => this.erroriPagina.push(`banco: ${e}`));
    });
    await this.pagina.addInitScript({ content: `${CanaleFinto}\n${ScriptPonte}` });
    await this.pagina.goto(Origine + indirizzo);
  }

  // The host's handling of one page message: a string holding {canale, dato}; on "api", dato is
  // the JSON text of {id, path, body}; anything else is dropped without a reply.
  async Messaggio(testo) {
    let m;
    try {
      m = typeof testo === 'string' ? JSON.parse(testo) : null;
    } catch {
      m = null;
    }
    if (!m || typeof m !== 'object' || (m.dato !== undefined && typeof m.dato !== 'string')) {
      this.scartati.push(testo);
      return;
    }
    if (m.canale === 'torvin') {
      this.comandi.push(m.dato ?? '');
      return;
    }
    let richiesta;
    try {
      richiesta = m.canale === 'api' ? JSON.parse(m.dato ?? '') : null;
    } catch {
      richiesta = null;
    }
    const id = richiesta?.id ?? 0;
    if (!richiesta || typeof richiesta !== 'object' || !Number.isInteger(id) || id < -(2 ** 31) || id >= 2 ** 31 ||
        (richiesta.path !== undefined && typeof richiesta.path !== 'string')) {
      this.scartati.push(testo);
      return;
    }
    const rotta = richiesta.path ?? '';
    const corpo = richiesta.body;
    this.richieste.push({ rotta, corpo });
    let esito;
    const voce = this.rotte[rotta];
    if (voce === undefined) {
      this.inattese.push({ rotta, corpo });
      esito = { stato: 404, risposta: { err: `non ancora implementato: ${rotta}`, codice: 'api.non_implementato', valori: [rotta] } };
    } else {
      const scelta = typeof voce === 'function' ? await voce(corpo, this) : voce;
      esito = typeof scelta === 'string' ? this.Risposta(scelta) : scelta;
    }
    const script = `window.__apiDone && __apiDone(${id}, ${esito.stato}, ${Letterale(JSON.stringify(esito.risposta))})`;
    await this.pagina.evaluate(script).catch(() => {});
  }

  Richieste(rotta) {
    return this.richieste.filter((r) => r.rotta === rotta);
  }

  // Waits for the n-th request of a route (counted from 1) and gives its body.
  async AttendiRichiesta(rotta, n = 1, tempo = 5000) {
    const fine = Date.now() + tempo;
    while (Date.now() < fine) {
      const viste = this.Richieste(rotta);
      if (viste.length >= n) return viste[n - 1].corpo;
      await new Promise((r) => setTimeout(r, 20));
    }
    throw new Error(`nessuna richiesta ${rotta} (n. ${n}) entro ${tempo} ms; arrivate: ${this.richieste.map((r) => r.rotta).join(', ')}`);
  }

  async Schermata(nome) {
    const cartella = process.env.TORVIN_SCHERMATE;
    if (!cartella) return;
    fs.mkdirSync(cartella, { recursive: true });
    await this.pagina.evaluate(() => document.fonts.ready);
    await this.pagina.screenshot({ path: path.join(cartella, `${nome}.png`), animations: 'disabled', caret: 'hide' });
  }

  async Chiudi() {
    for (const t of [...this.trattenute]) t.Lascia({ stato: 503, risposta: { err: 'banco chiuso' } });
    await this.coda;
    await this.pagina?.close();
  }
}
