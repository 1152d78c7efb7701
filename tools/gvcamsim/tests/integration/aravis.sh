#!/bin/sh
# arv-tool-0.8 as an outside GigE Vision host: it finds the simulator with
# the identity given, reads and writes features, and its dump of the device
# description is the description file, served plain and zipped.
# usage: aravis.sh GVCAMSIM NETNS_SCRIPT DESCRIPTION_XML
set -u
sim=$1 netns=$2 xml=$3
if [ "${4:-}" != "--inside" ]; then
    for tool in arv-tool-0.8 xmllint unzip; do
        command -v $tool > /dev/null || { echo "aravis: $tool is not installed"; exit 77; }
    done
    xmllint --noout "$xml" || exit 1
    "$netns" --sim "$sim" --vendor Acme --model M-100 --serial SN4242 -- "$0" "$@" --inside plain || exit $?
    "$netns" --sim "$sim" --zip -- "$0" "$@" --inside zip || exit $?
    "$netns" --sim "$sim" --camera-ip 10.1.1.2/24 --serial SN4243 -- "$0" "$@" --inside outside
    exit $?
fi
form=$5
fail=0
check() {  # check WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected [$2], got [$3]"; fail=1; fi
}
ctl() { "$GVCAMSIM" ctl "$GVCAMSIM_CTL" "$@"; }
arv() { timeout 60 arv-tool-0.8 "$@"; }

if [ "$form" = outside ]; then
    # A camera outside the card's subnet: no route leads to it, so only its
    # broadcast answers reach the host, and force IP brings it in.
    python3 "$(dirname "$0")/gvcp_peer.py" forceip --sim "$GVCAMSIM" --ctl "$GVCAMSIM_CTL" --camera "$GVCAMSIM_IP" \
        --host "$GVCAMSIM_HOST_IP" --iface "$GVCAMSIM_HOST_IFACE" --new-ip 192.168.77.9 || fail=1
    check "the camera moved into the card's subnet" "ok 192.168.77.9" "$(ctl ip)"
    check "arv-tool reads it there" "Width = 640" "$(arv -a 192.168.77.9 control Width | cut -d' ' -f1-3)"
    exit $fail
fi

# arv-tool prints the description with a line feed after it, and since its
# buffer has no terminating zero, a few stray bytes may come before that;
# the description itself must be exact.
size=$(stat -c %s "$xml")
arv -a "$GVCAMSIM_IP" genicam > "$GVCAMSIM_DIR/dump.xml"
head -c "$size" "$GVCAMSIM_DIR/dump.xml" | cmp - "$xml" && echo "ok: $form description dumped by arv-tool equals the file" ||
    { echo "FAILED: $form description differs"; fail=1; }
check "$form dump adds only arv-tool's line end" 1 $(( $(stat -c %s "$GVCAMSIM_DIR/dump.xml") - size <= 8 ))

if [ "$form" = zip ]; then
    ctl "save-description $GVCAMSIM_DIR/served.zip" > /dev/null
    unzip -t "$GVCAMSIM_DIR/served.zip" > /dev/null && echo "ok: unzip -t accepts the zipped description" ||
        { echo "FAILED: unzip -t"; fail=1; }
    unzip -p "$GVCAMSIM_DIR/served.zip" gvcamsim.xml | cmp - "$xml" && echo "ok: the zip holds the file" ||
        { echo "FAILED: the zip's content"; fail=1; }
    exit $fail
fi

check "discovery" "Acme-M-100-SN4242 ($GVCAMSIM_IP)" "$(arv | grep SN4242)"
check "Width read" "Width = 640" "$(arv -a "$GVCAMSIM_IP" control Width | cut -d' ' -f1-3)"
arv -a "$GVCAMSIM_IP" control Width=320 > /dev/null
check "Width written, PayloadSize follows" "Width = 320|PayloadSize = 153600" \
    "$(arv -a "$GVCAMSIM_IP" control Width PayloadSize | cut -d' ' -f1-3 | paste -sd'|')"
arv -a "$GVCAMSIM_IP" control PixelFormat=RGB8 Height=100 > /dev/null
check "PixelFormat and Height, PayloadSize follows" "PayloadSize = 96000" \
    "$(arv -a "$GVCAMSIM_IP" control PayloadSize | cut -d' ' -f1-3)"
check "a user-set round trip" "Width = 320" "$(arv -a "$GVCAMSIM_IP" control UserSetSelector=UserSet1 UserSetSave \
    Width=640 UserSetLoad Width | tail -1 | cut -d' ' -f1-3)"
check "the camera saw arv-tool take and give back control" "ok value=0x0 holder=none" "$(ctl ccp)"
# Force IP: the camera takes the new address onto its interface and answers from it.
python3 "$(dirname "$0")/gvcp_peer.py" forceip --sim "$GVCAMSIM" --ctl "$GVCAMSIM_CTL" --camera "$GVCAMSIM_IP" \
    --host "$GVCAMSIM_HOST_IP" --iface "$GVCAMSIM_HOST_IFACE" --new-ip 192.168.77.9 || fail=1
check "the camera moved" "ok 192.168.77.9" "$(ctl ip)"
check "arv-tool finds it at the new address" "Acme-M-100-SN4242 (192.168.77.9)" "$(arv | grep SN4242)"
check "and reads from it" "Width = 320" "$(arv -a 192.168.77.9 control Width | cut -d' ' -f1-3)"
exit $fail
