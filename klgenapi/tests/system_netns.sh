#!/bin/sh
# Runs the system's discovery tests on a network namespace of their own
# that holds CARDS veth pairs (one end with an address) besides the loopback.
# usage: system_netns.sh PROGRAM CARDS
set -u
if [ -z "${KLG_NETNS_INSIDE:-}" ]; then
    if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
        KLG_NETNS_INSIDE=1 exec unshare -n "$0" "$@"
    fi
    unshare -rn true 2>/dev/null || { echo "system_netns: no unprivileged network namespaces" >&2; exit 77; }
    KLG_NETNS_INSIDE=1 exec unshare -rn "$0" "$@"
fi
program=$1 cards=$2
ip link set lo up || exit 1
i=0
while [ "$i" -lt "$cards" ]; do
    ip link add "klg$i" type veth peer name "klgpeer$i" &&
        ip addr add "10.77.$i.1/24" dev "klg$i" &&
        ip link set "klg$i" up && ip link set "klgpeer$i" up || exit 1
    i=$((i + 1))
done
# Both ends of each pair are cards of this host (the peer's without an
# address, listed as "0.0.0.0" as Windows lists such a card).
KLG_NETNS_CARDS=$((cards * 2)) exec "$program" --gtest_filter='KlgSystemNetns.*'
