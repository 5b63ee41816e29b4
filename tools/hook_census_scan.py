#!/usr/bin/env python3
"""Finds the program's procedure variables in the headers of the source tree.

A procedure variable is a global declared `extern` in a header whose type is a
function pointer, a std::function, an alias of either, or a structure with
such members (a service table; each member is one variable, named
`Table.member`). Arrays of service tables are named `Table[].member`.

  hook_census_scan.py ROOT           the names, one a line
  hook_census_scan.py ROOT --table   the census table's source lines
  hook_census_scan.py ROOT --late    service tables that get their defaults
                                     only when a module starts

The census takes each variable's starting value at the first line of main.
A service table defined without an initialiser holds NIL there; if its own
source gives it its defaults in a procedure that only a module start calls,
the census would count those defaults as installed. Such a table must get
its defaults from a static initialiser too (an object whose constructor calls
the procedure), so --late must print nothing.

The census test compares the names with the census table of the shell
(shell/HookCensusTable.cpp), so that a newly declared procedure variable
cannot be forgotten there.
"""
import os
import re
import sys

SKIP_DIRS = {"tests", "bench", "tools", "docs", "cmake", ".git"}

# Globals of these types hold procedures but are records of a window, a menu
# or a run, not hooks: the window, menu or run that owns them fills them.
# The window-switch entries are counted by the census one by one, by name.
NOT_HOOK_TYPES = {
    "DialogRecord", "DialogItem", "MenuInfo", "SubroutineEntry", "ShutdownEntry_MainInitUt",
    "ParserDialogState", "SwitchTarget",
}
# Procedure variables that are seams, not hooks: their default is the working
# procedure and only the byte order of a file, the tests' clock and heap or
# a test watching the running program replaces them.
NOT_HOOK_NAMES = {
    "ProcessBool_Bytes", "ProcessByte_Bytes", "ProcessCard16_Bytes", "ProcessCard32_Bytes", "ProcessChar_Bytes",
    "ProcessInt16_Bytes", "ProcessInt32_Bytes", "ProcessLReal_Bytes", "ProcessPoly16_Bytes", "ProcessPoly32_Bytes",
    "ProcessPoly64_Bytes", "ProcessPoly8_Bytes", "ProcessSReal_Bytes", "ProcessSToLReal_Bytes",
    "ProcessSToLReals_Bytes", "ProcessSet16_Bytes", "ProcessWord16_Bytes",
    "SystemAllocate_Buffer", "SystemRelease_Buffer", "Now_PClock", "Sleep_PClock",
    "IdleHook_ExecCellora", "IdleProc_Cellora", "Shown_PModal",
    "FilterUPP_DialogUtils", "FilterNoCRUPP_DialogUtils", "OutlineButtonUPP_DialogUtils",
    "FrameItemUPP_DialogUtils", "gTimerUPP_4",
}


def headers(root):
    for d, ds, fs in os.walk(root):
        rel = os.path.relpath(d, root)
        ds[:] = sorted(x for x in ds if not x.startswith("build") and (rel != "." or x not in SKIP_DIRS))
        for f in sorted(fs):
            if f.endswith(".h"):
                yield os.path.relpath(os.path.join(d, f), root)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def top_level_statements(body):
    """The declarations of a structure's body, split at ';' outside brackets."""
    out, depth, cur = [], 0, []
    for c in body:
        if c in "({[<":
            depth += 1
        elif c in ")}]>":
            depth -= 1
        if c == ";" and depth == 0:
            out.append("".join(cur).strip())
            cur = []
        else:
            cur.append(c)
    return out


FP_NAME = re.compile(r"^[^(]*\(\s*\*\s*(\w+)\s*\)\s*\(", re.S)


