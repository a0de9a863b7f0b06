#!/usr/bin/env python3
"""A request killed between two of its moves, through the router's test driver: the driver stops
after the second copy of a set went to the Recycle Bin and is killed from outside, as a user ends
a program that is not responding. The next run lists the two copies already moved, in one entry
marked as interrupted, and restores them.

Then the driver is killed at random moments of a move of many temporary files and of a restore of
what it moved; after each kill the next start is checked against the Recycle Bin: every item in
the Recycle Bin is listed in the journal as not restored, every item the journal lists as not
restored is in the Recycle Bin, every item back is marked and its record gone, every file is in
one place, and no side file or temporary is left in the data folder. At the end every file comes
back through the journal. TORVIN_UCCISIONI: the number of rounds (a kill in a move and one in a
restore each); TORVIN_SEME: the random seed, printed either way.

Usage: interrotta.py SCRATCH DRIVER [EMULATOR]
  natively: a scratch profile whose Documents holds the copies; the native Recycle Bin stand-in
            serves the scratch folder, whose "tmp" is the temporary folder.
  under wine: a fresh prefix as scripts/ambiente-wine.sh makes it, whose user folders are links to
            one Unix folder ($HOME), which holds the copies; the temporary folder is the prefix's.
"""
import collections
import glob
import json
import os
import random
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "supporto"))
from collegate import Driver, controlla, conversa, duplicati, leggi, profilo, problemi, scrivi  # noqa: E402
from prefisso_wine import libera_prefisso  # noqa: E402

MiB = 1 << 20
FILE_TEMPORANEI = 300


def cartelle_wine(env, *scelte):
    """The first of the folders (each a tuple of steps) that the prefix's user has, whatever wine
    named the user."""
    for passi in scelte:
        trovate = [c for c in glob.glob(os.path.join(glob.escape(env["WINEPREFIX"]), "drive_c", "users", "*", *passi))
                   if "Public" not in c.split(os.sep) and os.path.isdir(c)]
        if trovate:
            return trovate[0]
    return None


def nome_in_cestino(percorso):
    return re.split(r"[\\/]", percorso)[-1]


class Cestino:
    """The Recycle Bin the driver moves to: natively the stand-in's "$R" items and "$I" records,
    under wine the desktop trash's files/ and info/. Both keyed by the item's name."""

    def __init__(self, env, scratch, wine):
        self.env, self.scratch, self.wine = env, scratch, wine

    def leggi(self):
        elementi, schede = {}, set()
        if self.wine:
            radice = os.path.join(self.env["XDG_DATA_HOME"], "Trash")
            for n in os.listdir(os.path.join(radice, "files")) if os.path.isdir(os.path.join(radice, "files")) else []:
                elementi[n] = os.path.join(radice, "files", n)
            for n in os.listdir(os.path.join(radice, "info")) if os.path.isdir(os.path.join(radice, "info")) else []:
                if n.endswith(".trashinfo"):
                    schede.add(n[:-len(".trashinfo")])
        else:
            for cartella in glob.glob(os.path.join(glob.escape(self.scratch), "$Recycle.Bin", "*")):
                for n in os.listdir(cartella):
                    if n.startswith("$R"):
                        elementi[n] = os.path.join(cartella, n)
                    elif n.startswith("$I"):
                        schede.add("$R" + n[2:])
        return elementi, schede


def confronta(driver, cestino, temp, dati, contenuti, quando, orfane_prima=None):
    """The journal after the next start against the Recycle Bin and the temporary folder. Returns
    the records without their item: the shell writes a record before it moves the item, so a move
    killed between the two leaves one, which is the shell's; a restore removes the record of each
    item it put back, so after a restore no record may be left without its item that was not there
    before it (`orfane_prima`)."""
    stato, registro = driver.chiedi("/api/log")
    if not controlla(stato == 200, f"{quando}: /api/log ha risposto {stato} {registro}"):
        return []
    ops = registro["ops"]
    # The newest item that names each Recycle Bin entry (under wine a name is given again once free).
    per_nome = {}
    for op in reversed(ops):
        for e in op.get("items", []):
            if isinstance(e, dict) and isinstance(e.get("trash"), str):
                per_nome[nome_in_cestino(e["trash"])] = e
    elementi, schede = cestino.leggi()
    for nome in elementi:
        e = per_nome.get(nome)
        controlla(e is not None and e.get("rip") is False, f"{quando}: {nome} è nel Cestino e il registro non lo offre ({e})")
    for nome, e in per_nome.items():
        if e.get("rip") is False:
            controlla(nome in elementi, f"{quando}: il registro offre {e['orig']} ({nome}), che non è più nel Cestino")
    orfane = {nome for nome in schede if nome not in elementi}
    if orfane_prima is not None:
        controlla(orfane <= orfane_prima, f"{quando}: record rimasti nel Cestino senza il loro elemento: {sorted(orfane - orfane_prima)}")
    # Every file in one place only: back in the temporary folder or in the Recycle Bin.
    trovati = collections.Counter()
    for percorso in list(glob.glob(os.path.join(glob.escape(temp), "t*.tmp"))) + list(elementi.values()):
        dato = leggi(percorso) if os.path.isfile(percorso) else None
        if dato is not None and dato in contenuti:
            trovati[dato] += 1
    controlla(trovati == collections.Counter(contenuti), f"{quando}: file persi o doppi "
              f"({sum(trovati.values())} trovati di {len(contenuti)})")
    rimasti = [n for n in os.listdir(dati) if n.startswith("registro-") and n != "registro.jsonl" and n != "registro.blocco"
               or n.endswith(".tmp")] if os.path.isdir(dati) else []
    controlla(not rimasti, f"{quando}: nella cartella dei dati restano {rimasti}")
    return orfane


