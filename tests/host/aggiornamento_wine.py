#!/usr/bin/env python3
"""The update end to end under wine, in a prefix of its own: serves a feed over http and the
packages over https (a certificate for 127.0.0.1 made for this run) on the loopback address, then
runs the test program, which signs the feed with a throwaway key, trusts the certificate in this
prefix and drives the check, the download and the install through the routes.

Usage: aggiornamento_wine.py TEST_EXE INSTALLA_EXE PROGRAMMA_EXE SCRATCH
"""
import functools
import http.server
import os
import ssl
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "supporto"))
from prefisso_wine import MUTO, libera_prefisso, prepara_prefisso  # noqa: E402


def finestre(percorso):
    """The wine path of a Linux path (drive Z: is the root)."""
    return "Z:" + os.path.abspath(percorso).replace("/", "\\")


class Silenzioso(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *argomenti):
        pass


def servi(cartella, contesto=None):
    gestore = functools.partial(Silenzioso, directory=cartella)
    servitore = http.server.ThreadingHTTPServer(("127.0.0.1", 0), gestore)
    if contesto:
        servitore.socket = contesto.wrap_socket(servitore.socket, server_side=True)
    threading.Thread(target=servitore.serve_forever, daemon=True).start()
    return servitore


def main():
    prova, installa, programma, scratch = sys.argv[1:5]
    env = prepara_prefisso(scratch)
    servito = os.path.join(scratch, "servito")
    os.makedirs(servito)
    certificato = os.path.join(scratch, "certificato.pem")
    chiave = os.path.join(scratch, "chiave.pem")
    # Wine's name check reads only DNS names, Windows' the IP address: the certificate has both.
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1", "-keyout", chiave, "-out", certificato], check=True, **MUTO)
    contesto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contesto.load_cert_chain(certificato, chiave)
    # Wine's Schannel speaks TLS 1.2.
    contesto.maximum_version = ssl.TLSVersion.TLSv1_2
    feed = servi(servito)
    pacchetti = servi(servito, contesto)
    env.update({
        "TORVIN_PROVA_FEED": f"http://127.0.0.1:{feed.server_address[1]}/version.json",
        "TORVIN_PROVA_PACCHETTI": f"https://127.0.0.1:{pacchetti.server_address[1]}/",
        "TORVIN_PROVA_SERVITO": finestre(servito),
        "TORVIN_PROVA_CERTIFICATO": finestre(certificato),
        "TORVIN_PROVA_INSTALLA": finestre(installa),
        "TORVIN_PROVA_PROGRAMMA": finestre(programma),
    })
    try:
        esito = subprocess.run(["wine", prova], env=env, timeout=600, stdin=subprocess.DEVNULL)
        codice = esito.returncode
    finally:
        feed.shutdown()
        pacchetti.shutdown()
        subprocess.run(["wineserver", "-k"], env=env, **MUTO)
    if codice == 0:
        libera_prefisso(env)
    sys.exit(codice)


if __name__ == "__main__":
    main()
