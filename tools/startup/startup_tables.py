#!/usr/bin/env python3
"""The phase and memory tables of measure_startup.sh, from what its rounds
left in a folder: NAME-ROUND.t0, .marks, .smaps, .minute.smaps, the first
round's .stepN.smaps and the
round lines NAME (window picture peak minute).

    startup_tables.py OUT PROGRAM_FOLDER [LAST_MEMORY_TSV]
    startup_tables.py --growth BEFORE_SMAPS AFTER_SMAPS PROGRAM_FOLDER

With LAST_MEMORY_TSV, the memory medians of this run are written there and
those of the run before (when the file was there) are shown beside them."""
import glob
import os
import re
import statistics
import sys

STEPS = {
    "entry": "Wine's start, the program's libraries loaded (its entry)",
    "settings": "settings read (configuration, extra values)",
    "skin": "widget library: skin, its bitmaps and texts",
    "frame": "main frame object (waiting dialog, GDI+, factories)",
    "plug-ins": "plug-ins (Effect, Pattern folders)",
    "cameras": "device layer and camera discovery",
    "audio": "audio devices",
    "view": "measuring view and the renderer's device",
    "live-image": "live picture made",
    "play": "camera started (when it plays at start)",
    "created": "image strip, tray icon: creation ends",
    "shown": "window shown",
    "first-frame": "first camera frame handed to the view",
    "window-seen": "window seen on the screen",
    "picture-seen": "first picture seen on the screen",
}

FONT = re.compile(r"\.(ttf|ttc|otf|pfb|fon)$", re.I)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def rounds(out, name):
    """(round, window, picture, peak, minute) per round: the round lines are
    in round order, the first round is 1."""
    path = os.path.join(out, name)
    lines = [line.split() for line in open(path)] if os.path.exists(path) else []
    return [(str(i + 1), *[number(v) for v in (fields + ["-"] * 4)[:4]]) for i, fields in enumerate(lines)]


def read_marks(path):
    marks, modules = {}, []
    if not os.path.exists(path):
        return marks, modules
    listed = False
    for line in open(path, errors="replace"):
        fields = line.split()
        if len(fields) >= 4 and fields[0] == "mark":
            marks.setdefault(fields[3], (float(fields[1]), int(fields[2])))
            listed = False
        elif len(fields) >= 4 and fields[0] == "module":
            if not listed:
                modules = []  # the latest list holds them all
                listed = True
            modules.append((int(fields[1], 16), int(fields[2], 16), " ".join(fields[3:])))
    return marks, modules


def phase_table(out):
    cumulative, working = {}, {}
    for round_, window, picture, _, _ in rounds(out, "Lensmark"):
        base = os.path.join(out, "Lensmark-" + round_)
        t0 = float(open(base + ".t0").read())
        marks, _ = read_marks(base + ".marks")
        for step, (at, ws) in marks.items():
            cumulative.setdefault(step, []).append(at - t0)
            working.setdefault(step, []).append(ws)
        cumulative.setdefault("window-seen", []).append(window)
        cumulative.setdefault("picture-seen", []).append(picture)
    rows = [(median(v), step) for step, v in cumulative.items() if median(v) is not None]
    rows.sort()
    print("[startup] phases of Lensmark's start (medians; own: since the row above; working set when it ended):")
    print("[startup]   %-55s %8s %7s %8s %8s" % ("step", "at s", "own s", "WS MiB", "+MiB"))
    last_at, last_ws = 0.0, 0.0
    for at, step in rows:
        ws = median(working.get(step, []))
        ws_text = added = ""
        if ws is not None:
            ws_text = "%.0f" % (ws / 1024)
            added = "%+.0f" % ((ws - last_ws) / 1024)
            last_ws = ws
        print("[startup]   %-55s %8.2f %7.2f %8s %8s" % (STEPS.get(step, step), at, at - last_at, ws_text, added))
        last_at = at
    for name, label, column in (("notepad", "Notepad: window seen", 1), ("d3d", "D3D yardstick: window seen", 1),
                                ("d3d", "D3D yardstick: picture presented", 2)):
        value = median([r[column] for r in rounds(out, name)])
        if value is not None:
            print("[startup]   %-55s %8.2f" % ("(" + label + ")", value))


