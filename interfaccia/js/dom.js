// Building elements. Every text, above all the engine's (file names come from the user's disk),
// goes in as a text node: nothing here parses HTML.

export function El(tag, proprieta = {}, ...figli) {
  const e = document.createElement(tag);
  for (const [nome, valore] of Object.entries(proprieta)) {
    if (valore === undefined || valore === null || valore === false) continue;
    if (nome.startsWith('on') && typeof valore === 'function') {
      e.addEventListener(nome.slice(2), valore);
    } else if (nome === 'classe') {
      e.className = Array.isArray(valore) ? valore.filter(Boolean).join(' ') : valore;
    } else if (nome === 'testo') {
      e.textContent = String(valore);
    } else if (nome === 'checked' || nome === 'disabled' || nome === 'value' || nome === 'hidden') {
      e[nome] = valore;
    } else {
      e.setAttribute(nome, valore === true ? '' : String(valore));
    }
  }
  Aggiungi(e, figli);
  return e;
}

export function Aggiungi(padre, figli) {
  for (const f of figli.flat(Infinity)) {
    if (f === undefined || f === null || f === false) continue;
    padre.append(f instanceof Node ? f : document.createTextNode(String(f)));
  }
  return padre;
}

export function Svuota(e, ...figli) {
  e.replaceChildren();
  return Aggiungi(e, figli);
}

// A bar whose filled part shows `parte` of `tutto`; width through the CSSOM, which the
// content security policy allows where style attributes are refused. With `testo` the bar is
// an image that says it; without, it only repeats a figure written beside it.
export function Barra(parte, tutto, classe = '', testo = '') {
  const riempita = El('span', { classe: 'barra-piena' });
  const quota = tutto > 0 ? Math.max(0, Math.min(1, parte / tutto)) : 0;
  riempita.style.width = (quota * 100).toFixed(2) + '%';
  return testo ? El('span', { classe: ['barra', classe], role: 'img', 'aria-label': testo }, riempita)
    : El('span', { classe: ['barra', classe], 'aria-hidden': 'true' }, riempita);
}

// The largest `campo` of a list, the `tutto` of its bars; 0 for an empty list.
export function Massimo(elenco, campo) {
  return elenco.reduce((m, x) => Math.max(m, Number(x[campo]) || 0), 0);
}

// Resolves once the frame drawn so far has been painted: the host may hold the window while it
// answers a long request, so what says "busy" is shown before that request leaves.
export function Dipinto() {
  return new Promise((risolvi) => requestAnimationFrame(() => setTimeout(risolvi, 0)));
}

// A path on one line that takes the room it is given. Where that is too little, its middle gives
// way: the start and the file name stay in sight, and the whole path is its title.
export function Percorso(testo, classe = '') {
  const s = String(testo ?? '');
  const taglio = Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\')) + 1;
  return El('span', { classe: ['percorso', 'tagliabile', classe], title: s },
    El('span', { classe: 'inizio', testo: s.slice(0, taglio) }),
    El('span', { classe: 'fine', testo: s.slice(taglio) }));
}

// One line of a list of paths: the path (with what goes under it) takes the room, and the labels
// and buttons after it sit at its end while they fit beside it, else on a line below it.
export function Riga(testo, ...comandi) {
  return El('div', { classe: 'riga' }, testo, El('span', { classe: 'comandi' }, comandi));
}
