#!/usr/bin/env python3
"""The element kinds are listed once, in ElementKindRows.h; everything else
reads those rows. A source of the program (tests aside) that names five or
more kinds, by their tool codes (kToolCode<Name>) or by their element
classes, is taken for a second list of them and fails the check. A header
that declares the classes it names is not a list.

Usage: kind_lists.py TREE
"""
import pathlib
import re
import sys

ROWS = pathlib.Path("measure/settings/include/measure/settings/ElementKindRows.h")
LIMIT = 5


def main(tree):
    root = pathlib.Path(tree)
    rows = (root / ROWS).read_text(encoding="utf-8", errors="replace")
    kinds = re.findall(r"^LENSMARK_ELEMENT_KIND\((\w+),\s*\d+,\s*(\w+)", rows, re.M)
    if not kinds:
        print("%s holds no kind" % ROWS)
        return 1
    faults = []
    for path in sorted((root / "measure").rglob("*")):
        rel = path.relative_to(root)
        if path.suffix not in (".cpp", ".h") or rel == ROWS or "tests" in rel.parts:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        named = set()
        for name, element in kinds:
            if re.search(r"\bkToolCode%s\b" % name, text):
                named.add(name)
            elif element != "void" and re.search(r"\b%s\b" % element, text) and \
                    not re.search(r"\bclass\s+%s\b" % element, text):
                named.add(name)
        if len(named) >= LIMIT:
            faults.append("%s: names %d kinds (%s): a second list of the kinds, read %s instead"
                          % (rel, len(named), ", ".join(sorted(named)), ROWS.name))
    for fault in faults:
        print(fault)
    if faults:
        print("%d place%s" % (len(faults), "" if len(faults) == 1 else "s"))
        return 1
    print("the %d element kinds are listed once, in %s" % (len(kinds), ROWS.name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
