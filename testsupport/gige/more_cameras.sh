#!/bin/sh
# Run as the command of tools/gvcamsim-netns: puts a second gvcamsim, of
# another serial and MAC, behind the same card. The host end becomes a
# bridge port, the bridge takes over the card's address, and the second
# camera's namespace hangs off the bridge through a veth pair of its own.
# The bridge has an address of its own: the SDK tells cards by hardware
# address, and a bridge would otherwise take its first port's.
# The command sees GVCAMSIM2_IP and GVCAMSIM_HOST_IFACE=br0.
# usage: second_camera.sh COMMAND [ARGS...]
set -u
dir=$GVCAMSIM_DIR/second
mkdir -p "$dir"
ip2=${GVCAMSIM_IP%.*}.3
unshare -n sh -c '
    dir=$1; sim=$2; ip=$3
    touch "$dir/ns-ready"
    while [ ! -e "$dir/link-ready" ]; do sleep 0.02; done
    ip link set lo up && ip addr add "$ip/24" dev cam1 && ip link set cam1 up || exit 1
    exec "$sim" --address "$ip/24" --iface cam1 --serial SIM0002 --mac 02:00:4C:4D:00:02 \
        --control "$dir/ctl" > "$dir/sim.log" 2>&1' second-camera "$dir" "$GVCAMSIM" "$ip2" &
simpid=$!
trap 'kill $simpid 2>/dev/null; wait $simpid 2>/dev/null' EXIT
while [ ! -e "$dir/ns-ready" ]; do sleep 0.02; done
ip link add br0 address 02:00:4c:4d:01:01 type bridge &&
    ip link set host0 master br0 &&
    ip addr del "$GVCAMSIM_HOST_IP/24" dev host0 &&
    ip addr add "$GVCAMSIM_HOST_IP/24" dev br0 &&
    ip link add host1 type veth peer name cam1 netns "$simpid" &&
    ip link set host1 master br0 &&
    ip link set host1 up && ip link set br0 up || exit 1
touch "$dir/link-ready"
tries=0
until [ -S "$dir/ctl" ] && "$GVCAMSIM" ctl "$dir/ctl" ping > /dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 500 ] || ! kill -0 "$simpid" 2>/dev/null; then
        echo "second_camera: the simulator did not start:" >&2
        cat "$dir/sim.log" >&2
        exit 1
    fi
    sleep 0.02
done
tries=0
until ip link show br0 | grep -q LOWER_UP; do
    tries=$((tries + 1))
    [ $tries -gt 500 ] && { echo "second_camera: the bridge did not come up" >&2; exit 1; }
    sleep 0.02
done
export GVCAMSIM2_IP="$ip2" GVCAMSIM_HOST_IFACE=br0
"$@"
