// Records the reply fixtures of the page tests from the real router, through the request driver
// (tests/driver/api_driver.cpp: "route<TAB>json" in, "status<TAB>reply" out), over a scratch
// machine laid out so that the scan sections built so far find something of every kind the tests
// look at: developer caches, sets of identical files, large files, installed programs and a
// leftover folder.
//
//   node tests/interfaccia/registra.mjs [path of torvin_api_driver]
//
// The profile lies inside $TORVIN_MACCHINA, the native stand-in's one drive, so moves really land
// in its "$Recycle.Bin" and restores really bring them back. A reply is written to
// risposte/NAME.json only when the route answers (not 404 "non ancora implementato") and the
// reply holds what the tests need; otherwise the file already there is kept and the step is
// listed as skipped. Files whose "origine" is not "registrata" are never touched.
//
// The page tests show the finished state while they send several moves; each move is recorded
// from a router state whose lists are those of that finished state (checked before the move),
// going back to it by restoring from the journal and scanning again.

import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import http from 'node:http';
import { isDeepStrictEqual } from 'node:util';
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

const KiB = 1024;
const MiB = 1048576;
const giorno = 86400;
const ora = Math.floor(Date.now() / 1000);

// The same profile on every run: sizes, dates and names come from a fixed sequence.
let seme = 20250601;
const caso = () => (seme = (seme * 1103515245 + 12345) % 2147483648) / 2147483648;

// ---- the scratch machine ----

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'torvin-registra-'));
const macchina = path.join(scratch, 'macchina');
const casa = path.join(macchina, 'Users', 'prova');
const temp = path.join(casa, 'AppData/Local/Temp');

function Data(p, etaGiorni) {
  const t = ora - etaGiorni * giorno;
  fs.utimesSync(p, t, t);
}
function File(relativo, byte, etaGiorni = 0, riempi = 0x5a) {
  const p = path.join(casa, relativo);
  fs.mkdirSync(path.dirname(p), { recursive: true });
  fs.writeFileSync(p, Buffer.alloc(byte, riempi));
  Data(p, etaGiorni);
  return p;
}
// Large files cost nothing on disk: only their size is read.
function Rado(relativo, byte, etaGiorni) {
  const p = path.join(casa, relativo);
  fs.mkdirSync(path.dirname(p), { recursive: true });
  fs.closeSync(fs.openSync(p, 'w'));
  fs.truncateSync(p, byte);
  Data(p, etaGiorni);
}

// The profile the scans look through.
function PreparaMacchina() {
  fs.mkdirSync(temp, { recursive: true });

  // npm's cache with more than a page of entries: a name order, a size order and a date order that
  // all differ, and names that are markup or an entity, which the page must show as they are.
  const npm = 'AppData/Roaming/npm-cache/_cacache';
  const pacchetti = ['lodash', 'react', 'react-dom', 'express', 'chalk', 'debug', 'ms', 'semver', 'typescript', 'webpack',
    'eslint', 'prettier', 'rollup', 'vite', 'esbuild', 'axios', 'commander', 'yargs', 'glob', 'minimatch', 'uuid', 'dotenv',
    'jest', 'mocha', 'acorn', 'postcss', 'tslib', 'zod', 'undici', 'ws'];
  const pesiUsati = new Set();
  for (let i = 0; i < 145; i++) {
    let byte;
    do byte = 4 * KiB * (8 + Math.floor(caso() * 300)) + Math.floor(caso() * 4096); while (pesiUsati.has(byte));
    pesiUsati.add(byte);
    const nome = `${pacchetti[i % 30]}-${Math.floor(i / 30) + 1}.${(i * 7) % 10}.${(i * 3) % 10}.tgz`;
    File(`${npm}/${nome}`, byte, Math.round(caso() * 90 * 24) / 24, 0x30 + (i % 40));
  }
  File(`${npm}/<img src=x onerror=alert(1)>.txt`, 2 * KiB, 40);
  File(`${npm}/<img src=x onerror="document.title='violato'">.tmp`, 1536, 41);
  File(`${npm}/&amp; <b>nota.tmp`, 1000, 42);
  for (let i = 0; i < 3; i++) File(`${npm}/content-v2/sha512/${i}${i}/dati-${i}`, 40 * KiB + i, 10);
  for (let i = 0; i < 10; i++) File(`${npm}/index-v5/${i}a/voce-${i}`, KiB + i, 10);
  Data(path.join(casa, npm, 'content-v2'), 10);
  Data(path.join(casa, npm, 'index-v5'), 10);

  // A few other developer caches.
  for (const [nome, byte, eta] of [['npm-react-18.2.0-integrity.zip', 512 * KiB, 12], ['npm-lodash-4.17.21-integrity.zip', 300 * KiB, 30],
    ['npm-typescript-5.4.5-integrity.zip', 2 * MiB, 3], ['npm-vite-5.2.0-integrity.zip', 700 * KiB, 8]]) {
    File(`AppData/Local/Yarn/Cache/${nome}`, byte, eta, 0x61);
  }
  for (let i = 0; i < 6; i++) File(`AppData/Local/pip/Cache/http-v2/${i}/${i}/risposta-${i}`, 90 * KiB * (i + 1), 20 + i, 0x62);
  for (let i = 0; i < 4; i++) File(`AppData/Local/pip/Cache/wheels/${i}/pacchetto_${i}-1.0-py3-none-any.whl`, 200 * KiB + i, 25, 0x63);
  File('.cargo/registry/cache/index.crates.io-6f17d22bba15001f/serde-1.0.203.crate', 75 * KiB, 15, 0x64);
  File('.cargo/registry/cache/index.crates.io-6f17d22bba15001f/tokio-1.38.0.crate', 700 * KiB, 15, 0x65);
  for (let i = 0; i < 5; i++) File(`AppData/Local/go-build/0${i}/${i}f3a-d`, 64 * KiB * (i + 2), 6, 0x66);
  File('AppData/Roaming/Code/Cache/Cache_Data/data_1', 1200 * KiB, 1, 0x67);

  // Sets of identical files, by wasted bytes: three copies of a video, two of a photo, two of a
  // report.
  for (const d of ['Desktop', 'Documents', 'Downloads']) File(`${d}/video.mp4`, 3 * MiB, 5, 0x11);
  File('Documents/foto.jpg', 2 * MiB, 5, 0x22);
  File('Downloads/foto (1).jpg', 2 * MiB, 6, 0x22);
  File('Documents/relazione.pdf', 1536 * KiB, 9, 0x55);
  File('Desktop/relazione (copia).pdf', 1536 * KiB, 9, 0x55);
  File('Downloads/setup-editor-2.3.exe', MiB, 120, 0x33);
  // Large files, a recent one and an old one.
  Rado('Videos/vacanze.mkv', 60 * MiB, 2);
  Rado('Documents/archivio-2019.zip', 55 * MiB, 2000);
  fs.mkdirSync(path.join(casa, 'Pictures'), { recursive: true });
  // Many small files, which the duplicates and large files sections walk through: long enough a
  // walk to catch the scan halfway.
  for (let m = 0; m < 40; m++) {
    const cartella = path.join(casa, `Documents/progetto/modulo-${String(m).padStart(2, '0')}`);
    fs.mkdirSync(cartella, { recursive: true });
    for (let f = 0; f < 500; f++) fs.writeFileSync(path.join(cartella, `sorgente-${f}.txt`), `${m}/${f}\n`);
  }
}

// ---- installed programs and leftovers: the stand-in registry and Store ----
// The native build reads its Uninstall keys and Store packages from programmi.json on the scratch
// machine. The programs' folders lie in the profile (a per-user install), so their display paths
// read the same on every recording; uninstall commands are written as Windows would hold them.
function PreparaProgrammi() {
  const programmi = 'AppData/Local/Programs';
  Rado(`${programmi}/Editor Prova/risorse.pak`, 24 * MiB, 30);
  Rado(`${programmi}/Editor Prova/Editor Prova.exe`, 3 * MiB, 30);
  Rado(`${programmi}/Editor Prova/Uninstall Editor Prova.exe`, MiB, 30);
  Rado(`${programmi}/Note Veloci/Note Veloci.exe`, 2 * MiB, 60);
  Rado(`${programmi}/Note Veloci/unins000.exe`, 700 * KiB, 60);
  Rado('AppData/Local/Packages/Prova.NoteRapide_8wekyb3d8bbwe/LocalState/note.db', 5 * MiB, 3);
  // A leftover of a removed game: old, large, matching no program.
  Rado('AppData/Roaming/GiocoAbbandonato/salvataggi/slot1.sav', 40 * MiB, 400);
  Rado('AppData/Roaming/GiocoAbbandonato/opzioni.ini', 2 * KiB, 400);
  Data(path.join(casa, 'AppData/Roaming/GiocoAbbandonato/salvataggi'), 400);
  Data(path.join(casa, 'AppData/Roaming/GiocoAbbandonato'), 400);
  const windows = (relativo) => `C:\\Users\\prova\\${relativo.replaceAll('/', '\\')}`;
  const istantanea = {
    viste: {
      HKLM: {
        'Editor Prova_is1': {
          DisplayName: 'Editor Prova', Publisher: 'Prova Srl', DisplayVersion: '2.4.1', InstallDate: '20240131',
          InstallLocation: path.join(casa, programmi, 'Editor Prova'),
          DisplayIcon: `"${path.join(casa, programmi, 'Editor Prova/Editor Prova.exe')}",0`,
          UninstallString: `"${windows(`${programmi}/Editor Prova/Uninstall Editor Prova.exe`)}" /currentuser`,
          EstimatedSize: 30000,
        },
        KB5031234: { DisplayName: 'Aggiornamento di sicurezza', ReleaseType: 'Security Update' },
      },
      HKLM32: {
        VecchioStrumento: {
          DisplayName: 'Vecchio Strumento', Publisher: 'Strumenti Antichi', DisplayVersion: '1.0',
          InstallLocation: 'C:\\Strumenti\\vecchio\\', EstimatedSize: 12288,
        },
      },
      HKCU: {
        NoteVeloci: {
          DisplayName: 'Note Veloci', Publisher: 'Appunti Liberi', DisplayVersion: '0.9', InstallDate: '20250301',
          InstallLocation: path.join(casa, programmi, 'Note Veloci'),
          QuietUninstallString: `"${windows(`${programmi}/Note Veloci/unins000.exe`)}" /SILENT`,
          UninstallString: `"${windows(`${programmi}/Note Veloci/unins000.exe`)}"`,
        },
      },
    },
    pacchetti: [
      { famiglia: 'Prova.NoteRapide_8wekyb3d8bbwe', nome: 'Note Rapide', editore: 'Prova Srl', versione: '1.2.3.4', cartella: '' },
      { famiglia: 'Microsoft.VCLibs.140.00_8wekyb3d8bbwe', nome: 'VCLibs', versione: '14.0.0.0', framework: true },
    ],
  };
  fs.writeFileSync(path.join(macchina, 'programmi.json'), JSON.stringify(istantanea, null, 2));
}

