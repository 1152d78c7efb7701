# The packet capture of the wire checks that run beside gvcamsim in the
# namespaces tools/gvcamsim-netns makes. Sourced (POSIX sh) by a check's
# script.

# need_tshark NAME: a check without tshark is skipped (exit 77).
need_tshark() {
    command -v tshark > /dev/null || { echo "$1: tshark is not installed"; exit 77; }
}

# capture_gvcp IFACE FILE COMMAND [ARG...]: captures the control channel
# (UDP port 3956) on IFACE into FILE while COMMAND runs, and leaves
# COMMAND's exit status in rc. Exits 1 when the capture does not start.
capture_gvcp() {
    capture_iface=$1 capture_file=$2
    shift 2
    tshark -i "$capture_iface" -w "$capture_file" -f "udp port 3956" > "$capture_file.log" 2>&1 &
    capturer=$!
    until grep -q "Capturing on" "$capture_file.log"; do
        kill -0 $capturer 2>/dev/null || { cat "$capture_file.log"; exit 1; }
        sleep 0.05
    done
    # On a busy machine the capture says so a moment before it sees packets.
    sleep 1
    "$@"
    rc=$?
    sleep 0.3
    kill -INT $capturer
    wait $capturer
}
