// The firewall page: the three network types with their state, the programs that have rules with
// their counts per direction and per action, and a chooser for a program that needs a new rule.
// Switches and buttons only prepare changes; the changes go out together in one request, which
// the engine runs as one elevated batch, so Windows asks for approval once.

import { Avviso, AvvisoErrore } from '../contesto.js';
import { Chiedi } from '../ponte.js';
import { El, Percorso, Svuota } from '../dom.js';
import { Conteggio } from '../formato.js';
import { Parole } from '../esiti.js';
import { T } from '../testi.js';

// The page's own state, kept while the user moves between pages.
const stato = {
  dati: null,            // the last reply of "/api/firewall"
  modifiche: new Map(),  // key -> {azione: entry of "azioni", testo: () => what it does, in words}
  scelto: null,          // {percorso, nome} from the chooser
  inCorso: false,        // an "applica" is waiting for the engine
};

let radice = null;

export function VistaFirewall(titolo) {
  radice = El('div', { classe: 'firewall' }, El('p', { classe: 'caricamento', testo: T('rit.caricamento') }));
  const vista = El('section', { classe: 'vista-firewall' },
    El('header', { classe: 'testata' },
      El('div', {}, El('h1', { testo: titolo })),
      El('button', { type: 'button', classe: 'aggiorna', testo: T('az.aggiorna'), onclick: () => Carica() })),
    radice);
  if (stato.dati) Disegna();
  Carica();
  return vista;
}

async function Carica() {
  const risposta = await Chiedi('/api/firewall');
  if (risposta.stato !== 200) {
    AvvisoErrore(risposta);
    return;
  }
  stato.dati = risposta.corpo;
  Disegna();
}

function Disegna() {
  if (!radice) return;
  const d = stato.dati;
  if (!d.disponibile) {
    Svuota(radice, El('p', { classe: 'errore non-disponibile', testo: T('fw.non_disponibile', Parole(d)) }));
    return;
  }
  Svuota(radice,
    El('p', { classe: 'descrizione', testo: d.testata }),
    El('p', { classe: 'rete-attuale', testo: d.stat }),
    Profili(d),
    Programmi(d),
    d.puo_creare ? NuovaRegola() : null,
    Modifiche());
}

// ---- the changes being prepared ----

function Prepara(chiave, azione, testo) {
  stato.modifiche.set(chiave, { azione, testo });
  Disegna();
}

function Togli(chiave) {
  stato.modifiche.delete(chiave);
  Disegna();
}

// A switch shows the value it will have once the changes are applied; set back, its change goes.
function Interruttore({ chiave, attuale, etichetta, azione, testo }) {
  const prevista = stato.modifiche.get(chiave);
  const valore = prevista ? prevista.azione.valore : attuale;
  return El('label', { classe: 'interruttore' },
    El('input', { type: 'checkbox', role: 'switch', checked: valore, disabled: stato.inCorso, 'aria-label': etichetta,
      onchange: (ev) => {
        const nuovo = ev.target.checked;
        if (nuovo === attuale) Togli(chiave);
        else Prepara(chiave, azione(nuovo), () => testo(nuovo));
      } }),
    El('span', { classe: 'cursore', 'aria-hidden': 'true' }));
}

function DaApplicare(chiave) {
  return stato.modifiche.has(chiave) ? El('span', { classe: 'etichetta da-applicare', testo: T('fw.da_applicare') }) : null;
}

// ---- network types ----

