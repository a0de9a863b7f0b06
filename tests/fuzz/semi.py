#!/usr/bin/env python3
"""Seed corpora of the fuzz targets, made from the project's test fixtures: recorded router
replies and request files, the network ranges, the string literals of the tests of each piece,
and a few records built here. Usage: semi.py DESTINATION (one folder per target)."""
import base64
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
    # A journal, a NUL, then a side file left by a stopped run: a request's moves (first byte
    # even), beside the first of its entry's shares; a restore's claimed and noted items (odd).
    elemento = {"orig": "~/a.txt", "trash": "C:\\$Recycle.Bin\\S-1-5-21-1\\$RA.txt", "rip": False}
    quota = {"id": "0123456789ab", "ts": 1, "azione": "Categoria: Prova", "tot": 3, "items": [elemento],
             "parte": [1, 2], "richiesta": "0123456789ab"}
    corso = [{"id": "0123456789ab", "ts": 1}, {"percorso": "C:\\Users\\prova\\a.txt", "byte": 1},
             {"percorso": "C:\\Users\\prova\\b%25.txt", "cartella": "0000000000001234:0000000000000001:0000000000abcdef",
              "byte": 2}]
    ripristino = [{"id": "ba9876543210", "op": "0123456789ab", "ts": 2}, {"prende": [0]},
                  {"indice": 0, "identita": "0000000000001234:0000000000000001:0000000000abcdef"}]
    for lato, righe in ((b"\0", corso), (b"\1", ripristino)):
        testo = "\n".join(json.dumps(r, separators=(",", ":")) for r in righe) + "\n"
        registro_.append(("\ufeff" + json.dumps(quota, separators=(",", ":")) + "\n").encode() + b"\0" + lato + testo.encode())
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
    grandi = grandi_semi()
    return {
        "json": json_ + grandi["json"],
        "unicode": [s for s in json_[:20]] + [b"perch\xc3\xa9", b"\xed\xa0\x80x", b"\xff\xfe", "C:\\Users\\\u00c8".encode()],
        "schede_cestino": schede,
        "registro": registro_ + grandi["registro"],
        "impostazioni": impostazioni_ + grandi["impostazioni"],
        "cdp": cdp_ + grandi["cdp"],
        "cartella_servita": letterali("tests/host/chromium/cartella_servita_test.cpp"),
        "router": richiesta_ + grandi["router"],
        "formato": [struct.pack("<qdiQ", 1536, 1.7e9, 19000, 133_000_000_000_000_000) + b"C:\\Users\\Anna\\x\0C:\\Users\\Anna"],
        "testi_comando": letterali("tests/engine/base/testi_comando_test.cpp", "tests/host/riga_comando_test.cpp"),
        "indirizzo": indirizzi,
        # Sizes and pixels (the first two bytes are the size); a zlib stream for the inflater.
        "png": [bytes([3, 2]) + bytes(range(256)) * 2, bytes([0x80, 0]) + b"\xff" * 8,
                zlib.compress(leggi("README.md").encode()[:2000])],
        "feed": feed() + grandi["feed"],
        "zip": zip_() + grandi["zip"],
        "disinstallazione": letterali("tests/host/api/api_applicazioni_test.cpp") + [
            b"@/Program Files/App Uno/unins 000.exe /S", b'"@/app" /x', b"  @/app  --quiet ", b"msiexec /x {1234}",
            b"MsiExec.exe /I{A-B}", b'"" a', b'"@/Program Files/App Uno/unins 000.exe'],
        "avvio": letterali("tests/engine/sezioni/avvio_test.cpp", "tests/engine/sezioni/avvio_posix_test.cpp") + [
            b"@/Program Files/Avvio Due/avvio 2.exe --min", b'"@/a" -x', b"@/a", b"\xe2\x80\x83@/a b"],
        "data_installazione": [b"20240229", b"20230229", b"19700101", b"00010101", b"99991231", b"2024013", b"2024-1-1"],
        "firewall": letterali("tests/tools/firewall/firewall_test.cpp", "tests/host/api/api_firewall_test.cpp") + [
            "Torvin \u2014 gioco (in entrata, consenti)\0C:\\Giochi\\gioco.exe".encode(),
            b"@{Microsoft.App_1.0?ms-resource://x}\0\"%ProgramFiles%\\App\\a.exe\"", b"Regola (x)\0\"\"\"",
            b"ms-resource:nome\0C:\\x\\.exe"],
        "residui": letterali("tests/engine/sezioni/residui_test.cpp") + [
            b"Visual Studio Code 2022\0visualstudio", "\u0130stanbul\0istanbul".encode(), b"7-Zip\x007zip"],
        "trashinfo": letterali("tests/engine/cestino_desktop_test.cpp"),
        # The first byte is the number of commands.
        "resoconto": [b"\x02passo 1 0\r\npasso 2 0\r\nfatto\r\n",
                      b"\x01\xef\xbb\xbfcopia|\\\\?\\Volume{c}\\|{1}|tenuta\r\nfine\r\npasso 1 -1073741510\r\nfatto\r\n",
                      b"\x03passo 3 0\r\npasso 1 99999999999\r\npasso 2 x\r\nfatto\r\npasso 4 0\r\n"],
        "percorso_esatto": letterali("tests/engine/registro_test.cpp") + [
            b"C:\\x\xed\xa0\x80y", b"C:\\a%41%", b"%ZZ", b"C:\\Users\\Anna\\d\xffe"],
        "intervalli": [leggi("interfaccia/intervalli-rete.json").encode()] + [
            json.dumps({"gruppi": [{"nome": "g", "intervalli": [[r.decode(errors="replace") + "/24", "x"]]}]}).encode()
            for r in indirizzi[:20]],
    }


