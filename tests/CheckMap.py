#!/usr/bin/env python3
"""Holds the source tree to its map.

Every folder with sources has a README.md of under 80 lines and is named in
docs/ARCHITECTURE.md, which stays one page (under 12 KB, no line over 120
characters); no library folder links or includes a folder that the listing
of CMakeLists.txt puts after it. Prints one line per fault, naming the
folder, and exits 1 when there is any.

Usage: CheckMap.py <source root>
       CheckMap.py --self-test    (runs the check on small trees it writes)
"""
import os
import re
import sys
import tempfile

# Folders beside the program that mirror it or serve it.
NOT_SOURCE = {"tests", "bench", "docs", "cmake", ".git", ".ci"}
SOURCE_SUFFIXES = (".cpp", ".h", ".c")


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def read_listing(root):
    """The libraries in the order CMakeLists.txt lists them.

    Returns a list of dicts: name (target without the galvora_ prefix),
    folder, subdirs, only (file names or None), exclude, deps (target
    names without the prefix).
    """
    text = strip_comments(open(os.path.join(root, "CMakeLists.txt")).read())
    variables = {}
    for m in re.finditer(r"\bset\(\s*(\w+)\s+([^)]*)\)", text):
        variables[m.group(1)] = m.group(2).split()
    libraries = []
    for m in re.finditer(r"\bgalvora_library\(([^)]*)\)", text):
        words = []
        for w in m.group(1).split():
            v = re.fullmatch(r"\$\{(\w+)\}", w)
            words.extend(variables.get(v.group(1), []) if v else [w])
        folder, rest = words[0], words[1:]
        parts = {"DEPS": [], "SUBDIRS": [], "EXCLUDE": [], "ONLY": []}
        key = None
        for w in rest:
            if w in parts:
                key = w
            elif key:
                parts[key].append(w)
        name = folder.replace("/", "_")
        only = None
        if parts["ONLY"]:
            name, only = parts["ONLY"][0], parts["ONLY"][1:]
        deps = [d[len("galvora_"):] for d in parts["DEPS"] if d.startswith("galvora_")]
        libraries.append({"name": name, "folder": folder, "subdirs": parts["SUBDIRS"],
                          "only": only, "exclude": parts["EXCLUDE"], "deps": deps})
    return libraries


def source_folders(root):
    found = []
    for top in sorted(os.listdir(root)):
        if top in NOT_SOURCE or top.startswith("build") or top.startswith("."):
            continue
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            if any(f.endswith(SOURCE_SUFFIXES) for f in filenames):
                found.append(os.path.relpath(dirpath, root))
    return found


def library_of(path, libraries):
    """The library a source or header path (relative to the root) belongs to."""
    folder, file = os.path.split(path)
    best = None
    for lib in libraries:
        dirs = [lib["folder"]] + [lib["folder"] + "/" + s for s in lib["subdirs"]]
        if folder not in dirs:
            continue
        if lib["only"] is not None:
            # A module of the part and the headers named after it (VectorRealImpl.h).
            stem = os.path.splitext(file)[0]
            if folder == lib["folder"] and any(stem.startswith(os.path.splitext(f)[0])
                                               for f in lib["only"]):
                return lib
            continue
        best = lib
    return best


def layer_order_faults(architecture, libraries):
    """The layer drawing of ARCHITECTURE.md names each library once, highest first.

    The drawing is the first fenced block of the page; a line names the first
    library folder on it ("numerics/ kernels" names the kernels part). Its
    order, read bottom up, must be the listing of CMakeLists.txt, so that the
    page shows each folder where the link order puts it."""
    block = re.search(r"^```[^\n]*\n(.*?)^```", architecture, re.S | re.M)
    if not block:
        return ["docs/: ARCHITECTURE.md has no layer drawing"]
    key = {}
    for lib in libraries:
        key.setdefault(lib["folder"], set()).add(lib["name"] if lib["only"] is not None else lib["folder"])
    drawn = []
    for line in block.group(1).splitlines():
        for m in re.finditer(r"(?<![\w/])([a-z_]+(?:/[a-z_]+)*)/(?=\s|$)", line):
            folder = m.group(1)
            if folder not in key:
                continue
            rest = line[m.end():].split()
            drawn.append(rest[0] if rest and rest[0] != folder and rest[0] in key[folder] else folder)
            break
    listed = [lib["name"] if lib["only"] is not None else lib["folder"] for lib in reversed(libraries)]
    faults = []
    for name in sorted(set(listed) - set(drawn)):
        faults.append(f"docs/: the layer drawing of ARCHITECTURE.md leaves out {name}")
    for name in sorted({n for n in drawn if drawn.count(n) > 1}):
        faults.append(f"docs/: the layer drawing of ARCHITECTURE.md names {name} twice")
    common = [n for n in drawn if n in listed]
    expected = [n for n in listed if n in common]
    if not faults and common != expected:
        first = next(i for i, (a, b) in enumerate(zip(common, expected)) if a != b)
        faults.append(f"docs/: the layer drawing of ARCHITECTURE.md puts {common[first]} where the "
                      f"link order of CMakeLists.txt has {expected[first]}")
    return faults


