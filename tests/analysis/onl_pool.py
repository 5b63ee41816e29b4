#!/usr/bin/env python3
"""Builds analysis files (".onl") byte by byte with struct, independently of
the program's writer, in either byte order.

  onl_pool.py OUT ORDER POOL [--version-text TEXT] [--slot1 KIND ENUM]
              [--slot2 KIND ENUM] [--rename OLD NEW]

ORDER is "little" or "big". POOL names a pool below. The trace reference a
function stores is that of the display slot it measures: --slot1/--slot2
give the trace kind and the stored enumerator (the slot's enumerator + 1)
of slots 1 and 2 in the reading program's settings. Functions of the kinds
that measure no trace store the reference of slot 1, as the program writes
them. --rename changes a method's name before writing.
"""
import struct
import sys

ROOT_SIZE, METHOD_SIZE, FUNCTION_SIZE = 64, 2640, 168


def c_text(text, size):
    raw = text.encode("latin-1")[:size]
    return raw + b"\0" * (size - len(raw))


class Image:
    def __init__(self, size, order):
        self.b = bytearray(size)
        self.o = "<" if order == "little" else ">"

    def put(self, offset, fmt, *values):
        struct.pack_into(self.o + fmt, self.b, offset, *values)

    def text(self, offset, text, size):
        self.b[offset:offset + size] = c_text(text, size)


def scaling(img, o, s):
    img.put(o, "ddd", s["min"], s["max"], s.get("grid", 1.0))
    img.put(o + 24, "hh", s.get("axisword", 1), s.get("tics", 3))
    img.put(o + 28, "BBBB", s.get("axisbyte", 0), s.get("axispos", 0), s.get("type", 0), s["mode"])
    img.put(o + 32, "B", s.get("hideunit", 0))
    img.put(o + 34, "BBBBBB", s.get("zeroline", 0), s.get("grid_on", 1), s.get("nice", 1),
            s.get("labels", 1), s.get("centered", 0), s.get("zero", 0))


def entry(img, o, e):
    img.put(o, "hhh", e["x"], e["y"], e.get("size", 3))
    img.put(o + 6, "HHH", *e.get("color", (0xFFFF, 0, 0)))
    img.put(o + 12, "BBBB", e.get("marker", 3), e.get("used", 0), e.get("connect", 1), e.get("same", 1))


def root_record(order, version, text, windows):
    img = Image(ROOT_SIZE, order)
    img.put(0, "i", version)
    img.put(4, "i", 0)
    img.text(8, text, 32)
    img.put(41, "B", 32)
    img.put(42, "B", 1)  # windows assigned
    img.b[48:60] = bytes(windows)
    return bytes(img.b)


def method_record(order, m):
    img = Image(METHOD_SIZE, order)
    img.put(0, "i", m.get("mark", 0))
    img.text(4, m["name"], 32)
    img.put(36, "BB", m.get("sharedx1", 0), m.get("sharedx2", 0))
    for i in range(12):
        g = m["graphs"][i]
        o = 40 + 152 * i
        img.put(o, "BBBBBB", g["active"], g.get("overlay", 1), g.get("wrap", 0), g.get("ovrlswp", 1),
                g.get("normalize", 0), g.get("sort", 0))
        scaling(img, o + 8, g["x"])
        scaling(img, o + 48, g["y"])
        for j in range(4):
            entry(img, o + 88 + 16 * j, g["entries"][j])
        img.text(1872 + 32 * i, g.get("title", ""), 32)
        img.put(2256 + 8 * i, "d", g["x"]["lastmin"])
        img.put(2352 + 8 * i, "d", g["x"]["lastmax"])
        img.put(2448 + 8 * i, "d", g["y"]["lastmin"])
        img.put(2544 + 8 * i, "d", g["y"]["lastmax"])
    return bytes(img.b)


