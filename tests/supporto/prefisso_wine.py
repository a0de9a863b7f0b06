"""A wine prefix of its own for an end-to-end test, made by scripts/ambiente-wine.sh in a scratch
folder (home, prefix, Recycle Bin, a server kept running, cmd started once), with no display
unless one is given."""
import os
import shutil
import subprocess
import sys

AMBIENTE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "ambiente-wine.sh")


MUTO = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


def prepara_prefisso(scratch, display=None):
    shutil.rmtree(scratch, ignore_errors=True)
    env = dict(os.environ)
    for v in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"):
        env.pop(v, None)
    if display:
        # Wine learns the screen's size when the prefix is made.
        env["DISPLAY"] = display
    env.update({"TORVIN_WINE_RADICE": scratch, "LANG": "C.UTF-8"})
    uscita = subprocess.run(["bash", "-c", '. "$0" >/dev/null 2>&1 && env -0', AMBIENTE], env=env, check=True,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE).stdout
    return dict(v.split("=", 1) for v in uscita.decode("utf-8", "surrogateescape").split("\0") if "=" in v)


def libera_prefisso(env):
    """Once its test has passed, a prefix (some 700 MB of wine's own files) goes: one kept for each
    wine test would fill a small disk. A failed test keeps its prefix, for a look at what it left."""
    subprocess.run(["wineserver", "-k"], env=env, **MUTO)
    shutil.rmtree(env["WINEPREFIX"], ignore_errors=True)


def concludi(env, problemi, riuscita):
    """The end of a wine test: its problems on stderr and exit 1, the prefix kept for a look; else
    the prefix goes and one line says what passed."""
    if problemi:
        print("\n".join(problemi), file=sys.stderr)
        sys.exit(1)
    libera_prefisso(env)
    print(riuscita)

