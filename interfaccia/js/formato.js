// The engine's own display forms, for the figures the page adds up itself (a selection's bytes,
// a journal entry's bytes and time), and counts in the page's language.

import { Lingua } from './testi.js';

const unita = ['B', 'KiB', 'MiB', 'GiB', 'TiB'];

export function Peso(byte) {
  let v = Number(byte) || 0;
  for (const u of unita) {
    if (Math.abs(v) < 1024) return u === 'B' ? `${Math.trunc(v)} B` : `${v.toFixed(1)} ${u}`;
    v *= 0.0009765625;
  }
  return `${v.toFixed(1)} PiB`;
}

const due = (n) => String(n).padStart(2, '0');

// yyyy-MM-dd HH:mm in local time; "-" when the time is not positive.
export function Data(secondi) {
  const s = Number(secondi);
  if (!(s > 0)) return '-';
  const d = new Date(Math.trunc(s * 1000));
  if (Number.isNaN(d.getTime())) return '-';
  return `${d.getFullYear()}-${due(d.getMonth() + 1)}-${due(d.getDate())} ${due(d.getHours())}:${due(d.getMinutes())}`;
}

// yyyy-MM-dd in local time; "-" when the time is not positive.
export function Giorno(secondi) {
  const d = Data(secondi);
  return d === '-' ? d : d.slice(0, 10);
}

// The last part of a display path ("~/Downloads/x.zip" -> "x.zip").
export function NomeFile(percorso) {
  const s = String(percorso ?? '');
  const i = Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\'));
  return i >= 0 ? s.slice(i + 1) : s;
}

const numeri = new Map();

// A count of items or entries with the thousands separator of the page's language: "21,003" in
// English, "21.003" in Italian, which leaves four digits whole ("1500").
export function Conteggio(n) {
  const lingua = Lingua();
  if (!numeri.has(lingua)) numeri.set(lingua, new Intl.NumberFormat(lingua, { maximumFractionDigits: 0 }));
  return numeri.get(lingua).format(Number(n) || 0);
}
