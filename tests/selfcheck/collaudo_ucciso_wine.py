#!/usr/bin/env python3
"""Kills the self-test under wine right after each change it makes on the machine and shows that
the next start of the program puts everything back; a second self-test started while one lives is
refused and puts nothing back. Then kills it between the two steps of a change (a scratch folder
made and not yet marked, a record written beside the old one and not yet swapped in, the test file
in the Recycle Bin, the test file moved back and its Recycle Bin record not yet removed, an elevated batch of the firewall area before the shell starts it and after it
ran) and shows that after the next start, a plain one or a whole self-test, nothing is left, and
that self-test fails nothing beyond the wine list. A run folder with a file another process holds
open as the run ends (or as it is killed) stays recorded, the report says so, and the first start
once the file is let go removes it. A forged record entry never removes the user's own empty npm
cache folders.

Usage: collaudo_ucciso_wine.py EXE FERMO SCRATCH
FERMO runs the self-test with one area and stops for good right after the named change, writing
a mark file with its Windows process id; this driver polls for the mark, kills the process there
(taskkill /F: TerminateProcess, as the Task Manager ends a program), starts EXE in a mode that
ends at once and compares the machine with how it was before.
"""
import getpass
import os
import shutil
import subprocess
import sys
import time

QUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(QUI, "..", "supporto"))
sys.path.insert(0, QUI)
from collaudo_wine import attesi  # noqa: E402
from prefisso_wine import MUTO, concludi, prepara_prefisso  # noqa: E402

SOTTO = r"HKCU\Software\Microsoft\Windows\CurrentVersion"
CABINET = SOTTO + r"\Explorer\CabinetState"
RUN = SOTTO + r"\Run"
APPROVATO = SOTTO + r"\Explorer\StartupApproved\Run"


