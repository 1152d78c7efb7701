#!/bin/sh
# The simulator's upgrade fetches its firmware from tftpd-hpa's in.tftpd,
# started by this test on the host side of the namespace pair, and what it
# fetched equals the served file for sizes around the 512-byte block.
# usage: tftp.sh GVCAMSIM NETNS_SCRIPT DESCRIPTION_XML
set -u
sim=$1 netns=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "${4:-}" != "--inside" ]; then
    for tool in in.tftpd python3; do
        command -v $tool > /dev/null || [ -x /usr/sbin/$tool ] || { echo "tftp: $tool is not installed"; exit 77; }
    done
    exec "$netns" --sim "$sim" -- "$0" "$@" --inside
fi
if [ "$(cat /proc/self/setgroups 2>/dev/null)" = deny ]; then
    echo "tftp: in.tftpd cannot drop its groups in an unprivileged namespace; run as root"
    exit 77
fi
fail=0
tftpd=$(command -v in.tftpd || echo /usr/sbin/in.tftpd)
ctl() { "$GVCAMSIM" ctl "$GVCAMSIM_CTL" "$@"; }
peer() { python3 "$here/gvcp_peer.py" "$@" --sim "$GVCAMSIM" --ctl "$GVCAMSIM_CTL" --camera "$GVCAMSIM_IP" \
    --host "$GVCAMSIM_HOST_IP"; }
root=$GVCAMSIM_DIR/tftp
mkdir -p "$root"
for size in 0 511 512 1000 1024; do
    head -c $size /dev/urandom > "$root/fw$size.bin"
done
"$tftpd" -L -s "$root" -a "$GVCAMSIM_HOST_IP:69" -u root > "$GVCAMSIM_DIR/tftpd.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT
for size in 0 511 512 1000 1024; do
    out=$GVCAMSIM_DIR/fetched$size.bin
    ctl "firmware fw$size.bin $out" > /dev/null
    state=$(peer upgrade)
    blocks=$(ctl tftp-blocks | sed 's/^ok //')
    if cmp -s "$out" "$root/fw$size.bin"; then
        echo "ok: $size bytes fetched whole (blocks: $blocks)"
    else
        echo "FAILED: $size bytes: $state, blocks: $blocks"
        fail=1
    fi
done
expected="ok 0x6400"
[ "$(ctl 'reg 0xEFFFFFE8')" = "$expected" ] && echo "ok: progress reads done, 100 %" || { echo "FAILED: progress"; fail=1; }
exit $fail
