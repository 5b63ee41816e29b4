#!/usr/bin/env python3
"""Runs every benchmark binary and prints one table: what, size, time,
reference, reference time and the ratio of the two.

Usage: bench_report.py BUILD_DIR [MIN_TIME_SECONDS [ROUNDS [REPETITIONS]]]

Every binary runs whole ROUNDS times (default 3), the binaries taking
turns; in each run every row repeats REPETITIONS times (default 3), each
at least MIN_TIME_SECONDS (default 0.2). A row's time is the least of all
its repetitions over all rounds, which on a shared machine is the one
least disturbed; a benchmark and its reference run side by side in each
round, so that a passing disturbance does not favour either. (The rows of
a binary keep their order: several set up shared state for those after
them, which random interleaving would mix.) A benchmark is paired with
each of its references in the table below (same size argument where the
reference has one, else its only entry); a benchmark that is neither
paired nor a reference is listed without one. Times are real time per iteration (the
manual time where a benchmark sets it).

A row with an aim says whether its ratio met it ("met") or not
("MISSED"), and the report closes with the aims missed.

Every benchmark that has an aim must be paired (or be one of the rows
measured against a fixed figure): the report ends with an error naming any
aim whose row it could not print.
"""
import glob
import json
import os
import subprocess
import sys
import tempfile
import time

