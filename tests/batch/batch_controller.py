#!/usr/bin/env python3
"""A batch-control peer that knows only the layout of the two batch files.

Each file starts with one block: a header line of "-" (being written) or "+"
(complete) and eight digits of signature, then text lines. The controlling
side (the sender) writes "VxNBatch.In" and reads "VxNBatch.Out"; the
controlled side (the receiver) does the opposite. A receiver answers a block
with the same signature; the sender's next block carries the last answer's
signature + 2 (0 after 99999996).

Sender role (the default): creates both files, writes "Started" as block 0,
starts the program (optional), waits for the program's "+00000000" and sends
one block per command line given, printing each answer block as
"ANSWER <signature>" followed by its lines. Receiver role: answers each new
block of the folder's sender, a line with a canned answer (--answer) by it,
"Heartbeat" with the time, anything else with "acknowledged", until
"Terminated" comes or the time is up.

Every wait is bounded, with room for a loaded machine; --patience F
multiplies every limit by F (a test of a sanitized build passes its
slowdown). A failure exits 1 with a message.

Usage:
  batch_controller.py --folder F [--program EXE --settings FILE] [--role sender]
                      [--timeout S] [--patience F] COMMAND...
  (a COMMAND "UNTIL Query=Query_Idle" repeats "Query" until "Query_Idle" comes)
  batch_controller.py --folder F --role receiver [--timeout S] [--patience F] [--answer WORD=REPLY]...
  (a receiver answers each line that begins with WORD by the line REPLY)
"""
import argparse
import os
import subprocess
import sys
import time

MAX_SIGNATURE = 99999996


def next_signature(sig):
    sig += 2
    return 0 if sig > MAX_SIGNATURE else sig


def write_block(path, sig, lines):
    """Writes a whole block: first with "-", then the sign turned to "+"."""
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


def read_block(source):
    """(signature, lines) of a complete block, or None. source is a path or
    a file held open (which still reads the last block after the other side
    deleted the file's name)."""
    try:
        if isinstance(source, str):
            with open(source, "rb") as f:
                data = f.read(1048576)
        else:
            source.seek(0)
            data = source.read(1048576)
    except OSError:
        return None
    if len(data) < 10 or data[0:1] != b"+" or data[9:10] not in (b"\n", b"\r"):
        return None
    try:
        sig = int(data[1:9])
    except ValueError:
        return None
    rest = data[10:].replace(b"\r\n", b"\n").replace(b"\r", b"\n")
    lines = []
    for line in rest.split(b"\n"):
        if line == b"" or line.startswith(b"\0"):
            break
        lines.append(line.decode("latin-1"))
    return sig, lines


def wait_for(path, want, deadline, program):
    while time.monotonic() < deadline:
        block = read_block(path)
        if block is not None and block[0] == want:
            return block
        if program is not None and program.poll() is not None:
            return None
        time.sleep(0.002)
    return None


def run_sender(args):
    to_program = os.path.join(args.folder, "VxNBatch.In")
    from_program = os.path.join(args.folder, "VxNBatch.Out")
    # Held open from here on: a receiver deletes both files as it ends, and
    # the answer to "Shutdown" must still be read.
    from_program = open(from_program, "w+b")
    write_block(to_program, 0, ["Started"])
    program = None
    if args.program:
        env = dict(os.environ, GALVORA_BACKEND="headless")
        env.setdefault("GALVORA_SIMULATE", "tanq-b")
        program = subprocess.Popen([args.program, args.settings], cwd=args.folder, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = time.monotonic() + args.timeout * args.patience
    block = wait_for(from_program, 0, end, program)
    if block is None:
        print("FAIL no start of the program")
        return finish(program, 1, args.patience)
    print("ANSWER %08d" % block[0])
    for line in block[1]:
        print(line)
    sig = block[0]
    for command in args.commands:
        # "UNTIL Query=Query_Idle" repeats "Query" until one answer line is
        # "Query_Idle" (for 60 s at most) and prints the last answer only.
        until = None
        if command.startswith("UNTIL "):
            command, until = command[len("UNTIL "):].split("=", 1)
        give_up = time.monotonic() + 60 * args.patience
        while True:
            sig = next_signature(sig)
            write_block(to_program, sig, [command])
            block = wait_for(from_program, sig, time.monotonic() + 30 * args.patience, program)
            if block is None:
                print("FAIL no answer to %r" % command)
                return finish(program, 1, args.patience)
            if until is None or until in block[1]:
                break
            if time.monotonic() > give_up:
                print("FAIL no %r in answer to %r" % (until, command))
                return finish(program, 1, args.patience)
            time.sleep(0.05)
        print("ANSWER %08d" % block[0])
        for line in block[1]:
            print(line)
    return finish(program, 0, args.patience)


def finish(program, code, patience):
    sys.stdout.flush()
    if program is not None:
        try:
            result = program.wait(timeout=30 * patience)
            print("EXIT %d" % result)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
            print("EXIT killed")
            code = 1
    sys.stdout.flush()
    return code


def run_receiver(args):
    commands = os.path.join(args.folder, "VxNBatch.In")
    answers = os.path.join(args.folder, "VxNBatch.Out")
    end = time.monotonic() + args.timeout * args.patience
    last = None
    while time.monotonic() < end:
        block = read_block(commands)
        if block is not None and block[0] != last:
            last = block[0]
            reply = []
            for line in block[1]:
                canned = [a.split("=", 1)[1] for a in args.answer if line.startswith(a.split("=", 1)[0])]
                if canned:
                    reply.append(canned[0])
                elif line == "Heartbeat":
                    reply.append("Heartbeat " + time.strftime("%H:%M:%S") + ".000")
                elif line.startswith("Reply_") or line == "acknowledged":
                    continue
                else:
                    reply.append("acknowledged")
            write_block(answers, last, reply)
            if "Terminated" in block[1]:
                return 0
        time.sleep(0.002)
    print("FAIL no end")
    return 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--program")
    parser.add_argument("--settings")
    parser.add_argument("--role", choices=("sender", "receiver"), default="sender")
    parser.add_argument("--timeout", type=float, default=90.0)
    parser.add_argument("--patience", type=float, default=1.0)
    parser.add_argument("--answer", action="append", default=[])
    parser.add_argument("commands", nargs="*")
    args = parser.parse_args()
    if args.role == "receiver":
        return run_receiver(args)
    return run_sender(args)


if __name__ == "__main__":
    sys.exit(main())
