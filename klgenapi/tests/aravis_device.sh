#!/bin/sh
# A device of ours against arv-fake-gv-camera-0.8 on a network of its own:
# this namespace holds the host end of a veth pair, a namespace inside it
# the camera. arv-tool-0.8 lists every feature's value first; the test
# program reads the same features through its parameters and writes Width,
# which arv-tool then reads back. The camera runs as it ships (its subnet
# mask register reads 0, it takes one register address a command).
# usage: aravis_device.sh PROGRAM
set -u
for tool in arv-fake-gv-camera-0.8 arv-tool-0.8; do
    command -v "$tool" >/dev/null 2>&1 || { echo "aravis_device: $tool is not installed" >&2; exit 77; }
done
if [ -z "${KLG_ARV_INSIDE:-}" ]; then
    if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
        KLG_ARV_INSIDE=1 exec unshare -n "$0" "$@"
    fi
    unshare -rn true 2>/dev/null || { echo "aravis_device: no unprivileged network namespaces" >&2; exit 77; }
    KLG_ARV_INSIDE=1 exec unshare -rn "$0" "$@"
fi
program=$1
dir=$(mktemp -d /tmp/klgarv.XXXXXX)
camera=""
cleanup() {
    [ -n "$camera" ] && kill "$camera" 2>/dev/null && wait "$camera" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
ip link set lo up || exit 1
unshare -n sh -c '
    touch "$1/ns-ready"
    while [ ! -e "$1/link-ready" ]; do sleep 0.02; done
    ip link set lo up && ip addr add 192.168.78.2/24 dev arvcam && ip link set arvcam up || exit 1
    exec arv-fake-gv-camera-0.8 -i arvcam >"$1/camera.log" 2>&1' aravis-camera "$dir" &
camera=$!
while [ ! -e "$dir/ns-ready" ]; do sleep 0.02; done
ip link add arvhost type veth peer name arvcam netns "$camera" &&
    ip addr add 192.168.78.1/24 dev arvhost && ip link set arvhost up || exit 1
touch "$dir/link-ready"
tries=0
until arv-tool-0.8 -a 192.168.78.2 values >"$dir/values" 2>/dev/null && grep -q "'Width'" "$dir/values"; do
    tries=$((tries + 1))
    [ $tries -gt 100 ] && { echo "aravis_device: the camera did not answer" >&2; cat "$dir/camera.log" >&2; exit 1; }
    sleep 0.1
done
KLG_ARV_VALUES=$dir/values KLG_ARV_HOST_IP=192.168.78.1 "$program" --gtest_filter='KlgDeviceAravis.*' || exit 1
arv-tool-0.8 -a 192.168.78.2 control Width | grep -q "Width = 256" || {
    echo "aravis_device: Width written through our parameter does not read back:" >&2
    arv-tool-0.8 -a 192.168.78.2 control Width >&2
    exit 1
}
