#!/usr/bin/env bash
# Installs what is missing, when anything is:
#   scripts/dipendenze.sh            everything the builds and tests need: the Debian packages of
#                                    both builds, then the npm packages of the page's browser tests
#   scripts/dipendenze.sh programma  only what building TorvinLustrex.exe and running it under wine
#                                    needs (scripts/avvia.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

quanto=${1:-tutto}
case "$quanto" in
  tutto | programma) ;;
  *)
    echo "usage: scripts/dipendenze.sh [programma]" >&2
    exit 2
    ;;
esac

# The Windows build and the program under wine. The build's configuration reads GoogleTest's
# sources even when it makes only the program; the window shows the page in Debian's Chromium.
pacchetti=(
  cmake ninja-build python3
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nlohmann-json3-dev googletest
  wine wine64
  chromium
)
if [ "$quanto" = tutto ]; then
  # The native build under sanitizers, the window tests' virtual display, the fuzz targets, the
  # feed signing of the update tests.
  pacchetti+=(g++ zlib1g-dev libssl-dev openssl xvfb xauth clang libclang-rt-dev)
  # Node.js may come from elsewhere than Debian; only a machine without it gets Debian's.
  command -v node >/dev/null || pacchetti+=(nodejs npm)
fi

mancanti=()
for p in "${pacchetti[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || mancanti+=("$p")
done
if [ ${#mancanti[@]} -gt 0 ]; then
  echo "== installing: ${mancanti[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${mancanti[@]}" >/dev/null
fi

[ "$quanto" = tutto ] || exit 0
# playwright-core drives Debian's Chromium: it downloads no browser of its own.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "== installing the npm packages of the page tests"
  npm ci --no-audit --no-fund --loglevel=error
fi