def check(root):
    faults = []
    libraries = read_listing(root)
    rank = {lib["name"]: i for i, lib in enumerate(libraries)}

    architecture = open(os.path.join(root, "docs", "ARCHITECTURE.md")).read()
    if len(architecture.encode()) >= 12 * 1024:
        faults.append("docs/: ARCHITECTURE.md has grown past one page (12 KB)")
    for number, line in enumerate(architecture.splitlines(), 1):
        if len(line) > 120:
            faults.append(f"docs/: ARCHITECTURE.md line {number} is longer than 120 characters")
    for folder in source_folders(root):
        readme = os.path.join(root, folder, "README.md")
        if not os.path.isfile(readme):
            faults.append(f"{folder}/: has sources but no README.md")
        elif len(open(readme).read().splitlines()) >= 80:
            faults.append(f"{folder}/: README.md has 80 lines or more")
        if f"{folder}/" not in architecture:
            faults.append(f"{folder}/: not named in docs/ARCHITECTURE.md")

    faults.extend(layer_order_faults(architecture, libraries))

    for lib in libraries:
        for dep in lib["deps"]:
            if dep not in rank:
                continue
            if rank[dep] >= rank[lib["name"]]:
                faults.append(f"{lib['folder']}/: links {dep}, which CMakeLists.txt lists after it")

    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    for folder in source_folders(root):
        for file in sorted(os.listdir(os.path.join(root, folder))):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            path = f"{folder}/{file}"
            own = library_of(path, libraries)
            if own is None:
                continue
            for header in include.findall(open(os.path.join(root, path), encoding="latin-1").read()):
                target = library_of(header, libraries)
                if target is None or target is own:
                    continue
                if rank[target["name"]] > rank[own["name"]]:
                    faults.append(f"{folder}/: {file} includes {header} of {target['folder']}/, "
                                  f"which the link order puts above it")
    return faults


def write(root, path, text):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def self_test():
    """The check passes a tree that keeps its map and names each fault of one that does not."""
    with tempfile.TemporaryDirectory() as root:
        write(root, "CMakeLists.txt", "set(KERNELS A.cpp)\n"
              "galvora_library(low ONLY kernels ${KERNELS})\n"
              "galvora_library(low EXCLUDE ${KERNELS} DEPS galvora_kernels)\n"
              "galvora_library(high DEPS galvora_low)\n"
              "galvora_library(top/sub DEPS galvora_high)\n")
        write(root, "docs/ARCHITECTURE.md", "```\n top/sub/\n high/\n low/\n low/ kernels\n```\n")
        write(root, "low/A.cpp", '#include "low/AImpl.h"\n')
        write(root, "low/AImpl.h", "")
        write(root, "low/B.cpp", '#include "low/A.h"\n')
        write(root, "high/H.cpp", '#include "low/B.h"\n')
        write(root, "top/sub/S.cpp", '#include "high/H.h"\n')
        for folder in ("low", "high", "top/sub"):
            write(root, f"{folder}/README.md", "# folder\n")
        kept = check(root)
        if kept:
            print("a tree that keeps its map was faulted:", *kept, sep="\n  ")
            return 1
        write(root, "low/A.cpp", '#include "low/B.h"\n')
        write(root, "high/H.cpp", '#include "top/sub/S.h"\n')
        write(root, "CMakeLists.txt", "set(KERNELS A.cpp)\n"
              "galvora_library(low ONLY kernels ${KERNELS})\n"
              "galvora_library(low EXCLUDE ${KERNELS} DEPS galvora_kernels galvora_high)\n"
              "galvora_library(high DEPS galvora_low)\n"
              "galvora_library(top/sub DEPS galvora_high)\n")
        os.remove(os.path.join(root, "top/sub/README.md"))
        write(root, "new/N.h", "")
        write(root, "new/README.md", "\n" * 80)
        write(root, "docs/ARCHITECTURE.md", "```\n top/sub/\n low/\n high/\n low/ kernels\n```\n" + "x" * 121 + "\n")
        found = check(root)
        expected = [
            "docs/: ARCHITECTURE.md line 7",
            "docs/: the layer drawing of ARCHITECTURE.md puts low where",
            "new/: README.md has 80 lines or more",
            "new/: not named in docs/ARCHITECTURE.md",
            "top/sub/: has sources but no README.md",
            "low/: links high",
            "low/: A.cpp includes low/B.h of low/",
            "high/: H.cpp includes top/sub/S.h of top/sub/",
        ]
        missed = [e for e in expected if not any(f.startswith(e) for f in found)]
        if missed or len(found) != len(expected):
            print("expected faults:", *expected, "found:", *found, sep="\n  ")
            return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    faults = check(sys.argv[1] if len(sys.argv) > 1 else ".")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
