#!/usr/bin/env python3
"""Checks the includes of the product's code against the floors
docs/ARCHITECTURE.md draws: each part may include its own headers and those
of the parts it stands on, directly or through others, and nothing above.

    include_floors.py [TREE]

TREE is the source tree (by default the one this file is in). The page's
table of who stands on whom is the rule; every module the top CMakeLists.txt
adds must fall in one of its parts. Tests, fuzzers and benchmarks are not
checked: they may reach for whatever they test. Exits 1 and names each
include that climbs, with its file and line.

It also holds the platform rule: code for one system lives in files named
*_win.* or *_posix.*, so a shared source file carries no #if on _WIN32
(a header may, where the switch is what it exists for).

And the naming rule, in every file tests included: a header another module
includes carries its module's prefix ("device/core/MirelDevice.h") and a
test's helper of another module is named by its path from the top
("device/core/tests/FakeBus.h"), so no file names another module's header
by its bare name (the page's stand-ins for the platform's own headers keep
their names); and no two modules have headers of one name that a file
includes by that bare name, where the include path would decide which one
it means.
"""
import os
import re
import sys
from collections import defaultdict

NOT_CHECKED = {"tests", "fuzz", "bench"}
SOURCE_ENDINGS = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')
PLATFORM_SWITCH = re.compile(r'^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b_WIN32\b')
SHARED_SOURCE_ENDINGS = (".c", ".cc", ".cpp")
HEADER_ENDINGS = (".h", ".hpp", ".inl")
PAGE = "docs/ARCHITECTURE.md"


def read_table(tree, head):
    """The rows of the page's table whose first column is headed head: the
    name in the first column, with the names in the second."""
    rows = {}
    in_table = False
    with open(os.path.join(tree, PAGE), encoding="utf-8") as page:
        for line in page:
            if re.match(r"^\|\s*" + head + r"\s*\|", line):
                in_table = True
                continue
            if not in_table:
                continue
            if not line.startswith("|"):
                break
            cells = line.strip().strip("|").split("|")
            if len(cells) < 2 or set(cells[0].strip()) <= set("-: "):
                continue
            names = re.findall(r"`([^`]+)`", cells[0])
            if len(names) != 1:
                sys.exit(f"{PAGE}: a row of the table '{head}' names no {head}: {line.strip()}")
            # What stands in brackets says why, and names no part.
            rows[names[0]] = re.findall(r"`([^`]+)`", re.sub(r"\([^)]*\)", "", cells[1]))
    return rows


def read_floors(tree):
    """Each part with the parts it stands on directly, the few files allowed
    to climb, each with the parts it may also include, and the parts that
    stand in for the platform's headers under their names."""
    stands_on = read_table(tree, "part")
    if not stands_on:
        sys.exit(f"{PAGE}: no table headed '| part | stands on |'")
    climbing = read_table(tree, "file")
    for part, below in list(stands_on.items()) + list(climbing.items()):
        for other in below:
            if other not in stands_on:
                sys.exit(f"{PAGE}: {part} stands on {other}, which has no row of its own")
    stand_ins = set(read_table(tree, "stand-in"))
    for part in stand_ins - set(stands_on):
        sys.exit(f"{PAGE}: the stand-in {part} has no row of its own")
    return stands_on, climbing, stand_ins


def reachable(stands_on):
    """Each part with every part below it, through any number of floors."""
    result = {}
    for part in stands_on:
        seen, todo = set(), list(stands_on[part])
        while todo:
            other = todo.pop()
            if other not in seen:
                seen.add(other)
                todo.extend(stands_on[other])
        if part in seen:
            sys.exit(f"{PAGE}: {part} stands, through other parts, on itself")
        result[part] = seen
    return result


def part_of(path, parts):
    best = None
    for part in parts:
        if (path == part or path.startswith(part + "/")) and (best is None or len(part) > len(best)):
            best = part
    return best


def source_files(tree):
    files = []
    for folder, subfolders, names in os.walk(tree):
        relative = os.path.relpath(folder, tree)
        if relative != "." and (relative.split(os.sep)[0] == "build" or
                                os.path.basename(folder).startswith(".")):
            subfolders[:] = []
            continue
        for name in names:
            if name.endswith(SOURCE_ENDINGS):
                files.append(os.path.normpath(os.path.join(relative, name)).replace(os.sep, "/"))
    return sorted(files)