# (benchmark, its reference, what the ratio is)
PAIRS = [
    ("BM_OnlineRun16Functions", "BM_SweepOf1e6PointsAt10us", "analysis of a sweep, 16 functions / the sweep's 10 s"),
    ("BM_OnlineRun16Functions", "BM_PlainPassOf1e6Points", "analysis of a sweep, 16 functions / one pass"),
    ("BM_Spectrum2e20", "BM_FFT1024Calls", "spectrum of 2^20 points / 1024 transforms of 1024 points"),
    ("BM_FFTLongReal", "BM_FFTW_SplitComplex", "FFT complex 64-bit / FFTW MEASURE split"),
    ("BM_FFTReal", "BM_FFTWf_SplitComplex", "FFT complex 32-bit / FFTW MEASURE split"),
    ("BM_FFTLongRealOfReal", "BM_FFTW_RealToComplex", "FFT real input 64-bit / FFTW r2c, whole spectrum"),
    ("BM_FFTRealOfReal", "BM_FFTWf_RealToComplex", "FFT real input 32-bit / FFTW r2c, whole spectrum"),
    ("BM_Variance_VectorLongReal", "BM_TwoStreamingReads", "variance / two streaming reads"),
    ("BM_SumSkipInvalid_VectorLongReal", "BM_OneStreamingRead", "skipping sum / streaming read"),
    ("BM_Polyline<float>", "BM_StreamingRead<float>", "polyline drawn / streaming read"),
    ("BM_Polyline<int16_t>", "BM_StreamingRead<int16_t>", "int16 polyline drawn / int16 streaming read"),
    ("BM_Scale_VectorReal", "BM_Scale_PlainLoop", "scale / plain loop"),
    ("BM_Sum_VectorReal", "BM_Sum_PlainLoop", "sum / plain loop"),
    ("BM_Variance_VectorReal", "BM_Variance_OnePassLoop", "variance / one-pass loop"),
    ("BM_Copy_VectorInt", "BM_Copy_Memcpy", "copy / memcpy"),
    ("BM_Float_VectorInt", "BM_Float_PlainLoop", "to float / plain loop"),
    ("BM_Round_VectorInt", "BM_Round_PlainLoop", "round / plain loop"),
    ("BM_AccumArray32_VectorInt", "BM_AccumArray32_PlainLoop", "accumulate / plain loop"),
    ("BM_Checksum32_VectorInt", "BM_Checksum32_PlainLoop", "checksum / plain loop"),
    ("BM_GaussFilter", "BM_PlainConvolution", "filter / plain convolution"),
    ("BM_GaussFilterFFT", "BM_PlainConvolution", "filter through the FFT / plain convolution"),
    ("BM_FillAndCompositeScreen", "BM_PlainCairoPaint", "screen / plain Cairo paint"),
    ("BM_Repaint", "BM_ReferencePolylineAndCopy", "redraw / polylines + copy to screen"),
    ("BM_Redraw", "BM_ReferencePolylineAndCopy", "acquired sweep shown / polylines + copy"),
    ("BM_Redraw", "BM_StreamingReadOfTheSamples", "acquired sweep shown / streaming read of its samples"),
    ("BM_ReplaySeries", "BM_DisplaySweeps", "replay of 1,000 sweeps / drawing them"),
    ("BM_SweepPictures", "BM_DisplayPictureSweeps", "sweep pictures / drawing them"),
    ("BM_SweepPrints", "BM_DisplayPictureSweeps", "sweep prints / drawing them"),
    ("BM_OndraV8Samples_Ours", "BM_OndraV8Samples_PlainWrite", "version-8 export 10^7 / raw write"),
    ("BM_MATExport", "BM_MATPlainWrite", "MAT export 10^7 / plain write"),
    ("BM_ASCIIExport", "BM_ASCIIPlainWrite", "ASCII export 10^7 / plain write"),
    ("BM_IgorBinaryWaves", "BM_IgorBinaryPlainWrite", "Igor binary waves 10^7 / plain write"),
    ("BM_IgorTextWaves", "BM_IgorTextPlainWrite", "Igor text waves 10^7 / plain write"),
    ("BM_AverageSeries", "BM_RawReadWriteAverage", "average series 10^7 / raw read + write"),
    ("BM_CompressBy2", "BM_RawReadWriteCompress", "compress by 2, 10^7 / raw read + write"),
    ("BM_LoadPool", "BM_PoolPlainRead", "analysis pool 100 x 50 load / plain read"),
    ("BM_LoadPool", "BM_PoolPlainReadConvert", "analysis pool load / plain read + conversion"),
    ("BM_SavePool", "BM_PoolPlainWrite", "analysis pool save / write+fsync+rename"),
    ("BM_TreeLoad", "BM_ReadAndParse", "tree load / read + one-pass parse"),
    ("BM_TreeStore", "BM_PlainWrite", "tree store / write"),
    ("BM_SafeSaveWrite", "BM_PlainWrite", "write+fsync+rename / write (store floor)"),
    ("BM_CopyModeRead", "BM_MemcpyReference", "field copy / memcpy"),
    ("BM_SwapModeRead", "BM_MemcpyReference", "field swap / memcpy"),
    ("BM_PackModeWrite", "BM_MemcpyReference", "field pack / memcpy"),
    ("BM_CopyModeRead_PerField", "BM_MemcpyReference", "field copy, per-field calls / memcpy"),
    ("BM_SwapModeRead_PerField", "BM_MemcpyReference", "field swap, per-field calls / memcpy"),
    ("BM_PackModeWrite_PerField", "BM_MemcpyReference", "field pack, per-field calls / memcpy"),
    ("BM_BufferAllocateRelease", "BM_MallocFree", "buffer heap / malloc+free"),
    ("BM_IntegerDecode", "BM_IntegerToChars", "integer text / to_chars"),
    ("BM_EngineeringDecode", "BM_ScientificToChars", "engineering text / to_chars"),
    ("BM_FixedDecode", "BM_FixedToChars", "fixed text / to_chars"),
    ("BM_RealEncode", "BM_FromChars", "real read / from_chars"),
    ("BM_Snprintf", "BM_FixedToChars", "snprintf / to_chars (for scale)"),
    ("BM_Strtod", "BM_FromChars", "strtod / from_chars (for scale)"),
    ("BM_AssignStrings", "BM_Strncpy", "assign / strncpy"),
    ("BM_SearchStrings", "BM_Strstr", "search / strstr"),
    ("BM_Store_Ours", "BM_Store_PlainWrite", "trace store real32->int16 / write()"),
    ("BM_StoreTraces", "BM_WriteReference", "sweep end store 32 x 500k / write()"),
    ("BM_ReadContiguous_Ours", "BM_ReadContiguous_Plain", "trace load / pread + plain loops"),
    ("BM_ReadInterleaved_Ours", "BM_ReadInterleaved_Plain", "interleaved load / pread + loops"),
    ("BM_ConvertInt16ToReal32", "BM_PlainWidenInt16ToReal32", "int16 -> real32 / plain widen, same bytes"),
    ("BM_ConvertInt16ToReal32", "BM_MemcpyReal32", "int16 -> real32 / memcpy of the real32 bytes"),
    ("BM_CorrectedLoad500k", "BM_CorrectedLoadMemcpy", "corrected load / memcpy"),
    ("BM_CorrectedLoad500k", "BM_CorrectedLoadPlainPass", "corrected load / its plain one-pass arithmetic"),
    ("BM_RunningAverage4x500k", "BM_RunningAverageMemcpy", "running average / memcpy"),
    ("BM_BatchRoundTrip", "BM_BatchSleepInterval", "batch round trip / sleep interval 10 ms"),
    ("BM_BatchInterpreter", "BM_BatchSplitWords", "batch interpreter 10^5 lines / word split"),
    ("BM_BatchInterpreter", "BM_BatchPlainCommands", "batch interpreter / its plain per-command work"),
    ("BM_LineStep4097Triples", "BM_CopyOfTheStepBytes", "2D line step of 4,097 triples / copy of its 49,164 bytes"),
    ("BM_ScanImage1001x1001", "BM_RawBytesOfTheImage", "line-scan image 1,001 x 1,001 to Igor / the same bytes raw"),
    ("BM_HFModelFitScan", "numpy.linalg.lstsq", "HF model-fit scan / numpy lstsq, same matrices"),
    ("BM_StartAndQuit", "BM_BareStart", "start+quit of make run's setup / bare start"),
]

