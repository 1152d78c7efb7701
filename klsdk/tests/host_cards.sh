#!/bin/sh
# Runs the network-card listing test in a private network namespace with
# two veth pairs: one card with a default route, one whose peer repeats its
# hardware address. Exits 77 where unprivileged namespaces are missing.
set -eu
test_program=$1
if [ -z "${KLSDK_HOST_CARDS_NETNS:-}" ]; then
    unshare -rn true 2>/dev/null || exit 77
    KLSDK_HOST_CARDS_NETNS=1 exec unshare -rn "$0" "$@"
fi
ip link add c1 address a0:36:00:00:00:01 type veth peer name p1
ip link add c2 address 00:1b:00:00:00:02 type veth peer name p2
ip link set p1 address a0:36:00:00:00:01
ip addr add 10.1.0.2/24 dev c1
ip addr add 10.2.0.2/16 dev c2
for i in c1 c2 p1 p2; do ip link set "$i" up; done
ip route add default via 10.2.0.1 dev c2
exec "$test_program" --gtest_filter=HostRecords.CardsAreWhatTheIpToolShows
