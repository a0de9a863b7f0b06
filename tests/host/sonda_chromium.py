#!/usr/bin/env python3
"""The program end to end under wine, with Chromium in place of WebView2: `TorvinLustrex.exe
--sonda` runs tests/host/sonda/percorso.js in the real page over a prepared profile with an npm
cache, and the test checks what the page showed at each step, the files, the journal, the exit
code and the output file, and that Chromium is gone afterwards.

Usage: sonda_chromium.py EXE SCRATCH senza-schermo|schermo [CRASHING_EXE]
  senza-schermo: no display, Chromium headless; also the plain window without a display, a
                 program killed while Chromium runs and, with CRASHING_EXE, one that crashes.
  schermo:       an X server of its own (Xvfb), Chromium in an app window; with TORVIN_SCHERMATE
                 set, a screenshot of each main screen lands in that folder.
"""
import json
import os
import pathlib
import re
import signal
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "supporto"))
from prefisso_wine import MUTO, libera_prefisso, prepara_prefisso  # noqa: E402

QUI = os.path.dirname(os.path.abspath(__file__))
problemi = []


class Fallita(Exception):
    """A check whose failure makes the rest meaningless."""


def controlla(condizione, messaggio):
    if not condizione:
        problemi.append(messaggio)
    return condizione


def cartella_utente(env):
    utenti = os.path.join(env["WINEPREFIX"], "drive_c", "users")
    nomi = [n for n in os.listdir(utenti) if n.lower() != "public" and os.path.isdir(os.path.join(utenti, n))]
    return os.path.join(utenti, nomi[0])


def percorso_windows(env, percorso):
    return subprocess.run(["winepath", "-w", percorso], env=env, capture_output=True, text=True).stdout.strip()


def prepara_profilo(env):
    """An npm cache with two entries at its top, two identical files and a unique one in $HOME
    (which every user folder of the prefix links to), and the language fixed to Italian. Returns
    the profile, the cache, the bytes of each of the cache's files and the data folder."""
    profilo = cartella_utente(env)
    cache = os.path.join(profilo, "AppData", "Roaming", "npm-cache", "_cacache")
    voci = {
        os.path.join("content-v2", "sha512", "ab", "cd", "pacchetto"): 300 * 1024,
        os.path.join("index-v5", "12", "34", "indice"): 20 * 1024,
    }
    contenuti = {}
    for relativo, dimensione in voci.items():
        os.makedirs(os.path.dirname(os.path.join(cache, relativo)), exist_ok=True)
        contenuti[relativo] = os.urandom(dimensione)
        with open(os.path.join(cache, relativo), "wb") as f:
            f.write(contenuti[relativo])
    copia = os.urandom(6 << 20)
    for nome, contenuto in (("uno.bin", copia), ("due.bin", copia), ("unico.bin", os.urandom((6 << 20) + 1))):
        with open(os.path.join(env["HOME"], nome), "wb") as f:
            f.write(contenuto)
    dati = os.path.join(profilo, "AppData", "Local", "TorvinLustrex")
    os.makedirs(dati, exist_ok=True)
    with open(os.path.join(dati, "lingua.txt"), "w", encoding="utf-8") as f:
        f.write("it")
    return profilo, cache, contenuti, dati


# ---- the program ----

def esegui(env, exe, script, uscita, attesa=300):
    inizio = time.time()
    esito = subprocess.run(["wine", exe, "--sonda", percorso_windows(env, script), percorso_windows(env, uscita)],
                           env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=attesa)
    if esito.returncode != 0:
        print(esito.stderr.decode("utf-8", "replace")[-3000:], file=sys.stderr)
    return esito.returncode, time.time() - inizio


def leggi_uscita(uscita):
    if not os.path.exists(uscita):
        return None
    with open(uscita, "rb") as f:
        byte = f.read()
    if controlla(byte.startswith(b"\xef\xbb\xbf"), "il file della sonda non comincia con il BOM"):
        byte = byte[3:]
    return byte.decode("utf-8", "replace")


def processi_con(testo):
    """Processes whose command line holds the text."""
    return [(pid, riga) for pid, riga, _ in _processi() if testo in riga]


