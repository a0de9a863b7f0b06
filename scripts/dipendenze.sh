#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need, when any is missing, and the npm
# packages of the page's browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."

pacchetti=(
  cmake ninja-build g++ python3
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64 openssl
  zlib1g-dev nlohmann-json3-dev googletest libssl-dev
  xvfb xauth
  chromium
  clang libclang-rt-dev
)
# Node.js may come from elsewhere than Debian; only a machine without it gets Debian's.
command -v node >/dev/null || pacchetti+=(nodejs npm)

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

# playwright-core drives Debian's Chromium: it downloads no browser of its own.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "== installing the npm packages of the page tests"
  npm ci --no-audit --no-fund --loglevel=error
fi
