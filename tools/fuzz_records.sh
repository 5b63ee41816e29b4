#!/usr/bin/env bash
# Builds the method-file and solution-file loader fuzzer with clang's
# libFuzzer and AddressSanitizer and runs it.
#
#   tools/fuzz_records.sh [seconds] [extra libFuzzer options...]
#
# The corpus grows in build-fuzz-records/corpus, seeded from the checked-in
# files in tests/fixtures/records-corpus; crashes land in build-fuzz-records/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
out=build-fuzz-records
mkdir -p "$out/obj" "$out/corpus"
flags=(-std=c++20 -g -O1 -I. -fsanitize=address,fuzzer-no-link -DGALVORA_HEAP_GUARDED=1)

objs=()
for src in core/*.cpp numerics/LongMath.cpp numerics/VectorInt.cpp numerics/VectorReal.cpp \
           state/*.cpp records/*.cpp platform/*.cpp; do
  [ -f "$src" ] || continue
  obj="$out/obj/$(echo "$src" | tr / _).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find core state records -name '*.h' -newer "$obj" | head -1)" ]; then
    clang++ "${flags[@]}" $(pkg-config --cflags cairo sdl2) -c "$src" -o "$obj"
  fi
  objs+=("$obj")
done
rm -f "$out/librecords.a"
ar rcs "$out/librecords.a" "${objs[@]}"
clang++ "${flags[@]}" -fsanitize=fuzzer tests/fuzz/RecordsFuzz.cpp "$out/librecords.a" \
  $(pkg-config --libs cairo sdl2) -lpthread -o "$out/records_fuzz"

for f in tests/fixtures/records-corpus/*; do
  [ -f "$f" ] || continue
  case "$(basename "$f")" in
    sol-*) { printf '\x01'; cat "$f"; } > "$out/corpus/$(basename "$f")" ;;
    *) { printf '\x00'; cat "$f"; } > "$out/corpus/$(basename "$f")" ;;
  esac
done
cd "$out"
./records_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  "$@" corpus
