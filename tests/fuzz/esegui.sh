#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer under ASan and UBSan) in build/fuzz, makes each
# one's seed corpus from the test fixtures and runs every target for a bounded time, as many
# side by side as there are cores (TORVIN_FUZZ_PARALLELI). Fails on any finding and prints the
# input that reproduces it, with the command that replays it.
#
#   tests/fuzz/esegui.sh                      every target, TORVIN_FUZZ_SECONDI (20) seconds each
#   TORVIN_FUZZ_SECONDI=3600 tests/fuzz/esegui.sh json router     a long run of two targets
#
# The corpus each run grows stays in build/fuzz/corpus/<target> for the next run.
set -uo pipefail
cd "$(dirname "$0")/../.."

secondi=${TORVIN_FUZZ_SECONDI:-20}
paralleli=${TORVIN_FUZZ_PARALLELI:-$(nproc)}
build=build/fuzz

# The largest input each target tries. The readers of whole documents get inputs of the sizes
# they meet, taken at that size from the first run (libFuzzer otherwise lets its limit grow from
# a few bytes, and a short run never leaves the small sizes); the rest keep libFuzzer's own.
declare -A massimo=(
  [json]=65536 [router]=65536 [cdp]=65536 [feed]=65536 [impostazioni]=65536 [registro]=65536
  [intervalli]=65536 [zip]=262144
)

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

# One target's run; its log, not the terminal, gets libFuzzer's output.
fuzza() {
  local b=$1
  local programma="$build/tests/fuzz/fuzz_$b" corpus="$build/corpus/$b" trovati="$build/trovati/$b"
  local registro="$build/registri/$b.txt"
  local opzioni=()
  if [ -n "${massimo[$b]:-}" ]; then opzioni=(-max_len="${massimo[$b]}" -len_control=0); fi
  mkdir -p "$corpus" "$trovati" "$(dirname "$registro")"
  rm -f "$trovati"/*
  # ASan's leak check stays on; a slow input (over 25 s) or 2 GB of memory is a finding too
  # (side by side, several targets share the machine's memory).
  "$programma" -max_total_time="$secondi" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 "${opzioni[@]}" \
    -artifact_prefix="$trovati/" "$corpus" "$build/semi/$b" >"$registro" 2>&1
  echo $? >"$build/registri/$b.codice"
}

echo "== fuzz: ${#bersagli[@]} bersagli, ${secondi} s ciascuno, $paralleli alla volta"
for b in "${bersagli[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$paralleli" ]; do wait -n; done
  rm -f "$build/registri/$b.codice"
  fuzza "$b" &
done
wait

esito=0
riepilogo=()
for b in "${bersagli[@]}"; do
  programma="$build/tests/fuzz/fuzz_$b"
  trovati="$build/trovati/$b"
  registro="$build/registri/$b.txt"
  codice=$(cat "$build/registri/$b.codice" 2>/dev/null || echo 1)
  esecuzioni=$(sed -n 's/^stat::number_of_executed_units: *//p' "$registro" | tail -1)
  ultima=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$registro" | tail -1)
  copertura=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$ultima")
  tratti=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$ultima")
  lunghezza=$(sed -n 's/^INFO: -max_len is not provided; libFuzzer will not generate inputs larger than \([0-9]*\) bytes/\1/p' "$registro" | tail -1)
  riepilogo+=("$(printf '%-18s %12s esecuzioni  copertura %6s archi %7s tratti  fino a %s byte' "$b" "${esecuzioni:-?}" \
    "${copertura:-?}" "${tratti:-?}" "${massimo[$b]:-${lunghezza:-?}}")")
  if [ "$codice" -ne 0 ] || compgen -G "$trovati/*" >/dev/null; then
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
