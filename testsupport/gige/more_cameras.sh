#!/bin/sh
# Run as the command of tools/gvcamsim-netns: puts COUNT more gvcamsim
# cameras, each of its own serial and MAC in a namespace of its own, behind
# the same card. The host end becomes a bridge port, the bridge takes over
# the card's address, and each further camera's namespace hangs off the
# bridge through a veth pair of its own. The bridge has an address of its
# own: the SDK tells cards by hardware address, and a bridge would otherwise
# take its first port's.
# Camera k (2 to COUNT + 1) has the address .k+1 of the card's network and
# the serial SIM000k; the command sees GVCAMSIMk_IP and GVCAMSIMk_CTL for
# each, GVCAMSIM_COUNT (all cameras, the first included) and
# GVCAMSIM_HOST_IFACE=br0.
# usage: more_cameras.sh COUNT COMMAND [ARGS...]
set -u
count=$1
shift
pids=""
trap 'for p in $pids; do kill $p 2>/dev/null; done; wait 2>/dev/null' EXIT
ip link add br0 address 02:00:4c:4d:01:01 type bridge &&
    ip link set host0 master br0 &&
    ip addr del "$GVCAMSIM_HOST_IP/24" dev host0 &&
    ip addr add "$GVCAMSIM_HOST_IP/24" dev br0 || exit 1
k=2
while [ $k -le $((count + 1)) ]; do
    dir=$GVCAMSIM_DIR/camera$k
    mkdir -p "$dir"
    ip=${GVCAMSIM_IP%.*}.$((k + 1))
    unshare -n sh -c '
        dir=$1; sim=$2; ip=$3; serial=$4; mac=$5
        touch "$dir/ns-ready"
        while [ ! -e "$dir/link-ready" ]; do sleep 0.02; done
        ip link set lo up && ip addr add "$ip/24" dev cam1 && ip link set cam1 up || exit 1
        exec "$sim" --address "$ip/24" --iface cam1 --serial "$serial" --mac "$mac" \
            --control "$dir/ctl" > "$dir/sim.log" 2>&1' camera$k "$dir" "$GVCAMSIM" "$ip" \
        "$(printf 'SIM%04d' $k)" "$(printf '02:00:4C:4D:00:%02X' $k)" &
    simpid=$!
    pids="$pids $simpid"
    while [ ! -e "$dir/ns-ready" ]; do sleep 0.02; done
    ip link add host$k type veth peer name cam1 netns "$simpid" &&
        ip link set host$k master br0 &&
        ip link set host$k up || exit 1
    touch "$dir/link-ready"
    tries=0
    until [ -S "$dir/ctl" ] && "$GVCAMSIM" ctl "$dir/ctl" ping > /dev/null 2>&1; do
        tries=$((tries + 1))
        if [ $tries -gt 500 ] || ! kill -0 "$simpid" 2>/dev/null; then
            echo "more_cameras: camera $k did not start:" >&2
            cat "$dir/sim.log" >&2
            exit 1
        fi
        sleep 0.02
    done
    export "GVCAMSIM${k}_IP=$ip" "GVCAMSIM${k}_CTL=$dir/ctl"
    k=$((k + 1))
done
ip link set br0 up || exit 1
tries=0
until ip link show br0 | grep -q LOWER_UP; do
    tries=$((tries + 1))
    [ $tries -gt 500 ] && { echo "more_cameras: the bridge did not come up" >&2; exit 1; }
    sleep 0.02
done
export GVCAMSIM_COUNT=$((count + 1)) GVCAMSIM_HOST_IFACE=br0
"$@"
