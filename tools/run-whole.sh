#!/usr/bin/env bash
# Runs every test binary of a build whole, in one process each, with its
# tests in a shuffled order, so that a test that depends on what another
# left behind fails here. The seed is printed; the same seed replays the
# same orders:
#   tools/run-whole.sh BUILD [SEED]     (make test SEED=...)
# Binaries run side by side, JOBS at a time (the number of processors when
# unset). A binary that fails or outlasts the time limit has its output
# shown; the last line counts the binaries that passed and failed.
# ONLY, when set, names the binaries to run (e.g. ONLY="tests_core
# tests_window"); `make test` runs whole only the binaries that are known to
# pass whole and runs the others test by test.
set -uo pipefail
build=${1:?usage: run-whole.sh BUILD [SEED]}
seed=${2:-${SEED:-}}
if [ -z "$seed" ]; then seed=$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 )); fi
jobs=${JOBS:-$(nproc)}
limit=${WHOLE_TIMEOUT:-900}
logs=$(mktemp -d "${TMPDIR:-/tmp}/galvora-whole-XXXXXX")
trap 'rm -rf "$logs"' EXIT

echo "Test binaries run whole, shuffled with seed $seed (replay: make test SEED=$seed)"
binaries=()
only=" ${ONLY:-} "
for b in "$build"/tests/tests_*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  if [ -n "${ONLY:-}" ]; then
    case "$only" in *" $(basename "$b") "*) ;; *) continue ;; esac
  fi
  binaries+=("$b")
done
if [ ${#binaries[@]} -eq 0 ]; then
  echo "no test binaries in $build/tests"
  exit 1
fi

export seed limit logs
printf '%s\n' "${binaries[@]}" | xargs -P "$jobs" -I{} bash -c '
  b="{}"; name=$(basename "$b")
  start=$(date +%s)
  timeout --kill-after=10 "$limit" "$b" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 \
    > "$logs/$name.log" 2>&1
  rc=$?
  echo "$rc $(( $(date +%s) - start ))" > "$logs/$name.rc"
'

passed=0
failed=0
for b in "${binaries[@]}"; do
  name=$(basename "$b")
  read -r rc seconds < "$logs/$name.rc" || { rc=1; seconds=0; }
  if [ "$rc" = 0 ]; then
    passed=$((passed + 1))
    echo "  ok    $name (${seconds} s)"
  else
    failed=$((failed + 1))
    [ "$rc" = 124 ] || [ "$rc" = 137 ] && why="timed out after $limit s" || why="exit $rc"
    echo "  FAIL  $name ($why, ${seconds} s): $b --gtest_shuffle --gtest_random_seed=$seed"
    tail -n 60 "$logs/$name.log" | sed 's/^/        /'
  fi
done
echo "Whole-binary run (seed $seed):"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
