#!/usr/bin/env python3
"""Plays one request file through the router's test driver and compares the replies.

Usage: confronta.py SCRATCH REQUESTS EXPECTED DRIVER [EMULATOR...]
An expected line ending in "*" matches any reply that begins with what precedes it.
"""
import os
import subprocess
import sys


def main():
    scratch, richieste, atteso, *comando = sys.argv[1:]
    os.makedirs(os.path.join(scratch, "home"), exist_ok=True)
    ambiente = dict(os.environ)
    if len(comando) > 1:
        # The emulator comes first on the command line, the driver after it.
        comando = comando[1:] + comando[:1]
    else:
        # Natively the profile is $HOME: a scratch one, so nothing lands in the real home.
        ambiente["HOME"] = os.path.join(scratch, "home")
    with open(richieste, "rb") as ingresso:
        esito = subprocess.run(comando, stdin=ingresso, capture_output=True, timeout=120, env=ambiente)
    if esito.returncode != 0:
        sys.exit(f"il driver è terminato con {esito.returncode}\n{esito.stderr.decode(errors='replace')}")
    ricevute = esito.stdout.decode("utf-8").replace("\r\n", "\n").rstrip("\n").split("\n")
    with open(atteso, encoding="utf-8") as f:
        attese = f.read().rstrip("\n").split("\n")
    if len(ricevute) != len(attese):
        sys.exit(f"attese {len(attese)} risposte, ricevute {len(ricevute)}:\n" + "\n".join(ricevute))
    for i, (r, a) in enumerate(zip(ricevute, attese)):
        ok = r.startswith(a[:-1]) if a.endswith("*") else r == a
        if not ok:
            sys.exit(f"risposta {i + 1}: attesa «{a}», ricevuta «{r}»")


if __name__ == "__main__":
    main()
