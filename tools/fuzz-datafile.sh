#!/usr/bin/env bash
# Runs a data-file fuzzer for the given seconds (default 60) through
# tools/fuzz-all.sh, which builds it with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   tools/fuzz-datafile.sh [seconds]
#   FUZZ_TARGET=header tools/fuzz-datafile.sh [seconds]
#
# Targets: "tree" (default), the data-tree and stimulus-tree loaders;
# "header", the data file header and trace sample reader; "open", the
# whole open of a data file. Normal tests replay the seed corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${FUZZ_TARGET:-tree}" in
  tree) target=DataTreeFuzz ;;
  header) target=DataFileHeaderFuzz ;;
  open) target=DataFileOpenFuzz ;;
  *) echo "unknown FUZZ_TARGET ${FUZZ_TARGET}" >&2; exit 2 ;;
esac
FUZZ_SECONDS=${1:-60} exec bash tools/fuzz-all.sh "$target"