# (benchmark, larger size, smaller size, what): the cost per item at the
# larger size against that at the smaller one (1.0: linear in the size).
PER_ITEM = [
    ("BM_OpenSeries", "16000", "1000", "tree load per series 16,000 / 1,000"),
    ("BM_OpenReadOnly", "16000", "1000", "read-only open per series 16,000 / 1,000"),
    ("BM_OpenReadOnlyUnranged", "16000", "1000", "open, no kept Y ranges, 16,000 / 1,000"),
]

# (benchmark, larger size, smaller size, what): the cost of one operation
# at the larger size against that at the smaller one (1.0: the cost does not
# grow with the size).
PER_OPERATION = [
    ("BM_AppendSeries", "16000", "1000", "append one series at 16,000 / at 1,000"),
    ("BM_ReplaySweep", "1000", "10", "replay of the 1,000th sweep / the 10th"),
]

# The aim of a ratio row, by its text (shown beside the ratio).
AIMS = {
    "trace store real32->int16 / write()": "<= 1.25",
    "sweep end store 32 x 500k / write()": "<= 2",
    "trace load / numpy.fromfile+astype": "<= 1.0",
    "trace load / read + vector widen": "<= 1.0",
    "int16 -> real32 / plain widen, same bytes": "<= 2",
    "corrected load / memcpy": "<= 2",
    "running average / memcpy": "<= 2",
    "batch round trip / sleep interval 10 ms": "<= 1.1",
    "batch interpreter 10^5 lines / word split": "<= 3",
    "tree load per series 16,000 / 1,000": "<= 1.5",
    "read-only open per series 16,000 / 1,000": "<= 1.5",
    "append one series at 16,000 / at 1,000": "<= 1.5",
    "tree load / read + one-pass parse": "<= 1.5",
    "field copy / memcpy": "<= 2",
    "field swap / memcpy": "<= 2",
    "field pack / memcpy": "<= 2",
    "integer text / to_chars": "<= 1.5",
    "engineering text / to_chars": "<= 1.5",
    "FFT real input 64-bit / FFTW r2c, whole spectrum": "<= 1.5",
    "FFT real input 32-bit / FFTW r2c, whole spectrum": "<= 1.5",
    "polyline drawn / streaming read": "<= 1.25",
    "int16 polyline drawn / int16 streaming read": "<= 1.25",
    "redraw / polylines + copy to screen": "<= 1.5",
    "acquired sweep shown / streaming read of its samples": "<= 1.25",
    "replay of 1,000 sweeps / drawing them": "<= 1.25",
    "sweep pictures / drawing them": "<= 3",
    "sweep prints / drawing them": "<= 3",
    "version-8 export 10^7 / raw write": "<= 2",
    "MAT export 10^7 / plain write": "<= 2",
    "ASCII export 10^7 / plain write": "<= 10",
    "Igor binary waves 10^7 / plain write": "<= 2",
    "Igor text waves 10^7 / plain write": "<= 10",
    "analysis of a sweep, 16 functions / one pass": "<= 10",
    "average series 10^7 / raw read + write": "<= 3",
    "analysis pool 100 x 50 load / plain read": "<= 2",
    "analysis pool save / write+fsync+rename": "<= 2",
    "compress by 2, 10^7 / raw read + write": "<= 3",
    "2D line's passes / the line's 10 s": "<= 0.02",
    "2D line pass without data / aim 5 us": "<= 1.0",
    "fast 3D line's passes / the line's 1.001 s": "<= 0.05",
    "replay of the 1,000th sweep / the 10th": "<= 1.0",
    "redraw 4 x 10^7 / aim 8 ms": "<= 1.0",
    "start-up to quit after the first frame": "<= 1.0",
    "start+quit of make run's setup / aim 0.3 s": "<= 1.0",
    "HF model-fit scan / numpy lstsq, same matrices": "<= 2",
    "HF model-fit scan / HF calibration (sim)": "<= 0.1",
}


