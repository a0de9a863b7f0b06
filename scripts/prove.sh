#!/usr/bin/env bash
# Sets everything up and runs every test: the native build under sanitizers, then the Windows
# build under wine. Prints each runner's summary; fails when either fails.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/dipendenze.sh || exit 1
esito=0

echo "== native build"
scripts/compila.sh native || exit 1
echo "== native tests"
ctest --test-dir build/native -j"$(nproc)" --output-on-failure || esito=1

echo "== Windows build"
scripts/compila.sh windows || exit 1
echo "== Windows tests under wine"
# Wine creates no top-level window without a display: the whole wine session (prefix set-up,
# tests, server shutdown) runs inside one virtual X server, large enough for a 144-dpi window.
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 2560x1600x24" bash -c '
  . scripts/ambiente-wine.sh
  # With a display wine starts its desktop process, which lives on and keeps the standard
  # handles it inherited: started here on /dev/null, it holds no test output pipe open.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
  ctest --test-dir build/windows -j"$(nproc)" --output-on-failure --timeout 600
  codice=$?
  wineserver -k 2>/dev/null || true
  exit $codice' || esito=1

exit $esito