def modules(tree):
    with open(os.path.join(tree, "CMakeLists.txt"), encoding="utf-8") as top:
        return re.findall(r"^\s*lensmark_add_module\(\s*([^\s)]+)", top.read(), re.M)


def checked(path):
    return not NOT_CHECKED.intersection(path.split("/"))


def module_folders(tree, files, stands_on):
    """The folders of the modules inside the floors: each module of the top
    CMakeLists.txt, and each library beside others in a module's folder
    with an include/ of its own."""
    folders = set(modules(tree))
    folders.update(path.split("/include/")[0] for path in files if "/include/" in path)
    return {folder for folder in folders if part_of(folder, stands_on)}


def shared_source(path):
    stem, ending = os.path.splitext(os.path.basename(path))
    return ending in SHARED_SOURCE_ENDINGS and not stem.endswith(("_win", "_posix"))


def bare_name_faults(path, number, name, beside, module, folders, stand_ins, by_name, named_twice):
    """What is wrong with an include by a bare name (beside tells whether a
    file of that name stands beside the including one): another module's
    header, or a name that headers of two modules carry."""
    faults = []
    meant = []
    for header in by_name.get(name, []):
        owner = part_of(header, folders)
        public = header == f"{owner}/include/{name}"
        # One in a prefix folder of an include/ is meant by its prefix.
        if header.startswith(f"{owner}/include/") and not public:
            continue
        meant.append(header)
        if beside or owner == module or (public and owner in stand_ins):
            continue
        faults.append(f"{path}:{number}: includes {owner}'s header \"{name}\" by its bare name; "
                      f"another module's header is named by its prefix, a test's helper by its path")
    owners = {part_of(header, folders) for header in meant}
    if len(owners) > 1 and name not in named_twice:
        named_twice.add(name)
        faults.append(f"{path}:{number}: \"{name}\" names headers of {' and '.join(sorted(owners))} "
                      f"({', '.join(meant)}); the include path decides which one it means")
    return faults


def main():
    tree = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), "..", ".."))
    stands_on, climbing, stand_ins = read_floors(tree)
    below = reachable(stands_on)
    faults = []
    for module in modules(tree):
        if part_of(module, stands_on) is None:
            faults.append(f"module {module} stands on no floor of {PAGE}")

    files = source_files(tree)
    known = set(files)
    # Every file by each tail of its path, so that "gevkit/GigEDevice.h"
    # finds gevkit/include/gevkit/GigEDevice.h.
    by_tail = defaultdict(list)
    for path in files:
        if checked(path):
            pieces = path.split("/")
            for start in range(len(pieces)):
                by_tail["/".join(pieces[start:])].append(path)

    folders = module_folders(tree, files, stands_on)
    by_name = defaultdict(list)
    for path in files:
        if path.endswith(HEADER_ENDINGS) and part_of(path, folders):
            by_name[os.path.basename(path)].append(path)
    named_twice = set()

    for path in files:
        part = part_of(path, stands_on)
        if part is None:
            continue
        module = part_of(path, folders)
        with open(os.path.join(tree, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if match and "/" not in match.group(1):
                    beside = os.path.join(os.path.dirname(path), match.group(1)).lstrip("/") in known
                    faults.extend(bare_name_faults(path, number, match.group(1), beside, module, folders,
                                                   stand_ins, by_name, named_twice))
                if not checked(path):
                    continue
                if shared_source(path) and PLATFORM_SWITCH.match(line):
                    faults.append(f"{path}:{number}: a shared source switches on _WIN32; "
                                  f"the system's code goes in a _win or _posix file")
                if not match:
                    continue
                name = match.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
                found = [beside] if beside in known else by_tail.get(os.path.normpath(name), [])
                owners = {part_of(other, stands_on) for other in found} - {None}
                # A header of its own part, or of one below it, is what the
                # include means; only a header found nowhere else climbs.
                allowed = below[part].union(*(below[other] | {other} for other in climbing.get(path, [])))
                if not owners or part in owners or owners & allowed:
                    continue
                faults.append(f"{path}:{number}: {part} includes \"{name}\" of "
                              f"{' or '.join(sorted(owners))}, which it does not stand on")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} place(s) break the floors of {PAGE}, the platform rule or the naming rule")
        return 1
    print(f"the includes of {len(stands_on)} parts keep to the floors of {PAGE}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
