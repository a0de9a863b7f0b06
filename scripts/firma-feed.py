#!/usr/bin/env python3
"""The publisher's side of the update feed's signature, offline, through the openssl command.

  scripts/firma-feed.py chiave PRIVATA.pem
      makes a new P-256 key pair in PRIVATA.pem (readable only by you; an existing file is never
      replaced) and prints its public half, the base64 text the program's build takes as its
      trusted key (TORVIN_AGG_CHIAVE).
  scripts/firma-feed.py pubblica PRIVATA.pem
      prints the public half of an existing key.
  scripts/firma-feed.py firma PRIVATA.pem FEED.json [--pacchetto PACCHETTO.zip]
      writes into FEED.json the SHA-256 of the package (when given) and the signature "firma" of
      its signed fields, keeping its other keys and their order.

The private key never belongs in the repository: keep it offline, with the publisher.
The signed message: "torvin-aggiornamento-windows-v1\\n", then for versione, url, sha256, note
and note_en in this order "name:n:value\\n", n being the value's length in UTF-8 bytes (a field
that is absent or not a string counts as ""). The signature is ECDSA P-256 over SHA-256, written
as base64 of the 64 bytes r || s.
"""
import base64
import hashlib
import json
import os
import subprocess
import sys

PREFISSO = b"torvin-aggiornamento-windows-v1\n"
CAMPI = ("versione", "url", "sha256", "note", "note_en")


def messaggio(feed):
    parti = [PREFISSO]
    for nome in CAMPI:
        valore = feed.get(nome) if isinstance(feed, dict) else None
        byte = valore.encode("utf-8") if isinstance(valore, str) else b""
        parti.append(nome.encode("ascii") + b":" + str(len(byte)).encode("ascii") + b":" + byte + b"\n")
    return b"".join(parti)


def openssl(*argomenti, ingresso=None):
    esito = subprocess.run(["openssl", *argomenti], input=ingresso, capture_output=True)
    if esito.returncode != 0:
        sys.exit("openssl " + " ".join(argomenti) + ": " + esito.stderr.decode(errors="replace").strip())
    return esito.stdout


def pubblica(privata):
    return base64.b64encode(openssl("pkey", "-in", privata, "-pubout", "-outform", "DER")).decode("ascii")


def intero_der(der, i):
    if der[i] != 0x02:
        raise ValueError("firma DER inattesa")
    n = der[i + 1]
    valore = der[i + 2:i + 2 + n].lstrip(b"\x00")
    if len(valore) > 32:
        raise ValueError("firma DER inattesa")
    return valore.rjust(32, b"\x00"), i + 2 + n


def firma_p1363(der):
    # SEQUENCE { INTEGER r, INTEGER s }: at most 72 bytes, so the lengths fit in one byte.
    if der[0] != 0x30 or der[1] != len(der) - 2:
        raise ValueError("firma DER inattesa")
    r, i = intero_der(der, 2)
    s, _ = intero_der(der, i)
    return r + s


def firma(privata, percorso, pacchetto):
    with open(percorso, encoding="utf-8-sig") as f:
        feed = json.load(f)
    if not isinstance(feed, dict):
        sys.exit(f"{percorso}: il feed deve essere un oggetto JSON")
    if pacchetto:
        with open(pacchetto, "rb") as f:
            feed["sha256"] = hashlib.sha256(f.read()).hexdigest()
    der = openssl("dgst", "-sha256", "-sign", privata, ingresso=messaggio(feed))
    feed["firma"] = base64.b64encode(firma_p1363(der)).decode("ascii")
    with open(percorso, "w", encoding="utf-8", newline="\n") as f:
        json.dump(feed, f, ensure_ascii=False, indent=2)
        f.write("\n")
    print(feed["firma"])


def chiave(privata):
    # Created readable by the owner only, and never over an existing key.
    descrittore = os.open(privata, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    os.close(descrittore)
    try:
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", privata)
    except SystemExit:
        os.remove(privata)
        raise
    print(pubblica(privata))


def main(argomenti):
    if len(argomenti) == 2 and argomenti[0] == "chiave":
        chiave(argomenti[1])
    elif len(argomenti) == 2 and argomenti[0] == "pubblica":
        print(pubblica(argomenti[1]))
    elif len(argomenti) in (3, 5) and argomenti[0] == "firma":
        pacchetto = None
        if len(argomenti) == 5:
            if argomenti[3] != "--pacchetto":
                sys.exit(__doc__)
            pacchetto = argomenti[4]
        firma(argomenti[1], argomenti[2], pacchetto)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