// ---- processes and network: the stand-in machine's system files ----
//
// The native router reads processes, connection tables and adapters from $TORVIN_MACCHINA/sistema
// (tools/processi/macchina_finta_posix.h): the tables byte for byte as Windows fills them, so
// that the replies come through the same decoding, grouping and labels as on Windows.

const sistema = path.join(macchina, 'sistema');
const SecondoCpu = 10_000_000;

function ProcessiFinti(attivita) {
  const p = (pid, nome, percorso, cpu, eta, memoria, altro = {}) => ({
    pid, nome, percorso, cpu: Math.round(cpu * SecondoCpu), avvio: Date.now() - eta * 1000, memoria, letti: 0, scritti: 0, ...altro,
  });
  const anna = 'S-1-5-21-3623811015-3361044348-30300820-1001';
  const utente = { sessione: 1, sid: anna };
  const elenco = [
    // Its counters cannot be read: no I/O figures.
    p(4, 'System', '', 900, 3 * 86400 + 7200, 1572864, { sessione: 0, letti: undefined, scritti: undefined }),
    p(612, 'svchost.exe', 'C:\\Windows\\System32\\svchost.exe', 40, 3 * 86400, 24117248, { sessione: 0, sid: 'S-1-5-19', letti: 3145728, scritti: 1048576, chiusura: 'nessuna' }),
    p(1044, 'svchost.exe', 'C:\\Windows\\System32\\svchost.exe', 25, 3 * 86400, 18874368, { sessione: 0, sid: 'S-1-5-20', chiusura: 'nessuna' }),
    p(1290, 'MsMpEng.exe', 'C:\\ProgramData\\Microsoft\\Windows Defender\\Platform\\4.18.24090.11-0\\MsMpEng.exe', 310, 3 * 86400, 201326592, { sessione: 0, sid: 'S-1-5-18', letti: 982515712, scritti: 50331648, chiusura: 'negato' }),
    p(5520, 'explorer.exe', 'C:\\Windows\\explorer.exe', 120, 2 * 3600 + 300, 157286400, { ...utente, letti: 73400320, scritti: 9437184 }),
    p(6132, 'firefox.exe', 'C:\\Program Files\\Mozilla Firefox\\firefox.exe', 800, 5400, 734003200, { ...utente, letti: 402653184, scritti: 268435456 }),
    p(6410, 'Code.exe', 'C:\\Users\\prova\\AppData\\Local\\Programs\\Microsoft VS Code\\Code.exe', 260, 3000, 412090368, { ...utente, letti: 125829120, scritti: 31457280, chiusura: 'resta' }),
    p(7001, 'Spotify.exe', 'C:\\Users\\prova\\AppData\\Roaming\\Spotify\\Spotify.exe', 90, 2400, 188743680, { ...utente, letti: 52428800, scritti: 4194304 }),
    p(7302, 'OneDrive.exe', 'C:\\Users\\prova\\AppData\\Local\\Microsoft\\OneDrive\\OneDrive.exe', 12, 86400 * 2, 94371840, { ...utente, letti: 26214400, scritti: 13107200 }),
    p(7788, 'notepad.exe', 'C:\\Windows\\System32\\notepad.exe', 0.4, 42, 15728640, { ...utente }),
    p(8120, 'Teams.exe', 'C:\\Users\\prova\\AppData\\Local\\Microsoft\\Teams\\current\\Teams.exe', 150, 4000, 322961408, { ...utente, chiusura: 'modale' }),
  ];
  // The processes that worked since the previous reading, in seconds of processor time.
  for (const [pid, secondi] of Object.entries(attivita)) elenco.find((x) => x.pid === Number(pid)).cpu += Math.round(secondi * SecondoCpu);
  return { processori: 8, memoria: { totale: 17179869184, libera: 6710886400 }, conti: { [anna]: 'PORTATILE\\prova' }, processi: elenco };
}

// Rows as GetExtendedTcpTable and GetExtendedUdpTable lay them out: a 32-bit count, then rows of
// 32-bit little-endian fields, ports in network order in the low half.
function TabellaFinta(misura, righe) {
  const b = Buffer.alloc(4 + misura * righe.length);
  b.writeUInt32LE(righe.length, 0);
  righe.forEach((scrivi, i) => scrivi(b, 4 + misura * i));
  return b;
}
const Ip4 = (b, o, ip) => ip.split('.').forEach((x, i) => b.writeUInt8(Number(x), o + i));
const Porta = (b, o, porta) => b.writeUInt32LE(((porta >> 8) & 0xff) | ((porta & 0xff) << 8), o);
const Tcp4 = (stato, locale, pl, remoto, pr, pid) => (b, o) => {
  b.writeUInt32LE(stato, o); Ip4(b, o + 4, locale); Porta(b, o + 8, pl); Ip4(b, o + 12, remoto); Porta(b, o + 16, pr); b.writeUInt32LE(pid, o + 20);
};
const Tcp6 = (stato, locale, pl, remoto, pr, pid) => (b, o) => {
  Buffer.from(locale, 'hex').copy(b, o); Porta(b, o + 20, pl); Buffer.from(remoto, 'hex').copy(b, o + 24); Porta(b, o + 44, pr);
  b.writeUInt32LE(stato, o + 48); b.writeUInt32LE(pid, o + 52);
};
const Udp4 = (locale, pl, pid) => (b, o) => { Ip4(b, o, locale); Porta(b, o + 4, pl); b.writeUInt32LE(pid, o + 8); };

function PreparaSistema() {
  fs.mkdirSync(sistema, { recursive: true });
  fs.writeFileSync(path.join(sistema, 'processi.json'), JSON.stringify(ProcessiFinti({})));
  const io = '192.168.1.34';
  const aperta = 5, ascolto = 2, chiamo = 3, attesa = 8, finale = 11;
  fs.writeFileSync(path.join(sistema, 'tcp4.bin'), TabellaFinta(24, [
    Tcp4(ascolto, '0.0.0.0', 135, '0.0.0.0', 0, 1044),
    Tcp4(ascolto, '0.0.0.0', 445, '0.0.0.0', 0, 4),
    Tcp4(ascolto, '0.0.0.0', 5040, '0.0.0.0', 0, 612),
    Tcp4(aperta, io, 50611, '142.250.180.14', 443, 6132),
    Tcp4(aperta, io, 50612, '142.250.184.99', 443, 6132),
    Tcp4(aperta, io, 50620, '104.16.124.96', 443, 6132),
    Tcp4(aperta, io, 50622, '151.101.1.69', 443, 6132),
    Tcp4(aperta, io, 50623, '151.101.65.69', 443, 6132),
    Tcp4(finale, io, 50598, '142.250.180.3', 443, 6132),
    Tcp4(aperta, io, 50630, '140.82.112.25', 443, 6410),
    Tcp4(aperta, io, 50631, '13.107.42.14', 443, 6410),
    Tcp4(ascolto, '127.0.0.1', 9229, '0.0.0.0', 0, 6410),
    Tcp4(aperta, io, 50700, '35.186.224.25', 443, 7001),
    Tcp4(aperta, io, 50701, '104.199.65.124', 4070, 7001),
    Tcp4(aperta, io, 50710, '13.107.6.171', 443, 8120),
    Tcp4(attesa, io, 50711, '52.112.0.12', 443, 8120),
    Tcp4(aperta, io, 50720, '40.126.31.1', 443, 7302),
    Tcp4(aperta, io, 50800, '192.168.1.1', 80, 5520),
    Tcp4(chiamo, io, 50801, '203.0.113.50', 8443, 9999),
    Tcp4(aperta, io, 50900, '13.107.4.52', 443, 1290),
  ]));
  const zero = '00'.repeat(16);
  fs.writeFileSync(path.join(sistema, 'tcp6.bin'), TabellaFinta(56, [
    Tcp6(ascolto, zero, 135, zero, 0, 1044),
    Tcp6(aperta, '2a0104eccafe00000000000000000034', 50650, '2a001450400c0c07000000000000006d', 443, 6132),
    Tcp6(aperta, '2a0104eccafe00000000000000000034', 50651, '260647000000000000000000681b0b2e', 443, 6132),
  ]));
  fs.writeFileSync(path.join(sistema, 'udp4.bin'), TabellaFinta(12, [
    Udp4('0.0.0.0', 5353, 6132),
    Udp4('0.0.0.0', 5355, 1044),
    Udp4('192.168.1.34', 137, 4),
    Udp4('0.0.0.0', 57621, 7001),
  ]));
  fs.writeFileSync(path.join(sistema, 'schede.json'), JSON.stringify({ schede: [
    { nome: 'Loopback Pseudo-Interface 1', descrizione: 'Software Loopback Interface 1', attiva: true, tipo: 24, fisico: false, gateway: false, ipv4: '127.0.0.1', ricevuti: 0, inviati: 0 },
    { nome: 'Ethernet', descrizione: 'Intel(R) Ethernet Connection (7) I219-V', attiva: false, tipo: 6, fisico: true, gateway: false, ipv4: '', ricevuti: 0, inviati: 0 },
    { nome: 'Wi-Fi', descrizione: 'Intel(R) Wi-Fi 6 AX201 160MHz', attiva: true, tipo: 71, fisico: true, gateway: true, ipv4: io, ricevuti: 8912896000, inviati: 734003200 },
  ] }));
}

async function RegistraStrumentiDiSistema() {
  PreparaSistema();
  const righe = (r) => r.processi?.length ?? 0;
  await Passo('processi-prima', '/api/processi', {}, (r) => (righe(r) > 5 && r.processi.every((p) => p.cpu === 0)) || 'la prima lettura ha già una percentuale');
  // A second reading a moment later, after some of the processes worked.
  await new Promise((r) => setTimeout(r, 1000));
  fs.writeFileSync(path.join(sistema, 'processi.json'), JSON.stringify(ProcessiFinti({ 6132: 1.9, 6410: 0.7, 5520: 0.15, 1290: 0.4, 7001: 0.05 })));
  await Passo('processi', '/api/processi', {}, (r) => (righe(r) > 5 && r.processi[0].cpu > 0 && r.memoria !== undefined) || 'nessuna percentuale misurata');
  await Passo('processi-chiudi-resta', '/api/processi/chiudi', { pid: 6410 }, (r, s) => (s === 200 && r.ok === false) || JSON.stringify(r));
  await Passo('processi-chiudi-servizio', '/api/processi/chiudi', { pid: 612 }, (r, s) => (s === 200 && r.ok === false) || JSON.stringify(r));
  await Passo('processi-chiudi', '/api/processi/chiudi', { pid: 7788 }, (r, s) => (s === 200 && r.ok === true) || JSON.stringify(r));
  await Passo('processi-dopo', '/api/processi', {}, (r) => !r.processi.some((p) => p.pid === 7788) || 'il programma chiuso è ancora in elenco');
  await Passo('rete', '/api/rete', {}, (r) => (r.rete?.length > 3 && r.rete.some((p) => p.nconn === 0) && r.interfaccia !== '') || 'elenco incompleto');
  await Passo('rete-conn', '/api/rete/conn', { pid: 6132 }, (r) => (r.conn?.length > 3) || 'nessuna connessione');
  await Passo('rete-conn-ascolto', '/api/rete/conn', { pid: 1044 }, (r) => (r.conn?.length === 0) || 'un programma in ascolto ha connessioni');
  // A machine whose tables and adapters cannot be read.
  for (const f of ['tcp4.bin', 'tcp6.bin', 'udp4.bin', 'schede.json']) fs.rmSync(path.join(sistema, f));
  await Passo('rete-vuota', '/api/rete', {}, (r) => (r.rete?.length === 0 && r.interfaccia === '') || 'non è vuota');
}