# The rows whose ratio missed its aim, for the closing summary.
MISSED = []


def aim(what, ratio=None):
    """The aim of a row and whether its ratio met it: "<= 1.5 met",
    "<= 1.5 MISSED"; empty for a row without an aim."""
    target = AIMS.get(what, "")
    if not target or ratio is None:
        return target
    limit = float(target.split()[-1])
    if ratio <= limit:
        return f"{target} met"
    MISSED.append(f"{what}: {ratio:.2f} (aim {target})")
    return f"{target} MISSED"

# The numpy reference of a trace load: the stored int16 samples in the
# other byte order read by numpy.fromfile and widened by astype, timed by a
# Python that has numpy (the ratio row sets our contiguous load against it).
NUMPY_LOAD = """
import os, sys, tempfile, time
import numpy as np
n = int(sys.argv[1])
order = '>i2' if sys.byteorder == 'little' else '<i2'
with tempfile.TemporaryDirectory() as d:
    path = os.path.join(d, 'samples.dat')
    (np.arange(n, dtype=np.int64) * 7).astype(order).tofile(path)
    best = None
    for _ in range(int(sys.argv[2])):
        start = time.perf_counter()
        x = np.fromfile(path, dtype=order).astype(np.float32)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
print(best)
"""


def numpy_load(n, rounds):
    """Least time of numpy.fromfile + astype of n swapped int16 samples, or
    None without a Python that has numpy."""
    for python in (sys.executable, "/usr/bin/python3"):
        try:
            out = subprocess.run([python, "-c", NUMPY_LOAD, str(n), str(rounds)], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True, timeout=300)
        except (OSError, subprocess.TimeoutExpired):
            continue
        if out.returncode == 0:
            try:
                return float(out.stdout.strip())
            except ValueError:
                pass
    return None

# The numpy reference of the HF calibration's model-fit scan: the basis
# matrices of every cell it evaluated (written by bench_amplifier_calibration
# to GALVORA_HF_MATRICES), each fitted to the ideal response by
# numpy.linalg.lstsq as often as the scan fits it (43 times).
NUMPY_LSTSQ = """
import sys, time
import numpy as np
raw = open(sys.argv[1], 'rb').read()
cells, rows = np.frombuffer(raw[:8], dtype=np.int32)
a = np.frombuffer(raw[8:], dtype=np.float64).reshape(cells, rows, 3)
b = np.ones(rows)
best = None
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    for m in a:
        for k in range(43):
            np.linalg.lstsq(m, b, rcond=None)
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
print(best)
"""


def numpy_lstsq(path, rounds):
    """Least time of the numpy fits of the scan's matrices, or None without
    the matrices or a Python that has numpy."""
    if not os.path.exists(path):
        return None
    for python in (sys.executable, "/usr/bin/python3"):
        try:
            out = subprocess.run([python, "-c", NUMPY_LSTSQ, path, str(rounds)], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True, timeout=600)
        except (OSError, subprocess.TimeoutExpired):
            continue
        if out.returncode == 0:
            try:
                return float(out.stdout.strip())
            except ValueError:
                pass
    return None

UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def split(name):
    """'BM_X/1024/manual_time' -> ('BM_X', '1024')."""
    parts = [p for p in name.split("/") if p and not p.startswith(("manual_time", "real_time",
                                                                   "min_time", "iterations"))]
    return parts[0], "/".join(parts[1:])


