#!/usr/bin/env python3
"""An example client of Galvora's batch control (see batch/README.md).

Galvora, switched on as a polling receiver, reads command blocks from
"VxNBatch.In" and writes its answer blocks to "VxNBatch.Out", both in its
batch folder. A block is a header line and text lines:

    +00000002        "+" = complete ("-" while being written), 8 digits
    Query            one command per line
    GetTime

The program answers a block with a block of the same signature; the
client's next block carries that signature + 2 (0 after 99999996).

Usage:
  batch_client.py FOLDER send COMMAND...      one block per command, answers printed
  batch_client.py FOLDER demo DATAFILE [SEQ]  new data file, run sequence SEQ
                                              (default "IV"), read results, shut down

Start the client first or the program first: whichever comes second finds the
other. Every wait is bounded; a failure exits 1 with a message.
"""
import os
import sys
import time

IN_NAME = "VxNBatch.In"  # written by the client, read by the program
OUT_NAME = "VxNBatch.Out"  # written by the program, read by the client
MAX_SIGNATURE = 99999996


class BatchError(Exception):
    pass


class BatchClient:
    def __init__(self, folder, timeout=30.0):
        self.to_program = os.path.join(folder, IN_NAME)
        self.from_program_path = os.path.join(folder, OUT_NAME)
        self.from_program = None
        self.timeout = timeout
        self.signature = 0

    def connect(self):
        """Announces the client with block 0 and waits for the program's
        block 0; or, when an earlier client left a session behind, carries
        on after that client's last block."""
        if os.path.exists(self.to_program) and os.path.exists(self.from_program_path):
            self.from_program = open(self.from_program_path, "rb")
            with open(self.to_program, "rb") as f:
                head = f.read(9)
            # The program takes the next signature as new whether or not it
            # answered the last block (a half-written one included).
            self.signature = int(head[1:9]) if head[1:9].isdigit() else 0
            return
        # A stale answer file of an earlier session would look like an answer.
        if os.path.exists(self.from_program_path):
            os.remove(self.from_program_path)
        self._write_block(0, ["Started"])
        deadline = time.monotonic() + self.timeout
        while self.from_program is None:
            try:
                # Held open: the program deletes both files when it ends, and
                # the answer to "Shutdown" must still be read afterwards.
                self.from_program = open(self.from_program_path, "rb")
            except FileNotFoundError:
                self._check(deadline, "the program did not start batch control")
                time.sleep(0.05)
        self._wait_for(0, deadline)
        self.signature = 0

    def send(self, *commands):
        """Sends one block of command lines; returns the lines of the answer
        block (the replies, then any notices the program queued)."""
        sig = self.signature + 2
        if sig > MAX_SIGNATURE:
            sig = 0
        self._write_block(sig, list(commands))
        lines = self._wait_for(sig, time.monotonic() + self.timeout)
        self.signature = sig
        return lines

    def wait_idle(self, limit=120.0):
        """Asks "Query" until the program answers "Query_Idle"."""
        deadline = time.monotonic() + limit
        while "Query_Idle" not in self.send("Query"):
            self._check(deadline, "the program did not become idle")
            time.sleep(0.1)

    def shutdown(self):
        """Ends the program. The last answer holds "Reply_Shutdown Done"; the
        program then closes batch control and deletes both files, which is
        how a client learns that the link is gone."""
        lines = self.send("Shutdown")
        deadline = time.monotonic() + self.timeout
        while self.connected():
            self._check(deadline, "the batch files were not deleted")
            time.sleep(0.05)
        self.from_program.close()
        return lines

    def connected(self):
        return os.path.exists(self.to_program) or os.path.exists(self.from_program_path)

    def _check(self, deadline, what):
        if time.monotonic() > deadline:
            raise BatchError(what)

    def _write_block(self, sig, lines):
        # The header goes in with "-" first and becomes "+" when the block is
        # whole, so the program never reads half a block.
        data = ("-%08d\n" % sig + "".join(line + "\n" for line in lines)).encode("latin-1")
        with open(self.to_program, "r+b" if os.path.exists(self.to_program) else "w+b") as f:
            f.write(data)
            f.truncate()
            f.flush()
            f.seek(0)
            f.write(b"+")

    def _read_block(self):
        self.from_program.seek(0)
        data = self.from_program.read(1048576)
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

    def _wait_for(self, sig, deadline):
        while True:
            block = self._read_block()
            if block is not None and block[0] == sig:
                return block[1]
            if not self.connected():
                raise BatchError("the program ended batch control (both files deleted)")
            self._check(deadline, "no answer to block %d" % sig)
            time.sleep(0.01)


def demo(client, data_file, sequence):
    print("open:", client.send('OpenFile NEW "%s"' % data_file))
    print("run:", client.send("ExecuteSequence " + sequence))
    client.wait_idle()
    # "SweepName" is group_series_sweep; "Online-0" the last value of the
    # first analysis function ("error_nil" before it has one).
    print("result:", client.send("GetParameters SweepName, Online-0"))
    print("shutdown:", client.shutdown())
    print("files deleted:", not client.connected())


def main(argv):
    if len(argv) < 3 or argv[1] not in ("send", "demo") or (argv[1] == "demo" and len(argv) > 4):
        sys.stderr.write(__doc__)
        return 2
    client = BatchClient(argv[0])
    try:
        client.connect()
        if argv[1] == "demo":
            demo(client, os.path.abspath(argv[2]), argv[3] if len(argv) > 3 else "IV")
        else:
            for command in argv[2:]:
                print(command, "->", client.send(command))
    except BatchError as error:
        print("FAIL", error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
