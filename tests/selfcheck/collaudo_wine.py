#!/usr/bin/env python3
"""Runs TorvinLustrex.exe --collaudo under wine in a fresh prefix and scratch home, and compares
its failed checks with the committed list of those that fail under wine for reasons outside the
program; then runs it five times more in the same prefix.

Usage: collaudo_wine.py EXE SCRATCH
Fails on: no report, an interruption line, a crash (an exit code other than 0 or 1), a failed
check that is not on the list, anything left in the desktop trash (the prefix's Recycle Bin,
empty before the run), a registry key the first run made and left (the tweak's key excepted, which
keeps the tweak's former value stored), or six runs whose closing lines differ: a report compared
with the next must show a change only where the machine changed. Reports listed checks that now
pass.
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


# Where the self-test writes in the registry: a Run value, its on/off record, a tweak.
SOTTO = r"HKCU\Software\Microsoft\Windows\CurrentVersion"
# The tweak's key: the run leaves the tweak at its former value, stored, also where none was.
CABINET = SOTTO + r"\Explorer\CabinetState"
RUN_RIPETUTE = 6


def chiavi(env):
    """The keys below SOTTO, as reg.exe lists them."""
    uscita = subprocess.run(["wine", "reg", "query", SOTTO, "/s"], env=env, timeout=120, stdin=subprocess.DEVNULL,
                            capture_output=True).stdout.decode("utf-8", "replace")
    return {r.strip().replace("HKEY_CURRENT_USER", "HKCU", 1) for r in uscita.splitlines() if r.startswith("HKEY_")}


def valori(env, chiave):
    """The names of a key's values, as reg.exe lists them."""
    uscita = subprocess.run(["wine", "reg", "query", chiave], env=env, timeout=120, stdin=subprocess.DEVNULL,
                            capture_output=True).stdout.decode("utf-8", "replace")
    return [r.split()[0] for r in uscita.splitlines() if r.startswith("    ") and r.split()]


def esegui(exe, env, rapporto):
    """One run: its exit code and its report's text (None without a report)."""
    if os.path.exists(rapporto):
        os.remove(rapporto)
    codice = subprocess.run(["wine", exe, "--collaudo", rapporto], env=env, timeout=1200,
                            stdin=subprocess.DEVNULL, capture_output=True).returncode
    if not os.path.exists(rapporto):
        return codice, None
    with open(rapporto, encoding="utf-8-sig", newline="") as f:
        return codice, f.read()


def giudica(codice, testo, env, attese, problemi, quale):
    """The run's failed checks, with what is wrong in it added to `problemi`."""
    if codice not in (0, 1):
        problemi.append(f"{quale}: il programma è terminato con il codice {codice}")
    if testo is None:
        problemi.append(f"{quale}: nessun rapporto")
        testo = ""
    righe = testo.split("\r\n")
    falliti = [r[7:].split("  (")[0] for r in righe if r.startswith("  NO   ")]
    if "collaudo interrotto" in falliti:
        problemi.append(f"{quale}: il collaudo si è interrotto")
    for n in falliti:
        if n not in attese:
            problemi.append(f"{quale}: controllo fallito non previsto: {n}")
    # The Recycle Bin area puts back what it moved, and wine's Recycle Bin is the desktop trash.
    trash = os.path.join(env["XDG_DATA_HOME"], "Trash")
    rimasti = [os.path.join(c, n) for c in ("files", "info") if os.path.isdir(os.path.join(trash, c))
               for n in os.listdir(os.path.join(trash, c))]
    if rimasti:
        problemi.append(f"{quale}: il collaudo ha lasciato nel Cestino: {rimasti}")
    if not any(r.startswith("RISULTATO: ") for r in righe):
        problemi.append(f"{quale}: manca la riga RISULTATO")
    return falliti


def main():
    exe, scratch = sys.argv[1], sys.argv[2]
    env = prepara_prefisso(scratch)
    rapporto = os.path.join(scratch, "collaudo.txt")
    attese = attesi()
    problemi = []
    chiusure = []
    try:
        prima = chiavi(env)
        codice, testo = esegui(exe, env, rapporto)
        falliti = giudica(codice, testo, env, attese, problemi, "primo giro")
        fatte = sorted(chiavi(env) - prima)
        if fatte and (fatte != [CABINET] or valori(env, CABINET) != ["FullPath"]):
            problemi.append(f"il collaudo ha lasciato chiavi di registro che prima non c'erano: {fatte}")
        print(testo)
        chiusure.append(next((r for r in (testo or "").split("\r\n") if r.startswith("RISULTATO: ")), None))
        for giro in range(2, RUN_RIPETUTE + 1):
            codice, altro = esegui(exe, env, rapporto)
            giudica(codice, altro, env, attese, problemi, f"giro {giro}")
            chiusure.append(next((r for r in (altro or "").split("\r\n") if r.startswith("RISULTATO: ")), None))
    finally:
        subprocess.run(["wineserver", "-k"], env=env, **MUTO)
    if len(set(chiusure)) != 1:
        problemi.append(f"{RUN_RIPETUTE} giri nello stesso prefisso chiudono in modo diverso: {chiusure}")

    for n in sorted(attese - set(falliti)):
        print(f"ora passa (si può togliere dall'elenco): {n}")
    if problemi:
        print("\n".join(problemi), file=sys.stderr)
        sys.exit(1)
    libera_prefisso(env)
    print(f"collaudo sotto wine: {chiusure[0]} in tutti i {RUN_RIPETUTE} giri; falliti tutti previsti ({len(falliti)})")


if __name__ == "__main__":
    main()
