// Records the reply fixtures of the page tests from the real router, through the request driver
// (tests/driver/api_driver.cpp: "route<TAB>json" in, "status<TAB>reply" out), over a scratch
// profile laid out so that the scans find something of every kind the tests look at.
//
//   node tests/interfaccia/registra.mjs [path of torvin_api_driver]
//
// A reply is written to risposte/NAME.json only when the route answers (not 404 "non ancora
// implementato") and the reply holds what the tests need; otherwise the file already there is
// kept and the step is listed as skipped.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const qui = path.dirname(fileURLToPath(import.meta.url));
const radice = path.resolve(qui, '../..');
const cartellaRisposte = path.join(qui, 'risposte');
const driver = path.resolve(process.argv[2] ?? path.join(radice, 'build/native/tests/torvin_api_driver'));
if (!fs.existsSync(driver)) {
  console.error(`manca il driver ${driver}: scripts/compila.sh native`);
  process.exit(2);
}

const MiB = 1048576;
const giorno = 86400;
const ora = Date.now() / 1000;

// ---- the scratch profile ----

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'torvin-registra-'));
const casa = path.join(scratch, 'casa');
const temp = path.join(casa, 'AppData/Local/Temp');

function File(relativo, byte, etaGiorni = 0, riempi = 0x5a) {
  const p = path.join(casa, relativo);
  fs.mkdirSync(path.dirname(p), { recursive: true });
  fs.writeFileSync(p, Buffer.alloc(byte, riempi));
  const t = ora - etaGiorni * giorno;
  fs.utimesSync(p, t, t);
  return p;
}
function Rado(relativo, byte, etaGiorni) {
  const p = path.join(casa, relativo);
  fs.mkdirSync(path.dirname(p), { recursive: true });
  fs.closeSync(fs.openSync(p, 'w'));
  fs.truncateSync(p, byte);
  const t = ora - etaGiorni * giorno;
  fs.utimesSync(p, t, t);
}

for (let i = 0; i < 150; i++) File(`AppData/Local/Temp/log-${String(i + 1).padStart(3, '0')}.tmp`, 4096 * (160 - i) + 13 * i, 30 + i / 24);
// Names that are markup and an entity: the page must show them as they are.
File('AppData/Local/Temp/<img src=x onerror="document.title=\'violato\'">.tmp', 1536, 40);
File('AppData/Local/Temp/&amp; <b>nota</b>.tmp', 1000, 41);
for (const d of ['Desktop', 'Documents', 'Downloads']) File(`${d}/video.mp4`, 3 * MiB, 5, 0x11);
File('Documents/foto.jpg', 2 * MiB, 5, 0x22);
File('Downloads/foto (1).jpg', 2 * MiB, 5, 0x22);
File('Downloads/setup-editor-2.3.exe', MiB, 120, 0x33);
File('AppData/Local/Editor/Cache/dati.bin', MiB, 30, 0x44);
Rado('Videos/vacanze.mkv', 60 * MiB, 2);
Rado('Documents/archivio-2019.zip', 55 * MiB, 2000);
fs.mkdirSync(path.join(casa, 'Pictures'), { recursive: true });

// ---- the driver ----

const processo = spawn(driver, [], {
  env: { ...process.env, HOME: casa, TMPDIR: temp, XDG_DATA_HOME: path.join(scratch, 'dati'), TZ: 'UTC', LANG: 'C.UTF-8' },
  stdio: ['pipe', 'pipe', 'inherit'],
});
const righe = readline.createInterface({ input: processo.stdout });
const attese = [];
righe.on('line', (riga) => attese.shift()?.(riga));

function Invia(rotta, corpo) {
  return new Promise((risolvi) => {
    attese.push((riga) => {
      const tab = riga.indexOf('\t');
      risolvi({ stato: Number(riga.slice(0, tab)), risposta: JSON.parse(riga.slice(tab + 1)) });
    });
    processo.stdin.write(`${rotta}\t${JSON.stringify(corpo)}\n`);
  });
}
async function FineScansione() {
  for (let i = 0; i < 6000; i++) {
    const { stato, risposta } = await Invia('/api/state', {});
    if (stato !== 200 || !risposta.busy) return;
    await new Promise((r) => setTimeout(r, 20));
  }
}

const scritte = [];
const saltate = [];
const ricordi = {};

async function Passo(nome, rotta, corpo, requisito = () => true) {
  const { stato, risposta } = await Invia(rotta, corpo);
  ricordi[nome] = risposta;
  if (stato === 404 && String(risposta.err ?? '').startsWith('non ancora implementato')) {
    saltate.push(`${nome}: ${rotta} non ancora implementato`);
    return risposta;
  }
  const manca = requisito(risposta, stato);
  if (manca !== true) {
    saltate.push(`${nome}: ${manca}`);
    return risposta;
  }
  const file = path.join(cartellaRisposte, `${nome}.json`);
  fs.writeFileSync(file, JSON.stringify({ origine: 'registrata', rotta, corpo, stato, risposta }, null, 2) + '\n');
  scritte.push(nome);
  return risposta;
}

const ritrovamento = (doc, id) => (doc.sections ?? []).flatMap((s) => s.findings ?? []).find((r) => r.id === id);
const conTemp = (doc) => (ritrovamento(doc, 'temp-utente')?.count ?? 0) > 100 || 'nessun file temporaneo trovato';
const conDuplicati = (doc) => (ritrovamento(doc, 'duplicates')?.groups?.length ?? 0) >= 2 || 'meno di due gruppi di duplicati';
const entrambi = (doc) => (conTemp(doc) === true ? conDuplicati(doc) : conTemp(doc));
const vociDa = (n) => (r) => (r.items?.length ?? 0) >= n || `meno di ${n} voci`;

