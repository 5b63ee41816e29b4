#!/usr/bin/env bash
# Builds a data-file fuzzer with clang's libFuzzer and AddressSanitizer and
# runs it.
#
#   tools/fuzz-datafile.sh [seconds] [extra libFuzzer options...]
#   FUZZ_TARGET=header tools/fuzz-datafile.sh [seconds] [...]
#
# Targets: "tree" (default), the data-tree and stimulus-tree loaders, corpus
# seeded from tests/fixtures/datatree-corpus; "header", the data file header
# and trace sample reader, seeded from tests/fixtures/datafile-header-corpus.
# Normal tests replay both seed corpora. The corpus grows in
# build-fuzz/<target>-corpus; crashes land in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
out=build-fuzz
mkdir -p "$out/dobj" "$out/datafile-corpus"
flags=(-std=c++20 -g -O1 -I. $(pkg-config --cflags cairo sdl2) -fsanitize=address,fuzzer-no-link -DGALVORA_HEAP_GUARDED=1)
objs=()
target=${FUZZ_TARGET:-tree}
case "$target" in
  tree) source=tests/fuzz/DataTreeFuzz.cpp; seeds=tests/fixtures/datatree-corpus; corpus=datafile-corpus ;;
  header) source=tests/fuzz/DataFileHeaderFuzz.cpp; seeds=tests/fixtures/datafile-header-corpus; corpus=header-corpus ;;
  *) echo "unknown FUZZ_TARGET $target" >&2; exit 2 ;;
esac
mkdir -p "$out/$corpus"
for src in core/*.cpp numerics/*.cpp \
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
clang++ "${flags[@]}" -fsanitize=fuzzer "$source" "$out/libdata.a" \
  $(pkg-config --libs cairo sdl2) -lpthread -o "$out/${target}_fuzz"
cp -n "$seeds"/* "$out/$corpus/" 2>/dev/null || true
cd "$out"
./"${target}_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  "$@" "$corpus"
