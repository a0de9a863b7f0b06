#!/usr/bin/env bash
# Sets everything up, builds the Windows program and runs it under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/dipendenze.sh
scripts/compila.sh windows
# shellcheck source=ambiente-wine.sh
. scripts/ambiente-wine.sh
set +e
wine build/windows/TorvinLustrex.exe "$@"
codice=$?
set -e
echo "TorvinLustrex.exe ended with exit code $codice"
exit $codice
