// Records the reply fixtures of the page tests from the real router, through the request driver
// (tests/driver/api_driver.cpp: "route<TAB>json" in, "status<TAB>reply" out), over a scratch
// machine laid out so that the scan sections built so far find something of every kind the tests
// look at: developer caches, sets of identical files, large files.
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
function PreparaAvvio() {
  const run = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run';
  const approvato = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run';
  const registro = {
    HKCU: {
      [run]: [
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
      TZ: 'UTC', LANG: 'C.UTF-8',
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

  await Passo('dup-scarta-ultima', '/api/dup_scarta', { id: 'duplicates', group: 1, paths: gruppo1 }, (r, s) => s === 409 || `stato ${s}`);
  await Passo('trash-sel', '/api/trash_sel', { sel: [{ id: 'npm-cache', path: p0 }, { id: 'npm-cache', path: p1 }, { id: 'duplicates', group: 1 }] },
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
  await Passo('keep', '/api/keep', { group: 0, keep: 1 }, DalFinito(gruppo0, finiti.gruppi[0],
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
  await Passo('dup-scarta', '/api/dup_scarta', { id: 'duplicates', group: 1, paths: gruppo1.slice(1) }, DalFinito(adesso.gruppi, finiti.gruppi,
    (r, s) => (s === 200 && r.ok === gruppo1.length - 1) || `stato ${s}: ${JSON.stringify(r)}`));

  // ---- again, through a scan of one section: the first copy of every set kept ----

  await TornaAllInizio();
  await Passo('scan-sezione', '/api/scan', { section: 'duplicati' });
  AttendiFine();
  adesso = await Elenchi();
  const copie = finiti.gruppi.reduce((n, g) => n + g.length - 1, 0);
  await Passo('keep-all', '/api/keep_all', {}, DalFinito(adesso.gruppi, finiti.gruppi,
    (r, s) => (s === 200 && r.ok === copie) || `stato ${s}: ${JSON.stringify(r)}`));

  // ---- processes and network ----

  await RegistraStrumentiDiSistema();
  await RegistraIconeDegliElenchi();

  // ---- the language, over the finished state ----

  await TornaAllInizio();
  await Passo('lingua-en', '/api/lingua', { codice: 'en' });
  await Passo('stato-en', '/api/state', {}, (d) => (d.lingua === 'en' && ritrovamento(d, 'npm-cache')?.count > 0) || 'lingua non cambiata');
  await Passo('lingua-rifiutata', '/api/lingua', { codice: 'xx' }, (r, s) => s === 400 || `stato ${s}`);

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
  await Passo('avvio-spegni', '/api/avvio', { voci: [{ id: 'startup-user', group: accesa }], attivo: false },
    (r, s) => (s === 200 && r.ok === 1 && r.err === undefined) || `stato ${s}: ${JSON.stringify(r)}`);
  await Passo('stato-avvio-spenta', '/api/state', {}, (d) => ritrovamento(d, 'startup-user').groups[accesa].spento === true || 'non risulta spenta');
  await Passo('avvio-accendi', '/api/avvio', { voci: [{ id: 'startup-user', group: accesa }], attivo: true },
    (r, s) => (s === 200 && r.ok === 1) || `stato ${s}: ${JSON.stringify(r)}`);
  await Passo('avvio-rifiutata', '/api/avvio', { voci: [{ id: 'startup-system', group: 0 }], attivo: false },
    (r, s) => (s === 200 && r.ok === 0 && typeof r.err === 'string') || `stato ${s}: ${JSON.stringify(r)}`);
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
