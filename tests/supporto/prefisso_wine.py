"""A wine prefix of its own for an end-to-end test: a scratch home (where wine links Documents,
Downloads and Desktop, and puts the Recycle Bin), no display unless one is given, a server kept
running, and cmd started once so the first real program does not pay for it."""
import os
import shutil
import subprocess


def prepara_prefisso(scratch, display=None):
    shutil.rmtree(scratch, ignore_errors=True)
    casa = os.path.join(scratch, "home")
    env = dict(os.environ)
    for v in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"):
        env.pop(v, None)
    env.update({
        "HOME": casa,
        "XDG_DATA_HOME": os.path.join(casa, ".local", "share"),
        "WINEPREFIX": os.path.join(scratch, "prefix"),
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "winedbg.exe=d;mscoree=d;mshtml=d",
        "WINEARCH": "win64",
        "LANG": "C.UTF-8",
    })
    os.makedirs(env["XDG_DATA_HOME"])
    if display:
        # Wine learns the screen's size when the prefix is made.
        env["DISPLAY"] = display
    subprocess.run(["wineboot", "-i"], env=env, **MUTO)
    subprocess.run(["wineserver", "-p"], env=env, **MUTO)
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env, **MUTO)
    return env


MUTO = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
