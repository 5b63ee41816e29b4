#!/usr/bin/python3
"""Runs an Igor text file (".itx") as the receiving program would, for the
commands the exporter writes, and prints what it made:

  wave|<name>|<x0>|<dx>|<x unit>|<y unit>|<v1>,<v2>,...
  graph|<name>|<wave>,<wave>,...
  layout|<name>|<graph>,<graph>,...

It stops with "error|<line number>|<reason>" on a command it does not know,
a command naming a wave, graph, layout or path not yet made, or a file it
cannot read. Binary wave files are read in the layout the program writes
(version 2: 126 header bytes, then the points).
"""
import re
import struct
import sys


class Failure(Exception):
    pass


class Wave:
    def __init__(self, values):
        self.values = list(values)
        self.x0, self.dx, self.xunit, self.yunit = 0.0, 1.0, "", ""


waves, graphs, layouts, paths = {}, {}, {}, {}
top = {"graph": None, "window": None}
NAME = r"[A-Za-z][A-Za-z0-9_$]{0,30}"


def need_wave(name):
    if name not in waves:
        raise Failure("no wave " + name)
    return waves[name]


def need_graph(name):
    if name not in graphs:
        raise Failure("no graph " + name)
    return graphs[name]


def legal(name):
    if not re.fullmatch(NAME, name):
        raise Failure("illegal name " + repr(name))
    return name


def folder_of(path):
    folder = paths.get(path)
    if folder is None:
        raise Failure("no path " + path)
    if "/" not in folder and ":" in folder:  # colon form: the volume first
        folder = "/" + folder.replace(":", "/")
    if not folder.endswith("/"):
        folder += "/"
    return folder


def on_disk(path):
    """The file the text names: its bytes as they stand (the text was
    decoded byte for byte), so a name in any other form than the one on disk
    opens nothing."""
    return path.encode("latin-1")


def read_ibw(file):
    data = open(on_disk(file), "rb").read()
    order = "<" if struct.unpack("<h", data[0:2])[0] == 2 else ">"
    if struct.unpack(order + "h", data[0:2])[0] != 2:
        raise Failure("not a version 2 wave " + file)
    kind = struct.unpack(order + "h", data[16:18])[0]
    name = data[22:42].split(b"\0")[0].decode("latin-1")
    points = struct.unpack(order + "i", data[58:62])[0]
    dx, x0 = struct.unpack(order + "dd", data[64:80])
    code = {2: "f", 4: "d", 16: "h"}[kind]
    size = struct.calcsize(code)
    values = struct.unpack(order + code * points, data[126:126 + size * points])
    w = Wave(values)
    w.x0, w.dx = x0, dx
    w.xunit = data[54:58].split(b"\0")[0].decode("latin-1")
    w.yunit = data[50:54].split(b"\0")[0].decode("latin-1")
    return legal(name), w


def gbload(cmd):
    m = re.fullmatch(r'GBLoadWave (/B)?/O/N=Velnorwave/T=\{(\d+),(\d+)\}/Y=\{0, *([^}]+)\}/W=1/U=(\d+)'
                     r'/S=(\d+)/P=(\S+) "([^"]+)"', cmd)
    if not m:
        raise Failure("bad GBLoadWave")
    little, kind, _, factor, count, offset, path, file = m.groups()
    code = {"16": "h", "32": "i", "2": "f", "4": "d"}[kind]
    size = struct.calcsize(code)
    with open(on_disk(folder_of(path) + file), "rb") as f:
        f.seek(int(offset))
        raw = f.read(size * int(count))
    if len(raw) != size * int(count):
        raise Failure("short read in " + file)
    values = struct.unpack(("<" if little else ">") + code * int(count), raw)
    waves["Velnorwave0"] = Wave(v * float(factor) for v in values)


def number(text):
    return float(text.strip())