// ---- startup entries: the native stand-in registry and the two Startup folders ----

// The router's native build reads the registry from $TORVIN_MACCHINA/registro.json (values in
// order; REG_BINARY as hexadecimal text) and the Startup folders from the profile and ProgramData.
// With `nuova`, one more entry of the user's, whose name sorts before every other.
function PreparaAvvio(nuova = false) {
  const run = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run';
  const approvato = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run';
  const registro = {
    HKCU: {
      [run]: [
        ...(nuova ? [{ nome: '1 Backup rapido', tipo: 1, dati: '"C:\\Program Files\\Backup\\backup.exe" /startup' }] : []),
        { nome: 'OneDrive', tipo: 1, dati: '"C:\\Users\\prova\\AppData\\Local\\Microsoft\\OneDrive\\OneDrive.exe" /background' },
        { nome: 'Discord', tipo: 1, dati: 'C:\\Users\\prova\\AppData\\Local\\Discord\\Update.exe --processStart Discord.exe' },
        // A name that is markup: the page must show it as it is.
        { nome: '<b>Aggiorna</b> & "co"', tipo: 1, dati: '"C:\\Strumenti\\aggiorna.exe" /silent' },
      ],
      [approvato]: [{ nome: 'Discord', tipo: 3, dati: '0300000000A1B2C3D4E5DA01' }],
    },
    HKLM: {
      [run]: [
        { nome: 'SecurityHealth', tipo: 2, dati: '%windir%\\system32\\SecurityHealthSystray.exe' },
        { nome: 'RtkAudUService', tipo: 1, dati: '"C:\\Windows\\System32\\RtkAudUService64.exe" -background' },
      ],
    },
  };
  fs.writeFileSync(path.join(macchina, 'registro.json'), JSON.stringify(registro, null, 1));
  // The system folder, where the elevated command's cmd.exe and reg.exe are taken from.
  fs.mkdirSync(path.join(macchina, 'Windows/System32'), { recursive: true });
  const avvio = 'Microsoft/Windows/Start Menu/Programs/Startup';
  File(`AppData/Roaming/${avvio}/Note adesive.lnk`, 1200);
  File(`AppData/Roaming/${avvio}/desktop.ini`, 100);
  const comune = path.join(macchina, 'ProgramData', avvio);
  fs.mkdirSync(comune, { recursive: true });
  fs.writeFileSync(path.join(comune, 'Backup notturno.lnk'), Buffer.alloc(900, 0x4c));
}

// ---- maintenance, tweaks and battery: Explorer's cache files in the profile, tweak values in the
// stand-in registry (one that is not an integer, and the build number of a Windows 11), and the
// stand-in battery $TORVIN_MACCHINA/batteria.json ----

function PreparaStrumenti() {
  const explorer = 'AppData/Local/Microsoft/Windows/Explorer';
  File(`${explorer}/iconcache_32.db`, 300 * KiB);
  File(`${explorer}/iconcache_idx.db`, 24 * KiB);
  File(`${explorer}/thumbcache_256.db`, 2 * MiB);
  const file = path.join(macchina, 'registro.json');
  const registro = JSON.parse(fs.readFileSync(file, 'utf8'));
  const avanzate = 'Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced';
  registro.HKCU[avanzate] = [
    { nome: 'Hidden', tipo: 4, dati: '01000000' },
    { nome: 'LaunchTo', tipo: 4, dati: '03000000' },
    { nome: 'TaskbarAl', tipo: 4, dati: '00000000' },
  ];
  registro.HKCU['Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CabinetState'] = [{ nome: 'FullPath', tipo: 3, dati: '01' }];
  registro.HKLM['SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion'] = [{ nome: 'CurrentBuildNumber', tipo: 1, dati: '22631' }];
  fs.writeFileSync(file, JSON.stringify(registro, null, 1));
}

function Batteria(percento, secondi) {
  fs.writeFileSync(path.join(macchina, 'batteria.json'), JSON.stringify({
    alimentazione: { ACLineStatus: 0, BatteryFlag: 1, BatteryLifePercent: percento, SystemStatusFlag: 0, BatteryLifeTime: secondi },
    wmi: 'tensione=11870\ncarica=0\nscarica=9350\ncicli=412\nprogetto=56000\npiena=47320\nnome=DELL 5XJ28A4\n',
  }, null, 1));
}
// ---- updates: a feed on the loopback address, signed with a throwaway key the driver trusts ----

const Aggiornamenti = (() => {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ec', { namedCurve: 'P-256' });
  // The signed message of the program's feed: a prefix, then "name:bytes:value\n" per field.
  const Messaggio = (feed) => Buffer.concat([Buffer.from('torvin-aggiornamento-windows-v1\n'),
    ...['versione', 'url', 'sha256', 'note', 'note_en'].map((nome) => {
      const valore = Buffer.from(typeof feed[nome] === 'string' ? feed[nome] : '', 'utf8');
      return Buffer.concat([Buffer.from(`${nome}:${valore.length}:`), valore, Buffer.from('\n')]);
    })]);
  let testo = '';
  const servitore = http.createServer((_richiesta, risposta) => {
    risposta.writeHead(200, { 'Content-Type': 'application/json' });
    risposta.end(testo);
  });
  return {
    chiavePubblica: publicKey.export({ type: 'spki', format: 'der' }).toString('base64'),
    Firmato: (feed) => ({ ...feed, firma: crypto.sign('sha256', Messaggio(feed), { key: privateKey, dsaEncoding: 'ieee-p1363' }).toString('base64') }),
    Servi: (feed) => { testo = typeof feed === 'string' ? feed : JSON.stringify(feed); },
    async Apri() {
      await new Promise((r) => servitore.listen(0, '127.0.0.1', r));
      return `http://127.0.0.1:${servitore.address().port}/version.json`;
    },
    Chiudi: () => new Promise((r) => servitore.close(r)),
  };
})();

// The check in each of its replies, the install state, a download and an install refused, and an
// install that starts and fails on a feed whose signature went missing.
async function RegistraAggiornamenti() {
  const indirizzo = await Aggiornamenti.Apri();
  const override = path.join(casa, 'AppData/Local/TorvinLustrex/aggiornamenti-url.txt');
  fs.mkdirSync(path.dirname(override), { recursive: true });
  fs.writeFileSync(override, indirizzo);
  const offerta = {
    versione: '9.9.9',
    url: 'https://github.com/torvinlustrex/torvinlustrex/releases/download/v9.9.9/TorvinLustrex-9.9.9.zip',
    sha256: 'ac1d5b819f47db6383fab6b13f59a6344205c25b8e60a53cfdc4dababaea5812',
    note: 'Novità della 9.9.9:\n• la mappa del disco è più veloce\n• «Rete» mostra i nomi dei servizi\nNota <b>non</b> HTML.',
    note_en: 'What is new in 9.9.9:\n• the disk map is faster\n• “Network” shows service names\nA <b>not</b> HTML note.',
  };
  try {
    await Passo('update-stato-fermo', '/api/update/stato', {}, (r) => r.stato === 'fermo' || JSON.stringify(r));
    Aggiornamenti.Servi({ versione: '0.0.1' });
    await Passo('update-aggiornato', '/api/update', {}, (r) => r.aggiornato === true || JSON.stringify(r));
    Aggiornamenti.Servi(Aggiornamenti.Firmato(offerta));
    await Passo('update-disponibile', '/api/update', {}, (r) => r.disponibile === '9.9.9' || JSON.stringify(r));
    Aggiornamenti.Servi(offerta);
    await Passo('update-non-verificato', '/api/update', {}, (r) => (r.err && !r.dettaglio) || JSON.stringify(r));
    Aggiornamenti.Servi('<html>pagina di errore</html>');
    await Passo('update-irraggiungibile', '/api/update', {}, (r) => Boolean(r.err && r.dettaglio) || JSON.stringify(r));
    await Passo('update-scarica-rifiutato', '/api/update/scarica', { url: offerta.url.replace('https:', 'http:') },
      (r, s) => s === 400 || `stato ${s}`);
    await Passo('update-installa-rifiutato', '/api/update/installa', { url: 'https://torvin-falso.test/a.zip' },
      (r, s) => s === 400 || `stato ${s}`);
    // Unsigned now: the install starts, then stops at the signature.
    Aggiornamenti.Servi(offerta);
    await Passo('update-installa-avviato', '/api/update/installa', { url: offerta.url }, (r) => r.avviato === true || JSON.stringify(r));
    let stato;
    do stato = await Richiedi('/api/update/stato', {}); while (stato.stato === 'scarico');
    Scrivi('update-stato-errore', '/api/update/stato', {}, 200, stato);
  } finally {
    fs.rmSync(override, { force: true });
    await Aggiornamenti.Chiudi();
  }
}

// ---- general cleaning and privacy: what the two sections look for in the same profile ----

function Cartella(relativo, etaGiorni) {
  Data(path.join(casa, relativo), etaGiorni);
}

