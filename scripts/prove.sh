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
# Two wine sessions in the scratch prefix: the window tests need a display (wine creates no
# top-level window without one), the rest must have none (with one, wine's shell answers a file
# it cannot recycle with a dialog that nobody closes).
# shellcheck disable=SC2016
sessione='
  # A zone with daylight saving, so that dates on both sides of the change can be told apart.
  export TZ=Europe/Rome
  . scripts/ambiente-wine.sh
  # A test that fails under wine runs once more: now and then a wine process dies before the
  # program starts (no output at all). The failed first run stays in the log.
  ctest --test-dir build/windows -j"$(nproc)" --output-on-failure --timeout 600 --repeat until-pass:2 "$@"
  codice=$?
  # A check on the list of those wine fails that passes now: say so, so that the list can shrink.
  grep -h "^ora passa" build/windows/Testing/Temporary/LastTest.log 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  exit $codice'
env -u DISPLAY bash -c "$sessione" _ -LE schermo || esito=1
echo "== Windows window tests under a virtual display"
xvfb-run -a -s "-screen 0 2560x1600x24" bash -c "$sessione" _ -L schermo || esito=1

exit $esito