def manda(driver, rotta, corpo):
    driver.p.stdin.write((rotta + "\t" + json.dumps(corpo) + "\n").encode("utf-8"))
    driver.p.stdin.flush()


def ucciso(comando, env, rotta, corpo, attesa):
    """Sends the request and kills the driver `attesa` seconds later, whether or not it answered.
    The driver is up and has read the journal (or scanned) before: the wait is the request's own."""
    driver = Driver(comando, env)
    try:
        if rotta == "/api/trash":
            driver.chiedi("/api/scan", {"section": "pulizia"})
            driver.chiedi("#attendi")
        else:
            driver.chiedi("/api/log")
        inizio = time.monotonic()
        manda(driver, rotta, corpo)
        time.sleep(attesa)
        return time.monotonic() - inizio
    finally:
        driver.p.kill()
        driver.p.wait(timeout=120)


def uccisioni(env, comando, temp, dati, cestino):
    """Kills at random moments of a move of many temporary files and of a restore."""
    seme = int(os.environ.get("TORVIN_SEME", str(random.randrange(1 << 30))))
    giri = int(os.environ.get("TORVIN_UCCISIONI", "3"))
    caso = random.Random(seme)
    print(f"uccisioni a caso: seme {seme}, {giri} giri")
    contenuti = [f"file temporaneo {i:03}\n".encode() * 40 for i in range(FILE_TEMPORANEI)]
    antico = time.time() - 400 * 86400
    for i, dato in enumerate(contenuti):
        percorso = os.path.join(temp, f"t{i:03}.tmp")
        scrivi(percorso, dato)
        os.utime(percorso, (antico, antico))

    # How long a whole move and a whole restore take here: the kills fall within them.
    def durata(rotta, corpo_di):
        driver = Driver(comando, env)
        try:
            if rotta == "/api/trash":
                driver.chiedi("/api/scan", {"section": "pulizia"})
                driver.chiedi("#attendi")
            corpo = corpo_di(driver)
            inizio = time.monotonic()
            stato, risposta = driver.chiedi(rotta, corpo)
            controlla(stato == 200, f"{rotta} ha risposto {stato} {risposta}")
            return time.monotonic() - inizio
        finally:
            driver.chiudi()

    def offerti(op):
        return sum(1 for e in op.get("items", []) if isinstance(e, dict) and e.get("rip") is False and isinstance(e.get("trash"), str))

    # The entry with most items still to restore, and how many.
    def da_ripristinare(driver):
        stato, registro = driver.chiedi("/api/log")
        voci = [op for op in registro.get("ops", []) if offerti(op)]
        if not voci:
            return {"op": ""}, 0
        voce = max(voci, key=offerti)
        return {"op": voce["id"]}, offerti(voce)

    sposta = durata("/api/trash", lambda d: {"id": "temp-utente"})
    rimetti = durata("/api/restore", lambda d: da_ripristinare(d)[0])
    print(f"uno spostamento di {FILE_TEMPORANEI} file: {sposta:.2f} s; il ripristino: {rimetti:.2f} s")

    def controlla_avvio(quando, orfane_prima=None):
        driver = Driver(comando, env)
        try:
            return confronta(driver, cestino, temp, dati, contenuti, quando, orfane_prima)
        finally:
            driver.chiudi()

    orfane = controlla_avvio("dopo uno spostamento e un ripristino interi", set())
    # Each kill falls within the time the request would take, by how many files it has to go.
    for giro in range(giri):
        presenti = len(glob.glob(os.path.join(glob.escape(temp), "t*.tmp")))
        attesa = caso.uniform(0, sposta * presenti / FILE_TEMPORANEI)
        ucciso(comando, env, "/api/trash", {"id": "temp-utente"}, attesa)
        orfane = controlla_avvio(f"giro {giro}: spostamento ucciso dopo {attesa:.2f} s")
        driver = Driver(comando, env)
        corpo, quanti = da_ripristinare(driver)
        driver.chiudi()
        attesa = caso.uniform(0, rimetti * quanti / FILE_TEMPORANEI)
        ucciso(comando, env, "/api/restore", corpo, attesa)
        controlla_avvio(f"giro {giro}: ripristino ucciso dopo {attesa:.2f} s", orfane)
        if problemi:
            break

    # Everything back through the journal.
    def tutto(driver):
        for _ in range(50):
            corpo, _ = da_ripristinare(driver)
            if not corpo["op"]:
                break
            stato, risposta = driver.chiedi("/api/restore", corpo)
            controlla(stato == 200 and not risposta.get("errs"), f"il ripristino di {corpo} ha risposto {stato} {risposta}")
        for i, dato in enumerate(contenuti):
            controlla(leggi(os.path.join(temp, f"t{i:03}.tmp")) == dato, f"t{i:03}.tmp non è tornato")
        elementi, schede = cestino.leggi()
        controlla(not elementi, f"nel Cestino resta {sorted(elementi)[:5]}")

    conversa(comando, env, tutto)


