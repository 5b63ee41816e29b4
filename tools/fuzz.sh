#!/usr/bin/env bash
# Builds the tree-file loader fuzzer with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer and runs it. Undefined
# behaviour (a signed overflow, a bad shift) stops the run like a crash.
#
#   tools/fuzz.sh [seconds] [extra libFuzzer options...]
#
# The corpus grows in build-fuzz/corpus, seeded from the checked-in files
# in tests/fixtures/treefile-corpus; crashes land in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
out=build-fuzz
mkdir -p "$out/obj" "$out/corpus"
flags=(-std=c++20 -g -O1 -I. $(pkg-config --cflags cairo sdl2) -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -DGALVORA_HEAP_GUARDED=1)

# Objects built with other flags are built again.
if [ "$(cat "$out/flags" 2>/dev/null)" != "${flags[*]}" ]; then
  rm -f "$out"/obj/*.o
  echo "${flags[*]}" > "$out/flags"
fi

# The core library, its numeric kernels and the platform layer it draws
# its alerts through, as an archive, so the fuzzer pulls in only what the
# loader needs.
objs=()
for src in core/*.cpp platform/*.cpp numerics/LongMath.cpp numerics/VectorInt.cpp numerics/VectorReal.cpp; do
  [ -f "$src" ] || continue
  obj="$out/obj/$(echo "$src" | tr / _).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find core -name '*.h' -newer "$obj" | head -1)" ]; then
    clang++ "${flags[@]}" -c "$src" -o "$obj"
  fi
  objs+=("$obj")
done
rm -f "$out/libcore.a"
ar rcs "$out/libcore.a" "${objs[@]}"
clang++ "${flags[@]}" -fsanitize=fuzzer tests/fuzz/TreeFileFuzz.cpp "$out/libcore.a" \
  $(pkg-config --libs cairo sdl2) -lpthread -o "$out/treefile_fuzz"

cp -n tests/fixtures/treefile-corpus/* "$out/corpus/" 2>/dev/null || true
cd "$out"
./treefile_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  "$@" corpus
