#!/usr/bin/env python3
"""The include check: a tree with one wrong arrow of each kind is refused, each named; the same
tree with only the allowed arrows passes; and the repository itself passes."""
import pathlib
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "frecce.py"


def esegui(radice=None):
    argomenti = [sys.executable, str(SCRIPT)] + ([str(radice)] if radice else [])
    return subprocess.run(argomenti, capture_output=True, text=True)


def albero(radice, file):
    for percorso, testo in file.items():
        (radice / percorso).parent.mkdir(parents=True, exist_ok=True)
        (radice / percorso).write_text(testo)


def main():
    giuste = {
        "engine/base/a.h": '#include "engine/base/b.h"\n#include <vector>\n',
        "tools/mappa/m.cpp": '#include "engine/motore.h"\n#include "tools/rete/r.h"\n',
        "host/api/x.cpp": '#include "tools/mappa/m.h"\n#include "engine/motore.h"\n',
        "selfcheck/c.cpp": '#include "host/api/api.h"\n',
    }
    sbagliate = {
        "engine/motore.h": '#include "tools/mappa/mappa.h"\n',
        "engine/sezioni/s.cpp": '  #  include "host/x.h"\n',
        "engine/base/y_win.cpp": '#include <selfcheck/z.h>\n',
        "tools/rete/i.cpp": '#include "host/eseguibile_win.h"\n',
        "tools/f/f.cpp": '#include "selfcheck/c.h"\n',
    }
    errori = []
    with tempfile.TemporaryDirectory() as cartella:
        radice = pathlib.Path(cartella)
        albero(radice, giuste)
        esito = esegui(radice)
        if esito.returncode != 0:
            errori.append(f"allowed arrows refused:\n{esito.stdout}")
        albero(radice, sbagliate)
        esito = esegui(radice)
        if esito.returncode != 1:
            errori.append(f"wrong arrows passed (exit {esito.returncode})")
        for percorso in sbagliate:
            if percorso + ":1:" not in esito.stdout:
                errori.append(f"{percorso} not named:\n{esito.stdout}")
        if "5 include(s)" not in esito.stdout:
            errori.append(f"not five wrong arrows:\n{esito.stdout}")
    esito = esegui()
    if esito.returncode != 0:
        errori.append(f"the repository has includes running the wrong way:\n{esito.stdout}")
    for e in errori:
        print(e)
    print("the include check: " + ("FAILED" if errori else "ok"))
    return 1 if errori else 0


if __name__ == "__main__":
    sys.exit(main())
