#!/usr/bin/env bash
# Builds the data-tree and stimulus-tree loader fuzzer with clang's
# libFuzzer and AddressSanitizer and runs it.
#
#   tools/fuzz-datafile.sh [seconds] [extra libFuzzer options...]
#
# The corpus grows in build-fuzz/datafile-corpus, seeded from the checked-in
# files in tests/fixtures/datatree-corpus (which a normal test replays);
# crashes land in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
out=build-fuzz
mkdir -p "$out/dobj" "$out/datafile-corpus"
flags=(-std=c++20 -g -O1 -I. $(pkg-config --cflags cairo sdl2) -fsanitize=address,fuzzer-no-link -DGALVORA_HEAP_GUARDED=1)
objs=()
for src in core/*.cpp numerics/LongMath.cpp numerics/VectorInt.cpp numerics/VectorReal.cpp \
           platform/*.cpp state/*.cpp records/*.cpp datafile/*.cpp; do
  [ -f "$src" ] || continue
  obj="$out/dobj/$(echo "$src" | tr / _).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
    clang++ "${flags[@]}" -c "$src" -o "$obj"
  fi
  objs+=("$obj")
done
rm -f "$out/libdata.a"
ar rcs "$out/libdata.a" "${objs[@]}"
clang++ "${flags[@]}" -fsanitize=fuzzer tests/fuzz/DataTreeFuzz.cpp "$out/libdata.a" \
  $(pkg-config --libs cairo sdl2) -lpthread -o "$out/datatree_fuzz"
cp -n tests/fixtures/datatree-corpus/* "$out/datafile-corpus/" 2>/dev/null || true
cd "$out"
./datatree_fuzz -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  "$@" datafile-corpus
