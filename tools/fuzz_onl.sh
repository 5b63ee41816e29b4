#!/usr/bin/env bash
# Runs the analysis file loader's fuzzer for the given seconds (default 60)
# through tools/fuzz-all.sh, which builds it with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer. Its seeds are
# tests/fixtures/fuzz/OnlineFileFuzz, which tests_analysis replays.
#
#   tools/fuzz_onl.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_SECONDS=${1:-60} exec bash tools/fuzz-all.sh OnlineFileFuzz
