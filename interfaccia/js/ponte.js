// The only road to the engine: a request goes out as JSON text through the bridge object that the
// host injects into every document, and its reply comes back as a call of __apiDone with the id,
// the status and the reply's JSON text.

const attese = new Map();
let prossimo = 1;

window.__apiDone = (id, stato, testo) => {
  const risolvi = attese.get(id);
  if (!risolvi) return;
  attese.delete(id);
  let corpo;
  try {
    corpo = JSON.parse(testo);
  } catch {
    corpo = null;
  }
  if (corpo === null || typeof corpo !== 'object' || Array.isArray(corpo)) corpo = { err: String(testo) };
  risolvi({ stato: Number(stato), corpo });
};

export function PonteDisponibile() {
  return Boolean(window.__torvinPonte && window.__torvinPonte.api);
}

// Resolves with {stato, corpo}; never rejects. Requests are answered in the order they are sent.
export function Chiedi(rotta, corpo = {}) {
  if (!PonteDisponibile()) return Promise.resolve({ stato: 0, corpo: { err: 'ponte assente', codice: 'pagina.senza_ponte' } });
  const id = prossimo;
  prossimo = prossimo >= 0x7fffffff ? 1 : prossimo + 1;
  return new Promise((risolvi) => {
    attese.set(id, risolvi);
    window.__torvinPonte.api.postMessage(JSON.stringify({ id, path: rotta, body: corpo }));
  });
}

// Window commands: "ready", "quit", "restart".
export function Comando(testo) {
  if (window.__torvinPonte && window.__torvinPonte.torvin) window.__torvinPonte.torvin.postMessage(testo);
}
