#!/usr/bin/env bash
# Configures and builds one of the two builds: "native" or "windows".
set -euo pipefail
cd "$(dirname "$0")/.."

quale=${1:?native or windows}
case "$quale" in
  native)
    cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build build/native
    ;;
  windows)
    cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
    cmake --build build/windows
    ;;
  *)
    echo "unknown build: $quale" >&2
    exit 2
    ;;
esac