def grandi_semi():
    """Documents of the sizes the program meets, tens of KB: a large object, a journal longer
    than the 200 lines read, a page message with thousands of paths, a long feed, a ZIP of many
    entries."""
    percorsi = ["C:\\Users\\Anna\\AppData\\Local\\Prog%d\\app%d.exe" % (i, i) for i in range(900)]
    oggetto = {"k%05d" % i: [i, "v%d" % i, {"n": i % 7 == 0}] for i in range(1200)}
    voci = [{"id": "e%04d" % i, "ts": 1700000000 + i, "azione": "Prova %d" % i, "tot": i * 4096,
             "items": [{"orig": p, "trash": "C:\\$Recycle.Bin\\S-1\\$R%06d" % i} for p in percorsi[i % 50:i % 50 + 1]]}
            for i in range(230)]
    impostazioni = {"dup_min_mb": 1, "large_min_mb": 50}
    impostazioni.update({"altro%d" % i: "x" * (i % 40) for i in range(1500)})
    cdp_ = b"".join(cdp({"id": i, "result": {"result": {"type": "string", "value": "r" * (i * 10)}}}) for i in range(60))
    cdp_ += cdp({"method": "Runtime.bindingCalled", "sessionId": "S", "params": {
        "name": "__torvinCdp", "payload": json.dumps({"canale": "api", "dato": json.dumps(
            {"id": 1, "path": "/api/icons", "body": {"keys": percorsi[:300]}})}), "executionContextId": 1}})
    completo = {"versione": "99.0.0", "note": "\n".join("- riga %d delle note, con un po' di testo" % i for i in range(600)),
                "note_en": "\n".join("- line %d of the notes" % i for i in range(600)),
                "url": "https://github.com/t/x/a.zip", "sha256": "0123456789abcdef" * 4,
                "firma": base64.b64encode(bytes(64)).decode()}
    dati = leggi("README.md").encode()
    molte = [(("cartella%d/file%d.txt" % (i // 20, i)).encode(), dati[i * 97 % 4000:][:300 + i], i % 3 != 0,
              i % 5 == 0, True) for i in range(400)]
    return {
        "json": [json.dumps(oggetto).encode(), json.dumps([oggetto["k00001"]] * 2000).encode()],
        "registro": [("\ufeff" + "\n".join(json.dumps(v, ensure_ascii=False) for v in voci) + "\n").encode()],
        "impostazioni": [json.dumps(impostazioni).encode()],
        "cdp": [cdp_],
        "router": [("/api/icons\t" + json.dumps({"keys": percorsi})).encode(),
                   ("/api/perms\t" + json.dumps(oggetto)).encode(),
                   json.dumps({"canale": "api", "dato": json.dumps({"id": 1, "path": "/api/trash_sel", "body": {
                       "sel": [{"id": "x%d" % i, "paths": percorsi[i:i + 20]} for i in range(30)]}})}).encode()],
        "feed": [json.dumps(completo).encode()],
        "zip": [crea_zip(molte), crea_zip(molte[:200] + [(b"grande.bin", dati * 8, True, False, True)], zip64=True)],
    }


def crea_zip(voci, zip64=False, commento=b""):
    """An archive laid out as the ZIP reader's tests lay theirs: voci are (name bytes, data,
    deflated, data descriptor, UTF-8 flag); zip64 puts every size and offset in ZIP64 fields."""
    zip_, indice = b"", b""
    for nome, dati, comprimi, descrittore, utf8 in voci:
        compressi = zlib.compress(dati, 9)[2:-4] if comprimi else dati
        crc = zlib.crc32(dati)
        segnali = (0x0008 if descrittore else 0) | (0x0800 if utf8 else 0)
        metodo = 8 if comprimi else 0
        posizione = len(zip_)
        versione = 45 if zip64 else 20
        nascosti = (0, 0) if descrittore else (len(compressi), len(dati))
        extra_locale = struct.pack("<HHQQ", 1, 16, nascosti[1], nascosti[0]) if zip64 else b""
        zip_ += struct.pack("<IHHHIIIIHH", 0x04034B50, versione, segnali, metodo, 0, 0 if descrittore else crc,
                            0xFFFFFFFF if zip64 else nascosti[0], 0xFFFFFFFF if zip64 else nascosti[1],
                            len(nome), len(extra_locale)) + nome + extra_locale + compressi
        if descrittore:
            zip_ += struct.pack("<IIQQ" if zip64 else "<IIII", 0x08074B50, crc, len(compressi), len(dati))
        extra = struct.pack("<HHQQQ", 1, 24, len(dati), len(compressi), posizione) if zip64 else b""
        pieno = 0xFFFFFFFF if zip64 else None
        indice += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, versione, versione, segnali, metodo, 0, crc,
                              pieno or len(compressi), pieno or len(dati), len(nome), len(extra), 0, 0, 0, 0,
                              pieno or posizione) + nome + extra
    inizio = len(zip_)
    zip_ += indice
    if zip64:
        posizione64 = len(zip_)
        zip_ += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(voci), len(voci), len(indice), inizio)
        zip_ += struct.pack("<IIQI", 0x07064B50, 0, posizione64, 1)
    n = 0xFFFF if zip64 else len(voci)
    zip_ += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, 0xFFFFFFFF if zip64 else len(indice),
                        0xFFFFFFFF if zip64 else inizio, len(commento)) + commento
    return zip_