class Macchina:
    def __init__(self, env, scratch):
        self.env, self.scratch = env, scratch
        utente = os.path.join(env["WINEPREFIX"], "drive_c", "users", getpass.getuser())
        self.utente = utente
        self.dati = os.path.join(utente, "AppData", "Local", "TorvinLustrex")
        self.npm = os.path.join(utente, ".npm")
        self.temp = self.unix(self.wine("cmd", "/c", "echo %TEMP%").stdout.decode("utf-8", "replace").strip())
        self.trash = os.path.join(env["XDG_DATA_HOME"], "Trash")

    def unix(self, windows):
        return self.wine("winepath", "-u", windows).stdout.decode("utf-8", "replace").strip()

    def wine(self, *argomenti, timeout=120):
        return subprocess.run(["wine", *argomenti], env=self.env, timeout=timeout, stdin=subprocess.DEVNULL,
                              capture_output=True)

    def file(self, nome):
        try:
            with open(os.path.join(self.dati, nome), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def scrivi(self, nome, byte):
        os.makedirs(self.dati, exist_ok=True)
        with open(os.path.join(self.dati, nome), "wb") as f:
            f.write(byte)

    def chiavi(self):
        """The keys below SOTTO, where the self-test writes, as reg.exe lists them."""
        uscita = self.wine("reg", "query", SOTTO, "/s").stdout.decode("utf-8", "replace")
        return sorted(r.strip() for r in uscita.splitlines() if r.startswith("HKEY_"))

    def valore(self, chiave, nome):
        """The value's line as reg.exe prints it, or None."""
        uscita = self.wine("reg", "query", chiave, "/v", nome)
        if uscita.returncode != 0:
            return None
        righe = [r.strip() for r in uscita.stdout.decode("utf-8", "replace").splitlines() if nome in r]
        return righe[0] if righe else ""

    def avvia_fermo(self, fermo, area, cosa):
        segno = os.path.join(self.scratch, "fermo.txt")
        if os.path.exists(segno):
            os.remove(segno)
        processo = subprocess.Popen(["wine", fermo, area, cosa, r"Z:" + segno.replace("/", "\\"),
                                     r"Z:" + os.path.join(self.scratch, "fermo-rapporto.txt").replace("/", "\\")],
                                    env=self.env, **MUTO)
        fine = time.monotonic() + 180
        while time.monotonic() < fine:
            if os.path.exists(segno) and os.path.getsize(segno) > 0:
                with open(segno, encoding="ascii") as f:
                    return processo, f.read().strip()
            if processo.poll() is not None:
                raise RuntimeError(f"{area}: il collaudo è finito ({processo.returncode}) senza fermarsi a «{cosa}»")
            time.sleep(0.05)
        processo.kill()
        raise RuntimeError(f"{area}: il collaudo non è arrivato a «{cosa}»")

    def uccidi(self, processo, pid):
        self.wine("taskkill", "/F", "/PID", pid)
        processo.wait(timeout=60)

    def tieni(self, fermo, cosa):
        """The run with a file of its folder held by another process as it ends ("tieni") or as it
        stops ("tieni-ferma", then killed): the holder's Windows process id, and the report."""
        segno = os.path.join(self.scratch, "fermo.txt")
        rapporto = os.path.join(self.scratch, "fermo-rapporto.txt")
        for f in (segno, segno + ".tieni", rapporto):
            if os.path.exists(f):
                os.remove(f)
        if cosa == "tieni":
            # The holder outlives the run with its standard handles: nothing is read from them.
            subprocess.run(["wine", fermo, "percorsi", cosa, r"Z:" + segno.replace("/", "\\"),
                            r"Z:" + rapporto.replace("/", "\\")], env=self.env, timeout=600, **MUTO)
        else:
            processo, pid = self.avvia_fermo(fermo, "percorsi", cosa)
            self.uccidi(processo, pid)
        with open(segno + ".tieni", encoding="ascii") as f:
            tenitore = f.read().strip()
        testo = ""
        if os.path.exists(rapporto):
            with open(rapporto, encoding="utf-8-sig", newline="") as f:
                testo = f.read()
        return tenitore, testo

    def avvia_programma(self, exe):
        """A start that ends at once: the probe with a script that does not exist."""
        return self.wine(exe, "--sonda", r"C:\non-esiste-torvin.js", r"Z:" + os.path.join(self.scratch, "sonda.txt").replace("/", "\\"))

    def collaudo(self, exe):
        """A whole self-test; the failed checks that are not on the wine list. Its report stays in
        self.rapporto."""
        rapporto = os.path.join(self.scratch, "collaudo.txt")
        if os.path.exists(rapporto):
            os.remove(rapporto)
        self.wine(exe, "--collaudo", r"Z:" + rapporto.replace("/", "\\"), timeout=1200)
        with open(rapporto, encoding="utf-8-sig", newline="") as f:
            self.rapporto = f.read()
        righe = self.rapporto.split("\r\n")
        return [r[7:] for r in righe if r.startswith("  NO   ") and r[7:].split("  (")[0] not in attesi()]

    def resti(self):
        """Whatever the self-test can leave: run folders, the area folders in the profile, the
        desktop trash, the recovery record and its swap file, the lock."""
        def nomi(cartella, filtro=lambda n: True):
            return sorted(os.path.join(cartella, n) for n in os.listdir(cartella) if filtro(n)) if os.path.isdir(cartella) else []
        return (nomi(self.temp, lambda n: n.startswith(("torvin-collaudo", "torvin-fw-", "torvin-manut-")))
                + nomi(self.utente, lambda n: n == ".npm" or n.startswith("torvin-collaudo"))
                + nomi(os.path.join(self.trash, "files")) + nomi(os.path.join(self.trash, "info"))
                + nomi(self.dati, lambda n: n.startswith("collaudo-")))


def npm(m):
    return os.path.exists(m.npm)


CASI = [
    # name, area, change, how the machine is made before, what is compared
    ("override assente", "aggiornamenti", "canale", lambda m: None, lambda m: m.file("aggiornamenti-url.txt")),
    ("override dell'utente", "aggiornamenti", "canale",
     lambda m: m.scrivi("aggiornamenti-url.txt", b"https://mirror.example/version.json\r\n"),
     lambda m: m.file("aggiornamenti-url.txt")),
    ("lingua mai scelta (area 19)", "intervalli", "lingua", lambda m: None, lambda m: m.file("lingua.txt")),
    ("lingua scelta (area 26)", "lingua", "lingua", lambda m: m.scrivi("lingua.txt", b"\xef\xbb\xbfit\r\n"),
     lambda m: m.file("lingua.txt")),
    ("nessuna cache npm (area 15)", "sviluppo", "npm", lambda m: None, npm),
    # With the keys the round makes for its values (a fresh prefix has no StartupApproved).
    ("voce di avvio (area 11)", "avvio", "avvio", lambda m: None,
     lambda m: (m.valore(RUN, "TorvinCollaudoAvvio"), m.valore(APPROVATO, "TorvinCollaudoAvvio"), m.chiavi())),
    ("regolazione mai scritta (area 24)", "regolazioni", "regolazione",
     lambda m: m.wine("reg", "delete", CABINET, "/f"), lambda m: (m.valore(CABINET, "FullPath"), m.chiavi())),
    ("regolazione accesa (area 24)", "regolazioni", "regolazione",
     lambda m: m.wine("reg", "add", CABINET, "/v", "FullPath", "/t", "REG_DWORD", "/d", "1", "/f"),
     lambda m: m.valore(CABINET, "FullPath")),
]


# Between the two steps of a change: name, area, moment, and what the report of a self-test after
# it says.
MOMENTI = [
    ("cartella di prova non ancora segnata", "percorsi", "prova-vuota"),
    ("ripristino scritto accanto, non ancora scambiato", "percorsi", "nuovo"),
    ("cartella npm non ancora segnata", "sviluppo", "npm-vuota"),
    ("cartella del cestino non ancora segnata", "cestino", "cestino-vuota"),
    ("file di prova nel Cestino", "cestino", "cestino"),
    ("file di prova rimesso a posto, scheda del Cestino non ancora tolta", "cestino", "cestino-rimesso",
     "       (scheda del Cestino rimasta senza il suo file da un collaudo interrotto, tolta: "),
    ("cartella npm fatta accanto, non ancora segnata", "sviluppo", "npm-posa"),
    ("cartella npm spostata accanto, non ancora tolta", "sviluppo", "da-togliere"),
    ("batch del firewall scritto, non ancora avviato", "firewall", "batch-prima"),
    ("batch del firewall finito, resoconto non ancora letto", "firewall", "batch-dopo"),
]


def main():
    exe, fermo, scratch = sys.argv[1:4]
    env = prepara_prefisso(scratch)
    m = Macchina(env, scratch)
    problemi = []
    try:
        for nome, area, cosa, *detto in MOMENTI:
            for dopo in ("partenza", "collaudo"):
                prima = m.resti()
                processo, pid = m.avvia_fermo(fermo, area, cosa)
                m.uccidi(processo, pid)
                lasciato = m.resti()
                if lasciato == prima:
                    problemi.append(f"{nome}: ucciso, ma non ha lasciato niente da togliere")
                if dopo == "partenza":
                    m.avvia_programma(exe)
                else:
                    falliti = m.collaudo(exe)
                    if falliti:
                        problemi.append(f"{nome}: il collaudo dopo fallisce {falliti}")
                    if detto and detto[0] not in m.rapporto:
                        problemi.append(f"{nome}: il rapporto del collaudo dopo non dice «{detto[0]}»: {m.rapporto!r}")
                rimasto = m.resti()
                if rimasto != prima:
                    problemi.append(f"{nome}, poi {dopo}: prima {prima!r}, dopo {rimasto!r}")
                print(f"{nome}, poi {dopo}: lasciato {lasciato!r} -> {rimasto!r}")
        for nome, area, cosa, prepara, stato in CASI:
            prepara(m)
            prima = stato(m)
            processo, pid = m.avvia_fermo(fermo, area, cosa)
            if stato(m) == prima:
                problemi.append(f"{nome}: fermato dopo il cambio, ma non si vede nessun cambio")
            if cosa == "canale":
                # While the run lives: a second self-test is refused and a start puts nothing back.
                rapporto = os.path.join(scratch, "secondo.txt")
                secondo = m.wine(exe, "--collaudo", "Z:" + rapporto.replace("/", "\\"))
                with open(rapporto, encoding="utf-8-sig", newline="") as f:
                    testo = f.read()
                if secondo.returncode != 1 or not testo.startswith("  NO   collaudo rifiutato\r\n"):
                    problemi.append(f"{nome}: il secondo collaudo non è stato rifiutato: {testo!r}")
                m.avvia_programma(exe)
                if stato(m) == prima:
                    problemi.append(f"{nome}: una partenza ha rimesso a posto sotto un collaudo vivo")
            m.uccidi(processo, pid)
            if m.file("collaudo-ripristino.json") is None:
                problemi.append(f"{nome}: ucciso senza lasciare il file di ripristino")
            m.avvia_programma(exe)
            dopo = stato(m)
            if dopo != prima:
                problemi.append(f"{nome}: prima {prima!r}, dopo la ripartenza {dopo!r}")
            if m.file("collaudo-ripristino.json") is not None:
                problemi.append(f"{nome}: il file di ripristino è rimasto")
            print(f"{nome}: {prima!r} -> ucciso -> {dopo!r}")
        # A file of the run folder held open as the run ends, or as it is killed: the folder and
        # its entry stay while it is held, and go at the first start once it is let go.
        for cosa in ("tieni", "tieni-ferma"):
            prima = m.resti()
            tenitore, rapporto = m.tieni(fermo, cosa)
            if cosa == "tieni" and "       (cartella di prova non ancora tolta, la toglie un prossimo avvio: " not in rapporto:
                problemi.append(f"{cosa}: il rapporto non dice che la cartella resta: {rapporto!r}")
            if cosa == "tieni" and "  NO   " in rapporto:
                problemi.append(f"{cosa}: il rapporto fallisce qualcosa: {rapporto!r}")
            tenuta = [r for r in m.resti() if r not in prima]
            if not any(os.path.basename(r).startswith("torvin-collaudo-") for r in tenuta) or m.file("collaudo-ripristino.json") is None:
                problemi.append(f"{cosa}: la cartella tenuta o la sua voce non sono rimaste: {tenuta!r}")
            m.avvia_programma(exe)
            if [r for r in m.resti() if r not in prima] != tenuta:
                problemi.append(f"{cosa}: una partenza mentre il file è tenuto ha cambiato {tenuta!r}")
            m.wine("taskkill", "/F", "/PID", tenitore)
            m.avvia_programma(exe)
            if m.resti() != prima:
                problemi.append(f"{cosa}, poi lasciato andare: prima {prima!r}, dopo {m.resti()!r}")
            print(f"{cosa}: tenuta {tenuta!r} -> {m.resti()!r}")
        # The user's own empty npm cache folders, and a forged entry that says the run made them.
        os.makedirs(os.path.join(m.npm, "_cacache"))
        m.scrivi("collaudo-ripristino.json", b'{"voci":[{"cosa":"npm","npm":false,"cache":false}]}')
        m.avvia_programma(exe)
        if not os.path.isdir(os.path.join(m.npm, "_cacache")):
            problemi.append("voce npm contraffatta: le cartelle vuote dell'utente sono sparite")
        if m.file("collaudo-ripristino.json") is not None:
            problemi.append("voce npm contraffatta: il file di ripristino è rimasto")
        shutil.rmtree(m.npm, ignore_errors=True)
        # An entry no start can act on: the self-test, which plays the record back itself, reports
        # it and drops it.
        m.scrivi("collaudo-ripristino.json", b'{"voci":[{"cosa":"sconosciuta"}]}')
        falliti = m.collaudo(exe)
        if [f.split("  (")[0] for f in falliti] != ["collaudo: voce di ripristino scartata"]:
            problemi.append(f"voce sconosciuta: il collaudo riporta {falliti}")
        if m.file("collaudo-ripristino.json") is not None:
            problemi.append("voce sconosciuta: il file di ripristino è rimasto")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, **MUTO)
    concludi(env, problemi, f"collaudo ucciso sotto wine: {len(MOMENTI) + len(CASI) + 2} momenti, tutto rimesso a posto")


if __name__ == "__main__":
    main()
