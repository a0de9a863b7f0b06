#!/usr/bin/env python3
"""Seed corpora of the fuzz targets, made from the project's test fixtures: recorded router
replies and request files, the network ranges, the string literals of the tests of each piece,
and a few records built here. Usage: semi.py DESTINATION (one folder per target)."""
import glob
import json
import os
import re
import struct
import sys
import warnings
import zlib

RADICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def leggi(percorso):
    with open(os.path.join(RADICE, percorso), encoding="utf-8") as f:
        return f.read()


def letterali(*file):
    """The string literals of C++ test sources (plain and raw), as UTF-8 bytes."""
    warnings.simplefilter("ignore", DeprecationWarning)  # "\c" and the like stay as they are
    trovati = []
    for modello in file:
        for percorso in glob.glob(os.path.join(RADICE, modello)):
            testo = leggi(percorso)
            trovati += [m.encode() for m in re.findall(r'R"\((.*?)\)"', testo, re.S)]
            for m in re.findall(r'(?<!R)"((?:[^"\\\n]|\\.)*)"', testo):
                try:
                    trovati.append(m.encode().decode("unicode_escape").encode("latin-1"))
                except (UnicodeDecodeError, UnicodeEncodeError):
                    trovati.append(m.encode())
    return trovati


def risposte():
    for percorso in sorted(glob.glob(os.path.join(RADICE, "tests/interfaccia/risposte/*.json"))):
        with open(percorso, encoding="utf-8") as f:
            yield json.load(f)


def richieste():
    righe = []
    for percorso in sorted(glob.glob(os.path.join(RADICE, "tests/host/api/richieste/*.req"))):
        righe += [r for r in leggi(percorso).splitlines() if r and not r.startswith("#")]
    return righe


def scheda(versione, percorso):
    unita = percorso.encode("utf-16-le")
    if versione == 1:
        return struct.pack("<qqq", 1, 4096, 0) + unita.ljust(520, b"\0")
    return struct.pack("<qqqi", 2, 4096, 0, len(unita) // 2 + 1) + unita + b"\0\0"


def cdp(*messaggi):
    return b"".join(json.dumps(m, separators=(",", ":")).encode() + b"\0" for m in messaggi)


def semi():
    json_ = [json.dumps(r, ensure_ascii=False).encode() for r in risposte()]
    json_ += [r.split("\t", 1)[1].encode() for r in richieste() if "\t" in r]
    richiesta_ = [r.encode() for r in richieste()]
    for r in richieste():
        rotta, _, corpo = r.partition("\t")
        dato = json.dumps({"id": 1, "path": rotta, "body": json.loads(corpo) if corpo else {}})
        richiesta_.append(json.dumps({"canale": "api", "dato": dato}).encode())
    registro_ = []
    for r in risposte():
        if r.get("rotta") == "/api/log" and isinstance(r.get("risposta"), dict):
            voci = r["risposta"].get("ops") or []
            righe = [json.dumps(v, ensure_ascii=False, separators=(",", ":")) for v in voci]
            if righe:
                registro_.append(("\ufeff" + "\n".join(righe) + "\n").encode())
    registro_.append(b'{"id":"e1","items":[]}\r\n{"id":"e2","items":[]}\r[1]\n{"id":"e3","ite')
    impostazioni_ = [json.dumps(r["risposta"].get("valori", {})).encode()
                     for r in risposte() if r.get("rotta") == "/api/settings" and isinstance(r.get("risposta"), dict)]
    impostazioni_.append(b'\xef\xbb\xbf{"dup_min_mb":1,"large_min_mb":"x"}')
    percorsi = ["C:\\Users\\Anna\\Documents\\nota.txt", "D:\\d\\\u00e8\u65e5.bin", "C:\\x\ud800y".encode(
        "utf-16-le", "surrogatepass").decode("utf-16-le", "surrogatepass")]
    schede = []
    for p in percorsi:
        for v in (1, 2):
            try:
                schede.append(scheda(v, p))
            except UnicodeEncodeError:
                unita = p.encode("utf-16-le", "surrogatepass")
                schede.append(struct.pack("<qqqi", 2, 1, 0, len(unita) // 2 + 1) + unita + b"\0\0")
    pagina = "https://torvinlustrex.example/ui.html"
    cdp_ = [
        cdp({"method": "Target.attachedToTarget", "params": {"sessionId": "S", "targetInfo": {
            "targetId": "P", "type": "page", "url": ""}, "waitingForDebugger": False}},
            {"id": 1, "result": {}}, {"id": 2, "result": {"sessionId": "S"}}),
        cdp({"method": "Fetch.requestPaused", "sessionId": "S", "params": {
            "requestId": "r1", "request": {"url": pagina}, "resourceType": "Document", "frameId": "P"}}),
        cdp({"method": "Page.frameNavigated", "sessionId": "S", "params": {"frame": {"id": "P", "url": pagina}}},
            {"method": "Runtime.executionContextCreated", "sessionId": "S", "params": {
                "context": {"id": 1, "origin": "https://torvinlustrex.example", "auxData": {"frameId": "P"}}}},
            {"method": "Runtime.bindingCalled", "sessionId": "S", "params": {
                "name": "__torvinCdp", "payload": "\"ciao\"", "executionContextId": 1}},
            {"method": "Page.loadEventFired", "sessionId": "S", "params": {"timestamp": 1}}),
        cdp({"method": "Page.javascriptDialogOpening", "sessionId": "S", "params": {
            "type": "confirm", "message": "Sicuro?", "url": pagina}},
            {"id": 3, "error": {"code": -32000, "message": "no"}}),
    ]
    indirizzi = [re.sub(r"/\d+$", "", a).encode() for a in re.findall(r'"([0-9a-fA-F:.]+/\d+)"', leggi(
        "interfaccia/intervalli-rete.json"))]
    indirizzi += letterali("tests/tools/rete/indirizzo_test.cpp")
    return {
        "json": json_,
        "unicode": [s for s in json_[:20]] + [b"perch\xc3\xa9", b"\xed\xa0\x80x", b"\xff\xfe", "C:\\Users\\\u00c8".encode()],
        "schede_cestino": schede,
        "registro": registro_,
        "impostazioni": impostazioni_,
        "cdp": cdp_,
        "cartella_servita": letterali("tests/host/chromium/cartella_servita_test.cpp"),
        "router": richiesta_,
        "formato": [struct.pack("<qdiQ", 1536, 1.7e9, 19000, 133_000_000_000_000_000) + b"C:\\Users\\Anna\\x\0C:\\Users\\Anna"],
        "testi_comando": letterali("tests/tools/esecuzione/testi_comando_test.cpp", "tests/host/riga_comando_test.cpp"),
        "indirizzo": indirizzi,
        # Sizes and pixels (the first two bytes are the size); a zlib stream for the inflater.
        "png": [bytes([3, 2]) + bytes(range(256)) * 2, bytes([0x80, 0]) + b"\xff" * 8,
                zlib.compress(leggi("README.md").encode()[:2000])],
    }


# Larger seeds only slow every mutation of them down; the fixtures' small ones cover the same code.
MASSIMO = 4096


def main():
    destinazione = sys.argv[1]
    for bersaglio, voci in semi().items():
        cartella = os.path.join(destinazione, bersaglio)
        os.makedirs(cartella, exist_ok=True)
        for i, voce in enumerate(v for v in voci if v and len(v) <= MASSIMO):
            with open(os.path.join(cartella, f"seme-{i:04d}"), "wb") as f:
                f.write(voce)
    return 0


if __name__ == "__main__":
    sys.exit(main())