def zip_():
    """Well-formed packages of every layout, and one archive per entry name of the ZIP tests."""
    testo = leggi("README.md").encode()[:600]
    voci = [(b"Installa.exe", b"installatore", False, False, True), (b"dentro/", b"", False, False, True),
            (b"dentro/due/TorvinLustrex.exe", testo, True, False, True),
            (b"dentro\\tre\\descritto.bin", testo[:200], True, True, True),
            (b"vuoto.txt", b"", True, True, True), ("\u00e8 utf8.txt".encode(), b"utf8", True, False, True),
            (b"\x82t\x82.txt", b"cp437", False, False, False)]
    semi_ = [crea_zip(voci), crea_zip(voci, commento=b"un commento con PK\x05\x06 dentro"),
             crea_zip(voci[:3], zip64=True), crea_zip([voci[3]], zip64=True)]
    for nome in letterali("tests/host/aggiornamenti/zip_test.cpp"):
        if len(nome) <= 40:
            semi_.append(crea_zip([(b"buono.txt", b"prima", False, False, True), (nome, b"dati", True, False, True)]))
    return semi_


def feed():
    """Feeds as the channel's tests serve them, and a few complete ones (the target signs them itself)."""
    feed_ = []
    for testo in letterali("tests/host/aggiornamenti/*_test.cpp", "tests/supporto/aggiornamento_prova.h"):
        try:
            if isinstance(json.loads(testo), dict):
                feed_.append(testo)
        except (ValueError, UnicodeDecodeError):
            pass
    completo = {"versione": "99.0.0", "note": "prova", "note_en": "trial", "url": "https://github.com/t/x/a.zip",
                "sha256": "0123456789abcdef" * 4, "firma": base64.b64encode(bytes(64)).decode()}
    feed_ += [json.dumps(completo).encode(), b"\xef\xbb\xbf" + json.dumps(dict(completo, versione="0.0.1")).encode(),
              json.dumps(dict(completo, note="righe\nnote_en:1:x\n", altro=[1, {"a": None}])).encode(),
              json.dumps(dict(completo, sha256="0" * 63, url=5)).encode()]
    return feed_


# Larger seeds only slow every mutation of them down; the fixtures' small ones cover the same
# code. The readers of whole documents take them up to the size esegui.sh lets them try.
MASSIMO = 4096
MASSIMI = {"zip": 262144, "json": 65536, "router": 65536, "cdp": 65536, "feed": 65536, "impostazioni": 65536,
           "registro": 65536, "intervalli": 65536}


def main():
    destinazione = sys.argv[1]
    for bersaglio, voci in semi().items():
        cartella = os.path.join(destinazione, bersaglio)
        os.makedirs(cartella, exist_ok=True)
        for i, voce in enumerate(v for v in voci if v and len(v) <= MASSIMI.get(bersaglio, MASSIMO)):
            with open(os.path.join(cartella, f"seme-{i:04d}"), "wb") as f:
                f.write(voce)
    return 0


if __name__ == "__main__":
    sys.exit(main())
