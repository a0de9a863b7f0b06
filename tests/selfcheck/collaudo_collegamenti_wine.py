#!/usr/bin/env python3
"""The self-test under wine with links where its files and folders should be: each is refused and
reported, and neither what it points to nor the link itself is touched. Wine shows a Unix link to a
folder as a reparse point (a link to a file it follows unseen, so those are tested natively), and
its processes count as administrators, so a data folder that is such a link is refused too.

Usage: collaudo_collegamenti_wine.py FERMO SCRATCH
FERMO runs the self-test with one area (and a moment that never comes, so it runs to the end).
"""
import getpass
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "supporto"))
from prefisso_wine import MUTO, concludi, prepara_prefisso  # noqa: E402

RIFIUTATO = "  NO   collaudo rifiutato"
INTERROTTO = "  NO   collaudo interrotto"
SPAZZATURA = "  NO   collaudo: collegamento al posto di una cartella del collaudo"

# Where the link stands (from the user's profile), the area that meets it, the report's lines.
CASI = [
    ("AppData/Local/TorvinLustrex", "percorsi", [RIFIUTATO]),
    ("AppData/Local/TorvinLustrex/collaudo-in-corso", "percorsi", [RIFIUTATO]),
    ("AppData/Local/TorvinLustrex/collaudo-ripristino.json", "percorsi", [RIFIUTATO]),
    ("AppData/Local/TorvinLustrex/lingua.txt", "lingua", [INTERROTTO]),
    ("AppData/Local/TorvinLustrex/aggiornamenti-url.txt", "aggiornamenti", [INTERROTTO]),
    (".npm", "sviluppo", ["  NO   sviluppo: prova interrotta"]),
    (".npm/_cacache/torvin-collaudo", "sviluppo", [SPAZZATURA, "  NO   sviluppo: prova interrotta"]),
    ("torvin-collaudo-cestino", "cestino", [SPAZZATURA, "  NO   cestino: non riesco a preparare la prova"]),
    ("$TEMP/torvin-collaudo-0badc0de", "percorsi", [SPAZZATURA]),
    # Inside a marked run folder: under wine the link opens as its folder, so it stays, and so does
    # the run folder that holds it.
    ("$TEMP/torvin-collaudo-1badc0de/dentro", "percorsi", [SPAZZATURA]),
]


def fotografia(cartella):
    """Every file and folder below, with the bytes of each file."""
    stato = {}
    for radice, cartelle, file in os.walk(cartella):
        for c in cartelle:
            stato[os.path.join(radice, c)] = None
        for f in file:
            with open(os.path.join(radice, f), "rb") as letto:
                stato[os.path.join(radice, f)] = letto.read()
    return stato


def main():
    fermo, scratch = sys.argv[1:3]
    env = prepara_prefisso(scratch)
    utente = os.path.join(env["WINEPREFIX"], "drive_c", "users", getpass.getuser())

    def wine(*argomenti):
        return subprocess.run(["wine", *argomenti], env=env, timeout=600, stdin=subprocess.DEVNULL, capture_output=True)

    temp = wine("winepath", "-u", wine("cmd", "/c", "echo %TEMP%").stdout.decode().strip()).stdout.decode().strip()
    # The user's own folder that every link points to: it carries our mark, as a folder planted to
    # look like ours would.
    bersaglio = os.path.join(scratch, "utente")
    os.makedirs(os.path.join(bersaglio, "sotto"))
    for nome, byte in ((".torvin-collaudo", b""), ("importante.txt", b"non toccare"), ("sotto/altro.txt", b"x")):
        with open(os.path.join(bersaglio, nome), "wb") as f:
            f.write(byte)
    prima = fotografia(bersaglio)

    problemi = []
    try:
        for dove, area, righe in CASI:
            collegamento = dove.replace("$TEMP", temp) if dove.startswith("$TEMP") else os.path.join(utente, dove)
            if "torvin-collaudo-1badc0de" in dove:
                os.makedirs(os.path.dirname(collegamento), exist_ok=True)
                open(os.path.join(os.path.dirname(collegamento), ".torvin-collaudo"), "wb").close()
            os.makedirs(os.path.dirname(collegamento), exist_ok=True)
            os.symlink(bersaglio, collegamento)
            rapporto = os.path.join(scratch, "rapporto.txt")
            if os.path.exists(rapporto):
                os.remove(rapporto)
            wine(fermo, area, "mai", r"Z:" + os.path.join(scratch, "segno.txt").replace("/", "\\"),
                 r"Z:" + rapporto.replace("/", "\\"))
            testo = open(rapporto, encoding="utf-8-sig", newline="").read() if os.path.exists(rapporto) else ""
            for riga in righe:
                if riga + "\r\n" not in testo:
                    problemi.append(f"{dove}: manca «{riga}» nel rapporto:\n{testo}")
            # The refusal is worded in the program's language.
            if "collegamento (link simbolico o junction)" not in testo and "link (symbolic link or junction)" not in testo:
                problemi.append(f"{dove}: il rapporto non dice che c'e' un collegamento:\n{testo}")
            if not os.path.islink(collegamento):
                problemi.append(f"{dove}: il collegamento non c'e' piu'")
            if fotografia(bersaglio) != prima:
                problemi.append(f"{dove}: toccato quello a cui punta: {fotografia(bersaglio)!r}")
            riportate = [r for r in testo.split("\r\n") if "collegamento (link simbolico o junction)" in r]
            print(f"{dove}: rifiutato, lasciato com'era: {riportate[:1]}")
            os.remove(collegamento)
            if "torvin-collaudo-1badc0de" in dove:
                shutil.rmtree(os.path.dirname(collegamento))
    finally:
        subprocess.run(["wineserver", "-k"], env=env, **MUTO)
    concludi(env, problemi, f"collegamenti sotto wine: {len(CASI)} posti, tutti rifiutati e lasciati com'erano")


if __name__ == "__main__":
    main()
