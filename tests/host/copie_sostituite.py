#!/usr/bin/env python3
"""A copy of a set of identical files replaced, after the scan, by a link to a folder that bears
the copy's old time, through the router's test driver: no route moves the other copies, which are
the set's last real ones, and nothing is journalled. Under wine a Unix link to a folder is listed
as Windows lists a junction, with the folder attribute beside the reparse one.

Usage: copie_sostituite.py SCRATCH DRIVER [EMULATOR]
  natively: a scratch profile whose Documents holds the copies; the native Recycle Bin stand-in
            serves the scratch folder.
  under wine: a fresh prefix as scripts/ambiente-wine.sh makes it, whose user folders are links to
            one Unix folder ($HOME), which holds the copies.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "supporto"))
from collegate import controlla, conversa, duplicati, leggi, profilo, scrivi  # noqa: E402
from prefisso_wine import libera_prefisso  # noqa: E402

MiB = 1 << 20


def main():
    scratch, driver_exe, *emulatore = sys.argv[1:]
    contenuto = os.urandom(6 * MiB)
    env, cartella, comando = profilo(scratch, driver_exe, emulatore)
    copie = [os.path.join(cartella, n) for n in ("a.bin", "b.bin", "c.bin")]
    for c in copie:
        scrivi(c, contenuto)
    altrove = os.path.join(scratch, "altrove")
    scrivi(os.path.join(altrove, "documento.docx"), b"parole")

    def prova(driver):
        controlla(driver.chiedi("/api/lingua", {"codice": "it"})[0] == 200, "la lingua non si sceglie")
        gruppi = duplicati(driver).get("groups", [])
        if not controlla(len(gruppi) == 1 and len(gruppi[0]["paths"]) == 3, f"atteso un gruppo di tre copie: {gruppi}"):
            return
        mostrata = gruppi[0]["paths"][0]
        controlla(mostrata.endswith("/a.bin"), f"la prima copia è {mostrata}")

        # The copy to keep becomes a link to a folder; link and folder bear the copy's time.
        quando = os.stat(copie[0]).st_mtime_ns
        os.remove(copie[0])
        os.symlink(altrove, copie[0])
        os.utime(altrove, ns=(quando, quando))
        os.utime(copie[0], ns=(quando, quando), follow_symlinks=False)

        motivo = "cambiato dopo l'analisi: analizza di nuovo"
        altre = gruppi[0]["paths"][1:]
        # Picked, it stays, named, and the other pick of its set is held with it; as the copy that
        # was to stay, it holds its set back, named as such, with the picks it held.
        rifiuto = (409, {"err": motivo, "codice": "piano.cambiato", "cambiati": [mostrata], "trattenuti": altre[1:]})
        tenuta = ("nulla del gruppo di file identici è stato spostato: la copia da tenere è cambiata dopo "
                  "l'analisi o non c'è più")

        def trattenuto(trattenuti, saltati=None):
            corpo = {"err": tenuta, "codice": "piano.tenuta_cambiata"}
            if saltati is not None:
                corpo["saltati"] = saltati
            corpo.update({"tenuta_cambiata": [mostrata], "trattenuti": trattenuti})
            return (409, corpo)

        for rotta, corpo, atteso in (
            ("/api/keep", {"group": 0, "keep": 0}, trattenuto(altre)),
            ("/api/keep", {"group": 0, "keep": 1}, rifiuto),
            ("/api/dup_scarta", {"id": "duplicates", "group": 0, "paths": [altre[0]]}, trattenuto(altre[:1])),
            ("/api/keep_all", None, trattenuto(altre)),
            ("/api/trash_sel", {"sel": [{"id": "duplicates", "group": 0}]}, trattenuto(altre, [])),
        ):
            esito = driver.chiedi(rotta, corpo)
            controlla(esito == atteso, f"{rotta} {corpo} ha risposto {esito}")
        for c in copie[1:]:
            controlla(leggi(c) == contenuto, f"{c} non è più al suo posto")
        controlla(leggi(os.path.join(altrove, "documento.docx")) == b"parole", "il documento dietro il collegamento è sparito")
        stato, registro = driver.chiedi("/api/log")
        controlla(registro.get("ops") == [], f"il registro elenca {registro.get('ops')}")

    conversa(comando, env, prova)
    if emulatore:
        libera_prefisso(env)


if __name__ == "__main__":
    main()
