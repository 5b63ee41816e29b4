#!/usr/bin/env python3
"""Runs every benchmark binary once, briefly, as a user of `make bench`
would run it again and again: each row repeated twice, the rows in a
random order, each at least MIN_TIME seconds (a single iteration, where a
row does not fix its own count). Fails when a binary is missing, crashes,
fails or writes no readable report, and when any row reports an error or
was skipped; the rows are read from the binary's JSON report.

Usage: CheckBenchmarks.py MIN_TIME BINARY...
"""
import json
import os
import subprocess
import sys
import tempfile
import time

# What one binary may take at most.
LIMIT_SECONDS = 900


def faults(report):
    """The rows of a JSON report that ran into an error or were skipped."""
    found = []
    for row in report.get("benchmarks", []):
        name = row.get("name", "?")
        if row.get("error_occurred"):
            found.append(f"{name}: error: {row.get('error_message', '')}")
        elif row.get("skipped") or "skip_message" in row:
            found.append(f"{name}: skipped: {row.get('skip_message', '')}")
    return found


def check(binary, min_time, scratch):
    """Runs one binary; returns the lines that say what went wrong."""
    name = os.path.basename(binary)
    if not os.access(binary, os.X_OK):
        return [f"{name}: not built (`make test` builds it; by hand: cmake --build build --target benchmarks)"]
    out = os.path.join(scratch, name + ".json")
    command = [os.path.abspath(binary), "--benchmark_repetitions=2", "--benchmark_enable_random_interleaving=true",
               f"--benchmark_min_time={min_time}", f"--benchmark_out={out}", "--benchmark_out_format=json"]
    try:
        run = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=LIMIT_SECONDS, cwd=scratch)
    except subprocess.TimeoutExpired as e:
        tail = (e.output or b"").decode(errors="replace")[-2000:]
        return [f"{name}: still running after {LIMIT_SECONDS} s", tail]
    text = run.stdout.decode(errors="replace")
    if run.returncode != 0:
        how = f"signal {-run.returncode}" if run.returncode < 0 else f"exit code {run.returncode}"
        return [f"{name}: ended with {how}: {' '.join(command)}", text[-4000:]]
    try:
        with open(out) as f:
            report = json.load(f)
    except (OSError, ValueError) as e:
        return [f"{name}: no readable JSON report ({e})", text[-2000:]]
    found = [f"{name}: {line}" for line in faults(report)]
    if not report.get("benchmarks"):
        found.append(f"{name}: ran no benchmark")
    return found


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    min_time, binaries = sys.argv[1], sys.argv[2:]
    failed = 0
    with tempfile.TemporaryDirectory(prefix="galvora-bench-") as scratch:
        for binary in binaries:
            start = time.monotonic()
            problems = check(binary, min_time, scratch)
            took = time.monotonic() - start
            print(f"{'FAIL' if problems else 'ok  '} {os.path.basename(binary)} ({took:.1f} s)", flush=True)
            for line in problems:
                print("    " + line.rstrip().replace("\n", "\n    "))
            failed += bool(problems)
    passed = len(binaries) - failed
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