def function_record(order, f, slots):
    img = Image(FUNCTION_SIZE, order)
    kind_, enum_ = slots[f.get("slot", 1)]
    img.put(0, "i", f.get("mark", 0))
    img.text(4, f.get("name", ""), 32)
    img.text(36, f.get("unit", ""), 8)
    img.put(44, "hh", f.get("left", 1), f.get("right", 1))
    img.put(48, "ddd", f.get("lbound", 0.0), f.get("rbound", 1.0), f.get("constant", 0.0))
    img.put(72, "ii", f.get("xoffs", 0), f.get("yoffs", 0))
    img.put(80, "h", enum_)
    img.put(82, "BBBB", f["kind"], f.get("notebook", 1), f.get("dofit", 1), 1)
    img.put(86, "h", f.get("target", 0))
    img.put(88, "BBBB", f.get("cursorsource", 0), kind_, 0, f.get("copyfrom", 0))
    img.text(96, f.get("equation", ""), 64)
    img.put(160, "BB", f.get("baseline", 0), f.get("searchdir", 0))
    img.put(162, "hh", f.get("source", 0), f.get("anker", 0))
    return bytes(img.b)


def axis(mode, lo, hi, lastmin, lastmax, **more):
    s = {"min": lo, "max": hi, "mode": mode, "lastmin": lastmin, "lastmax": lastmax}
    if mode == 0:
        s["nice"] = 0
    s.update(more)
    return s


def graphs(active, first_entries):
    out = []
    for i in range(12):
        used = i < len(first_entries)
        x, y = first_entries[i] if used else (1, 1)
        out.append({
            "active": 1 if i < active else 0,
            "title": "Graph %d" % (i + 1) if used else "",
            "x": axis(2, 0.0, 1.0, -1.0, 2.0 + i),
            "y": axis(0, -0.5 * i, 4.0, -3.0, 3.5, centered=1, tics=4, grid=2.5),
            "entries": [{"x": x, "y": y, "used": 1 if used else 0, "color": (0xFFFF, 0, 0)},
                        {"x": 1, "y": 1, "color": (0, 0, 0xFFFF)},
                        {"x": 1, "y": 1, "color": (0, 0xFFFF, 0)},
                        {"x": 1, "y": 1, "color": (0, 0, 0)}],
        })
    return out


def pool():
    iv = {"name": "IV", "mark": 0, "sharedx1": 1, "graphs": graphs(2, [(1, 3), (2, 3)]), "functions": [
        {"kind": 0},
        {"kind": 1, "unit": "s"},
        {"kind": 29, "left": 1, "right": 2, "name": "sum", "unit": "V"},
        {"kind": 10, "slot": 2, "lbound": 0.25, "rbound": 0.75, "unit": "A"},
    ]}
    cv = {"name": "CV", "mark": 0, "graphs": graphs(1, [(1, 2)]), "functions": [
        {"kind": 28, "constant": 2.5, "unit": "V"},
        {"kind": 8, "slot": 2, "unit": "A", "xoffs": 0},
    ]}
    return [iv, cv]


def build(order, methods, version, text, slots):
    out = bytearray()
    o = "<" if order == "little" else ">"
    out += struct.pack(o + "ii", 0x54726565, 3)
    out += struct.pack(o + "iii", ROOT_SIZE, METHOD_SIZE, FUNCTION_SIZE)
    out += root_record(order, version, text, [1, 2] + [0] * 10)
    out += struct.pack(o + "i", len(methods))
    for m in methods:
        out += method_record(order, m)
        out += struct.pack(o + "i", len(m["functions"]))
        for f in m["functions"]:
            out += function_record(order, f, slots)
            out += struct.pack(o + "i", 0)
    return bytes(out)


def main(argv):
    out, order, name = argv[1], argv[2], argv[3]
    text, version = "", 11
    slots = {1: (0, 0), 2: (0, 1)}
    renames = []
    i = 4
    while i < len(argv):
        if argv[i] == "--version-text":
            text = argv[i + 1]
            i += 2
        elif argv[i] == "--version":
            version = int(argv[i + 1])
            i += 2
        elif argv[i] in ("--slot1", "--slot2"):
            slots[int(argv[i][-1])] = (int(argv[i + 1]), int(argv[i + 2]))
            i += 3
        elif argv[i] == "--rename":
            renames.append((argv[i + 1], argv[i + 2]))
            i += 3
        else:
            raise SystemExit("unknown option " + argv[i])
    if name != "pool":
        raise SystemExit("unknown pool " + name)
    methods = pool()
    for old, new in renames:
        for m in methods:
            if m["name"] == old:
                m["name"] = new
    with open(out, "wb") as f:
        f.write(build(order, methods, version, text, slots))


if __name__ == "__main__":
    main(sys.argv)