def processi_chromium(env):
    """The shell, Chromium and every process Chromium started for this prefix: their command
    line or their environment (HOME lies in the run's folder) names a run's folder of it."""
    segno = "/WebView2/Chromium/" + "esecuzione-"
    return [(pid, riga) for pid, riga, ambiente in _processi()
            if any(env["WINEPREFIX"] in t and segno in t for t in (riga, ambiente))]


def _processi():
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                riga = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
            with open(f"/proc/{pid}/environ", "rb") as f:
                ambiente = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        yield int(pid), riga, ambiente


def attendi_che(condizione, secondi):
    fine = time.time() + secondi
    while time.time() < fine:
        if condizione():
            return True
        time.sleep(0.2)
    return condizione()


def chromium_finito(env, dati, cosa):
    finiti = attendi_che(lambda: not processi_chromium(env), 15)
    controlla(finiti, f"{cosa}: Chromium o la sua shell girano ancora: {[r[:120] for _, r in processi_chromium(env)][:3]}")
    esecuzioni = os.path.join(dati, "WebView2", "Chromium")
    vuota = attendi_che(lambda: not os.path.isdir(esecuzioni) or not os.listdir(esecuzioni), 15)
    controlla(vuota, f"{cosa}: la cartella dell'esecuzione di Chromium è rimasta: "
                     f"{os.listdir(esecuzioni) if os.path.isdir(esecuzioni) else ''}")


# ---- screenshots from the X server's frame buffer ----

