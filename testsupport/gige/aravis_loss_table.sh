#!/bin/sh
# The frames-whole table of docs/GIGE_NETWORKS.md, both SDKs beside aravis'
# client (arv-camera-test-0.8): every link of
# testsupport/gige/include/gigetest/link_loss.h, made by the simulator with
# the seeds gevkit's test uses, 512 x 512 frames at 50 a second. Each client
# is counted alike: the camera sends a fixed number of frames (multi-frame
# acquisition) over a link that is bad from before the client connects to
# after its last frame, "whole" is the frames the client delivered whole of
# those, and "resent" the packets the camera sent again as a share of the
# frames' packets. Our SDKs' figures are their tests' rows
# (GigEStream.FramesWholeUnderLinkLoss, KlgGigeSim.FramesWholeUnderLinkLoss),
# whose receive thread is held back now and then as on a loaded machine.
# usage: aravis_loss_table.sh [BUILD [FRAMES]]  (default build/native, 200 frames a link for aravis)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
cases_h=$here/include/gigetest/link_loss.h
# name|fault|seed index, one line a link, as the header lists them.
cases() { sed -n 's/^ *{"\([^"]*\)", "\([^"]*\)" + seed(\([0-9]*\)),.*/\1|\2|\3/p' "$cases_h"; }

if [ "${1:-}" = "--aravis" ]; then
    frames=$2
    ctl() { "$GVCAMSIM" ctl "$GVCAMSIM_CTL" "$*" | sed "s/^ok *//"; }
    count() { ctl count "$1"; }
    cases | while IFS='|' read -r name fault index; do
        ctl fault link off > /dev/null
        ctl acquisition stop > /dev/null
        # Multi-frame acquisition: the camera stops by itself after the frames.
        ctl setreg 0x2001C 2 > /dev/null
        ctl setreg 0x20028 "$frames" > /dev/null
        f0=$(count frames)
        r0=$(count resent)
        [ "$(ctl "$fault seed $((11 + index))")" = "" ] || { echo "aravis_loss_table: $fault refused" >&2; exit 1; }
        out=$GVCAMSIM_DIR/arv.out
        stdbuf -oL arv-camera-test-0.8 -n "$GVCAMSIM_IP" -f 50 -w 512 -h 512 > "$out" 2>&1 &
        arv=$!
        # Until the frames are sent (a client that sets continuous
        # acquisition is stopped by the camera at the count), the client
        # gone, or two minutes without one frame.
        i=0
        while kill -0 $arv 2> /dev/null; do
            sent=$(($(count frames) - f0))
            [ "$sent" -ge "$frames" ] && break
            [ "$sent" -eq 0 ] && [ $i -ge 1200 ] && break
            sleep 0.1
            i=$((i + 1))
        done
        ctl acquisition stop > /dev/null
        # The last frames' resends.
        sleep 2
        kill -INT $arv 2> /dev/null
        wait $arv
        ctl fault link off > /dev/null
        sent=$(($(count frames) - f0))
        resent=$(($(count resent) - r0))
        whole=$(sed -n 's/^n_completed_buffers *= *\([0-9]*\).*/\1/p' "$out" | tail -n 1)
        scps=$(ctl reg 0x0D04)
        # The packets of one frame: leader, 262144 bytes in payload packets, trailer.
        data=$(((scps & 0xFFFF) - 36))
        per=$(((262144 + data - 1) / data + 2))
        awk -v n="$name" -v sent="$sent" -v whole="${whole:-0}" -v resent="$resent" -v per="$per" 'BEGIN {
            printf "%s|%d/%d|%.2f %%\n", n, whole, sent, (sent > 0 ? 100 * resent / (sent * per) : 0)
        }'
    done
    exit 0
fi

build=${1:-$root/build/native}
frames=${2:-200}
command -v arv-camera-test-0.8 > /dev/null || {
    echo "aravis_loss_table: arv-camera-test-0.8 is not installed (scripts/packages.txt: aravis-tools-cli)"
    exit 77
}
for p in gvcamsim gevkit_tests klgenapi_tests; do
    [ -x "$build/bin/$p" ] || { echo "aravis_loss_table: $build/bin/$p is not built"; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(getconf _NPROCESSORS_ONLN) cores" >&2
# A test's rows: name (24 columns), sent, whole, lost, events, resent.
rows() { awk '/^link +sent/ { on = 1; next } on && /%/ {
    name = substr($0, 1, 24); sub(/ +$/, "", name); split(substr($0, 25), f, " ")
    printf "%s|%d/%d|%s %%\n", name, f[2], f[1], substr(f[5], 1, length(f[5]) - 1) }'; }
"$root/tools/gvcamsim-netns" --sim "$build/bin/gvcamsim" -- \
    "$build/bin/gevkit_tests" --gtest_filter=GigEStream.FramesWholeUnderLinkLoss | rows > "$tmp/gevkit"
"$root/klgenapi/tests/gige_sim_run.sh" "$build/bin/gvcamsim" "$root/tools/gvcamsim-netns" --gateway 192.168.77.254 -- \
    "$build/bin/klgenapi_tests" --gtest_filter=KlgGigeSim.FramesWholeUnderLinkLoss | rows > "$tmp/klgenapi"
"$root/tools/gvcamsim-netns" --sim "$build/bin/gvcamsim" --width 512 --height 512 -- \
    "$0" --aravis "$frames" > "$tmp/aravis"
echo "| link | gevkit whole | gevkit resent | klgenapi whole | klgenapi resent | aravis whole | aravis resent |"
echo "|---|---|---|---|---|---|---|"
cases | while IFS='|' read -r name fault index; do
    cell() { grep -F "$name|" "$tmp/$1" | head -n 1 | cut -d'|' -f2- | sed 's/|/ | /'; }
    echo "| $name | $(cell gevkit || true) | $(cell klgenapi) | $(cell aravis) |"
done
