#!/bin/sh
# Fetches the device description that arv-fake-gv-camera-0.8 serves, with
# arv-tool-0.8, inside a network namespace of its own with only loop-back up,
# so that nothing reaches the machine's network. Then counts each node kind
# with xmllint and lets the test program load the same description.
# Usage: peer_description.sh TEST_PROGRAM WORK_FOLDER [DESCRIPTION...]
# Further descriptions (from other simulators) are checked the same way.
# Exits 77 (skipped) where a tool or unprivileged namespaces are missing.
program=$1
work=$2
shift 2

for tool in arv-fake-gv-camera-0.8 arv-tool-0.8 xmllint zip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "peer_description: $tool is not installed (aravis-tools, aravis-tools-cli, libxml2-utils, zip)" >&2
        exit 77
    fi
done
if ! unshare -rn true 2>/dev/null; then
    echo "peer_description: unprivileged network namespaces are not available here" >&2
    exit 77
fi

rm -rf "$work"
mkdir -p "$work" || exit 1

unshare -rn sh -c '
    ip link set lo up || exit 1
    arv-fake-gv-camera-0.8 -i 127.0.0.1 >"$1/fake-camera.log" 2>&1 &
    camera=$!
    tries=0
    while [ $tries -lt 50 ]; do
        if arv-tool-0.8 -a 127.0.0.1 genicam >"$1/fake.xml" 2>"$1/arv-tool.log" && [ -s "$1/fake.xml" ]; then
            break
        fi
        tries=$((tries + 1))
        sleep 0.2
    done
    kill $camera
    wait $camera 2>/dev/null
    [ -s "$1/fake.xml" ]' peer_description "$work"
if [ $? -ne 0 ]; then
    echo "peer_description: no description from the simulated camera" >&2
    cat "$work/fake-camera.log" "$work/arv-tool.log" >&2 2>/dev/null
    exit 1
fi

# Check one description: counts by the outside reader, then the test program.
check() {
    xml=$work/$(basename "$1")
    [ "$1" = "$xml" ] || cp "$1" "$xml" || exit 1
    counts=$xml.counts
    : >"$counts"
    for kind in Node Category Integer IntReg MaskedIntReg IntSwissKnife IntConverter Float FloatReg \
                SwissKnife Converter Boolean Command Enumeration EnumEntry StringReg String Register \
                Port StructReg ConfRom TextDesc IntKey AdvFeatureLock SmartFeature DcamLock; do
        element=$kind
        # Each entry of a StructReg is a node of its own of that type.
        [ "$kind" = StructReg ] && element=StructEntry
        n=$(xmllint --xpath "count(//*[local-name()=\"$element\"])" "$xml") || exit 1
        echo "$kind $n" >>"$counts"
    done
    rm -f "$xml.zip"
    zip -q -j "$xml.zip" "$xml" || exit 1
    GENAPI_PEER_XML=$xml GENAPI_PEER_COUNTS=$counts GENAPI_PEER_ZIP=$xml.zip \
        "$program" --gtest_filter='PeerDescription.*' || exit 1
}

check "$work/fake.xml"
for description in "$@"; do
    check "$description"
done