def run(binary, min_time, repetitions):
    """The least real time per iteration of each row over its repetitions."""
    out = subprocess.run([binary, "--benchmark_format=json", f"--benchmark_min_time={min_time}",
                          f"--benchmark_repetitions={repetitions}"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        data = json.loads(out.stdout)
    except ValueError:
        print(f"{os.path.basename(binary)}: no results (exit {out.returncode})", file=sys.stderr)
        return {}
    times = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        key = split(b["name"])
        t = b["real_time"] * UNIT.get(b.get("time_unit", "ns"), 1e-9)
        times[key] = min(t, times.get(key, t))
    return times


def startup(build, runs=20):
    """Smallest wall time of the program started headless in an empty folder
    that quits by itself once its first frame is drawn; None without it.
    A start takes a fifth of a second, and on a shared machine most starts
    wait for a core somewhere: twenty of them find the undisturbed one."""
    program = os.path.abspath(os.path.join(build, "galvora"))
    if not os.access(program, os.X_OK):
        return None
    env = dict(os.environ, GALVORA_BACKEND="headless", GALVORA_AUTOQUIT="1")
    best = None
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(runs):
            start = time.perf_counter()
            done = subprocess.run([program], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            took = time.perf_counter() - start
            if done.returncode != 0:
                return None
            best = took if best is None else min(best, took)
    return best


def show(seconds):
    for unit, f in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= f:
            return f"{seconds / f:8.3f} {unit}"
    return f"{seconds / 1e-9:8.1f} ns"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    min_time = sys.argv[2] if len(sys.argv) > 2 else "0.2"
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    repetitions = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    binaries = [b for b in sorted(glob.glob(os.path.join(build, "bench", "bench_*"))) if os.access(b, os.X_OK)]
    # One name in two binaries would mix their figures under one row.
    origin = {}
    for binary in binaries:
        listed = subprocess.run([binary, "--benchmark_list_tests=true"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True).stdout.split()
        for key in {split(n) for n in listed}:
            other = origin.setdefault(key, binary)
            if other != binary:
                sys.exit(f"{'/'.join(k for k in key if k)} is in both {os.path.basename(other)} and "
                         f"{os.path.basename(binary)}: rename one of them")
    times = {}
    # The benchmarks' files go into a folder of this report's own, so that a
    # test run or another report beside it never meets them.
    scratch = tempfile.TemporaryDirectory(prefix="galvora-bench-")
    os.environ["TMPDIR"] = scratch.name
    tempfile.tempdir = None
    matrices = tempfile.NamedTemporaryFile(prefix="galvora-hf-", suffix=".bin", delete=False).name
    os.environ["GALVORA_HF_MATRICES"] = matrices
    for r in range(rounds):
        for binary in binaries:
            print(f"round {r + 1}/{rounds}: running {os.path.basename(binary)} ...", file=sys.stderr)
            for key, t in run(binary, min_time, repetitions).items():
                times[key] = min(t, times.get(key, t))
    for n in ("1000000", "10000000"):
        t = numpy_load(int(n), 10 * rounds)
        if t is not None:
            times[("numpy.fromfile+astype", n)] = t
    t = numpy_lstsq(matrices, rounds)
    if t is not None:
        times[("numpy.linalg.lstsq", "")] = t
    os.unlink(matrices)
    refs = {r for _, r, _ in PAIRS} | {"numpy.fromfile+astype", "BM_ReadAndWiden", "BM_HFFullCalibration"}
    per_item = {b for b, _, _, _ in PER_ITEM + PER_OPERATION}
    pairs = {}
    for o, r, what in PAIRS:
        pairs.setdefault(o, []).append((r, what))
    rows = []
    for (base, size), t in times.items():
        if (base in refs and base not in pairs) or base in per_item or base in ("BM_LinePasses", "BM_LinePassWithoutData",
                                                                                 "BM_Fast3DLinePasses"):
            continue
        for ref, what in pairs.get(base, [(None, "")]):
            rt = None
            if ref:
                rt = times.get((ref, size))
                if rt is None:
                    same = [v for (b, _), v in times.items() if b == ref]
                    rt = same[0] if len(same) == 1 else None
            rows.append((what or base, base, size, t, ref or "-", rt))
    print(f"{'what':44} {'size':>10} {'time':>11}  {'reference':26} {'ref time':>11} {'ratio':>7}  aim")
    for what, base, size, t, ref, rt in rows:
        ratio = f"{t / rt:7.2f}" if rt else "      -"
        print(f"{what[:44]:44} {size or '-':>10} {show(t)}  {ref[:26]:26} "
              f"{show(rt) if rt else '          -'} {ratio}  {aim(what, t / rt if rt else None)}")
    # Without numpy, its C++ equivalent in the same binary: one read of the
    # bytes and a vectorised swap and widen to real32.
    loads = [(what, "BM_ReadContiguous_Ours", n, ref) for n in ("1000000", "10000000")
             for what, ref in (("trace load / numpy.fromfile+astype", "numpy.fromfile+astype"),
                               ("trace load / read + vector widen", "BM_ReadAndWiden"))]
    for what, base, size, ref in loads:
        t, rt = times.get((base, size)), times.get((ref, size))
        if t and rt:
            print(f"{what[:44]:44} {size:>10} {show(t)}  {ref[:26]:26} {show(rt)} {t / rt:7.2f}  {aim(what, t / rt)}")
    for base, large, small, what in PER_ITEM:
        t, rt = times.get((base, large)), times.get((base, small))
        if t and rt:
            per, ref_per = t / int(large), rt / int(small)
            print(f"{what[:44]:44} {large:>10} {show(per)}  {base + '/' + small:26} {show(ref_per)} "
                  f"{per / ref_per:7.2f}  {aim(what, per / ref_per)}")
    for base, large, small, what in PER_OPERATION:
        t, rt = times.get((base, large)), times.get((base, small))
        if t and rt:
            print(f"{what[:44]:44} {large:>10} {show(t)}  {base + '/' + small:26} {show(rt)} "
                  f"{t / rt:7.2f}  {aim(what, t / rt)}")
    t = times.get(("BM_Repaint", "4/10000000"))
    if t is not None:
        # No reference run: the column holds the aim of the redraw.
        what = "redraw 4 x 10^7 / aim 8 ms"
        print(f"{what:44} {'4/10000000':>10} {show(t)}  {'aim':26} {show(0.008)} {t / 0.008:7.2f}  {aim(what, t / 0.008)}")
    t = times.get(("BM_StartAndQuit", ""))
    if t is not None:
        # No reference run: the column holds the aim of the whole start and
        # quit on a quiet machine (its ratio to the bare start is a row above).
        what = "start+quit of make run's setup / aim 0.3 s"
        print(f"{what:44} {'-':>10} {show(t)}  {'aim':26} {show(0.3)} {t / 0.3:7.2f}  {aim(what, t / 0.3)}")
    t, rt = times.get(("BM_HFModelFitScan", "")), times.get(("BM_HFFullCalibration", ""))
    if t and rt:
        # The scan covers more cells than a calibration evaluates: its share
        # is at most this.
        what = "HF model-fit scan / HF calibration (sim)"
        print(f"{what:44} {'-':>10} {show(t)}  {'BM_HFFullCalibration':26} {show(rt)} {t / rt:7.2f}  {aim(what, t / rt)}")
    # No reference run: the column holds the line's duration, or the aim.
    for base, ref_seconds, what in (("BM_LinePasses", 10.0, "2D line's passes / the line's 10 s"),
                                    ("BM_LinePassWithoutData", 5e-6, "2D line pass without data / aim 5 us"),
                                    ("BM_Fast3DLinePasses", 1.001, "fast 3D line's passes / the line's 1.001 s")):
        t = times.get((base, ""))
        if t is not None:
            print(f"{what:44} {'-':>10} {show(t)}  {'line' if ref_seconds > 1 else 'aim':26} {show(ref_seconds)} "
                  f"{t / ref_seconds:7.3f}  {aim(what, t / ref_seconds)}")
    # An aim without its reference's time is no figure: name it.
    unpaired = sorted({f"{what} ({base}{'/' + size if size else ''} against {ref})"
                       for what, base, size, t, ref, rt in rows if aim(what) and not rt})
    t = startup(build)
    if t is not None:
        # No reference run: the column holds the aim of the scripted start.
        print(f"{'start-up to quit after the first frame':44} {'-':>10} {show(t)}  "
              f"{'aim':26} {show(0.15)} {t / 0.15:7.2f}  {aim('start-up to quit after the first frame', t / 0.15)}")

    if MISSED:
        print(f"aims missed: {len(MISSED)}")
        for line in MISSED:
            print(f"  {line}")
    else:
        print("aims missed: none")
    if unpaired:
        print("aims without a paired reference: " + "; ".join(unpaired), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