def scan(root):
    texts = {h: strip_comments(open(os.path.join(root, h), errors="replace").read()) for h in headers(root)}
    aliases = set()
    for t in texts.values():
        for m in re.finditer(r"\busing\s+(\w+)\s*=\s*([^;]*);", t):
            if re.search(r"\(\s*\*\s*\)|std::function", m.group(2)):
                aliases.add(m.group(1))
        for m in re.finditer(r"\btypedef\s+[^;]*?\(\s*\*\s*(\w+)\s*\)\s*\(", t):
            aliases.add(m.group(1))
        for m in re.finditer(r"\btypedef\s+std::function<[^;]*>\s*(\w+)\s*;", t):
            aliases.add(m.group(1))

    def member_name(decl):
        decl = re.sub(r"\s*=[^=]*$", "", decl.strip())  # default member initialiser
        if decl.startswith(("static", "friend", "using", "typedef")):
            return None
        m = FP_NAME.match(decl)
        if m:
            return m.group(1)
        m = re.match(r"^(?:const\s+)?([\w:]+(?:<.*>)?)\s+(\w+)\s*$", decl, re.S)
        if m and ("std::function" in m.group(1) or m.group(1) in aliases):
            return m.group(2)
        return None

    tables = {}
    for t in texts.values():
        for m in re.finditer(r"\bstruct\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{", t):
            i, depth = m.end(), 1
            while depth and i < len(t):
                depth += {"{": 1, "}": -1}.get(t[i], 0)
                i += 1
            body = t[m.end():i - 1]
            members = [n for n in (member_name(s) for s in top_level_statements(body)) if n]
            if members:
                tables[m.group(1)] = members

    found = []  # (header, name, kind, table type or None, array)
    for h, t in texts.items():
        for m in re.finditer(r"^\s*extern\s+(const\s+)?([^;]*?);", t, re.M):
            if m.group(1):
                continue  # a default table, not a variable
            decl = m.group(2)
            fm = re.search(r"\(\s*\*\s*(\w+)\s*\)\s*\(", decl)
            if fm:
                if fm.group(1) not in NOT_HOOK_NAMES:
                    found.append((h, fm.group(1), None, False))
                continue
            dm = re.match(r"(.*?)\s*\b(\w+)\s*(\[[^\]]*\])?\s*$", decl, re.S)
            if not dm:
                continue
            tp, name, array = dm.group(1).strip(), dm.group(2), bool(dm.group(3))
            base = re.sub(r".*::", "", tp.replace("const ", "").strip())
            if name in NOT_HOOK_NAMES or base in NOT_HOOK_TYPES:
                continue
            if "std::function" in tp or base in aliases:
                found.append((h, name, None, array))
            elif base in tables:
                found.append((h, name, base, array))
    return found, tables


def names(found, tables):
    out = []
    for h, name, table, array in found:
        if table is None:
            out.append(name + ("[]" if array else ""))
        else:
            for member in tables[table]:
                out.append("%s%s.%s" % (name, "[]" if array else "", member))
    return out


def late_defaults(root, found):
    """Tables defined as `Type Name;` whose source file assigns them in a
    procedure (`Name = Type{...}` or `Type& s = Name;`) that no static object
    of the file calls."""
    sources = {}
    for d, ds, fs in os.walk(root):
        rel = os.path.relpath(d, root)
        ds[:] = sorted(x for x in ds if not x.startswith("build") and (rel != "." or x not in SKIP_DIRS))
        for f in sorted(fs):
            if f.endswith(".cpp"):
                path = os.path.join(d, f)
                sources[os.path.relpath(path, root)] = strip_comments(open(path, errors="replace").read())
    out = []
    for h, name, table, array in found:
        if table is None or array:
            continue
        for path, text in sources.items():
            if not re.search(r"^\s*%s\s+%s\s*;" % (table, name), text, re.M):
                continue
            fillers = set()
            for m in re.finditer(r"^\w[\w:<>,\s\*&]*?\b(\w+)\s*\([^)]*\)\s*\{", text, re.M):
                end = text.find("\n}", m.end())
                body = text[m.end():end]
                if re.search(r"\b%s\s*=\s*%s\s*\{|\b%s\s*&\s*\w+\s*=\s*%s\s*;|\b%s\s*=\s*\w+\s*\(" %
                             (name, table, table, name, name), body):
                    fillers.add(m.group(1))
            statics = re.findall(r"\bstruct\s+\w+\s*\{\s*\w+\s*\(\s*\)\s*\{([^}]*)\}", text)
            called = {f for f in fillers if any(re.search(r"\b%s\s*\(" % f, body) for body in statics)}
            if fillers and not called:
                out.append("%s (%s, filled by %s)" % (name, path, ", ".join(sorted(fillers))))
    return out


def main():
    root = sys.argv[1]
    found, tables = scan(root)
    if "--late" in sys.argv[2:]:
        for line in late_defaults(root, found):
            print(line)
        return
    if "--table" in sys.argv[2:]:
        for h in sorted({f[0] for f in found}):
            print('#include "%s"' % h)
        for h, name, table, array in found:
            if table is None:
                print('  Add("%s", %s);' % (name, name))
            else:
                for member in tables[table]:
                    print('  Add("%s.%s", %s.%s);' % (name, member, name, member))
        return
    for n in names(found, tables):
        print(n)


if __name__ == "__main__":
    main()
