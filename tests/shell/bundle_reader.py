#!/usr/bin/python3
"""Reads a bundled data file (".dat" with its trees behind the samples) the
way its published layout describes it, without the program, and prints:

  header|<signature>|<items>|<little>|<writer mark>|<format version>
  item|<index>|<start>|<length>|<extension>
  tree|<index>|<levels>|<record count>|<children of the root>
  trace|<group>_<series>_<sweep>_<trace>|<source kind>|<source channel>|<AD channel>|<second AD channel>|<area>|<little-endian samples>
  state|<series number>|<state number>|<channel>|<signature>|<version>|<byte order>|<area>|<second record offset>

It stops with "error|<reason>" when the header, the sub-file table or a
tree does not hold together: entries that overlap, leave gaps, run past the
file, or trees whose records do not fill their sub-file.
"""
import struct
import sys

# Index, extension and order of the sub-files behind the samples.
EXTENSIONS = [".dat", ".pul", ".pgf", ".amp", ".sol", ".txt", "", ".mrk", ".mth", ".onl"]
FILE_ORDER = [1, 2, 3, 4, 9, 7, 8, 5, 6]
TRACE_SIZE = 512
STATE_OFFSET = 112  # of the amplifier state in the amplifier tree's state record
TREE_MAGIC = 0x54726565


class Failure(Exception):
    pass


def text(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def read_header(data):
    if len(data) < 256:
        raise Failure("shorter than the header")
    signature = text(data[0:8])
    little = data[52]
    order = "<" if little else ">"
    items, = struct.unpack_from(order + "i", data, 48)
    writer, = struct.unpack_from("B", data, 53)
    version, = struct.unpack_from(order + "i", data, 56)
    print("header|%s|%d|%d|%d|%d" % (signature, items, little, writer, version))
    if signature != "DAT2":
        raise Failure("not a bundle: " + signature)
    if items != 10:
        raise Failure("items %d" % items)
    table = []
    for i in range(items):
        start, length = struct.unpack_from(order + "ii", data, 64 + 16 * i)
        ext = text(data[64 + 16 * i + 8:64 + 16 * i + 16])
        table.append((start, length, ext))
        print("item|%d|%d|%d|%s" % (i, start, length, ext))
    return order, table


def check_table(data, table):
    start, length, ext = table[0]
    if start != 256 or ext != ".dat" or length < 0:
        raise Failure("sample entry %r" % (table[0],))
    end = start + length
    for index in FILE_ORDER:
        start, length, ext = table[index]
        if length == 0 and start == 0:
            continue  # absent
        if ext != EXTENSIONS[index]:
            raise Failure("entry %d has extension %r" % (index, ext))
        if start != end:
            raise Failure("entry %d starts at %d, the one before ends at %d" % (index, start, end))
        end = start + length
    if end != len(data):
        raise Failure("the sub-files end at %d, the file at %d" % (end, len(data)))


class Tree:
    """A tree sub-file: header, then the record blocks in pre-order."""

    def __init__(self, data, start, length):
        self.data, self.end = data, start + length
        head = data[start:start + 4]
        if head == b"Tree":
            self.order = ">"
        elif head == b"eerT":
            self.order = "<"
        else:
            raise Failure("tree at %d starts with %r" % (start, head))
        self.levels, = struct.unpack_from(self.order + "i", data, start + 4)
        if not 1 <= self.levels <= 8:
            raise Failure("tree at %d has %d levels" % (start, self.levels))
        self.sizes = list(struct.unpack_from(self.order + "%di" % self.levels, data, start + 8))
        self.records = []  # (level, path, offset of the record's image)
        position = self.walk(start + 8 + 4 * self.levels, 0, ())
        if position > self.end:
            raise Failure("tree at %d runs %d bytes past its sub-file" % (start, position - self.end))
        self.root_children = self.children[0] if self.children else 0

    children = None

    def walk(self, position, level, path):
        if level >= self.levels:
            raise Failure("a record below the last level")
        image = position
        position += self.sizes[level]
        if position + 4 > self.end:
            raise Failure("record at %d runs past its sub-file" % image)
        count, = struct.unpack_from(self.order + "i", self.data, position)
        position += 4
        if count < 0:
            raise Failure("record at %d has %d children" % (image, count))
        if level == 0:
            self.children = [count]
        self.records.append((level, path, image))
        for k in range(count):
            position = self.walk(position, level + 1, path + (k + 1,))
        return position


def main(name):
    with open(name, "rb") as f:
        data = f.read()
    order, table = read_header(data)
    check_table(data, table)
    trees = {}
    for index in (1, 2, 3, 9):
        start, length, _ = table[index]
        if length <= 0:
            continue
        tree = Tree(data, start, length)
        trees[index] = tree
        print("tree|%d|%d|%d|%d" % (index, tree.levels, len(tree.records), tree.root_children))
    pulsed = trees.get(1)
    if pulsed is None:
        raise Failure("no data tree")
    if pulsed.levels != 5 or pulsed.sizes[4] != TRACE_SIZE:
        raise Failure("data tree levels %d, sizes %r" % (pulsed.levels, pulsed.sizes))
    o = pulsed.order
    for level, path, at in pulsed.records:
        if level != 4:
            continue
        kind_flags, = struct.unpack_from(o + "H", data, at + 64)
        source_kind = data[at + 221]
        source_channel, = struct.unpack_from(o + "h", data, at + 222)
        ad_channel, = struct.unpack_from(o + "i", data, at + 240)
        ad_channel2, = struct.unpack_from(o + "i", data, at + 288)
        area, = struct.unpack_from(o + "d", data, at + 168)
        print("trace|%s|%d|%d|%d|%d|%r|%d" % ("_".join(map(str, path)), source_kind, source_channel,
                                              ad_channel, ad_channel2, area, kind_flags & 1))
    ampl = trees.get(3)
    if ampl is not None:
        o = ampl.order
        if ampl.sizes[2] != 560:
            raise Failure("amplifier state record of %d bytes" % ampl.sizes[2])
        series_numbers = {}
        for level, path, at in ampl.records:
            if level == 1:
                series_numbers[path] = struct.unpack_from(o + "i", data, at + 4)[0]
            if level != 2:
                continue
            number, = struct.unpack_from(o + "i", data, at + 4)
            # The state of each channel, one 200-byte record after the other.
            for channel in (1, 2):
                state = at + STATE_OFFSET + 200 * (channel - 1)
                signature = text(data[state:state + 8])
                version, = struct.unpack_from(o + "i", data, state + 8)
                area, = struct.unpack_from(o + "d", data, state + 44)
                second, = struct.unpack_from(o + "h", data, state + 160)
                print("state|%d|%d|%d|%s|%d|%d|%r|%d" % (series_numbers.get(path[:1], -1), number, channel,
                                                         signature, version, data[state + 68], area, second))


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except (Failure, OSError, struct.error) as e:
        print("error|%s" % e)
        sys.exit(1)
