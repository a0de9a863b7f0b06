#!/usr/bin/env python3
"""A request killed between two of its moves, through the router's test driver: the driver stops
after the second copy of a set went to the Recycle Bin and is killed from outside, as a user ends
a program that is not responding. The next run lists the two copies already moved, in one entry
marked as interrupted, and restores them.

Usage: interrotta.py SCRATCH DRIVER [EMULATOR]
  natively: a scratch profile whose Documents holds the copies; the native Recycle Bin stand-in
            serves the scratch folder.
  under wine: a fresh prefix as scripts/ambiente-wine.sh makes it, whose user folders are links to
            one Unix folder ($HOME), which holds the copies.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "supporto"))
from collegate import Driver, controlla, conversa, duplicati, leggi, profilo, problemi, scrivi  # noqa: E402
from prefisso_wine import libera_prefisso  # noqa: E402

MiB = 1 << 20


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
    if emulatore:
        libera_prefisso(env)
    print("una richiesta uccisa fra due spostamenti: registrata e ripristinata")


if __name__ == "__main__":
    main()