function Profili(d) {
  const interruttori = Array.isArray(d.interruttori) ? d.interruttori : [];
  return El('section', { classe: 'pannello profili' },
    El('h2', { testo: T('fw.profili') }),
    El('div', { classe: 'riga-fw profilo', 'data-id': 'attivo' },
      El('div', { classe: 'corpo' },
        El('header', {},
          El('strong', { classe: 'nome', testo: T('fw.tutti') }),
          StatoEtichetta(d.attivo, 'fw.acceso', 'fw.spento'),
          DaApplicare('attivo')),
        El('p', { classe: 'nota', testo: d.nota_attivo })),
      Interruttore({ chiave: 'attivo', attuale: Boolean(d.attivo), etichetta: T('fw.tutti'),
        azione: (valore) => ({ tipo: 'attivo', valore }), testo: (valore) => T(valore ? 'fw.m.attivo.si' : 'fw.m.attivo.no') })),
    interruttori.map((p) => El('div', { classe: 'riga-fw profilo', 'data-id': p.id },
      El('div', { classe: 'corpo' },
        El('header', {},
          El('strong', { classe: 'nome', testo: p.nome }),
          StatoEtichetta(p.valore, 'fw.acceso', 'fw.spento'),
          DaApplicare(`profilo|${p.id}`)),
        El('p', { classe: 'nota', testo: p.nota })),
      Interruttore({ chiave: `profilo|${p.id}`, attuale: Boolean(p.valore), etichetta: T('fw.interruttore', p.nome),
        azione: (valore) => ({ tipo: p.id, valore }), testo: (valore) => T(valore ? 'fw.m.profilo.si' : 'fw.m.profilo.no', NomeProfilo(p)) }))));
}

// A network type's name as the engine's latest reply words it, for a change prepared before.
function NomeProfilo(p) {
  return (Array.isArray(stato.dati?.interruttori) ? stato.dati.interruttori : []).find((x) => x.id === p.id)?.nome ?? p.nome;
}

function StatoEtichetta(acceso, si, no) {
  return El('span', { classe: ['etichetta', 'stato', acceso ? 'attiva' : 'spenta'], testo: T(acceso ? si : no) });
}

// ---- programs ----

function Programmi(d) {
  const elenco = Array.isArray(d.elenco) ? d.elenco : [];
  return El('section', { classe: 'pannello programmi' },
    El('h2', { testo: T('fw.programmi', Conteggio(elenco.length)) }),
    El('p', { classe: 'nota', testo: d.nota_elenco }),
    elenco.length ? null : El('p', { classe: 'vuoto', testo: T('fw.nessun_programma') }),
    El('div', { classe: 'elenco-fw' }, elenco.map((p, i) => Programma(p, i))));
}

function Programma(p, i) {
  const chiave = `programma|${p.percorso}`;
  const rimuovi = `rimuovi|${p.percorso}`;
  return El('div', { classe: ['riga-fw', 'programma-fw', !p.permesso && 'spenta'], 'data-indice': i },
    El('div', { classe: 'corpo' },
      El('header', {},
        El('strong', { classe: 'nome', testo: p.nome }),
        StatoEtichetta(p.permesso, 'fw.regole_attive', 'fw.regole_spente'),
        DaApplicare(chiave)),
      Percorso(p.percorso),
      El('ul', { classe: 'conti' }, (Array.isArray(p.etichette) ? p.etichette : []).map((e) => El('li', { classe: 'etichetta', testo: e }))),
      p.rimovibile
        ? El('p', { classe: 'nostre' },
          El('span', { testo: T('fw.nostre', p.nostre) }),
          El('button', { type: 'button', classe: 'rimuovi', disabled: stato.inCorso || stato.modifiche.has(rimuovi),
            testo: T('fw.rimuovi'),
            onclick: () => Prepara(rimuovi, { tipo: 'rimuovi', percorso: p.percorso }, () => T('fw.m.rimuovi', p.nome)) }))
        : null),
    Interruttore({ chiave, attuale: Boolean(p.permesso), etichetta: T('fw.interruttore_programma', p.nome),
      azione: (valore) => ({ tipo: 'programma', percorso: p.percorso, valore }),
      testo: (valore) => T(valore ? 'fw.m.programma.si' : 'fw.m.programma.no', p.nome) }));
}

// ---- a new rule for a program of the user's choice ----

