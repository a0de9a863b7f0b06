#!/usr/bin/env python3
"""Runs TorvinLustrex.exe --collaudo under wine in a fresh prefix and scratch home, and compares
its failed checks with the committed list of those that fail under wine for reasons outside the
program.

Usage: collaudo_wine.py EXE SCRATCH
Fails on: no report, an interruption line, a crash (an exit code other than 0 or 1), a failed
check that is not on the list, or anything left in the desktop trash (the prefix's Recycle Bin,
empty before the run). Reports listed checks that now pass.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "supporto"))
from prefisso_wine import MUTO, libera_prefisso, prepara_prefisso  # noqa: E402

QUI = os.path.dirname(os.path.abspath(__file__))


def attesi():
    nomi = set()
    with open(os.path.join(QUI, "no_attesi_wine.txt"), encoding="utf-8") as f:
        for riga in f:
            riga = riga.rstrip("\n")
            if riga and not riga.startswith("#"):
                nomi.add(riga)
    return nomi


def main():
    exe, scratch = sys.argv[1], sys.argv[2]
    env = prepara_prefisso(scratch)
    rapporto = os.path.join(scratch, "collaudo.txt")
    try:
        esito = subprocess.run(["wine", exe, "--collaudo", rapporto], env=env, timeout=1200,
                               stdin=subprocess.DEVNULL, capture_output=True)
        codice = esito.returncode
    finally:
        subprocess.run(["wineserver", "-k"], env=env, **MUTO)

    problemi = []
    if codice not in (0, 1):
        problemi.append(f"il programma è terminato con il codice {codice}")
    if not os.path.exists(rapporto):
        problemi.append("nessun rapporto")
        testo = ""
    else:
        with open(rapporto, encoding="utf-8-sig", newline="") as f:
            testo = f.read()
    righe = testo.split("\r\n")
    falliti = [r[7:].split("  (")[0] for r in righe if r.startswith("  NO   ")]
    if "collaudo interrotto" in falliti:
        problemi.append("il collaudo si è interrotto")
    attese = attesi()
    nuovi = [n for n in falliti if n not in attese]
    for n in nuovi:
        problemi.append(f"controllo fallito non previsto: {n}")
    ripresi = sorted(attese - set(falliti))
    # The Recycle Bin area puts back what it moved, and wine's Recycle Bin is the desktop trash.
    trash = os.path.join(env["XDG_DATA_HOME"], "Trash")
    rimasti = [os.path.join(c, n) for c in ("files", "info") if os.path.isdir(os.path.join(trash, c))
               for n in os.listdir(os.path.join(trash, c))]
    if rimasti:
        problemi.append(f"il collaudo ha lasciato nel Cestino: {rimasti}")
    chiusura = [r for r in righe if r.startswith("RISULTATO: ")]
    if not chiusura:
        problemi.append("manca la riga RISULTATO")

    print(testo)
    for n in ripresi:
        print(f"ora passa (si può togliere dall'elenco): {n}")
    if problemi:
        print("\n".join(problemi), file=sys.stderr)
        sys.exit(1)
    libera_prefisso(env)
    print(f"collaudo sotto wine: {chiusura[0]}; falliti tutti previsti ({len(falliti)})")


if __name__ == "__main__":
    main()
