#!/usr/bin/env bash
# Runs the configuration file reader's fuzzer for the given seconds
# (default 60) through tools/fuzz-all.sh, which builds it with clang's
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   tools/fuzz_setup.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_SECONDS=${1:-60} exec bash tools/fuzz-all.sh SetupFileFuzz