function NuovaRegola() {
  const scelto = stato.scelto;
  const verso = El('select', { classe: 'verso', 'aria-label': T('fw.verso') },
    ['entrambe', 'entrata', 'uscita'].map((v) => El('option', { value: v, testo: T(`fw.verso.${v}`) })));
  const azione = El('select', { classe: 'azione', 'aria-label': T('fw.azione') },
    El('option', { value: 'blocca', testo: T('fw.blocca') }),
    El('option', { value: 'consenti', testo: T('fw.consenti') }));
  return El('section', { classe: 'pannello nuova-regola' },
    El('h2', { testo: T('fw.nuova') }),
    El('p', { classe: 'nota', testo: T('fw.nuova_testo') }),
    El('div', { classe: 'pulsanti' },
      El('button', { type: 'button', classe: 'scegli', disabled: stato.inCorso, testo: T('fw.scegli'), onclick: Scegli }),
      scelto ? El('span', { classe: 'scelto' },
        El('strong', { classe: 'nome', testo: scelto.nome }), ' ',
        El('span', { classe: 'percorso', testo: scelto.percorso })) : null),
    scelto ? El('div', { classe: 'pulsanti' },
      El('label', { classe: 'scelta' }, El('span', { testo: T('fw.azione') }), azione),
      El('label', { classe: 'scelta' }, El('span', { testo: T('fw.verso') }), verso),
      El('button', { type: 'button', classe: 'aggiungi', disabled: stato.inCorso, testo: T('fw.aggiungi'),
        onclick: () => {
          const consenti = azione.value === 'consenti';
          const { nome } = scelto;
          const direzione = verso.value;
          const testo = () => T('fw.m.crea', nome, T(consenti ? 'fw.consenti' : 'fw.blocca'), T(`fw.verso.${direzione}`));
          stato.scelto = null;
          Prepara(`crea|${scelto.percorso}|${verso.value}`,
            { tipo: 'crea', percorso: scelto.percorso, valore: consenti, verso: verso.value }, testo);
        } })) : null);
}

async function Scegli() {
  const risposta = await Chiedi('/api/firewall/scegli');
  if (risposta.stato !== 200) {
    AvvisoErrore(risposta);
    return;
  }
  if (risposta.corpo.annullato || typeof risposta.corpo.percorso !== 'string') return;
  stato.scelto = { percorso: risposta.corpo.percorso, nome: String(risposta.corpo.nome ?? '') };
  Disegna();
}

// ---- applying ----

function Modifiche() {
  const voci = [...stato.modifiche.entries()];
  return El('section', { classe: 'pannello modifiche' },
    El('h2', { testo: T('fw.modifiche') }),
    voci.length === 0
      ? El('p', { classe: 'vuoto', testo: T('fw.nessuna_modifica') })
      : El('ol', { classe: 'elenco-modifiche' }, voci.map(([chiave, m]) => El('li', {},
        El('span', { classe: 'testo', testo: m.testo() }),
        El('button', { type: 'button', classe: 'togli', disabled: stato.inCorso, testo: T('fw.togli'), onclick: () => Togli(chiave) })))),
    voci.length ? El('p', { classe: 'nota amministratore', testo: T('fw.elevazione') }) : null,
    stato.inCorso ? El('p', { classe: 'attesa' }, El('span', { classe: 'rotella', 'aria-hidden': 'true' }), T('fw.in_attesa')) : null,
    El('div', { classe: 'pulsanti' },
      El('button', { type: 'button', classe: 'primario applica', disabled: stato.inCorso || voci.length === 0,
        testo: T('fw.applica', voci.length), onclick: Applica }),
      El('button', { type: 'button', classe: 'scarta', disabled: stato.inCorso || voci.length === 0, testo: T('fw.scarta'),
        onclick: () => { stato.modifiche.clear(); Disegna(); } })));
}

async function Applica() {
  const azioni = [...stato.modifiche.values()].map((m) => m.azione);
  stato.inCorso = true;
  Avviso('');
  Disegna();
  const risposta = await Chiedi('/api/firewall/applica', { azioni });
  stato.inCorso = false;
  if (risposta.stato !== 200) {
    AvvisoErrore(risposta);
  } else if (risposta.corpo.ok === true) {
    stato.modifiche.clear();
    Avviso(() => T('fw.applicate', azioni.length), 'ok');
  } else {
    // A refused approval or a batch that did not finish: the changes stay, to try again.
    AvvisoErrore(risposta);
  }
  Disegna();
  // What the firewall holds now, whatever happened.
  await Carica();
}