def anonymous_by_size(size):
    """Anonymous memory by the size of its mapping: a frame or a surface of
    the picture is a block of megabytes of its own, heap blocks are small."""
    for floor, name in ((4 << 20, "4 MiB or more"), (1 << 20, "1-4 MiB"), (256 << 10, "256 kB-1 MiB")):
        if size >= floor:
            return "anonymous, mappings of " + name
    return "anonymous, smaller mappings"


def groups_of(smaps, modules, ours, sizes=False):
    """kB resident per owner: each module's image, Wine's libraries, fonts,
    heaps and anonymous memory (with sizes, split by its mappings' sizes)."""
    result = {}
    start = end = path = None
    for line in open(smaps, errors="replace"):
        head = re.match(r"^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$", line)
        if head:
            start, end, path = int(head.group(1), 16), int(head.group(2), 16), head.group(3).strip()
            continue
        if not line.startswith("Rss:"):
            continue
        kb = int(line.split()[1])
        group = None
        for base, size, name in modules:
            if base <= start < base + size:
                group = ("ours: " if name.lower() in ours else "Wine: ") + name
                break
        if group is None:
            file = os.path.basename(path)
            if not path:
                group = anonymous_by_size(end - start) if sizes else \
                    "anonymous (Windows heaps, stacks, frames, surfaces)"
            elif path == "[heap]":
                group = "Unix heap (malloc: Wine's, GL's)"
            elif path.startswith("["):
                group = "kernel: " + path
            elif os.path.dirname(path) == ours.folder:
                group = "ours: " + file
            elif "/wine/" in path:
                group = "Wine: " + file
            elif FONT.search(path):
                group = "fonts"
            elif ".so" in file:
                group = "system: " + file
            else:
                group = "other mapped files"
        result[group] = result.get(group, 0) + kb
    return result


class Ours(set):
    def __init__(self, folder):
        super().__init__(name.lower() for name in os.listdir(folder))
        self.folder = folder


def memory_medians(out, name, ours, suffix=".smaps"):
    per_round = []
    for round_, *_ in rounds(out, name):
        base = os.path.join(out, name + "-" + round_)
        if os.path.exists(base + suffix):
            _, modules = read_marks(base + ".marks")
            per_round.append(groups_of(base + suffix, modules, ours))
    keys = set().union(*per_round) if per_round else set()
    return {k: median([r.get(k, 0) for r in per_round]) for k in keys}, len(per_round)


def kind(group):
    if group.startswith("ours: "):
        return "our modules' images"
    if group.startswith("Wine: "):
        return "Wine's DLLs and Unix libraries"
    if group.startswith("system: "):
        return "system libraries (GL, LLVM, X, C)"
    if group.startswith("anonymous") or group.startswith("Unix heap") or group.startswith("kernel"):
        return "heaps, stacks, buffers (anonymous)"
    return "fonts and other files"


def mib(kb):
    return "-" if kb is None else "%.1f" % (kb / 1024)