function PreparaPulizia() {
  // Old entries of the temporary folder, and one from yesterday that stays.
  File('AppData/Local/Temp/installazione-2024.log', 300 * KiB, 20, 0x71);
  File('AppData/Local/Temp/{5A1C-77E0}/pacchetto.cab', 2 * MiB, 30, 0x72);
  Cartella('AppData/Local/Temp/{5A1C-77E0}', 30);
  File('AppData/Local/Temp/recente.tmp', 90 * KiB, 1, 0x73);
  // Program caches one and two levels into their application folders.
  File('AppData/Roaming/Chat/Cache/Cache_Data/f_000001', MiB, 30, 0x74);
  Cartella('AppData/Roaming/Chat/Cache/Cache_Data', 30);
  Cartella('AppData/Roaming/Chat/Cache', 30);
  File('AppData/Local/Giochi/htmlcache/GPUCache/data_1', 800 * KiB, 15, 0x75);
  Cartella('AppData/Local/Giochi/htmlcache/GPUCache', 15);
  // An old disk image beside the old installer already in Downloads, and a crash dump.
  Rado('Downloads/sistema-24.04.iso', 600 * MiB, 200);
  File('AppData/Local/CrashDumps/editor.exe.4242.dmp', 700 * KiB, 0, 0x76);
  // Windows' own temporary folder on the machine: reported only.
  fs.mkdirSync(path.join(macchina, 'Windows/Temp'), { recursive: true });
  fs.writeFileSync(path.join(macchina, 'Windows/Temp/aggiornamento.log'), Buffer.alloc(MiB, 0x77));
  // Two profiles of a Chromium-family browser and one of Firefox; saved passwords never listed.
  const chrome = 'AppData/Local/Google/Chrome/User Data';
  File(`${chrome}/Default/Cache/Cache_Data/f_000001`, 3 * MiB, 1, 0x78);
  File(`${chrome}/Default/Code Cache/js/index`, 600 * KiB, 1, 0x79);
  File(`${chrome}/Default/History`, 1536 * KiB, 0, 0x7a);
  File(`${chrome}/Default/Network/Cookies`, 200 * KiB, 0, 0x7b);
  File(`${chrome}/Default/Web Data`, 300 * KiB, 0, 0x7c);
  File(`${chrome}/Default/Login Data`, 100 * KiB, 0, 0x7d);
  File(`${chrome}/Profile 1/Cache/Cache_Data/f_000002`, MiB, 3, 0x7e);
  File(`${chrome}/Profile 1/History`, 400 * KiB, 3, 0x7f);
  const programma = path.join(macchina, 'Program Files/Google/Chrome/Application/chrome.exe');
  fs.mkdirSync(path.dirname(programma), { recursive: true });
  fs.writeFileSync(programma, 'MZ');
  const firefox = 'AppData/Roaming/Mozilla/Firefox/Profiles/k3j2.default-release';
  File(`${firefox}/places.sqlite`, 5 * MiB, 0, 0x41);
  File(`${firefox}/cookies.sqlite`, 512 * KiB, 0, 0x42);
  File(`${firefox}/startupCache/startupCache.8.little`, 200 * KiB, 0, 0x43);
  File(`${firefox}/logins.json`, 2 * KiB, 0, 0x44);
  // The recent-document lists.
  File('AppData/Roaming/Microsoft/Windows/Recent/relazione.pdf.lnk', KiB, 2, 0x45);
  File('AppData/Roaming/Microsoft/Windows/Recent/AutomaticDestinations/f01b4d95cf55d32a.automaticDestinations-ms', 12 * KiB, 2, 0x46);
}

// ---- duplicates: a size bucket caught while its copies are hashed, its share done in the
// section's status. Two large copies keep the bucket busy long enough to be seen; the scan is
// stopped once seen, and they go. ----

async function RegistraQuotaDuplicati() {
  const copie = ['Videos/backup/disco.img', 'Videos/disco.img'];
  for (const c of copie) Rado(c, 160 * MiB, 30);
  await Richiedi('/api/lingua', { codice: 'it' });
  await Richiedi('/api/scan', { section: 'duplicati' });
  let colto = null;
  for (;;) {
    const { risposta } = await Invia('/api/state', {});
    if (!risposta.busy) break;
    const d = risposta.sections.find((s) => s.id === 'duplicati');
    if (d?.scanning && / \d+%$/.test(d.status)) {
      colto = risposta;
      break;
    }
  }
  if (colto) Scrivi('stato-duplicati-quota', '/api/state', {}, 200, colto);
  else saltate.push('stato-duplicati-quota: nessuno stato colto a metà di un gruppo');
  await Richiedi('/api/stop', {});
  AttendiFine();
  for (const c of copie) fs.rmSync(path.join(casa, c));
}

// ---- an old installer downloaded twice, its two copies and another old download picked at once:
// the set would keep no copy, so both stay and the other moves ----

async function RegistraUltimaCopia() {
  const originale = path.join(casa, 'Downloads/setup-editor-2.3.exe');
  const doppione = path.join(casa, 'Downloads/setup-editor-2.3 (1).exe');
  fs.copyFileSync(originale, doppione);
  const t = fs.statSync(originale).mtime;
  fs.utimesSync(doppione, t, t);
  await Richiedi('/api/scan', {});
  AttendiFine();
  const installer = ['~/Downloads/setup-editor-2.3.exe', '~/Downloads/setup-editor-2.3 (1).exe'];
  await Passo('stato-ultima', '/api/state', {}, (d) => {
    const voci = ritrovamento(d, 'installer-vecchi')?.count ?? 0;
    const insieme = (ritrovamento(d, 'duplicates')?.groups ?? []).some((g) => installer.every((p) => g.paths.includes(p)));
    return (voci === 3 && insieme) || `installer: ${voci}, le due copie in un gruppo: ${insieme}`;
  });
  await Richiedi('/api/lingua', { codice: 'en' });
  await Passo('stato-ultima-en', '/api/state', {}, (d) => (d.lingua === 'en' && ritrovamento(d, 'installer-vecchi')?.count === 3) || 'lingua non cambiata');
  await Richiedi('/api/lingua', { codice: 'it' });
  await Passo('trash-sel-ultima', '/api/trash_sel', { sel: [{ id: 'installer-vecchi' }] },
    (r, s) => (s === 200 && r.ok === 1 && r.failed === 0 && isDeepStrictEqual([...(r.ultima_copia ?? [])].sort(), [...installer].sort())) || `stato ${s}: ${JSON.stringify(r)}`);
  fs.rmSync(doppione);
  await TornaAllInizio();
}

// ---- an old installer downloaded twice, one copy ticked among the old installers and again as
// the spare copy of its set, with three other files: the page counts five files, as the move
// moves five and names the one picked twice ----

async function RegistraSceltaDoppia() {
  const copie = ['Downloads/driver-stampante-5.1.exe', 'Downloads/driver-stampante-5.1 (1).exe'];
  for (const c of copie) File(c, 6 * MiB, 150, 0x35);
  await Richiedi('/api/scan', {});
  AttendiFine();
  const mostrate = copie.map((c) => `~/${c}`);
  const stato = await Passo('stato-scelta-doppia', '/api/state', {}, (d) => {
    const installer = (ritrovamento(d, 'installer-vecchi')?.items ?? []).map((v) => v.path);
    const insieme = (ritrovamento(d, 'duplicates')?.groups ?? []).some((g) => isDeepStrictEqual([...g.paths].sort(), [...mostrate].sort()));
    return (mostrate.every((p) => installer.includes(p)) && insieme) || `installer: ${installer.join(', ')}; l'insieme: ${insieme}`;
  });
  await Passo('voci-scelta-doppia', '/api/voci', { id: 'installer-vecchi', ordine: 'spazio', da: 0, quante: 100 },
    (r) => mostrate.every((p) => r.items?.some((v) => v.path === p)) || 'gli installer doppi non sono in elenco');
  const gruppi = ritrovamento(stato, 'duplicates')?.groups ?? [];
  const indice = (nome) => gruppi.findIndex((g) => g.paths.some((p) => p.endsWith(`/${nome}`)));
  const driver = indice('driver-stampante-5.1.exe');
  const gruppo = (i) => ({ id: 'duplicates', group: i, visti: gruppi[i]?.paths });
  // As the page sends them: in the order ticked, the installer first.
  const sel = [
    { id: 'installer-vecchi', path: gruppi[driver]?.paths[1] },
    { id: 'installer-vecchi', path: '~/Downloads/setup-editor-2.3.exe' },
    gruppo(driver), gruppo(indice('video.mp4')), gruppo(indice('foto (1).jpg')),
  ];
  await Passo('trash-sel-scelta-doppia', '/api/trash_sel', { sel },
    (r, s) => (s === 200 && r.ok === 5 && r.failed === 0 && r.doppi?.length === 1) || `stato ${s}: ${JSON.stringify(r)}`);
  await TornaAllInizio();
  for (const c of copie) fs.rmSync(path.join(casa, c));
  await Richiedi('/api/scan', {});
  AttendiFine();
}

async function RegistraPuliziaEPrivacy() {
  PreparaPulizia();
  await Richiedi('/api/scan', { section: 'pulizia' });
  AttendiFine();
  await Richiedi('/api/scan', { section: 'privacy' });
  AttendiFine();
  const conta = (d, id) => ritrovamento(d, id)?.count ?? 0;
  const gruppi = (d, id) => ritrovamento(d, id)?.groups?.length ?? 0;
  const stato = await Passo('stato-pulizia', '/api/state', {}, (d) => (conta(d, 'temp-utente') >= 2 && conta(d, 'cache-app') >= 2
    && conta(d, 'installer-vecchi') >= 2 && conta(d, 'rapporti-errore') >= 1 && conta(d, 'spazio-sistema') >= 1
    && gruppi(d, 'browser-cache') >= 3 && gruppi(d, 'browser-privacy') >= 3 && conta(d, 'recent-items') >= 2) || 'categorie incomplete');
  const temp = await Passo('voci-temp-utente', '/api/voci', { id: 'temp-utente', ordine: 'spazio', da: 0, quante: 100 },
    (r) => (r.items?.length ?? 0) >= 2 || 'nessuna voce');
  const primo = temp.items?.[0]?.path ?? '~/AppData/Local/Temp';
  await Passo('apri', '/api/apri', { path: primo }, (r, s) => (s === 200 && r.ok === true) || `stato ${s}: ${JSON.stringify(r)}`);
  await Passo('mostra', '/api/mostra', { path: primo }, (r, s) => (s === 200 && r.ok === true) || `stato ${s}: ${JSON.stringify(r)}`);
  await Passo('apri-sparito', '/api/apri', { path: '~/AppData/Local/Temp/sparito.tmp' }, (r, s) => s === 404 || `stato ${s}`);
  await Passo('reveal', '/api/reveal', { group: 0 }, (r, s) => (s === 200 && r.ok === true) || `stato ${s}: ${JSON.stringify(r)}`);
  // The crash dump rewritten since the scan, in both languages: refused whole, through the
  // finding's own button and through the selection, then put back as the scan saw it.
  const dump = path.join(casa, 'AppData/Local/CrashDumps/editor.exe.4242.dmp');
  const dumpPrima = { byte: fs.readFileSync(dump), t: fs.statSync(dump).mtime };
  fs.appendFileSync(dump, 'scritto dopo');
  const rifiutato = (attesa) => (r, s) => (s === attesa && r.cambiati?.length === 1) || `stato ${s}: ${JSON.stringify(r)}`;
  for (const lingua of ['it', 'en']) {
    const fine = lingua === 'it' ? '' : '-en';
    await Richiedi('/api/lingua', { codice: lingua });
    if (lingua === 'en') {
      await Passo('stato-pulizia-en', '/api/state', {}, (d) => (d.lingua === 'en' && conta(d, 'rapporti-errore') === 1) || 'lingua non cambiata');
    }
    await Passo(`trash-cambiato${fine}`, '/api/trash', { id: 'rapporti-errore' }, rifiutato(409));
    await Passo(`trash-sel-cambiato${fine}`, '/api/trash_sel', { sel: [{ id: 'rapporti-errore' }] }, rifiutato(400));
  }
  await Richiedi('/api/lingua', { codice: 'it' });
  fs.writeFileSync(dump, dumpPrima.byte);
  fs.utimesSync(dump, dumpPrima.t, dumpPrima.t);
  const recenti = conta(stato, 'recent-items');
  await Passo('trash-recenti', '/api/trash', { id: 'recent-items' },
    (r, s) => (s === 200 && r.ok === recenti && r.failed === 0) || `stato ${s}: ${JSON.stringify(r)}`);
  await Passo('stato-pulizia-dopo', '/api/state', {}, (d) => conta(d, 'recent-items') === 0 || 'gli elenchi recenti sono ancora lì');
}

