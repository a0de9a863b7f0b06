#!/usr/bin/env python3
"""Every include runs one way: host and selfcheck may use tools and engine, tools may use engine,
engine uses neither. Prints each include that runs the other way and exits 1 when there is one.

With a folder argument, checks that tree instead of the repository (the test gives it a small
tree with one wrong arrow of each kind)."""
import pathlib
import re
import sys

# What each room may not include.
VIETATI = {
    "engine": ("tools", "host", "selfcheck"),
    "tools": ("host", "selfcheck"),
}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def frecce_sbagliate(radice):
    sbagliate = []
    for stanza, vietati in VIETATI.items():
        for file in sorted((radice / stanza).rglob("*")):
            if file.suffix not in (".h", ".hpp", ".cpp", ".inl") or not file.is_file():
                continue
            for numero, riga in enumerate(file.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                trovato = INCLUDE.match(riga)
                if trovato and trovato.group(1).split("/")[0] in vietati:
                    sbagliate.append(f"{file.relative_to(radice)}:{numero}: {stanza}/ includes {trovato.group(1)}")
    return sbagliate


def main():
    radice = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    sbagliate = frecce_sbagliate(radice)
    for riga in sbagliate:
        print(riga)
    print(f"{len(sbagliate)} include(s) running the wrong way")
    return 1 if sbagliate else 0


if __name__ == "__main__":
    sys.exit(main())