def memory_table(out, folder, last_path):
    ours = Ours(folder)
    columns = [("Lensmark", memory_medians(out, "Lensmark", ours)), ("D3D yardstick", memory_medians(out, "d3d", ours)),
               ("Notepad", memory_medians(out, "notepad", ours))]
    lens = columns[0][1][0]
    print("[startup] resident set two seconds after the first picture, by what holds it (MiB, medians of %s rounds):" %
          "/".join(str(c[1][1]) for c in columns))
    print("[startup]   %-58s %9s %9s %9s" % ("", *[c[0][:9] for c in columns]))
    kinds = sorted({kind(g) for c in columns for g in c[1][0]})
    for k in kinds + ["total"]:
        values = [sum(v for g, v in c[1][0].items() if k == "total" or kind(g) == k) for c in columns]
        print("[startup]   %-58s %9s %9s %9s" % (k, *[mib(v) for v in values]))
    print("[startup]   the largest holders:")
    for group in sorted(lens, key=lambda g: -lens[g])[:24]:
        print("[startup]   %-58s %9s %9s %9s" % (group[:58], *[mib(c[1][0].get(group, 0)) for c in columns]))
    minute, count = memory_medians(out, "Lensmark", ours, ".minute.smaps")
    if count:
        total_peak, total_minute = sum(lens.values()), sum(minute.values())
        print("[startup] Lensmark after its minute of playing: %s MiB resident, %s MiB two seconds after the picture;"
              " what changed (1 MiB or more):" % (mib(total_minute), mib(total_peak)))
        for group in sorted(set(lens) | set(minute), key=lambda g: -(minute.get(g, 0) - lens.get(g, 0))):
            delta = minute.get(group, 0) - lens.get(group, 0)
            if abs(delta) >= 1024:
                print("[startup]   %-58s %+9.1f" % (group[:58], delta / 1024))
    if last_path:
        last = {}
        if os.path.exists(last_path):
            for line in open(last_path):
                group, _, kb = line.rstrip("\n").rpartition("\t")
                last[group] = float(kb)
        if last:
            print("[startup] Lensmark since the last report (%s): %+.1f MiB; what changed (1 MiB or more):" %
                  (last_path, (sum(lens.values()) - sum(last.values())) / 1024))
            for group in sorted(set(lens) | set(last), key=lambda g: -(lens.get(g, 0) - last.get(g, 0))):
                delta = lens.get(group, 0) - last.get(group, 0)
                if abs(delta) >= 1024:
                    print("[startup]   %-58s %+9.1f" % (group[:58], delta / 1024))
        if lens:
            with open(last_path, "w") as file:
                for group, kb in sorted(lens.items()):
                    file.write("%s\t%d\n" % (group, kb))


def growth(before, after, folder):
    """What holds more (or less) resident memory in AFTER than in BEFORE,
    two smaps of one process: 1 MiB or more."""
    ours = Ours(folder)
    old, new = groups_of(before, [], ours), groups_of(after, [], ours)
    for group in sorted(set(old) | set(new), key=lambda g: -(new.get(g, 0) - old.get(g, 0))):
        delta = new.get(group, 0) - old.get(group, 0)
        if abs(delta) >= 1024:
            print("  %-58s %+9.1f MiB" % (group[:58], delta / 1024))


def step_table(out, folder):
    """What each step of the first round's start added, by owner, from the
    smaps taken as its mark appeared (BASE.stepN.smaps: N marks written)."""
    base = os.path.join(out, "Lensmark-1")
    marks, modules = read_marks(base + ".marks")
    steps = list(marks)
    taken = sorted((int(m.group(1)), path) for path in glob.glob(base + ".step*.smaps")
                   for m in [re.search(r"\.step(\d+)\.smaps$", path)] if m)
    if len(taken) < 2:
        return
    ours = Ours(folder)
    print("[startup] what the steps of the first round's start added, by owner (1 MiB or more; a step's"
          " smaps are taken as its mark appears, so a short step's share may show under the next):")
    last = groups_of(taken[0][1], modules, ours, True)
    for count, path in taken[1:]:
        now = groups_of(path, modules, ours, True)
        step = steps[count - 1] if count <= len(steps) else "mark %d" % count
        total = (sum(now.values()) - sum(last.values())) / 1024
        print("[startup]   %-55s %+9.1f" % (STEPS.get(step, step)[:55], total))
        for group in sorted(set(now) | set(last), key=lambda g: -(now.get(g, 0) - last.get(g, 0))):
            delta = now.get(group, 0) - last.get(group, 0)
            if abs(delta) >= 1024:
                print("[startup]     %-53s %+9.1f" % (group[:53], delta / 1024))
        last = now


def main():
    if sys.argv[1] == "--growth":
        growth(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    out, folder = sys.argv[1], sys.argv[2]
    phase_table(out)
    step_table(out, folder)
    memory_table(out, folder, sys.argv[3] if len(sys.argv) > 3 else None)


if __name__ == "__main__":
    main()