def main():
    scratch, driver_exe, *emulatore = sys.argv[1:]
    contenuto = os.urandom(6 * MiB)
    env, cartella, comando = profilo(scratch, driver_exe, emulatore)
    copie = [os.path.join(cartella, n) for n in ("a.bin", "b.bin", "c.bin", "d.bin")]
    for c in copie:
        scrivi(c, contenuto)

    driver = Driver(comando, dict(env, TORVIN_DRIVER_FERMA_DOPO="2"))
    try:
        gruppi = duplicati(driver).get("groups", [])
        if not controlla(len(gruppi) == 1 and len(gruppi[0]["paths"]) == 4, f"atteso un gruppo di quattro copie: {gruppi}"):
            sys.exit("\n".join(problemi))
        driver.p.stdin.write(b"/api/keep_all\n")
        driver.p.stdin.flush()
        riga = driver.p.stdout.readline().decode("utf-8").strip()
        controlla(riga == "#fermo", f"il driver non si è fermato fra due spostamenti: {riga}")
    finally:
        driver.p.kill()
        driver.p.wait(timeout=120)
    rimaste = [c for c in copie if leggi(c) == contenuto]
    controlla(len(rimaste) == 2, f"attese due copie al loro posto, ci sono {rimaste}")

    def prova(driver):
        stato, registro = driver.chiedi("/api/log")
        ops = registro.get("ops", [])
        if not controlla(len(ops) == 1 and ops[0].get("interrotta") is True, f"il registro elenca {ops}"):
            return
        elementi = ops[0]["items"]
        controlla(len(elementi) == 2 and all(isinstance(e.get("trash"), str) for e in elementi),
                  f"attesi due elementi con il loro posto nel Cestino: {elementi}")
        esito = driver.chiedi("/api/restore", {"op": ops[0]["id"]})
        controlla(esito == (200, {"ok": 2}), f"il ripristino ha risposto {esito}")
        for c in copie:
            controlla(leggi(c) == contenuto, f"{c} non è tornato")

    conversa(comando, env, prova)
    print("una richiesta uccisa fra due spostamenti: registrata e ripristinata")

    if emulatore:
        # Wine puts the temporary folder in the profile ("Temp") or, as Windows, in AppData.
        temp = cartelle_wine(env, ("Temp",), ("AppData", "Local", "Temp"))
        dati = cartelle_wine(env, ("AppData", "Local", "TorvinLustrex"))
        if not controlla(temp is not None and dati is not None, "la cartella temporanea o dei dati del prefisso non c'è"):
            sys.exit("\n".join(problemi))
    else:
        temp = os.path.join(scratch, "tmp")
        dati = os.path.join(env["HOME"], "AppData", "Local", "TorvinLustrex")
        env = dict(env, TMPDIR=temp)
    uccisioni(env, comando, temp, dati, Cestino(env, scratch, bool(emulatore)))
    if emulatore:
        libera_prefisso(env)
    print("spostamenti e ripristini uccisi a caso: il registro elenca tutto ciò che è nel Cestino")


if __name__ == "__main__":
    main()
