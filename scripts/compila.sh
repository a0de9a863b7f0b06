#!/usr/bin/env bash
# Configures and builds one of the two builds: "native" or "windows". Targets named after it are
# built alone, with what they need; without any, everything is (tests and benchmarks included).
#   scripts/compila.sh windows TorvinLustrex
set -euo pipefail
cd "$(dirname "$0")/.."

quale=${1:?native or windows}
shift
cartella=build/$quale
case "$quale" in
  native) opzioni=(-DCMAKE_BUILD_TYPE=Debug) ;;
  windows)
    opzioni=(-DCMAKE_BUILD_TYPE=Release)
    # CMake reads the toolchain only when it first configures the folder; given again, it warns
    # that the variable was not used.
    [ -f "$cartella/CMakeCache.txt" ] || opzioni+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
    ;;
  *)
    echo "unknown build: $quale" >&2
    exit 2
    ;;
esac
cmake -S . -B "$cartella" -G Ninja "${opzioni[@]}" >/dev/null
bersagli=()
for b in "$@"; do bersagli+=(--target "$b"); done
cmake --build "$cartella" "${bersagli[@]}"
