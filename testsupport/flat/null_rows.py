#!/usr/bin/env python3
"""Rows of null-argument calls, read from a C function interface's header.

    null_rows.py genivoz klsdk/CAPI/GenIVozFlat.h > rows.inc
    null_rows.py klapi klgenapi/CAPIAdapter/KLAPI.h > rows.inc

One row per function (or record slot) and pointer argument: the call with
that argument null and every other argument a usable value, what the call
must answer, the code it must leave and the name its text must carry. The
including test defines the helpers the rows use (see its comment); a
function added to the header gets its rows with the next build.
"""
import re
import sys


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def split_arguments(text):
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip() and current.strip() != "void":
        parts.append(current.strip())
    return parts


def parse_argument(text):
    """(type, name) of one parameter; arrays through a pointer keep their shape."""
    text = " ".join(text.split())
    m = re.match(r"(.*)\(\s*\*\s*(\w+)\s*\)\s*(\[.*\])$", text)
    if m:
        return "%s (*)%s" % (m.group(1).strip(), m.group(3)), m.group(2)
    m = re.match(r"(.*?)(\w+)$", text)
    return m.group(1).strip(), m.group(2)


def is_pointer(type_, procs):
    return "*" in type_ or type_ in procs


def functions(text, export):
    """(record or None, name, return type, [(type, name)]) of every function."""
    found = []
    for record, body in re.findall(r"struct\s+(\w+)\s*\{([^{}]*)\}", text):
        for ret, name, args in re.findall(r"([\w\s\*]+?)\s*\(\s*\*\s*(\w+)\s*\)\s*\(([^;]*?)\)\s*;", body):
            found.append((record, name, " ".join(ret.split()), [parse_argument(a) for a in split_arguments(args)]))
    for ret, name, args in re.findall(export + r"\s+([\w\s\*]+?)\s*(\w+)\s*\(([^;]*?)\)\s*;", text, flags=re.S):
        found.append((None, name, " ".join(ret.split()), [parse_argument(a) for a in split_arguments(args)]))
    return found


def c_string(text):
    return '"%s"' % text.replace('"', '\\"')


def genivoz(text):
    records = set(re.findall(r"struct\s+(GENIVOZ_\w+)\s*\{", text))
    procs = set(re.findall(r"typedef\s+\w+\s*\(\s*\*\s*(GENIVOZ_\w+)\s*\)", text))
    # Failure values other than the return type's own.
    failures = {("GENIVOZ_Frame", "getImagePixelFormat"): "0xFFFFFFFFu",
                ("GENIVOZ_UserSetControl", "getCurrentUserSet"): "3u"}
    # Arguments that may be null by design.
    allowed = {(None, "GENIVOZ_getLastError", "pText")}
    rows = []
    for record, name, ret, args in functions(text, r"GENIVOZ_API"):
        for i, (type_, arg) in enumerate(args):
            if not is_pointer(type_, procs) or (record, name, arg) in allowed:
                continue
            values = []
            for j, (other_type, other) in enumerate(args):
                if j == i:
                    values.append("nullptr")
                elif record and j == 0:
                    values.append("f.record<%s>()" % record)
                elif other_type.rstrip("*").strip() in records and other_type.count("*") == 1:
                    values.append("f.record<%s>()" % other_type.rstrip("*").strip())
                elif other_type in procs:
                    values.append("f.proc<%s>()" % other_type)
                elif is_pointer(other_type, procs):
                    values.append("f.scratch<%s>()" % other_type)
                else:
                    values.append("{}")
            callee = "f.record<%s>()->%s" % (record, name) if record else name
            call = "%s(%s)" % (callee, ", ".join(values))
            if ret == "void":
                check = "(%s, true)" % call
            elif ret in records or re.match(r"GENIVOZ_\w+Node$", ret):
                check = "%s.priv == nullptr" % call
            elif "*" in ret:
                check = "%s == nullptr" % call
            elif ret == "int32_t":
                check = "%s == -1" % call
            else:
                check = "%s == %s" % (call, failures.get((record, name), "0u"))
            dead = (record and i == 0) or (type_.rstrip("*").strip() in records and type_.count("*") == 1)
            title = "%s%s(%s)" % (record + "::" if record else "", name, arg)
            rows.append("    {%s, %s, %s, [](NullRecords& f) { return (void)f, %s; }}," %
                        (c_string(title), c_string(arg), "0x1000000C" if dead else "0x10000004", check))
    return rows


def klapi(text):
    # Handles are untyped: the parameter's name tells its kind.
    handles = {"iface", "device", "stream", "buffer", "param", "render"}
    allowed = {("KLAPI_getLastError", "text"), ("KLAPI_freeContainer", "container"),
               ("initItemForContainer", "container"), ("KLAPI_renderOpenDefault", "window"),
               ("KLAPI_renderOpen", "window")}
    rows = []
    for _, name, ret, args in functions(text, r"KLAPI_EXPORT"):
        for i, (type_, arg) in enumerate(args):
            if "*" not in type_ or (name, arg) in allowed:
                continue
            values = []
            for j, (other_type, other) in enumerate(args):
                if j == i:
                    values.append("nullptr")
                elif other_type == "void*" and other in handles:
                    values.append("f.handle(%s)" % c_string(other))
                elif other_type == "SContainer*":
                    values.append("f.container()")
                elif "*" in other_type:
                    values.append("f.scratch<%s>()" % other_type)
                else:
                    values.append("{}")
            call = "%s(%s)" % (name.replace("KLAPI_CALL", "").strip(), ", ".join(values))
            if ret == "void":
                check = "(%s, true)" % call
            elif "*" in ret:
                check = "%s == nullptr" % call
            elif ret == "bool":
                check = "!%s" % call
            else:
                check = "%s == 0" % call
            handle = type_ == "void*" and arg in handles
            # The renderer is built on Windows alone.
            windows = "render" in name.lower() or any(other == "render" for _, other in args)
            if windows:
                rows.append("#ifdef _WIN32")
            # Texts call a handle by its kind: "the interface handle is null".
            said = {"iface": "interface"}.get(arg, arg) if handle else arg
            rows.append("    {%s, %s, %s, [](NullHandles& f) { return (void)f, %s; }}," %
                        (c_string("%s(%s)" % (name, arg)), c_string(said), "0x1000000C" if handle else "0x10000004",
                         check))
            if windows:
                rows.append("#endif")
    return rows


def main():
    mode, header = sys.argv[1], sys.argv[2]
    text = strip_comments(open(header, encoding="utf-8").read())
    if mode == "klapi":
        text = text.replace("KLAPI_CALL", "").replace("KLAPI_CDECL", "")
    rows = genivoz(text) if mode == "genivoz" else klapi(text)
    print("// Generated by testsupport/flat/null_rows.py from %s: do not edit." % header.split("/include/")[-1])
    print("\n".join(rows))


if __name__ == "__main__":
    main()
