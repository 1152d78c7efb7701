#!/bin/sh
# Seeded loss: two acquisitions with the same seed lose the same packets,
# the receiver sees exactly those missing, and the control socket lists them.
# Test packets on the same 1500-byte link: exact sizes from the channel's
# source port; a don't-fragment packet above the link's size never comes,
# a fragmentable one does.
# usage: loss.sh GVCAMSIM NETNS_SCRIPT DESCRIPTION_XML
set -u
sim=$1 netns=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "${4:-}" != "--inside" ]; then
    command -v python3 > /dev/null || { echo "loss: python3 is not installed"; exit 77; }
    exec "$netns" --sim "$sim" --seed 20240611 -- "$0" "$@" --inside
fi
fail=0
ctl() { "$GVCAMSIM" ctl "$GVCAMSIM_CTL" "$@"; }
peer() { python3 "$here/gvcp_peer.py" "$@" --sim "$GVCAMSIM" --ctl "$GVCAMSIM_CTL" --camera "$GVCAMSIM_IP" \
    --host "$GVCAMSIM_HOST_IP"; }
ctl "fault drop share 8" > /dev/null
run() {
    seen=$(peer grab --frames 4 --width 128 --height 64) || { echo "FAILED: grab: $seen"; fail=1; }
    echo "${seen#lost }|$(ctl dropped | sed 's/^ok //')"
}
first=$(run)
second=$(run)
echo "first run:  $first"
echo "second run: $second"
[ "$first" = "$second" ] && echo "ok: the same packets were lost twice" || { echo "FAILED: runs differ"; fail=1; }
[ "${first%%|*}" = "${first#*|}" ] && echo "ok: the receiver missed exactly what the camera reports" ||
    { echo "FAILED: receiver and camera disagree"; fail=1; }
[ -n "${first%%|*}" ] && echo "ok: something was lost" || { echo "FAILED: nothing was lost"; fail=1; }
sizes=$(peer testpackets)
[ "$sizes" = "1500:1472 1000:972 4000:none 4000:3972" ] && echo "ok: test packets [$sizes]" ||
    { echo "FAILED: test packets [$sizes]"; fail=1; }
exit $fail
