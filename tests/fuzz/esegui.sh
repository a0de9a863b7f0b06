#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer under ASan and UBSan) in build/fuzz, makes each
# one's seed corpus from the test fixtures and runs every target for a bounded time. Fails on
# any finding and prints the input that reproduces it, with the command that replays it.
#
#   tests/fuzz/esegui.sh                      every target, TORVIN_FUZZ_SECONDI (20) seconds each
#   TORVIN_FUZZ_SECONDI=3600 tests/fuzz/esegui.sh json router     a long run of two targets
#
# The corpus each run grows stays in build/fuzz/corpus/<target> for the next run.
set -uo pipefail
cd "$(dirname "$0")/../.."

secondi=${TORVIN_FUZZ_SECONDI:-20}
build=build/fuzz

echo "== fuzz build"
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "clang++ con libFuzzer non c'è (apt-get install clang libclang-rt-dev)" >&2
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTORVIN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >/dev/null || exit 1
fi
if [ $# -gt 0 ]; then
  bersagli=("$@")
else
  bersagli=()
  for f in tests/fuzz/*.cpp; do bersagli+=("$(basename "$f" .cpp)"); done
fi
# Only the targets asked for and what they link.
inizio=$SECONDS
cmake --build "$build" --target "${bersagli[@]/#/fuzz_}" || exit 1
echo "== fuzz build: $((SECONDS - inizio)) s"

rm -rf "$build/semi"
python3 tests/fuzz/semi.py "$build/semi" || exit 1

esito=0
riepilogo=()
for b in "${bersagli[@]}"; do
  programma="$build/tests/fuzz/fuzz_$b"
  corpus="$build/corpus/$b"
  trovati="$build/trovati/$b"
  registro="$build/registri/$b.txt"
  mkdir -p "$corpus" "$trovati" "$(dirname "$registro")"
  rm -f "$trovati"/*
  echo "== fuzz $b (${secondi} s)"
  # ASan's leak check stays on; a slow input (over 25 s) or 4 GB of memory is a finding too.
  "$programma" -max_total_time="$secondi" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$trovati/" "$corpus" "$build/semi/$b" >"$registro" 2>&1
  codice=$?
  esecuzioni=$(sed -n 's/^stat::number_of_executed_units: *//p' "$registro" | tail -1)
  ultima=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$registro" | tail -1)
  copertura=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$ultima")
  tratti=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$ultima")
  riepilogo+=("$(printf '%-18s %12s esecuzioni  copertura %6s archi %7s tratti' "$b" "${esecuzioni:-?}" "${copertura:-?}" "${tratti:-?}")")
  if [ $codice -ne 0 ] || compgen -G "$trovati/*" >/dev/null; then
    esito=1
    echo "!! fuzz $b: trovato un problema (codice $codice)" >&2
    grep -E 'ERROR|proprietà violata|SUMMARY|runtime error' "$registro" | head -20 >&2
    for caso in "$trovati"/*; do
      [ -f "$caso" ] || continue
      echo "-- input che lo riproduce: $caso ($(stat -c %s "$caso") byte), in base64:" >&2
      head -c 4096 "$caso" | base64 >&2
      echo "-- per riprodurlo: $programma $caso" >&2
    done
    echo "-- registro intero: $registro" >&2
  fi
done

echo "== fuzz: riepilogo (${secondi} s per bersaglio, $((SECONDS - inizio)) s con la build)"
printf '%s\n' "${riepilogo[@]}"
exit $esito