def command(cmd):
    if cmd.startswith("NewPath "):
        m = re.fullmatch(r'NewPath /O/M="[^"]*" (\S+) "([^"]*)"', cmd)
        if not m:
            raise Failure("bad NewPath")
        paths[legal(m.group(1))] = m.group(2)
    elif cmd.startswith("SetScale/P x,"):
        m = re.fullmatch(r'SetScale/P x,([^,]+), ([^,]+),"([^"]*)", (\S+)', cmd)
        w = need_wave(m.group(4))
        w.x0, w.dx, w.xunit = number(m.group(1)), number(m.group(2)), m.group(3)
    elif re.match(r"SetScale (y|d|x)[, ]", cmd):
        m = re.fullmatch(r'SetScale (y|d|x),? ?[^,]*,[^,]*,"([^"]*)", (\S+)', cmd)
        if not m:
            raise Failure("bad SetScale")
        w = need_wave(m.group(3))
        if m.group(1) == "x":
            w.xunit = m.group(2)
        else:
            w.yunit = m.group(2)
    elif cmd.startswith("LoadWave/O/H/P="):
        m = re.fullmatch(r'LoadWave/O/H/P=(\S+) "([^"]+)"', cmd)
        name, w = read_ibw(folder_of(m.group(1)) + m.group(2))
        waves[name] = w
    elif cmd.startswith("Rename "):
        old, new = cmd[7:].split(", ")
        waves[legal(new)] = waves.pop(need_wave(old) and old)
    elif cmd.startswith("GBLoadWave "):
        gbload(cmd)
    elif cmd.startswith("KillWaves "):
        need_wave(cmd[10:])
        del waves[cmd[10:]]
    elif re.fullmatch(NAME + r" = " + NAME + r" \+ .*", cmd):
        target, rest = cmd.split(" = ")
        source, add = rest.split(" + ", 1)
        if target != source:
            raise Failure("unexpected assignment")
        w = need_wave(target)
        if add.strip() in waves:
            other = waves[add.strip()].values
            w.values = [a + (other[i] if i < len(other) else float("nan")) for i, a in enumerate(w.values)]
        else:
            w.values = [a + number(add) for a in w.values]
    elif cmd.startswith("Display "):
        m = re.fullmatch(r'Display /W=\(\d+,\d+,\d+,\d+\) ((\S+)( vs (\S+))? )?as "[^"]*"', cmd)
        if not m:
            raise Failure("bad Display")
        shown = [need_wave(n) and n for n in (m.group(2), m.group(4)) if n]
        top["window"] = ("graph", shown)
    elif cmd.startswith("DoWindow/C "):
        name = legal(cmd[11:])
        if top["window"] is None:
            raise Failure("no window to name")
        kind, content = top["window"]
        if name in graphs or name in layouts:
            raise Failure("window name used twice " + name)
        (graphs if kind == "graph" else layouts)[name] = content
        if kind == "graph":
            top["graph"] = name
        top["window"] = None
    elif cmd.startswith("DoWindow/F "):
        if cmd[11:] not in layouts:
            raise Failure("no layout " + cmd[11:])
    elif cmd.startswith("AppendToGraph"):
        m = re.fullmatch(r"AppendToGraph(/W=(\S+?))?(/R)? (\S+)( vs (\S+))?", cmd)
        graph = m.group(2) or top["graph"]
        content = need_graph(graph)
        for n in (m.group(4), m.group(6)):
            if n:
                need_wave(n)
                content.append(n)
    elif cmd.startswith("ModifyGraph "):
        for n in re.findall(r"\(([^()]*)\)", cmd):
            if n not in ("bottom", "left", "right") and "," not in n:
                need_wave(n.strip())
        if "offset(" in cmd:
            need_graph(re.search(r'WaveName\("([^"]+)"', cmd).group(1))
    elif cmd.startswith("SetAxis"):
        if top["graph"] is None:
            raise Failure("no graph for SetAxis")
    elif cmd.startswith("TextBox/N=") or cmd.startswith("Tag/C/N="):
        if cmd.startswith("Tag"):
            need_wave(re.match(r"Tag/C/N=\S+ (\S+),", cmd).group(1))
        elif top["graph"] is None and not layouts:
            raise Failure("no window for TextBox")
    elif cmd.startswith("NewLayout as "):
        top["window"] = ("layout", [])
    elif cmd.startswith("AppendLayoutObject graph "):
        need_graph(cmd[25:])
        list(layouts.values())[-1].append(cmd[25:])
    elif cmd.startswith("ModifyLayout "):
        if not layouts:
            raise Failure("no layout")
    else:
        raise Failure("unknown command")


def run(text):
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines or lines[0] != "IGOR":
        raise Failure("no IGOR line")
    i = 1
    while i < len(lines):
        line = lines[i]
        try:
            if line.startswith("WAVES "):
                names = [legal(n) for n in line[6:].split()]
                if lines[i + 1] != "BEGIN":
                    raise Failure("no BEGIN")
                rows = []
                i += 2
                while lines[i] != "END":
                    rows.append([float(v) for v in lines[i].split()])
                    i += 1
                for k, n in enumerate(names):
                    waves[n] = Wave(r[k] for r in rows)
            elif line.startswith("X "):
                command(line[2:])
            elif line.strip():
                raise Failure("stray line")
        except Failure as f:
            print("error|%d|%s: %s" % (i + 1, f, line))
            return
        except (IndexError, KeyError, AttributeError, ValueError, OSError) as e:
            print("error|%d|%s: %s: %s" % (i + 1, type(e).__name__, e, line))
            return
        i += 1
    for n, w in waves.items():
        print("wave|%s|%r|%r|%s|%s|%s" % (n, w.x0, w.dx, w.xunit, w.yunit,
                                            ",".join(repr(v) for v in w.values)))
    for n, content in graphs.items():
        print("graph|%s|%s" % (n, ",".join(content)))
    for n, content in layouts.items():
        print("layout|%s|%s" % (n, ",".join(content)))


if __name__ == "__main__":
    run(open(sys.argv[1], "rb").read().decode("latin-1").replace("\r\n", "\n").replace("\r", "\n"))
