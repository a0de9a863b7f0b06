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
# shellcheck source=ambiente-wine.sh
. scripts/ambiente-wine.sh
ctest --test-dir build/windows -j"$(nproc)" --output-on-failure --timeout 600 || esito=1
wineserver -k 2>/dev/null || true

exit $esito
