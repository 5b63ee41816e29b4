#!/usr/bin/env bash
# Builds the configuration file reader's fuzzer with clang's libFuzzer and
# AddressSanitizer and runs it.
#
#   tools/fuzz_setup.sh [seconds] [extra libFuzzer options...]
#
# The corpus grows in build-fuzz-setup/corpus, seeded with the file that
# the program writes from its defaults; crashes land in build-fuzz-setup/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
out=build-fuzz-setup
mkdir -p "$out/obj" "$out/corpus"
flags=(-std=c++20 -g -O1 -I. -fsanitize=address,fuzzer-no-link -DGALVORA_HEAP_GUARDED=1)

objs=()
for src in platform/*.cpp platform/tanq/*.cpp platform/loxard/*.cpp platform/head/*.cpp platform/serial/*.cpp \
           numerics/*.cpp core/*.cpp loxard/*.cpp daq/*.cpp daq/serial/*.cpp state/*.cpp window/*.cpp \
           dialogs/*.cpp daq_devices/*.cpp serial_io/*.cpp text/*.cpp records/*.cpp datafile/*.cpp config/*.cpp; do
  [ -f "$src" ] || continue
  obj="$out/obj/$(echo "$src" | tr / _).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
    clang++ "${flags[@]}" $(pkg-config --cflags cairo sdl2) -c "$src" -o "$obj"
  fi
  objs+=("$obj")
done
rm -f "$out/libsetup.a"
ar rcs "$out/libsetup.a" "${objs[@]}"
clang++ "${flags[@]}" -fsanitize=fuzzer tests/fuzz/SetupFileFuzz.cpp -Wl,--start-group "$out/libsetup.a" -Wl,--end-group \
  $(pkg-config --libs cairo sdl2) -lpthread -o "$out/setup_fuzz"

# The seed: a configuration file as the test run writes it.
if [ -f build/Galvora.set ]; then cp build/Galvora.set "$out/corpus/defaults.set"; fi
# The alerts draw text: the font library's caches live until the end.
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$out"
./setup_fuzz -max_total_time="$seconds" -max_len=200000 -timeout=20 -rss_limit_mb=2048 "$@" corpus
