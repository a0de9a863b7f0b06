#!/usr/bin/env bash
# Sets everything up, builds TorvinLustrex.exe and runs it under wine:
#   scripts/avvia.sh            the program's window when there is a display (wine has no
#                               WebView2 runtime, so the page shows in Chromium), else the self-test
#   scripts/avvia.sh finestra   the program's window
#   scripts/avvia.sh collaudo   the built-in self-test, which checks the program on this (wine)
#                               machine and writes its report
set -euo pipefail
cd "$(dirname "$0")/.."

modo=${1:-}
case "$modo" in
  "") if [ -n "${DISPLAY:-}" ]; then modo=finestra; else modo=collaudo; fi ;;
  finestra | collaudo) ;;
  *)
    echo "usage: scripts/avvia.sh [finestra|collaudo]" >&2
    exit 2
    ;;
esac
if [ "$modo" = finestra ] && [ -z "${DISPLAY:-}" ]; then
  echo "the window needs a display (DISPLAY is not set); scripts/avvia.sh collaudo runs the self-test" >&2
  exit 2
fi

echo "== checking the packages the build needs (what is missing is installed: root or sudo)"
scripts/dipendenze.sh programma
# Only the program and its page: the tests and benchmarks are scripts/prove.sh's.
if [ -f build/windows/build.ninja ]; then
  echo "== building TorvinLustrex.exe and its page (only what changed since the last run)"
else
  echo "== building TorvinLustrex.exe and its page for the first time (some minutes)"
fi
scripts/compila.sh windows TorvinLustrex
echo "== built: build/windows/TorvinLustrex.exe"

# The program under wine, in a subshell that keeps the scratch prefix's environment out of this
# script. Given a report path: the self-test, without a display, writing its report there.
sotto_wine() (
  if [ $# -gt 0 ]; then unset DISPLAY; fi
  # shellcheck source=ambiente-wine.sh
  . scripts/ambiente-wine.sh
  if [ $# -gt 0 ]; then set -- --collaudo "$(winepath -w "$1")"; fi
  wine build/windows/TorvinLustrex.exe "$@"
  codice=$?
  wineserver -k 2>/dev/null
  exit $codice
)

codice=0
if [ "$modo" = finestra ]; then
  echo "== starting TorvinLustrex.exe under wine: its window (the page in Chromium) should appear"
  echo "   within some seconds (the first run prepares the wine prefix before); closing the window"
  echo "   ends the program"
  sotto_wine || codice=$?
  echo "TorvinLustrex.exe ended with exit code $codice"
  exit $codice
fi

rapporto="$(pwd)/build/collaudo.txt"
echo "== running the self-test under wine, with no window: some seconds (the first run prepares"
echo "   the wine prefix before)"
sotto_wine "$rapporto" || codice=$?
echo "report: $rapporto"
grep -a "^RISULTATO" "$rapporto" || echo "no report written"
echo "(under wine some checks fail for reasons outside the program: tests/selfcheck/no_attesi_wine.txt"
echo " lists them with the reason)"
echo "TorvinLustrex.exe --collaudo ended with exit code $codice"
exit $codice
