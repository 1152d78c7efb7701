#!/bin/sh
# Runs a test program inside a fresh network namespace of its own, with the
# loop-back interface up and the multicast range routed through it, so that
# multicast groups can be joined without touching the machine's network.
# Exits 77 (skipped) where unprivileged namespaces are not available.
if ! unshare -rn true 2>/dev/null; then
    echo "in_netns: unprivileged network namespaces are not available here" >&2
    exit 77
fi
exec unshare -rn sh -c '
    ip link set lo up &&
    ip link set lo multicast on &&
    ip route add 224.0.0.0/4 dev lo || exit 1
    LENSMARK_NETNS=1 exec "$@"' in_netns "$@"