try {
  await Passo('lingua-it', '/api/lingua', { codice: 'it' });
  await Passo('stato-iniziale', '/api/state', {}, (d) => Array.isArray(d.sections) || 'nessuna sezione');
  await Passo('impostazioni', '/api/settings', {});
  await Passo('impostazioni-salvate', '/api/settings', { cache_age_days: 3, installer_age_days: 400 });
  await Passo('impostazioni-reset', '/api/settings', { reset: true });
  // Small floors so that the scratch files count.
  await Invia('/api/settings', { dup_min_mb: 1, large_min_mb: 50 });

  await Passo('scan-tutto', '/api/scan', {});
  let inCorso = null;
  for (let i = 0; i < 2000 && !inCorso; i++) {
    const { risposta } = await Invia('/api/state', {});
    if (!risposta.busy) break;
    if (risposta.sections.some((s) => s.scanning && s.status) && risposta.sections.some((s) => s.queued)) inCorso = risposta;
  }
  if (inCorso) {
    fs.writeFileSync(path.join(cartellaRisposte, 'stato-in-corso.json'),
      JSON.stringify({ origine: 'registrata', rotta: '/api/state', corpo: {}, stato: 200, risposta: inCorso }, null, 2) + '\n');
    scritte.push('stato-in-corso');
  } else {
    saltate.push('stato-in-corso: nessuno stato colto a metà analisi');
  }
  await Passo('scan-occupato', '/api/scan', { section: 'pulizia' }, (r, s) => s === 409 || 'l\'analisi era già finita');
  await FineScansione();

  const finito = await Passo('stato-finito', '/api/state', {}, entrambi);
  // Programs with their uninstallers, leftovers and startup entries exist only on Windows.
  await Passo('stato-programmi', '/api/state', {}, (d) => (entrambi(d) === true
    && (ritrovamento(d, 'apps')?.groups ?? []).some((g) => g.via === 'disinstallatore')
    && (ritrovamento(d, 'app-leftovers')?.groups?.length ?? 0) > 0) || 'nessun programma con disinstallatore o nessun residuo');
  for (const [ordine, da] of [['spazio', 0], ['spazio', 100], ['nome', 0], ['data', 0]]) {
    await Passo(`voci-temp-${ordine}-${da}`, '/api/voci', { id: 'temp-utente', ordine, da, quante: 100 }, vociDa(da === 0 ? 100 : 1));
  }
  const temp0 = ricordi['voci-temp-spazio-0']?.items ?? [];
  const dup = ritrovamento(finito, 'duplicates');
  if (temp0.length >= 2 && dup?.groups?.length >= 2) {
    await Passo('trash-sel', '/api/trash_sel', { sel: [{ id: 'temp-utente', path: temp0[0].path }, { id: 'temp-utente', path: temp0[1].path }, { id: 'duplicates', group: 1 }] });
    await Passo('stato-dopo-cestino', '/api/state', {});
    await Passo('voci-temp-dopo-spazio-0', '/api/voci', { id: 'temp-utente', ordine: 'spazio', da: 0, quante: 100 });
    await Passo('dup-scarta-ultima', '/api/dup_scarta', { id: 'duplicates', group: 0, paths: dup.groups[0].paths }, (r, s) => s === 409 || `stato ${s}`);
    await Passo('dup-scarta', '/api/dup_scarta', { id: 'duplicates', group: 0, paths: [dup.groups[0].paths[0]] });
  } else {
    saltate.push('trash-sel, stato-dopo-cestino, voci-temp-dopo-spazio-0, dup-scarta*: mancano voci o duplicati');
  }
  await Passo('trash-sel-niente', '/api/trash_sel', { sel: [{ id: 'nessuna' }] }, (r, s) => s === 400 || `stato ${s}`);
  await Passo('trash', '/api/trash', { id: 'cache-app' }, (r, s) => s === 200 || `stato ${s}: ${r.err}`);
  await Passo('keep', '/api/keep', { group: 0, keep: 1 }, (r, s) => s === 200 || `stato ${s}: ${r.err}`);
  await Passo('keep-all', '/api/keep_all', {}, (r, s) => s === 200 || `stato ${s}: ${r.err}`);
  await Passo('trash-group-residui', '/api/trash_group', { id: 'app-leftovers', group: 0 }, (r, s) => s === 200 || `stato ${s}: ${r.err}`);

  const log = await Passo('log', '/api/log', {}, (r) => (r.ops?.length ?? 0) > 0 || 'registro vuoto');
  const sel = (log.ops ?? []).find((op) => String(op.azione).startsWith('Selezione multipla'));
  if (sel) {
    await Passo('restore-voce', '/api/restore', { op: sel.id, index: 0 });
    await Passo('restore-tutto', '/api/restore', { op: sel.id });
    await Passo('log-dopo', '/api/log', {});
  } else {
    saltate.push('restore-voce, restore-tutto, log-dopo: nessuna selezione nel registro');
  }
  await Passo('restore-assente', '/api/restore', { op: 'nessuna' }, (r, s) => s === 400 || `stato ${s}`);

  await Passo('lingua-en', '/api/lingua', { codice: 'en' });
  await Passo('stato-en', '/api/state', {}, (d) => d.lingua === 'en' || 'lingua non cambiata');
  await Passo('lingua-rifiutata', '/api/lingua', { codice: 'xx' }, (r, s) => s === 400 || `stato ${s}`);
  await Passo('stop', '/api/stop', {});
} finally {
  processo.stdin.end();
  await new Promise((r) => processo.on('close', r));
  fs.rmSync(scratch, { recursive: true, force: true });
}

console.log(`registrate (${scritte.length}): ${scritte.join(', ') || '-'}`);
console.log(`saltate (${saltate.length}):`);
for (const s of saltate) console.log(`  ${s}`);
