// How much a selection holds, counted as the move will count it: a file picked in two sections
// (an old installer that is also the spare copy of a set) is one file, and what lies inside a
// picked folder goes with that folder. The page knows paths, not the disk's identities: a file is
// told by its exact form where the engine sends one, else by its display path, as the scan wrote
// it in every finding.

// {n, byte} of a list of picks, each {percorsi: [{chiave, path, byte}], resto}: `resto` is what the
// page was not sent of a pick, {n, byte} (a whole finding lists only its first items in the state
// document), and counts as files of its own.
export function Conta(parti) {
  const unici = new Map();
  let n = 0;
  let byte = 0;
  for (const parte of parti) {
    for (const p of parte.percorsi) if (!unici.has(p.chiave)) unici.set(p.chiave, p);
    n += Math.max(0, Number(parte.resto?.n) || 0);
    byte += Math.max(0, Number(parte.resto?.byte) || 0);
  }
  const mostrati = new Set([...unici.values()].map((p) => p.path));
  for (const p of unici.values()) {
    if (DentroUnaScelta(p.path, mostrati)) continue;
    n += 1;
    byte += Math.max(0, Number(p.byte) || 0);
  }
  return { n, byte };
}

// Whether a folder above `percorso` is itself picked: each of its parents is looked up once, so
// the cost is the path's length, not the selection's.
function DentroUnaScelta(percorso, mostrati) {
  const s = String(percorso);
  for (let i = s.length - 1; i > 0; i--) {
    if ((s[i] === '/' || s[i] === '\\') && mostrati.has(s.slice(0, i))) return true;
  }
  return false;
}
