#!/usr/bin/env python3
"""The order of the virtual operations of the five transport-layer
interfaces, as g++ lays out their tables (-fdump-lang-class). The camera SDK
and the transport libraries are built separately and call through these
slots, so the order must never change.
usage: vtable_order.py CXX INCLUDE_DIR"""
import os, re, subprocess, sys, tempfile

BASE = ["~", "~", "destroy", "getVersion", "addRef", "release"]
def rev(n):
    return ["rev_func%d" % i for i in range(n, 0, -1)]
EXPECTED = {
    "ITLSystem": BASE + ["initSystem", "unInitSystem"] + rev(30),
    "ITLInterface": BASE + ["discoveryDeviceList", "getInformation", "getDeviceList", "getName"] + rev(27),
    "ITLDevice": BASE + ["getName", "getInformation", "forceIpAddress", "openMessageChannel",
                         "closeMessageChannel", "connect", "disConnect", "isConnected",
                         "setHeartbeatIntervel", "getHeartbeatIntervel", "setAnswerTimeout",
                         "getAnswerTimeout", "setRegister", "setRegisterMulti", "getRegister",
                         "getRegisterMulti", "readMemory", "writeMemory", "attachState", "detachState",
                         "attachEvent", "detachEvent", "attachStreamEvent", "detachStreamEvent",
                         "openStreamChannel", "closeStreamChannel", "downLoadXML", "getType",
                         "readUserPrivateData", "writeUserPrivateData",
                         # Took the place of the first reserved slot: a transport
                         # built before answers the call from its rev_func7.
                         "setRepeatableWrites"] + rev(6),
    "ITLStream": BASE + ["acquisitionStart", "acquisitionStop", "setPayloadSize", "getQueuedBufferMax",
                         "queueBuffer", "getNextBuffer", "getLostFrameCount"] + rev(26),
    "ITLFrameBuffer": BASE + ["getImage", "getFrameStatus", "getImageTimeStamp", "getBlockId",
                              "getPayLoadType", "allocDataMem", "freeDataMem", "getImageSize",
                              "getChunDataCount", "getChunkDataByIndex", "getImageWidth",
                              "getImageHeight"] + rev(19),
}

# Operations without a default body.
PURE = {
    "ITLInterface": {"discoveryDeviceList", "getInformation", "getDeviceList", "getName"},
    "ITLDevice": {"getName", "getInformation"},
}

def main():
    cxx, includes = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "tl.cpp")
        with open(src, "w") as f:
            f.write('#include "GenTL/TLInterfaces.h"\n')
        subprocess.run([cxx, "-std=c++17", *[a for d in includes for a in ("-I", d)], "-fdump-lang-class", "-c", src,
                        "-o", os.path.join(tmp, "tl.o")], cwd=tmp, check=True)
        dump = open(os.path.join(tmp, "tl.cpp.001l.class")).read()
    failed = False
    for name, expected in EXPECTED.items():
        m = re.search(r"^Vtable for Corvane::VQGenTL::%s\n[^\n]*\n((?:\d+ .*\n)+)" % name, dump, re.M)
        if not m:
            print("no table for", name); failed = True; continue
        slots = []
        for line in m.group(1).splitlines()[2:]:
            entry = line.split(None, 1)[1]
            fn = re.search(r"::(~?\w+)$", entry)
            if entry == "0" or (fn and fn.group(1).startswith("~")):
                slots.append("~")  # a destructor this unit does not emit
            elif "__cxa_pure_virtual" in entry:
                slots.append("pure")
            else:
                slots.append(fn.group(1) if fn else entry)
        pure = PURE.get(name, set()) | {"destroy", "getVersion"}
        expected = ["pure" if e in pure else e for e in expected]
        if slots != expected:
            print(name, "slots differ:"); print(" got     ", slots); print(" expected", expected)
            failed = True
        else:
            print(name, len(slots) - 1, "slots in order")
    return 1 if failed else 0

sys.exit(main())
