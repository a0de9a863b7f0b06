#!/usr/bin/env python3
"""User folders that are one folder, through the router's test driver: the duplicate scan, "keep
only this one" and "keep the first of every set" over real files, and what stays on disk.

Usage: collegate.py SCRATCH DRIVER [EMULATOR]
  natively: a scratch profile whose "Download" is a link to "Downloads" and whose "Desktop" is a
            link to "Documents"; the native Recycle Bin stand-in serves the scratch folder.
  under wine: a fresh prefix as scripts/ambiente-wine.sh makes it, whose Desktop, Documents,
            Downloads, Music, Pictures and Videos are all links to one Unix folder ($HOME).
"""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "supporto"))
from prefisso_wine import libera_prefisso, prepara_prefisso  # noqa: E402

MiB = 1 << 20
problemi = []


def controlla(condizione, messaggio):
    if not condizione:
        problemi.append(messaggio)
    return condizione


def scrivi(percorso, dati):
    os.makedirs(os.path.dirname(percorso), exist_ok=True)
    with open(percorso, "wb") as f:
        f.write(dati)


def leggi(percorso):
    try:
        with open(percorso, "rb") as f:
            return f.read()
    except OSError:
        return None


class Driver:
    """The driver as a conversation: one request line in, one reply line out."""

    def __init__(self, comando, env):
        self.p = subprocess.Popen(comando, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)

    def chiedi(self, rotta, corpo=None):
        riga = rotta if corpo is None else rotta + "\t" + json.dumps(corpo)
        self.p.stdin.write((riga + "\n").encode("utf-8"))
        self.p.stdin.flush()
        if rotta == "#attendi":
            return None
        risposta = self.p.stdout.readline().decode("utf-8").rstrip("\r\n")
        stato, _, testo = risposta.partition("\t")
        return int(stato), json.loads(testo)

    def chiudi(self):
        self.p.stdin.close()
        return self.p.wait(timeout=120)


def conversa(comando, env, prova):
    """Runs `prova` over one conversation with the driver, then ends it: the driver must exit
    cleanly, and any problem noted fails the test."""
    driver = Driver(comando, env)
    try:
        prova(driver)
    finally:
        codice = driver.chiudi()
    controlla(codice == 0, f"il driver è terminato con {codice}")
    if problemi:
        sys.exit("\n".join(problemi))


def profilo(scratch, driver_exe, emulatore):
    """The place a test's files go and how to start the driver over it: natively, a scratch
    profile's Documents, with the native Recycle Bin stand-in serving the scratch folder; under
    wine, the one Unix folder ($HOME) that a fresh prefix's user folders all link to.
    Returns (env, folder, command)."""
    if emulatore:
        env = prepara_prefisso(os.path.join(scratch, "wine"))
        return env, env["HOME"], emulatore + [driver_exe]
    shutil.rmtree(scratch, ignore_errors=True)
    casa = os.path.join(scratch, "home")
    env = dict(os.environ, HOME=casa, TORVIN_MACCHINA=scratch)
    return env, os.path.join(casa, "Documents"), [driver_exe]


def duplicati(driver):
    driver.chiedi("/api/scan", {"section": "duplicati"})
    driver.chiedi("#attendi")
    stato, documento = driver.chiedi("/api/state")
    for sezione in documento["sections"]:
        for r in sezione["findings"]:
            if r["id"] == "duplicates":
                return r
    raise SystemExit(f"nessun ritrovamento \"duplicates\" dopo l'analisi (stato {stato})")


def main():
    scratch, driver_exe, *emulatore = sys.argv[1:]
    a = os.urandom(6 * MiB)
    unico = os.urandom(6 * MiB + 7)
    if emulatore:
        env = prepara_prefisso(os.path.join(scratch, "wine"))
        casa = env["HOME"]
        # Every user folder of the prefix is a link to $HOME: three copies in one place, seen
        # through six roots.
        for nome in ("a.bin", "a-copia.bin"):
            scrivi(os.path.join(casa, nome), a)
        scrivi(os.path.join(casa, "video.mp4"), unico)
        tenuto, altro, video = (os.path.join(casa, n) for n in ("a-copia.bin", "a.bin", "video.mp4"))
        comando = emulatore + [driver_exe]
    else:
        shutil.rmtree(scratch, ignore_errors=True)
        casa = os.path.join(scratch, "home")
        scrivi(os.path.join(casa, "Documents", "a.bin"), a)
        scrivi(os.path.join(casa, "Documents", "a-copia.bin"), a)
        scrivi(os.path.join(casa, "Downloads", "video.mp4"), unico)
        os.symlink(os.path.join(casa, "Downloads"), os.path.join(casa, "Download"))
        os.symlink(os.path.join(casa, "Documents"), os.path.join(casa, "Desktop"))
        tenuto = os.path.join(casa, "Documents", "a-copia.bin")
        altro = os.path.join(casa, "Documents", "a.bin")
        video = os.path.join(casa, "Downloads", "video.mp4")
        env = dict(os.environ, HOME=casa, TORVIN_MACCHINA=scratch)
        comando = [driver_exe]

    def prova(driver):
        r = duplicati(driver)
        gruppi = r.get("groups", [])
        if controlla(len(gruppi) == 1, f"attesi un gruppo di copie, trovati {len(gruppi)}: {gruppi}"):
            percorsi = gruppi[0]["paths"]
            controlla(len(percorsi) == 2, f"attese 2 copie, trovate {percorsi}")
            controlla(gruppi[0]["waste"] == 6 * MiB, f"spreco {gruppi[0]['waste']} invece di {6 * MiB}")
            controlla(percorsi[0].endswith("a-copia.bin"), f"la prima copia è {percorsi[0]}")
            # Keep the first copy shown: the other one goes, the kept one stays.
            esito = driver.chiedi("/api/keep", {"group": 0, "keep": 0})
            controlla(esito == (200, {"ok": 1, "failed": 0}), f"/api/keep ha risposto {esito}")
        controlla(leggi(tenuto) == a, "la copia tenuta non è più al suo posto")
        controlla(leggi(altro) is None, "l'altra copia è ancora lì")
        controlla(leggi(video) == unico, "il video senza copie non è più al suo posto")

        r = duplicati(driver)
        controlla(not r.get("groups"), f"dopo la pulizia restano gruppi: {r.get('groups')}")
        esito = driver.chiedi("/api/keep_all")
        controlla(esito == (400, {"err": "nessun duplicato in elenco", "codice": "piano.nessun_duplicato"}), f"/api/keep_all ha risposto {esito}")
        controlla(leggi(tenuto) == a and leggi(video) == unico, "/api/keep_all ha spostato un file unico")

        stato, registro = driver.chiedi("/api/log")
        voci = registro["ops"]
        if controlla(len(voci) == 1, f"attesa una voce nel registro, trovate {len(voci)}"):
            controlla(len(voci[0]["items"]) == 1, f"la voce elenca {voci[0]['items']}")
            controlla(voci[0]["tot"] == 6 * MiB, f"la voce registra {voci[0]['tot']} byte")

    conversa(comando, env, prova)
    if emulatore:
        libera_prefisso(env)


if __name__ == "__main__":
    main()
