#!/usr/bin/env bash
# Sets everything up, builds TorvinLustrex.exe and runs its main job under wine: the built-in
# self-test, which checks the program on this (wine) machine and writes its report.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/dipendenze.sh
scripts/compila.sh windows
rapporto="$(pwd)/build/collaudo.txt"
set +e
(
  unset DISPLAY
  # shellcheck source=ambiente-wine.sh
  . scripts/ambiente-wine.sh
  wine build/windows/TorvinLustrex.exe --collaudo "$(winepath -w "$rapporto")"
  codice=$?
  wineserver -k 2>/dev/null
  exit $codice
)
codice=$?
set -e
echo "report: $rapporto"
grep -a "^RISULTATO" "$rapporto" || echo "no report written"
echo "TorvinLustrex.exe --collaudo ended with exit code $codice"
exit $codice
