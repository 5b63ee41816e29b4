#!/usr/bin/env python3
"""Runs every benchmark binary once, briefly, as a user of `make bench`
would run it again and again: each row repeated twice, the rows in a
random order, each at least MIN_TIME seconds (a single iteration, where a
row does not fix its own count). Fails when a binary is missing, crashes,
fails or writes no readable report, and when any row reports an error or
was skipped; the rows are read from the binary's JSON report. Fails too
when the binary's output holds an alert or says that an allocation failed:
a figure taken while the program it drives went without its buffers is not
the figure of the program.

Usage: CheckBenchmarks.py MIN_TIME BINARY...
       CheckBenchmarks.py --self-test   (the check run on stand-in binaries)
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time

# What one binary may take at most.
LIMIT_SECONDS = 900


# What the program writes when it alerts its user (the alert written to the
# standard error where no alert window is up), and the texts of its
# failures to allocate.
ALERT = re.compile(r"Alert:")
ALLOCATION = re.compile(r"could not be allocated|could not allocate|allocation failed|storage failed|"
                        r"out of memory|memory full|insufficient memory|found no room", re.IGNORECASE)


def complaints(text):
    """The lines of a binary's output that hold an alert or an allocation
    failure, each once."""
    found = []
    for line in text.splitlines():
        if (ALERT.search(line) or ALLOCATION.search(line)) and line not in found:
            found.append(line)
    return found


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
        # Its temporary files in this run's own folder too: a run beside
        # this one (another build's tests) uses the same names.
        run = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=LIMIT_SECONDS, cwd=scratch,
                             env=dict(os.environ, TMPDIR=scratch))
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
    found += [f"{name}: printed: {line.strip()}" for line in complaints(text)]
    if not report.get("benchmarks"):
        found.append(f"{name}: ran no benchmark")
    return found


# A stand-in benchmark binary: writes its one row's JSON report and prints
# the text it was made with.
STAND_IN = """#!{python}
import json, sys
out = [a.split("=", 1)[1] for a in sys.argv if a.startswith("--benchmark_out=")][0]
sys.stderr.write({text!r})
with open(out, "w") as f:
    json.dump({{"benchmarks": [{{"name": "BM_Row", "run_type": "iteration", "real_time": 1.0}}]}}, f)
"""


def self_test():
    """The check on stand-ins that print nothing wrong, an alert, or an
    allocation failure; exits non-zero when it judged one wrongly."""
    cases = [
        ("quiet", "BM_Row done\n", False),
        ("alert", "Alert: Display: trace buffer could not be allocated.\n", True),
        ("storage", "ComputeYrange - temp. storage failed.\n", True),
        ("heap", "## TraceBuffer could not be allocated! ##\n", True),
        ("memory", "Analysis storage: out of memory\n", True),
    ]
    wrong = []
    with tempfile.TemporaryDirectory(prefix="galvora-bench-self-") as scratch:
        for name, text, fails in cases:
            binary = os.path.join(scratch, name)
            with open(binary, "w") as f:
                f.write(STAND_IN.format(python=sys.executable, text=text))
            os.chmod(binary, 0o755)
            problems = check(binary, "0.000001", scratch)
            if bool(problems) != fails or (fails and not any(text.strip() in p for p in problems)):
                wrong.append(f"{name}: {'passed' if not problems else 'failed: ' + '; '.join(problems)}")
    for line in wrong:
        print("wrongly judged: " + line)
    print(f"{len(cases) - len(wrong)} of {len(cases)} stand-ins judged rightly")
    sys.exit(1 if wrong else 0)


def main():
    if sys.argv[1:] == ["--self-test"]:
        self_test()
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