class Schermo:
    """An Xvfb of its own; its frame buffer (XWD) is copied a few times a second."""

    def __init__(self, cartella):
        os.makedirs(cartella, exist_ok=True)
        self.cartella = cartella
        lettura, scrittura = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(scrittura), "-screen", "0", "1180x840x24",
                                      "-fbdir", cartella, "-nolisten", "tcp", "-nocursor"],
                                     pass_fds=(scrittura,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(scrittura)
        with os.fdopen(lettura) as f:
            self.display = ":" + f.readline().strip()
        self.fotogrammi = []
        self.fermo = threading.Event()
        self.filo = threading.Thread(target=self._cattura, daemon=True)
        self.filo.start()

    def _cattura(self):
        file = os.path.join(self.cartella, "Xvfb_screen0")
        while not self.fermo.wait(0.25):
            try:
                with open(file, "rb") as f:
                    self.fotogrammi.append((time.time(), zlib.compress(f.read(), 1)))
            except OSError:
                pass

    def chiudi(self):
        self.fermo.set()
        self.filo.join()
        self.xvfb.terminate()
        self.xvfb.wait(10)

    def salva(self, quando, destinazione):
        """The first frame taken at least `quando` seconds after the epoch, as a PNG."""
        scelti = [f for t, f in self.fotogrammi if t >= quando]
        if not scelti:
            return False
        scrivi_png(zlib.decompress(scelti[0]), destinazione)
        return True


def riquadro_finestra(dati, larghezza, altezza, riga):
    """The rectangle (x0, y0, x1, y1) of what differs from the screen's corner pixel; the whole
    screen when nothing does."""
    fondo = bytes(dati[0:4]) * larghezza
    x0, y0, x1, y1 = larghezza, altezza, 0, 0
    for y in range(altezza):
        diversi = int.from_bytes(bytes(dati[y * riga:y * riga + larghezza * 4]), "big") ^ int.from_bytes(fondo, "big")
        if not diversi:
            continue
        # Bytes counted from the left end of the row, then whole pixels.
        primo = larghezza * 4 - (diversi.bit_length() + 7) // 8
        ultimo = larghezza * 4 - 1 - ((diversi & -diversi).bit_length() - 1) // 8
        x0, x1 = min(x0, primo // 4), max(x1, ultimo // 4 + 1)
        y0, y1 = min(y0, y), y + 1
    return (x0, y0, x1, y1) if x1 > x0 else (0, 0, larghezza, altezza)


def scrivi_png(xwd, destinazione):
    campi = struct.unpack(">25I", xwd[:100])
    intestazione, larghezza, altezza = campi[0], campi[4], campi[5]
    ordine, bit, riga = campi[7], campi[11], campi[12]
    colori = campi[19]
    if bit != 32:
        raise ValueError(f"{bit} bit per pixel non previsti")
    dati = memoryview(xwd)[intestazione + colori * 12:]
    r, b = (2, 0) if ordine == 0 else (1, 3)
    g = 1 if ordine == 0 else 2
    # Only the window: the screen around it is the bare root window, one colour throughout.
    x0, y0, x1, y1 = riquadro_finestra(dati, larghezza, altezza, riga)
    larghezza, altezza = x1 - x0, y1 - y0
    righe = bytearray()
    for y in range(y0, y1):
        pixel = dati[y * riga + x0 * 4:y * riga + x1 * 4]
        rgb = bytearray(larghezza * 3)
        rgb[0::3] = pixel[r::4]
        rgb[1::3] = pixel[g::4]
        rgb[2::3] = pixel[b::4]
        righe += b"\0" + rgb

    def pezzo(tipo, contenuto):
        return struct.pack(">I", len(contenuto)) + tipo + contenuto + struct.pack(">I", zlib.crc32(tipo + contenuto))

    with open(destinazione, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(pezzo(b"IHDR", struct.pack(">IIBBBBB", larghezza, altezza, 8, 2, 0, 0, 0)))
        f.write(pezzo(b"IDAT", zlib.compress(bytes(righe), 9)))
        f.write(pezzo(b"IEND", b""))


# ---- the checks ----

def controlla_percorso(risultato, cache, contenuti, dati, env):
    passi = {p["nome"]: p for p in risultato["passi"]}
    pan = passi.get("panoramica", {})
    controlla(pan.get("titolo") == "Torvin Lustrex", f"titolo della pagina: {pan.get('titolo')}")
    controlla(pan.get("lingua") == "it", f"lingua: {pan.get('lingua')}")
    controlla(pan.get("sezioni", [])[:1] == ["sviluppo"], f"sezioni nel menu: {pan.get('sezioni')}")

    sez = passi.get("sezione", {})
    controlla(sez.get("titolo") == "Cache npm", f"nome del ritrovamento: {sez.get('titolo')}")
    controlla(sez.get("conteggio") == "2 elementi", f"conteggio: {sez.get('conteggio')}")
    attese = ["~/AppData/Roaming/npm-cache/_cacache/content-v2", "~/AppData/Roaming/npm-cache/_cacache/index-v5"]
    controlla(sez.get("voci") == attese, f"voci mostrate: {sez.get('voci')}")
    controlla(re.match(r"^Ultima analisi: \d{4}-\d\d-\d\d \d\d:\d\d$", sez.get("ultima") or ""), f"ultima analisi: {sez.get('ultima')}")

    conf = passi.get("conferma", {})
    controlla("Cache npm" in (conf.get("testo") or ""), f"testo della conferma: {conf.get('testo')}")

    spost = passi.get("spostata", {})
    controlla(spost.get("avviso") == "Spostati nel Cestino: 2 di 2.", f"avviso dello spostamento: {spost.get('avviso')}")
    # The cache is back by the end of the run (below): here the page's count says it went.
    controlla(spost.get("conteggio") in ("0 elementi", None), f"elementi rimasti dopo lo spostamento: {spost.get('conteggio')}")

    # Wine's Recycle Bin is the desktop trash: each item under "files", its record in "info".
    trash = os.path.join(env["XDG_DATA_HOME"], "Trash")

    def nel_cestino():
        """What the cache move put there (the copy moved at the end of the run is left out)."""
        return sorted(os.path.join(c, n) for c in ("files", "info") if os.path.isdir(os.path.join(trash, c))
                      for n in os.listdir(os.path.join(trash, c)) if not n.startswith(("uno.bin", "due.bin")))

    reg = passi.get("registro", {})
    controlla(reg.get("conteggio") == "2 elementi", f"elementi nel registro: {reg.get('conteggio')}")
    percorsi = [e.get("percorso") for e in reg.get("elementi", [])]
    controlla(sorted(percorsi) == attese, f"percorsi nel registro: {percorsi}")
    with open(os.path.join(dati, "registro.jsonl"), encoding="utf-8-sig") as f:
        voci = [json.loads(r) for r in f if r.strip()]
    controlla(len(voci) == 2, f"voci nel file del registro: {len(voci)}")
    elementi = voci[0].get("items", []) if voci else []
    # The journal names each item's entry in the trash, which the page offers to undo.
    posti = sorted(e.get("trash") or "" for e in elementi)
    attesi = sorted(percorso_windows(env, os.path.join(trash, "files", n)) for n in ("content-v2", "index-v5"))
    controlla(posti == attesi, f"posti nel Cestino annotati: {posti} invece di {attesi}")
    controlla(reg.get("annullabile"), "il registro non offre di annullare lo spostamento")
    for e in reg.get("elementi", []):
        controlla(e.get("ripristinabile") and not e.get("etichetta"), f"elemento del registro: {e}")

    rip = passi.get("ripristino", {})
    controlla(rip.get("da") == "pagina" and rip.get("avviso") == "Ripristinati: 2. Ricompaiono nelle loro sezioni alla prossima analisi.", f"ripristino: {rip}")
    controlla("2 ripristinati" in rip.get("etichette", []) and not rip.get("annullabile"),
              f"il registro dopo il ripristino: {rip}")
    controlla(all(e.get("rip") is True for e in elementi) and len(elementi) == 2, f"elementi ripristinati nel file: {elementi}")
    for relativo, byte in contenuti.items():
        tornato = pathlib.Path(cache, relativo)
        controlla(tornato.is_file() and tornato.read_bytes() == byte, f"la cache npm non è tornata intatta: {relativo}")
    controlla(not nel_cestino(), f"dopo il ripristino il Cestino tiene ancora: {nel_cestino()}")

    # Six user folders, one Unix folder: one set of two copies, and the kept one stays.
    dup = passi.get("duplicati", {})
    gruppi = dup.get("gruppi", [])
    controlla(len(gruppi) == 1 and len(gruppi[0]) == 2, f"gruppi di copie mostrati: {gruppi}")
    tieni = passi.get("tieni", {})
    controlla(tieni.get("avviso") == "Spostati nel Cestino: 1 di 1.", f"tieni solo questa: {tieni}")
    controlla(tieni.get("gruppi") == 0, f"gruppi rimasti dopo tieni solo questa: {tieni.get('gruppi')}")
    tenuta = os.path.basename(tieni.get("tenuta") or "?")
    altra = {"uno.bin": "due.bin", "due.bin": "uno.bin"}.get(tenuta)
    controlla(altra is not None and os.path.isfile(os.path.join(env["HOME"], tenuta)),
              f"la copia tenuta ({tenuta}) non è più al suo posto")
    controlla(altra is not None and not os.path.exists(os.path.join(env["HOME"], altra)), f"l'altra copia ({altra}) è ancora lì")
    controlla(os.path.isfile(os.path.join(env["HOME"], "unico.bin")), "il file senza copie non è più al suo posto")
    return passi


def prova_crollo(env, crollo, eterno, scratch, dati):
    """A stack overflow in a build of the program that crashes on purpose while Chromium runs:
    the process ends at once with the exception's code, and Chromium goes with it."""
    segnale = os.path.join(scratch, "crolla-ora")
    if os.path.exists(segnale):
        os.remove(segnale)
    ambiente = dict(env, TORVIN_CROLLO=percorso_windows(env, segnale))
    programma = subprocess.Popen(["wine", crollo, "--sonda", percorso_windows(env, eterno),
                                  percorso_windows(env, os.path.join(scratch, "crollo.txt"))],
                                 env=ambiente, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
    partito = attendi_che(lambda: any("--type=renderer" in r for _, r in processi_chromium(env)), 60)
    if not controlla(partito, "il programma che crolla non ha avviato Chromium"):
        programma.kill()
        return
    time.sleep(2)
    with open(segnale, "w", encoding="utf-8") as f:
        f.write("ora")
    try:
        codice = programma.wait(30)
    except subprocess.TimeoutExpired:
        controlla(False, "dopo il crollo il processo non è finito")
        programma.kill()
        programma.wait(30)
        codice = None
    # EXCEPTION_STACK_OVERFLOW (0xC00000FD): Linux keeps its low byte.
    controlla(codice == 0xFD, f"dopo il crollo: codice di uscita {codice}, atteso 253 (0xC00000FD)")
    chromium_finito(env, dati, "dopo il crollo del programma")


def main():
    exe, scratch, modo = sys.argv[1], sys.argv[2], sys.argv[3]
    crollo = sys.argv[4] if len(sys.argv) > 4 else None
    schermo = None
    if modo == "schermo":
        schermo = Schermo(scratch + "-x")
    try:
        env = prepara_prefisso(scratch, schermo.display if schermo else None)
        profilo, cache, contenuti, dati = prepara_profilo(env)
        script = os.path.join(scratch, "percorso.js")
        with open(os.path.join(QUI, "sonda", "percorso.js"), encoding="utf-8") as f:
            corpo = f.read()
        with open(script, "w", encoding="utf-8") as f:
            f.write(f"const PAUSA = {1500 if schermo else 200};\n" + corpo)
        uscita = os.path.join(scratch, "uscita.txt")

        codice, durata = esegui(env, exe, script, uscita)
        testo = leggi_uscita(uscita)
        print(f"{modo}: codice {codice} in {durata:.1f} s; uscita: {testo}")
        controlla(codice == 0, f"codice di uscita {codice}")
        try:
            risultato = json.loads(testo) if testo else None
        except ValueError:
            risultato = None
        if not controlla(isinstance(risultato, dict) and "passi" in risultato, f"la sonda non ha dato i suoi passi: {testo}"):
            raise Fallita()
        if "manca" in risultato:
            # The rest still runs: the start, the end and the lifeline do not need the finding.
            controlla(False, f"{risultato['manca']} (ritrovamenti: {risultato.get('ritrovamenti')})")
            passi = {}
        else:
            passi = controlla_percorso(risultato, cache, contenuti, dati, env)
        chromium_finito(env, dati, "alla fine della sonda")

        if schermo and passi and os.environ.get("TORVIN_SCHERMATE"):
            destinazione = os.environ["TORVIN_SCHERMATE"]
            os.makedirs(destinazione, exist_ok=True)
            for nome, file in (("panoramica", "wine-panoramica"), ("sezione", "wine-sezione"),
                               ("conferma", "wine-conferma"), ("registro", "wine-registro"),
                               ("ripristino", "wine-ripristino"), ("duplicati", "wine-duplicati")):
                if nome in passi:
                    controlla(schermo.salva(passi[nome]["ora"] / 1000 + 0.8, os.path.join(destinazione, file + ".png")),
                              f"nessuna schermata di {nome}")

        if modo == "senza-schermo":
            # Without a display the plain window cannot open: exit 1 at once, no Chromium.
            esito = subprocess.run(["wine", exe], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            controlla(esito.returncode == 1, f"finestra senza schermo: codice {esito.returncode}")
            controlla(not processi_chromium(env), "finestra senza schermo: Chromium è partito")

            # Killed while Chromium runs: Chromium goes with it.
            eterno = os.path.join(scratch, "eterno.js")
            with open(eterno, "w", encoding="utf-8") as f:
                f.write("await new Promise(() => {});")
            programma = subprocess.Popen(["wine", exe, "--sonda", percorso_windows(env, eterno),
                                          percorso_windows(env, os.path.join(scratch, "eterno.txt"))],
                                         env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
            partito = attendi_che(lambda: any("--type=renderer" in r for _, r in processi_chromium(env)), 60)
            if controlla(partito, "il programma da uccidere non ha avviato Chromium"):
                time.sleep(2)
                for pid, riga in processi_con("eterno.js"):
                    if "TorvinLustrex.exe" in riga:
                        os.kill(pid, signal.SIGKILL)
                chromium_finito(env, dati, "dopo l'uccisione del programma")
            try:
                programma.wait(30)
            except subprocess.TimeoutExpired:
                programma.kill()

            if crollo:
                prova_crollo(env, crollo, eterno, scratch, dati)
    except Fallita:
        pass
    finally:
        if "env" in locals():
            subprocess.run(["wineserver", "-k"], env=env, **MUTO)
        if schermo:
            schermo.chiudi()

    if problemi:
        print("\n".join(problemi), file=sys.stderr)
        return 1
    libera_prefisso(env)
    print(f"{modo}: percorso principale nella pagina vera sotto wine: tutto come atteso")
    return 0


if __name__ == "__main__":
    sys.exit(main())
