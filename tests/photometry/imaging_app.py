#!/usr/bin/env python3
"""A stand-in for the outside imaging application, for the tests.

It knows only the batch files' layout and the imaging link's lines. The
program is the polling sender: it writes "VxNBatch.In" in the folder, this
stand-in answers each new block in "VxNBatch.Out" with the same signature
(see tests/batch/batch_controller.py for the block form). Every line
received is appended to the log file, one a line.

What it answers and sends on its own:
- on the first block: the --prime line (an "ImagingPrimeSeq" command);
- "ImagingGetVersion": "Reply_ImagingGetVersion MAJOR, MINOR" (--version);
- "ImagingStartSeq "name", frames, group, series, ...": "ExecuteSequence
  "name"" at once, then the ROI values of every frame in "ImagingSetSeriesROI"
  chunks of --chunk values (which need not end with a cycle); value at
  stream offset o is VALUE(o) = 1000 + o;
- "ImagingRecompute "name", images, group, series, ...": the same values for
  --reload-rois ROIs, as an offline transfer;
- "ImagingComputeHisto "name", images, group, series, ...": --histo-total
  histograms of --histo-bins bins, --histo-sweep a sweep, in lines of
  --histo-line; bin b of histogram h holds 100 * h + b;
- a chunk refused because its series is not there yet is sent again (the
  whole transfer, from offset 0) with the next answer;
- "Terminated": it ends.
While the file "imaging_app.silent" exists in the folder it answers
nothing; when "imaging_app.quit" appears it answers "Terminated" and ends.
Every wait is bounded by --timeout.
"""
import argparse
import os
import re
import struct
import sys
import time


def write_block(path, sig, lines):
    body = "".join(line + "\n" for line in lines).encode("latin-1")
    head = b"-%08d\n" % sig
    with open(path, "r+b" if os.path.exists(path) else "w+b") as f:
        f.seek(0)
        f.write(head)
        f.write(body)
        f.truncate()
        f.flush()
        f.seek(0)
        f.write(b"+")
        f.flush()


def read_block(path):
    try:
        with open(path, "rb") as f:
            data = f.read(1048576)
    except OSError:
        return None
    if len(data) < 10 or data[0:1] != b"+" or data[9:10] not in (b"\n", b"\r"):
        return None
    try:
        sig = int(data[1:9])
    except ValueError:
        return None
    lines = []
    for line in data[10:].replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n"):
        if line == b"" or line.startswith(b"\0"):
            break
        lines.append(line.decode("latin-1"))
    return sig, lines


def binhex(data):
    """Two characters a byte: low nibble + 32, then high nibble + 32."""
    return "".join(chr((b & 15) + 32) + chr((b >> 4) + 32) for b in data)


def arguments(line):
    """The parameters after the command word: texts unquoted, others as given."""
    rest = line.split(" ", 1)[1] if " " in line else ""
    return [a.strip().strip('"') for a in re.split(r",\s*", rest)]


def roi_chunks(group, series, offline, rois, values, chunk):
    lines = []
    for offset in range(0, values, chunk):
        count = min(chunk, values - offset)
        data = b"".join(struct.pack("<f", 1000.0 + offset + i) for i in range(count))
        block = binhex(data)
        lines.append("ImagingSetSeriesROI %d,%d,%d,%d,%d,%d,1,%d,%s"
                     % (group, series, offline, rois, offset, count, len(block), block))
    return lines


def histo_lines(group, series, args):
    total, per_sweep, per_line, bins = args.histo_total, args.histo_sweep, args.histo_line, args.histo_bins
    lines = []
    for first in range(0, total, per_line):
        count = min(per_line, total - first)
        data = b"".join(struct.pack("<i", 100 * h + b) for h in range(first, first + count) for b in range(bins))
        block = binhex(data)
        lines.append("ImagingSetHisto %d,%d,%d,%d,%d,%d,%d,%d,%g,1,%d,%s"
                     % (group, series, total, first, per_sweep, count, 2, bins, 512.0, len(block), block))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", default=".")
    parser.add_argument("--log", required=True)
    parser.add_argument("--version", default="1,9")
    parser.add_argument("--prime", default="")
    parser.add_argument("--rois", type=int, default=2)
    parser.add_argument("--reload-rois", type=int, default=3)
    parser.add_argument("--chunk", type=int, default=5)
    parser.add_argument("--histo-total", type=int, default=6)
    parser.add_argument("--histo-sweep", type=int, default=2)
    parser.add_argument("--histo-line", type=int, default=4)
    parser.add_argument("--histo-bins", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=300.0)
    args = parser.parse_args()
    commands = os.path.join(args.folder, "VxNBatch.In")
    answers = os.path.join(args.folder, "VxNBatch.Out")
    silent = os.path.join(args.folder, "imaging_app.silent")
    quit_file = os.path.join(args.folder, "imaging_app.quit")
    major, minor = (int(v) for v in args.version.split(","))
    log = open(args.log, "a", encoding="latin-1")
    end = time.monotonic() + args.timeout
    last = None
    first = True
    outbox = []        # lines for the next answer
    transfer = []      # the chunks of the running transfer, sent again after a refusal
    while time.monotonic() < end:
        if os.path.exists(quit_file):
            block = read_block(commands)
            write_block(answers, block[0] if block else 0, ["Terminated"])
            log.write("QUIT\n")
            return 0
        block = read_block(commands)
        if block is None or block[0] == last or os.path.exists(silent):
            time.sleep(0.005)
            continue
        last = block[0]
        reply = []
        if first and args.prime:
            reply.append(args.prime)
        first = False
        reply.extend(outbox)
        outbox = []
        for line in block[1]:
            log.write(line + "\n")
            word = line.split(" ", 1)[0]
            if word == "Terminated":
                log.flush()
                return 0
            if word == "ImagingGetVersion":
                reply.append("Reply_ImagingGetVersion %d, %d" % (major, minor))
            elif word == "Heartbeat":
                reply.append("Heartbeat " + time.strftime("%H:%M:%S") + ".000")
            elif word == "ImagingStartSeq":
                a = arguments(line)
                frames, group, series = int(a[1]), int(a[2]), int(a[3])
                reply.append('ExecuteSequence "%s"' % a[0])
                transfer = roi_chunks(group, series, 0, args.rois, frames * args.rois, args.chunk)
                outbox.extend(transfer)
            elif word == "ImagingRecompute":
                a = arguments(line)
                images, group, series = int(a[1]), int(a[2]), int(a[3])
                transfer = roi_chunks(group, series, 1, args.reload_rois, images * args.reload_rois, args.chunk)
                outbox.extend(transfer)
            elif word == "ImagingComputeHisto":
                a = arguments(line)
                outbox.extend(histo_lines(int(a[2]), int(a[3]), args))
            elif word == "Reply_ImagingSetSeriesROI" and "not found" in line and transfer:
                outbox = list(transfer)
        log.flush()
        write_block(answers, last, reply)
    log.write("TIMEOUT\n")
    return 1


if __name__ == "__main__":
    sys.exit(main())
