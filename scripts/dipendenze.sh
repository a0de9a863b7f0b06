#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need, when any is missing.
set -euo pipefail

pacchetti=(
  cmake ninja-build g++ python3
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64
  zlib1g-dev nlohmann-json3-dev googletest libssl-dev
  xvfb xauth
)

mancanti=()
for p in "${pacchetti[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || mancanti+=("$p")
done
[ ${#mancanti[@]} -eq 0 ] && exit 0

echo "== installing: ${mancanti[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${mancanti[@]}" >/dev/null
