#!/usr/bin/env bash
# Builds every fuzz target (tests/fuzz/*Fuzz.cpp) with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for
# FUZZ_SECONDS seconds (default 60), one after the other.
#
#   tools/fuzz-all.sh [target...]     e.g. tools/fuzz-all.sh DataFileOpenFuzz
#
# Each target's corpus grows in $FUZZ_BUILD/corpus/<target> (default
# build-fuzz), seeded from tests/fixtures/fuzz/<target> or the older seed
# folders below; a finding stops that target and leaves its input in
# $FUZZ_BUILD/findings/<target>, its report in $FUZZ_BUILD/<target>.log.
# Ends with the line "N passed, N failed" and fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
out=${FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DGALVORA_FUZZ=ON -DGALVORA_TESTS=OFF -DGALVORA_BENCH=OFF >/dev/null
cmake --build "$out" -j "${JOBS:-$(nproc)}" --target fuzzers

seeds_of() {
  case "$1" in
    TreeFileFuzz) echo tests/fixtures/treefile-corpus ;;
    DataTreeFuzz) echo tests/fixtures/datatree-corpus ;;
    DataFileHeaderFuzz) echo tests/fixtures/datafile-header-corpus ;;
    RecordsFuzz) echo tests/fixtures/records-corpus ;;
    *) echo "tests/fixtures/fuzz/$1" ;;
  esac
}
# Inputs of whole files are longer than those of single records.
max_len_of() {
  case "$1" in
    SetupFileFuzz) echo 200000 ;;
    TreeFileFuzz | DataTreeFuzz | RecordsFuzz) echo 8192 ;;
    MacroLineFuzz) echo 10240 ;;
    *) echo 65536 ;;
  esac
}

export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export GALVORA_BACKEND=headless
passed=0
failed=0
for bin in "$out"/tests/fuzz/*Fuzz; do
  name=$(basename "$bin")
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  corpus="$root/$out/corpus/$name"
  findings="$root/$out/findings/$name"
  mkdir -p "$corpus" "$findings"
  seeds=$(seeds_of "$name")
  if [ -d "$seeds" ]; then cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
  log="$root/$out/$name.log"
  if (cd "$findings" && "$root/$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -max_len="$(max_len_of "$name")" -print_final_stats=1 "$corpus" >"$log" 2>&1); then
    passed=$((passed + 1))
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "$name: no finding in ${seconds} s ($runs inputs)"
  else
    failed=$((failed + 1))
    echo "$name: finding, see $log and $findings"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