// ---- the journal and the undo refused: the folder an item left replaced by another, a line
// that cannot be rewritten once its items are back, a journal that cannot be opened before a move,
// a link or a folder where the journal belongs. Each refusal carries its code beside its text,
// and the texts of the engine's own in the language of the run ("-en" in English). ----

async function RegistraRegistroRifiutato(lingua) {
  const fine = lingua === 'it' ? '' : '-en';
  await Richiedi('/api/lingua', { codice: lingua });
  const dati = path.join(casa, 'AppData/Local/TorvinLustrex');
  const registro = path.join(dati, 'registro.jsonl');
  await Richiedi('/api/scan', {});
  AttendiFine();
  const voci = (await Richiedi('/api/voci', { id: 'npm-cache', ordine: 'spazio', da: 0, quante: 2 })).items.map((v) => v.path);
  const spostata = await Richiedi('/api/trash_sel', { sel: [{ id: 'npm-cache', path: voci[0] }] });
  if (spostata.ok !== 1) throw new Error(`spostamento per il registro: ${JSON.stringify(spostata)}`);
  const op = (await Richiedi('/api/log', {})).ops[0];
  const Codice = (atteso) => (r) => (r.errs_codici?.[0]?.codice === atteso) || JSON.stringify(r);

  // Another folder at the place of the one the item left: the item stays in the Recycle Bin.
  const madre = path.dirname(path.join(casa, voci[0].slice(2)));
  fs.renameSync(madre, `${madre}.via`);
  fs.mkdirSync(madre);
  await Passo(`restore-altra-cartella${fine}`, '/api/restore', { op: op.id }, Codice('ripristino.altra_cartella'));
  fs.rmdirSync(madre);
  fs.renameSync(`${madre}.via`, madre);
  // Something of another kind where the rewritten journal is made: the item is back, its line
  // still says it is not.
  const nuovo = path.join(dati, 'registro.jsonl.tmp');
  fs.mkdirSync(nuovo);
  await Passo(`restore-riscrittura${fine}`, '/api/restore', { op: op.id }, Codice('ripristino.riscrittura'));
  fs.rmdirSync(nuovo);

  // A folder where the journal belongs: it cannot be read, and nothing moves without it.
  fs.renameSync(registro, `${registro}.vero`);
  fs.mkdirSync(registro);
  await Passo(`log-estraneo${fine}`, '/api/log', {}, (r, s) => (s === 409 && r.codice === 'file.estraneo') || `stato ${s}: ${JSON.stringify(r)}`);
  await Passo(`trash-sel-registro${fine}`, '/api/trash_sel', { sel: [{ id: 'npm-cache', path: voci[1] }] },
    (r, s) => (s === 500 && r.codice === 'registro.non_scritto') || `stato ${s}: ${JSON.stringify(r)}`);
  fs.rmdirSync(registro);
  // A link there, to a journal somewhere else: neither read nor followed.
  const altrove = path.join(scratch, 'altro-registro.jsonl');
  fs.copyFileSync(`${registro}.vero`, altrove);
  fs.symlinkSync(altrove, registro);
  await Passo(`log-collegamento${fine}`, '/api/log', {}, (r, s) => (s === 409 && r.codice === 'file.collegamento') || `stato ${s}: ${JSON.stringify(r)}`);
  await Passo(`restore-collegamento${fine}`, '/api/restore', { op: op.id },
    (r, s) => (s === 409 && r.codice === 'file.collegamento') || `stato ${s}: ${JSON.stringify(r)}`);
  fs.unlinkSync(registro);
  fs.renameSync(`${registro}.vero`, registro);
  await Richiedi('/api/lingua', { codice: 'it' });
}

// ---- a journal longer than what the router sends: the entries of this run after 21,003 in all,
// the older ones moves of years past whose items came back long ago. The router reads the file
// from its end, sends the newest 200 and says that older ones stand before them. ----

async function RegistraRegistroLungo(finito) {
  const file = path.join(casa, 'AppData/Local/TorvinLustrex/registro.jsonl');
  const attuale = fs.readFileSync(file, 'utf8').replace(/^\uFEFF/, '');
  const righe = attuale.split('\n').filter((r) => r !== '');
  const cestino = path.dirname(righe.map((r) => JSON.parse(r)).flatMap((v) => v.items ?? []).find((x) => x.trash)?.trash ?? '');
  const npm = ritrovamento(finito, 'npm-cache')?.name ?? 'npm';
  const vecchie = [];
  for (let i = 0, n = 21003 - righe.length; i < n; i++) {
    const byte = 4 * KiB * (1 + (i % 97));
    vecchie.push(JSON.stringify({
      id: crypto.createHash('sha256').update(`vecchia ${i}`).digest('hex').slice(0, 12),
      ts: ora - (n - i) * 3 * 3600,
      azione: `Categoria: ${npm}`,
      tot: byte,
      items: [{ orig: `~/AppData/Roaming/npm-cache/_cacache/vecchio-${i}.tgz`, trash: path.join(cestino, `$RV${String(i).padStart(5, '0')}.tgz`), rip: true }],
    }));
  }
  fs.writeFileSync(file, `\uFEFF${vecchie.join('\n')}\n${attuale}`);
  await Passo('log-lungo', '/api/log', {}, (r) => (r.precedenti === true && r.ops?.length === 200) || `precedenti ${r.precedenti}, ${r.ops?.length} voci`);
}

// ---- firewall: the native stand-in rule set ----

// The router's native build reads the firewall from $TORVIN_MACCHINA/firewall.json: the profiles
// in use (bits 1, 2, 4), each profile's properties, and the rules as the COM properties give them
// ("verso" 1 inbound, 2 outbound; "azione" 1 allow, 0 block). Without the file it does not answer.
const Em = '\u2014';
const FirewallGioco = () => path.join(casa, 'AppData/Local/Giochi/gioco.exe');
function RegoleFirewall() {
  const r = (nome, programma, attiva, verso, azione) => ({ nome, programma, attiva, verso, azione });
  return [
    r('Core Networking - DNS (UDP-Out)', 'C:\\WINDOWS\\system32\\svchost.exe', true, 2, 1),
    r('Remote Desktop - User Mode (TCP-In)', 'C:\\WINDOWS\\System32\\svchost.exe', false, 1, 1),
    r('Arena Online (TCP-In)', 'C:\\Giochi\\Arena\\arena.exe', true, 1, 1),
    r('Arena Online (UDP-In)', 'C:\\Giochi\\Arena\\arena.exe', true, 1, 1),
    r(`Torvin ${Em} arena (in uscita, blocca)`, 'C:\\Giochi\\Arena\\arena.exe', true, 2, 0),
    r(`Torvin ${Em} editor (in entrata, blocca)`, '"C:\\Program Files\\Editor\\editor.exe"', true, 1, 0),
    r('@{Microsoft.WindowsStore_22405.1401.0.0_x64__8wekyb3d8bbwe?ms-resource://Microsoft.WindowsStore/Resources/StoreTitle}',
      'C:\\Program Files\\WindowsApps\\Store\\WinStore.App.exe', true, 2, 1),
    r('Setup', 'C:\\Scaricati\\Stampante\\setup.exe', false, 1, 1),
    r('Setup', 'C:\\Scaricati\\Scanner\\setup.exe', false, 2, 0),
    // A name that is markup: the page must show it as it is.
    r('<img src=x onerror=alert(1)> (TCP-In)', 'C:\\Strumenti\\strano.exe', false, 1, 0),
    r('Nessun programma', '', true, 1, 1),
  ];
}
function PreparaFirewall(regole, profili) {
  fs.writeFileSync(path.join(macchina, 'firewall.json'), JSON.stringify({ profili_in_uso: 2, profili, regole }, null, 1));
}
const ProfiliFirewall = [
  { tipo: 1, acceso: true, blocca_tutto: false, entrata: 0, uscita: 1 },
  { tipo: 2, acceso: true, blocca_tutto: false, entrata: 0, uscita: 1 },
  { tipo: 4, acceso: false, blocca_tutto: true, entrata: 0, uscita: 1 },
];

// ---- the driver ----

let processo = null;
let chiuso = Promise.resolve();
// Set once the driver can answer no more: every request then fails, so nothing waits for good.
let morto = null;
const attese = [];

function Muore(motivo) {
  morto ??= new Error(`il driver non risponde più: ${motivo}`);
  for (const attesa of attese.splice(0)) attesa.rifiuta(morto);
}

function AvviaDriver() {
  processo = spawn(driver, [], {
    env: {
      ...process.env, HOME: casa, TMPDIR: temp, TORVIN_MACCHINA: macchina, XDG_DATA_HOME: path.join(scratch, 'dati'),
      TZ: 'UTC', LANG: 'C.UTF-8', TORVIN_DRIVER_CHIAVE: Aggiornamenti.chiavePubblica,
    },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  chiuso = new Promise((r) => processo.on('close', (codice, segnale) => { Muore(`uscito (${segnale ?? codice})`); r(); }));
  processo.on('error', (e) => Muore(e.message));
  processo.stdin.on('error', (e) => Muore(e.message));
  readline.createInterface({ input: processo.stdout }).on('line', (riga) => attese.shift()?.risolvi(riga));
}

function Invia(rotta, corpo) {
  return new Promise((risolvi, rifiuta) => {
    if (morto) {
      rifiuta(morto);
      return;
    }
    attese.push({
      risolvi: (riga) => {
        const tab = riga.indexOf('\t');
        risolvi({ stato: Number(riga.slice(0, tab)), risposta: JSON.parse(riga.slice(tab + 1)) });
      },
      rifiuta,
    });
    processo.stdin.write(`${rotta}\t${JSON.stringify(corpo)}\n`);
  });
}
// The driver answers nothing to this line; the next request's reply comes once no scan runs.
function AttendiFine() {
  if (!morto) processo.stdin.write('#attendi\n');
}

const scritte = [];
const saltate = [];

function Scrivi(nome, rotta, corpo, stato, risposta) {
  const file = path.join(cartellaRisposte, `${nome}.json`);
  if (fs.existsSync(file) && JSON.parse(fs.readFileSync(file, 'utf8')).origine !== 'registrata') {
    saltate.push(`${nome}: il file scritto a mano resta`);
    return;
  }
  fs.writeFileSync(file, JSON.stringify({ origine: 'registrata', rotta, corpo, stato, risposta }, null, 2) + '\n');
  scritte.push(nome);
}

async function Passo(nome, rotta, corpo, requisito = (r, s) => s === 200 || `stato ${s}: ${r.err}`) {
  const { stato, risposta } = await Invia(rotta, corpo);
  if (stato === 404 && String(risposta.err ?? '').startsWith('non ancora implementato')) {
    saltate.push(`${nome}: ${rotta} non ancora implementato`);
    return risposta;
  }
  const manca = requisito(risposta, stato);
  if (manca !== true) {
    saltate.push(`${nome}: ${manca}`);
    return risposta;
  }
  Scrivi(nome, rotta, corpo, stato, risposta);
  return risposta;
}

async function Richiedi(rotta, corpo, stato = 200) {
  const r = await Invia(rotta, corpo);
  if (r.stato !== stato) throw new Error(`${rotta} ${JSON.stringify(corpo)}: stato ${r.stato} ${JSON.stringify(r.risposta)}`);
  return r.risposta;
}

const ritrovamento = (doc, id) => (doc.sections ?? []).flatMap((s) => s.findings ?? []).find((r) => r.id === id);
const ostile = (p) => /[<>&]/.test(p);

// The lists that the moves below refer to by position: the sets of identical files, and the
// first page of npm's cache by size.
async function Elenchi() {
  const stato = await Richiedi('/api/state', {});
  const npm = await Richiedi('/api/voci', { id: 'npm-cache', ordine: 'spazio', da: 0, quante: 100 });
  return { gruppi: (ritrovamento(stato, 'duplicates')?.groups ?? []).map((g) => g.paths), npm: npm.items.map((v) => v.path) };
}
// The check of a move that the page sends while it shows the finished state: the router's lists
// were those of that state when the move was sent.
const DalFinito = (attuali, finiti, controllo) => (r, s) =>
  (isDeepStrictEqual(attuali, finiti) ? controllo(r, s) : 'gli elenchi non sono quelli dello stato finito');

// Puts back everything the journal still holds in the Recycle Bin, and scans again.
async function TornaAllInizio() {
  const { ops } = await Richiedi('/api/log', {});
  for (const op of ops) {
    if (op.nota || !op.items.some((x) => !x.rip && x.trash)) continue;
    const r = await Richiedi('/api/restore', { op: op.id });
    if (r.errs) throw new Error(`ripristino di ${op.azione}: ${r.errs.join('; ')}`);
  }
  await Richiedi('/api/scan', {});
  AttendiFine();
}

// ---- the disk map ----
// The profile's first listing (its folders still "…"), the same once measured, a folder inside it,
// a forced refresh, a folder whose names are markup, and the two refusals. The page polls with the
// same body until "misurando" is gone, which Misurata does here.

async function Misurata(corpo) {
  for (let volta = 0; volta < 800; volta++) {
    const r = await Invia('/api/mappa', corpo);
    if (r.stato !== 200 || !r.risposta.misurando) return r;
    await new Promise((fatto) => setTimeout(fatto, 25));
  }
  throw new Error(`/api/mappa ${JSON.stringify(corpo)}: misura non finita`);
}

async function PassoMisurato(nome, corpo, requisito) {
  const { stato, risposta } = await Misurata(corpo);
  const manca = stato === 200 ? requisito(risposta) : `stato ${stato}: ${risposta.err}`;
  if (manca === true) Scrivi(nome, '/api/mappa', corpo, stato, risposta);
  else saltate.push(`${nome}: ${manca}`);
}

async function RegistraMappa() {
  const cartelle = (r) => r.items.filter((v) => v.dir).length;
  await Passo('mappa-misura', '/api/mappa', { path: '~' },
    (r, s) => (s === 200 && r.misurando === cartelle(r) && r.misurando >= 5) || `stato ${s}: misurando ${r.misurando}`);
  await PassoMisurato('mappa', { path: '~' }, (r) => (r.items.every((v) => v.size >= 0) && r.tot > 100 * MiB) || 'misure mancanti');
  await Passo('mappa-documenti-misura', '/api/mappa', { path: '~/Documents' }, (r, s) => (s === 200 && r.misurando > 0) || `stato ${s}`);
  await PassoMisurato('mappa-documenti', { path: '~/Documents' }, (r) => r.items.some((v) => v.dir && v.size > 0) || 'nessuna cartella misurata');
  await Passo('mappa-forzata', '/api/mappa', { path: '~', force: true }, (r, s) => (s === 200 && r.misurando > 0) || `stato ${s}`);
  await Misurata({ path: '~' });
  await PassoMisurato('mappa-ostile', { path: '~/AppData/Roaming/npm-cache/_cacache' },
    (r) => r.items.filter((v) => ostile(v.nome)).length >= 3 || 'nessun nome ostile');
  await Passo('mappa-fuori', '/api/mappa', { path: '~/..' }, (r, s) => s === 400 || `stato ${s}`);
  await Passo('mappa-assente', '/api/mappa', { path: '~/Documents/Manca' }, (r, s) => s === 404 || `stato ${s}`);
}

// The icons of the programs in the process and network lists, as the page asks for them: the
// native router has no shell to take icons from, so each is the empty text.
async function RegistraIconeDegliElenchi() {
  for (const [nome, risposta, elenco] of [['icone-processi', 'processi-prima', 'processi'], ['icone-rete', 'rete', 'rete']]) {
    const registrata = JSON.parse(fs.readFileSync(path.join(cartellaRisposte, `${risposta}.json`), 'utf8')).risposta;
    const keys = [...new Set(registrata[elenco].map((p) => p.icona).filter((k) => typeof k === 'string' && k !== ''))];
    await Passo(nome, '/api/icons', { keys }, (r) => (Object.keys(r.icons ?? {}).length === keys.length) || 'icone mancanti');
  }
}

// Nothing between the scratch folder's making and here can fail: from here on, whatever happens
// (the driver dying included) ends in the finally.
let riuscito = false;
try {
  PreparaMacchina();
  PreparaProgrammi();
  AvviaDriver();
  await Passo('lingua-it', '/api/lingua', { codice: 'it' });
  await Passo('stato-iniziale', '/api/state', {}, (d) => Array.isArray(d.sections) || 'nessuna sezione');
  await Passo('impostazioni', '/api/settings', {});
  await Passo('impostazioni-salvate', '/api/settings', { cache_age_days: 3, installer_age_days: 400 });
  await Passo('impostazioni-reset', '/api/settings', { reset: true });
  // Floors low enough for the scratch files.
  await Richiedi('/api/settings', { dup_min_mb: 1, large_min_mb: 50 });

  await RegistraMappa();

  // ---- a scan, caught halfway, then finished ----

  await Passo('scan-tutto', '/api/scan', {});
  // The scan has only just been queued: the coordinator is busy.
  await Passo('scan-occupato', '/api/scan', { section: 'sviluppo' }, (r, s) => s === 409 || `stato ${s}`);
  // Halfway: the developer caches done, the duplicates being sought, the large files queued.
  let inCorso = null;
  for (;;) {
    const { risposta } = await Invia('/api/state', {});
    if (!risposta.busy) break;
    const lavora = risposta.sections.find((s) => s.scanning);
    // The scanner's own progress text, not the coordinator's "starting".
    if (lavora?.id === 'duplicati' && lavora.status && lavora.status !== 'avvio…' && risposta.sections.some((s) => s.queued)
        && risposta.sections[0].scanned) {
      inCorso = risposta;
      break;
    }
  }
  if (inCorso) Scrivi('stato-in-corso', '/api/state', {}, 200, inCorso);
  else saltate.push('stato-in-corso: nessuno stato colto a metà analisi');
  AttendiFine();

  const finito = await Passo('stato-finito', '/api/state', {}, (d) => {
    const npm = ritrovamento(d, 'npm-cache');
    if (!(npm?.count > 100 && npm.count <= 200)) return 'la cache npm non ha fra 101 e 200 voci';
    if ((ritrovamento(d, 'duplicates')?.groups?.length ?? 0) < 3) return 'meno di tre gruppi di duplicati';
    if (!(ritrovamento(d, 'large-files')?.count > 0 && ritrovamento(d, 'large-old')?.count > 0)) return 'nessun file grande';
    if ((ritrovamento(d, 'apps')?.groups?.length ?? 0) < 4) return 'meno di quattro programmi installati';
    if ((ritrovamento(d, 'app-leftovers')?.groups?.length ?? 0) < 1) return 'nessuna cartella residua';
    return d.busy === false || 'ancora occupato';
  });
  for (const [ordine, da] of [['spazio', 0], ['spazio', 100], ['nome', 0], ['data', 0]]) {
    await Passo(`voci-npm-${ordine}-${da}`, '/api/voci', { id: 'npm-cache', ordine, da, quante: 100 },
      (r) => (ordine === 'nome' && r.items.filter((v) => ostile(v.path)).length < 2 ? 'nessun nome ostile in testa'
        : (r.items?.length ?? 0) >= (da === 0 ? 100 : 1) || 'pagina incompleta'));
  }
  const finiti = await Elenchi();
  const [p0, p1] = finiti.npm;
  const gruppo1 = finiti.gruppi[1];

  // ---- moves from the finished state: a selection, a whole finding, one copy kept ----

  // The copy left unticked gone from its place since the scan: moving the ticked one would leave
  // none, whether the user ticked copies or kept the one now gone. The very file comes back (a
  // file written anew in its place, even with the same bytes and time, is another file).
  const tenuta = path.join(casa, gruppo1[0].slice(2));
  const altrove = path.join(scratch, 'copia-tenuta');
  fs.renameSync(tenuta, altrove);
  await Passo('dup-scarta-ultima', '/api/dup_scarta', { id: 'duplicates', group: 1, visti: gruppo1, paths: gruppo1.slice(1) }, (r, s) => s === 409 || `stato ${s}`);
  await Passo('keep-ultima', '/api/keep', { group: 1, keep: 0, visti: gruppo1 }, (r, s) => s === 409 || `stato ${s}`);
  fs.renameSync(altrove, tenuta);
  await Passo('trash-sel', '/api/trash_sel', { sel: [{ id: 'npm-cache', path: p0 }, { id: 'npm-cache', path: p1 }, { id: 'duplicates', group: 1, visti: gruppo1 }] },
    (r, s) => (s === 200 && r.ok === 1 + gruppo1.length && r.failed === 0) || `stato ${s}: ${JSON.stringify(r)}`);
  await Passo('stato-dopo-cestino', '/api/state', {}, (d) => (ritrovamento(d, 'npm-cache').count === ritrovamento(finito, 'npm-cache').count - 2
    && ritrovamento(d, 'duplicates').groups.length === finiti.gruppi.length - 1) || 'lo stato non mostra lo spostamento');
  await Passo('voci-npm-dopo-spazio-0', '/api/voci', { id: 'npm-cache', ordine: 'spazio', da: 0, quante: 100 },
    (r) => !r.items.some((v) => v.path === p0 || v.path === p1) || 'le voci spostate sono ancora in elenco');
  // The same two items again, as a page still showing the old list would send them.
  await Passo('trash-sel-niente', '/api/trash_sel', { sel: [{ id: 'npm-cache', path: p0 }, { id: 'npm-cache', path: p1 }] },
    (r, s) => s === 400 || `stato ${s}`);
  const yarn = ritrovamento(finito, 'yarn-cache');
  await Passo('trash', '/api/trash', { id: 'yarn-cache' }, (r, s) => (s === 200 && r.ok === yarn.count && r.failed === 0) || `stato ${s}: ${JSON.stringify(r)}`);
  // The selection took the set at position 1 away; the one at position 0 is still the same.
  const gruppo0 = (await Elenchi()).gruppi[0];
  await Passo('keep', '/api/keep', { group: 0, keep: 1, visti: gruppo0 }, DalFinito(gruppo0, finiti.gruppi[0],
    (r, s) => (s === 200 && r.ok === gruppo0.length - 1) || `stato ${s}: ${JSON.stringify(r)}`));

  // ---- the journal, and undo: a whole action with one item whose place is taken, then that item ----

  const log = await Passo('log', '/api/log', {}, (r) => (r.ops?.length ?? 0) >= 3 || 'registro incompleto');
  const sel = (log.ops ?? []).find((op) => String(op.azione).startsWith('Selezione multipla'));
  if (sel && sel.items.every((x) => x.trash && !x.rip)) {
    const occupato = sel.items.length - 1;
    const posto = path.join(casa, sel.items[occupato].orig.slice(2));
    fs.writeFileSync(posto, 'arrivato dopo');
    await Passo('restore-tutto', '/api/restore', { op: sel.id },
      (r) => (r.ok === sel.items.length - 1 && r.errs?.length === 1) || JSON.stringify(r));
    await Passo('log-dopo', '/api/log', {}, (r) => {
      const dopo = r.ops.find((op) => op.id === sel.id);
      return dopo.items.findIndex((x) => !x.rip && x.trash) === occupato || 'la voce occupata non è la prima da ripristinare';
    });
    fs.rmSync(posto);
    await Passo('restore-voce', '/api/restore', { op: sel.id, index: occupato }, (r) => r.ok === 1 || JSON.stringify(r));
  } else {
    saltate.push('restore-tutto, log-dopo, restore-voce: nessuna selezione ripristinabile nel registro');
  }
  await Passo('restore-assente', '/api/restore', { op: 'nessuna' }, (r, s) => s === 400 || `stato ${s}`);

  // ---- back to the finished state: a stop halfway, a scan to the end, one copy moved ----

  await TornaAllInizio();
  await Richiedi('/api/scan', {});
  await Passo('stop', '/api/stop', {});
  AttendiFine();
  await Richiedi('/api/scan', {});
  AttendiFine();
  let adesso = await Elenchi();
  await Passo('dup-scarta', '/api/dup_scarta', { id: 'duplicates', group: 1, visti: gruppo1, paths: gruppo1.slice(1) }, DalFinito(adesso.gruppi, finiti.gruppi,
    (r, s) => (s === 200 && r.ok === gruppo1.length - 1) || `stato ${s}: ${JSON.stringify(r)}`));

  // ---- three items picked, one deleted and one rewritten on disk since the scan ----

  adesso = await Elenchi();
  const [resta, sparisce, cambia] = finiti.npm.slice(2, 5);
  const suDisco = (display) => path.join(casa, display.slice(2));
  const originali = [sparisce, cambia].map((p) => ({ p: suDisco(p), byte: fs.readFileSync(suDisco(p)), t: fs.statSync(suDisco(p)).mtime }));
  fs.rmSync(suDisco(sparisce));
  fs.appendFileSync(suDisco(cambia), 'scritto dopo');
  await Passo('trash-sel-misto', '/api/trash_sel', { sel: [resta, sparisce, cambia].map((p) => ({ id: 'npm-cache', path: p })) },
    DalFinito(adesso.npm, finiti.npm, (r, s) => (s === 200 && r.ok === 1 && r.failed === 0 && r.cambiati?.length === 1) || `stato ${s}: ${JSON.stringify(r)}`));
  for (const f of originali) {
    fs.writeFileSync(f.p, f.byte);
    fs.utimesSync(f.p, f.t, f.t);
  }

  // ---- a copy of the first set rewritten since the scan: keeping one copy of that set is refused
  // whole, keeping the first copy of every set leaves that set as it is ----

  await TornaAllInizio();
  adesso = await Elenchi();
  const riscritta = suDisco(finiti.gruppi[0][2]);
  const riscrittaPrima = { byte: fs.readFileSync(riscritta), t: fs.statSync(riscritta).mtime };
  fs.appendFileSync(riscritta, 'scritto dopo');
  await Passo('keep-cambiato', '/api/keep', { group: 0, keep: 1, visti: finiti.gruppi[0] }, DalFinito(adesso.gruppi, finiti.gruppi,
    (r, s) => (s === 409 && r.cambiati?.length === 1) || `stato ${s}: ${JSON.stringify(r)}`));
  // The spare copies of that set picked: the rewritten one is named changed, the other held with it.
  await Passo('trash-sel-trattenuto', '/api/trash_sel', { sel: [{ id: 'duplicates', group: 0, visti: finiti.gruppi[0] }] },
    DalFinito(adesso.gruppi, finiti.gruppi, (r, s) => (s === 400 && r.codice === 'piano.niente' && r.cambiati?.length === 1 &&
      r.trattenuti?.length === finiti.gruppi[0].length - 2) || `stato ${s}: ${JSON.stringify(r)}`));
  const altreCopie = finiti.gruppi.slice(1).reduce((n, g) => n + g.length - 1, 0);
  await Passo('keep-all-cambiato', '/api/keep_all', {}, DalFinito(adesso.gruppi, finiti.gruppi,
    (r, s) => (s === 200 && r.ok === altreCopie && r.cambiati?.length === 1) || `stato ${s}: ${JSON.stringify(r)}`));
  fs.writeFileSync(riscritta, riscrittaPrima.byte);
  fs.utimesSync(riscritta, riscrittaPrima.t, riscrittaPrima.t);

  // ---- the copy to keep rewritten since the scan; a page showing an older list; an item picked
  // twice ----

  await TornaAllInizio();
  adesso = await Elenchi();
  const daTenere = suDisco(finiti.gruppi[0][0]);
  const daTenerePrima = { byte: fs.readFileSync(daTenere), t: fs.statSync(daTenere).mtime };
  fs.appendFileSync(daTenere, 'scritto dopo');
  await Passo('keep-tenuta-cambiata', '/api/keep', { group: 0, keep: 0, visti: finiti.gruppi[0] }, DalFinito(adesso.gruppi, finiti.gruppi,
    (r, s) => (s === 409 && r.codice === 'piano.tenuta_cambiata' && r.trattenuti?.length === finiti.gruppi[0].length - 1) || `stato ${s}: ${JSON.stringify(r)}`));
  fs.writeFileSync(daTenere, daTenerePrima.byte);
  fs.utimesSync(daTenere, daTenerePrima.t, daTenerePrima.t);
  // The page still shows the sets in the order of an earlier scan: the second set where the first now is.
  await Passo('keep-elenco-cambiato', '/api/keep', { group: 0, keep: 0, visti: finiti.gruppi[1] }, DalFinito(adesso.gruppi, finiti.gruppi,
    (r, s) => (s === 409 && r.codice === 'piano.elenco_cambiato') || `stato ${s}: ${JSON.stringify(r)}`));
  await Passo('trash-sel-doppi', '/api/trash_sel', { sel: [{ id: 'npm-cache', path: p0 }, { id: 'npm-cache', path: p0 }] },
    DalFinito(adesso.npm, finiti.npm, (r, s) => (s === 200 && r.ok === 1 && r.doppi?.length === 1) || `stato ${s}: ${JSON.stringify(r)}`));

  // ---- again, through a scan of one section: the first copy of every set kept ----

  await TornaAllInizio();
  await Passo('scan-sezione', '/api/scan', { section: 'duplicati' });
  AttendiFine();
  adesso = await Elenchi();
  const copie = finiti.gruppi.reduce((n, g) => n + g.length - 1, 0);
  await Passo('keep-all', '/api/keep_all', {}, DalFinito(adesso.gruppi, finiti.gruppi,
    (r, s) => (s === 200 && r.ok === copie) || `stato ${s}: ${JSON.stringify(r)}`));

  // ---- installed programs and leftovers, from the finished state: a Store app, a program's own
  // uninstaller with the journal note it leaves, a leftover folder to the Recycle Bin ----

  await TornaAllInizio();
  const prima = await Richiedi('/api/state', {});
  const nomiGruppi = (doc, id) => (ritrovamento(doc, id)?.groups ?? []).map((g) => g.name);
  const comeFinito = (id, controllo) => (r, s) =>
    (isDeepStrictEqual(nomiGruppi(prima, id), nomiGruppi(finito, id)) ? controllo(r, s) : `${id}: non è quello dello stato finito`);
  const programma = (nome) => nomiGruppi(finito, 'apps').indexOf(nome);
  const visti = (id, indice) => ritrovamento(finito, id).groups[indice].paths;
  await Passo('trash-group-store', '/api/trash_group', { id: 'apps', group: programma('Note Rapide'), visti: visti('apps', programma('Note Rapide')) },
    comeFinito('apps', (r, s) => (s === 200 && r.impostazioni === true) || `stato ${s}: ${JSON.stringify(r)}`));
  await Passo('trash-group-avviato', '/api/trash_group', { id: 'apps', group: programma('Editor Prova'), visti: visti('apps', programma('Editor Prova')) },
    comeFinito('apps', (r, s) => (s === 200 && r.avviato === true) || `stato ${s}: ${JSON.stringify(r)}`));
  await Passo('log-nota', '/api/log', {}, (r) => (r.ops?.[0]?.nota === true && r.ops[0].azione.endsWith('Editor Prova'))
    || 'nessuna nota di disinstallazione in testa al registro');
  // A save written into the leftover since the scan, its folder dated back: the group is refused
  // whole and named. With the save gone and the date back it is as the scan saw it again.
  const salvataggi = path.join(casa, 'AppData/Roaming/GiocoAbbandonato/salvataggi');
  const salvato = path.join(salvataggi, 'slot2.sav');
  fs.writeFileSync(salvato, 'partita di ieri');
  Data(salvataggi, 400);
  await Passo('trash-group-cambiato', '/api/trash_group', { id: 'app-leftovers', group: 0, visti: visti('app-leftovers', 0) },
    comeFinito('app-leftovers', (r, s) => (s === 409 && r.cambiati?.length === 1) || `stato ${s}: ${JSON.stringify(r)}`));
  fs.rmSync(salvato);
  Data(salvataggi, 400);
  await Passo('trash-group-residui', '/api/trash_group', { id: 'app-leftovers', group: 0, visti: visti('app-leftovers', 0) },
    comeFinito('app-leftovers', (r, s) => (s === 200 && r.ok === 1 && r.failed === 0) || `stato ${s}: ${JSON.stringify(r)}`));

  // ---- processes and network ----

  await RegistraStrumentiDiSistema();
  await RegistraIconeDegliElenchi();

  // ---- the language, over the finished state ----

  await TornaAllInizio();
  await Passo('lingua-en', '/api/lingua', { codice: 'en' });
  await Passo('stato-en', '/api/state', {}, (d) => (d.lingua === 'en' && ritrovamento(d, 'npm-cache')?.count > 0) || 'lingua non cambiata');
  await Passo('lingua-rifiutata', '/api/lingua', { codice: 'xx' }, (r, s) => s === 400 || `stato ${s}`);
  // Everything scanned again, in either language: at the first look after the start, the sections
  // not done yet have lost their findings. The English scan's findings, on a page back in Italian,
  // keep the words of their scan.
  const riscansione = (lingua) => (d) => (d.lingua === lingua && d.busy && d.sections.some((s) => s.queued))
    || 'nessuna analisi colta appena partita';
  await Richiedi('/api/scan', {});
  await Passo('stato-riscansione-en', '/api/state', {}, riscansione('en'));
  AttendiFine();
  await Richiedi('/api/lingua', { codice: 'it' });
  await Passo('stato-analisi-en', '/api/state', {}, (d) => (d.lingua === 'it'
    && d.sections.filter((s) => s.findings.length).every((s) => s.lingua === 'en')) || 'sezioni non analizzate in inglese');
  await Richiedi('/api/scan', {});
  await Passo('stato-riscansione', '/api/state', {}, riscansione('it'));
  AttendiFine();

  // ---- startup entries: one of the user's switched off and on again, one for all users whose
  // approval the native stand-in refuses, as a user who says no ----

  PreparaAvvio();
  await Richiedi('/api/lingua', { codice: 'it' });
  await Richiedi('/api/scan', { section: 'avvio' });
  AttendiFine();
  const avvio = await Passo('stato-avvio', '/api/state', {}, (d) => ((ritrovamento(d, 'startup-user')?.groups?.length ?? 0) >= 4
    && (ritrovamento(d, 'startup-system')?.groups?.length ?? 0) >= 3 && ritrovamento(d, 'startup-user').groups.some((g) => g.spento))
    || 'voci di avvio mancanti');
  const accesa = (ritrovamento(avvio, 'startup-user')?.groups ?? []).findIndex((g) => !g.spento);
  // As the page names an entry: its place, and the key and value name it showed there.
  const VoceAvvio = (id, i) => {
    const g = ritrovamento(avvio, id)?.groups?.[i] ?? {};
    return { id, group: i, chiave: g.chiave, nome: g.nome_valore };
  };
  await Passo('avvio-spegni', '/api/avvio', { voci: [VoceAvvio('startup-user', accesa)], attivo: false },
    (r, s) => (s === 200 && r.ok === 1 && r.err === undefined) || `stato ${s}: ${JSON.stringify(r)}`);
  await Passo('stato-avvio-spenta', '/api/state', {}, (d) => ritrovamento(d, 'startup-user').groups[accesa].spento === true || 'non risulta spenta');
  await Passo('avvio-accendi', '/api/avvio', { voci: [VoceAvvio('startup-user', accesa)], attivo: true },
    (r, s) => (s === 200 && r.ok === 1) || `stato ${s}: ${JSON.stringify(r)}`);
  await Passo('avvio-rifiutata', '/api/avvio', { voci: [VoceAvvio('startup-system', 0)], attivo: false },
    (r, s) => (s === 200 && r.ok === 0 && typeof r.err === 'string') || `stato ${s}: ${JSON.stringify(r)}`);
  // A scan since the page's last look put a new entry first: the page still names the entry it
  // showed at that place, and nothing is switched; in either language. Then the list as it was.
  await Richiedi('/api/lingua', { codice: 'en' });
  await Passo('stato-avvio-en', '/api/state', {}, (d) => d.lingua === 'en' || 'lingua non cambiata');
  await Richiedi('/api/lingua', { codice: 'it' });
  PreparaAvvio(true);
  await Richiedi('/api/scan', { section: 'avvio' });
  AttendiFine();
  const cambiata = (r, s) => (s === 409 && r.codice === 'avvio.voce_cambiata') || `stato ${s}: ${JSON.stringify(r)}`;
  await Passo('avvio-cambiata', '/api/avvio', { voci: [VoceAvvio('startup-user', accesa)], attivo: false }, cambiata);
  await Richiedi('/api/lingua', { codice: 'en' });
  await Passo('avvio-cambiata-en', '/api/avvio', { voci: [VoceAvvio('startup-user', accesa)], attivo: false }, cambiata);
  await Richiedi('/api/lingua', { codice: 'it' });
  PreparaAvvio();
  await Richiedi('/api/scan', { section: 'avvio' });
  AttendiFine();

  // ---- maintenance: the list, an elevated action that the native stand-in's user refuses, and
  // the icon cache cleared while Explorer, which the native build cannot start, does not come back ----

  PreparaStrumenti();
  await Passo('manutenzione-elenco', '/api/manutenzione/elenco', {}, (r) => r.attivita?.length === 10 || 'elenco incompleto');
  await Richiedi('/api/lingua', { codice: 'en' });
  await Passo('manutenzione-elenco-en', '/api/manutenzione/elenco', {}, (r) => r.attivita?.[0]?.nome !== undefined || 'elenco incompleto');
  await Richiedi('/api/lingua', { codice: 'it' });
  await Passo('manutenzione-ricerca', '/api/manutenzione', { task: 'ricerca' }, (r, s) => (s === 400 && typeof r.err === 'string') || `stato ${s}`);
  await Passo('manutenzione-icone', '/api/manutenzione', { task: 'icone' },
    (r, s) => (s === 400 && /\n.*2/.test(r.err ?? '')) || `stato ${s}: ${JSON.stringify(r)}`);

  // ---- tweaks: the state, one switched on, the state after, a value the choice does not have ----

  await Passo('regolazioni', '/api/regolazioni', {}, (r) => (r.regole?.length === 7 && r.valori?.percorso_completo === null
    && r.valori?.estensioni === false) || JSON.stringify(r.valori));
  await Passo('regolazioni-estensioni', '/api/regolazioni', { chiave: 'estensioni', valore: true }, (r) => r.ok === true || JSON.stringify(r));
  await Passo('regolazioni-dopo', '/api/regolazioni', {}, (r) => r.valori?.estensioni === true || 'non risulta cambiata');
  await Passo('regolazioni-rifiutata', '/api/regolazioni', { chiave: 'apri_esplora', valore: 9 }, (r, s) => s === 400 || `stato ${s}`);

  // ---- battery: none, then one on battery power, read again after its charge dropped ----

  await Passo('batteria-assente', '/api/batteria', {}, (r) => r.presente === false || 'batteria presente');
  Batteria(76, 8040);
  await Passo('batteria', '/api/batteria', {}, (r) => (r.presente && r.capacita > 0 && r.tensione > 0) || JSON.stringify(r));
  Batteria(75, 7920);
  await Passo('batteria-viva', '/api/batteria/viva', {}, (r) => r.carica === 75 || JSON.stringify(r));
  // ---- the firewall: none at first, then the stand-in rule set; the change list the page tests
  // send, refused by the native stand-in as a user who says no, and the rule set as the batch
  // would have left it ----

  await Passo('firewall-assente', '/api/firewall', {}, (r) => r.disponibile === false || 'il firewall risponde');
  PreparaFirewall(RegoleFirewall(), ProfiliFirewall);
  const fw = await Passo('firewall', '/api/firewall', {}, (r) => (r.disponibile === true && r.elenco.length >= 6
    && r.elenco.some((p) => p.rimovibile) && r.elenco.some((p) => !p.permesso) && r.elenco.some((p) => p.nome.includes('<img')))
    || 'stato del firewall incompleto');
  await Passo('firewall-scegli-annullato', '/api/firewall/scegli', {}, (r) => r.annullato === true || JSON.stringify(r));
  const spento = fw.elenco?.find((p) => p.permesso && !p.rimovibile);
  const rimovibile = fw.elenco?.find((p) => p.rimovibile && p.permesso);
  if (spento && rimovibile) {
    const azioni = [
      { tipo: 'programma', percorso: spento.percorso, valore: false },
      { tipo: 'dominio', valore: false },
      { tipo: 'crea', percorso: '~/AppData/Local/Giochi/gioco.exe', valore: false, verso: 'entrata' },
      { tipo: 'rimuovi', percorso: rimovibile.percorso },
    ];
    await Passo('firewall-applica-rifiutata', '/api/firewall/applica', { azioni },
      (r, s) => (s === 200 && r.ok === false && typeof r.err === 'string') || `stato ${s}: ${JSON.stringify(r)}`);
    // What netsh would have left: the first program's rules off, the domain profile off, our new
    // rule for the chosen program, our rules of the other program gone.
    const nostra = (r) => r.nome.startsWith(`Torvin ${Em}`);
    const stesso = (r, p) => p.startsWith('C:/') && r.programma.replaceAll('"', '').replaceAll('\\', '/').toLowerCase() === p.toLowerCase();
    const dopo = RegoleFirewall()
      .filter((r) => !(nostra(r) && stesso(r, rimovibile.percorso)))
      .map((r) => (stesso(r, spento.percorso) ? { ...r, attiva: false } : r));
    dopo.push({ nome: `Torvin ${Em} gioco (in entrata, blocca)`, programma: FirewallGioco(), attiva: true, verso: 1, azione: 0 });
    PreparaFirewall(dopo, ProfiliFirewall.map((p) => (p.tipo === 1 ? { ...p, acceso: false } : p)));
    await Passo('firewall-dopo', '/api/firewall', {}, (r) => (r.interruttori?.[0]?.valore === false
      && r.elenco.some((p) => p.percorso === '~/AppData/Local/Giochi/gioco.exe')
      && !r.elenco.find((p) => p.percorso === spento.percorso)?.permesso
      && !r.elenco.find((p) => p.percorso === rimovibile.percorso)?.rimovibile) || 'le modifiche non risultano');
  } else {
    saltate.push('firewall-applica-rifiutata, firewall-dopo: nessun programma adatto nello stato registrato');
  }

  // ---- updates ----

  await RegistraAggiornamenti();

  // ---- general cleaning and privacy ----

  await RegistraPuliziaEPrivacy();
  await RegistraQuotaDuplicati();
  await RegistraUltimaCopia();
  await RegistraSceltaDoppia();
  for (const lingua of ['it', 'en']) await RegistraRegistroRifiutato(lingua);
  // Last, since every journal read after it would list the old entries.
  await RegistraRegistroLungo(finito);
  riuscito = true;
} finally {
  if (processo) {
    processo.stdin.end();
    if (!riuscito) processo.kill();
    await chiuso;
  }
  fs.rmSync(scratch, { recursive: true, force: true });
  Riepilogo();
}

// What was written, even when a failure stopped the run halfway.
function Riepilogo() {
  console.log(`registrate (${scritte.length}): ${scritte.join(', ') || '-'}`);
  console.log(`saltate (${saltate.length}):`);
  for (const s of saltate) console.log(`  ${s}`);
  const aMano = fs.readdirSync(cartellaRisposte).filter((f) => f.endsWith('.json'))
    .map((f) => [f.slice(0, -5), JSON.parse(fs.readFileSync(path.join(cartellaRisposte, f), 'utf8')).origine])
    .filter(([, o]) => o !== 'registrata');
  console.log(`scritte a mano (${aMano.length}):`);
  for (const [nome, origine] of aMano) console.log(`  ${nome}: ${origine}`);
}
