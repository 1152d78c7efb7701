#!/bin/sh
# CPU per frame of the GigE stream beside aravis' client (arv-camera-test-0.8)
# on the same simulator and link: gvcamsim streams Mono8 frames of each case's
# size at its rate (max: as fast as the link takes) to one client at a time,
# in a network of its own; each client's CPU is counted over the same stretch
# of steady streaming. Prints frames a second, CPU per frame and the ratios
# ours / aravis'.
# usage: aravis_cpu.sh [BENCH_BUILD_DIR] [SECONDS] [CASES...]
# CASE: WIDTHxHEIGHT@RATE, e.g. 640x480@200 (default: 640x480@200 1280x1024@50)
# (BENCH_BUILD_DIR holds bin/gvcamsim and bin/gevkit_gvsp_bench; default build/bench)
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != "--inside" ]; then
    command -v arv-camera-test-0.8 > /dev/null || { echo "aravis_cpu: arv-camera-test-0.8 is not installed"; exit 77; }
    build=$(cd "${1:-$here/../../build/bench}" && pwd)
    [ $# -gt 0 ] && shift
    exec "$here/../../tools/gvcamsim-netns" --sim "$build/bin/gvcamsim" --width 1280 --height 1024 \
        -- "$0" --inside "$build" "$@"
fi
build=$2 seconds=${3:-10}
shift 3 2>/dev/null || shift $#
cases=${*:-640x480@200 1280x1024@50}
# One control line of its words (gvcamsim ctl takes each argument as a line
# of its own); a line the simulator refuses ends the run.
ctl() { "$GVCAMSIM" ctl "$GVCAMSIM_CTL" "$*" > /dev/null || { echo "aravis_cpu: gvcamsim refused: $*" >&2; exit 1; }; }
# A process's CPU in nanoseconds: its threads' run times (clock ticks
# would be too coarse for a few seconds of a client that needs little).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
warm=3

# arv_run RATE [OPTIONS]: aravis' client over the stretch; sets arv_frames, arv_fps and arv_ms.
arv_run() {
    out=$GVCAMSIM_DIR/arv.out
    stdbuf -oL arv-camera-test-0.8 -n "$GVCAMSIM_IP" -f "$@" > "$out" 2>&1 &
    arv=$!
    sleep $warm
    c0=$(cpu_ns $arv)
    l0=$(grep -c 'frames/s' "$out")
    sleep "$seconds"
    c1=$(cpu_ns $arv)
    l1=$(grep -c 'frames/s' "$out")
    kill -INT $arv
    wait $arv 2> /dev/null
    arv_frames=$(grep 'frames/s' "$out" | sed -n "$((l0 + 1)),${l1}p" | awk '{ s += $1 } END { print s + 0 }')
    arv_fps=$(awk -v f="$arv_frames" -v n=$((l1 - l0)) 'BEGIN { printf "%.1f", (n > 0 ? f / n : 0) }')
    arv_ms=$(awk -v f="$arv_frames" -v c0="$c0" -v c1="$c1" 'BEGIN { printf "%.3f", (f > 0 ? (c1 - c0) / 1e6 / f : 0) }')
}

echo "Mono8; CPU per frame in ms (process time over ${seconds} s of steady streaming); load average $(cut -d' ' -f1-3 /proc/loadavg) on $(getconf _NPROCESSORS_ONLN) cores"
echo "aravis: its default receive (a packet socket where it may open one) and with --no-packet-socket --auto (a UDP socket, as ours, its buffer sized by aravis)"
printf '%-16s | %6s %8s | %6s %8s %7s | %6s %8s %7s\n' case "ours" "ms" "aravis" "ms" "ratio" "udp" "ms" "ratio"
for case in $cases; do
    size=${case%@*} rate=${case#*@}
    width=${size%x*} height=${size#*x}
    if [ "$rate" = max ]; then ctl pace max; arv_rate=1000; ours_rate=0; else ctl pace rate; arv_rate=$rate; ours_rate=$rate; fi
    arv_run "$arv_rate" -w "$width" -h "$height"
    a_fps=$arv_fps a_ms=$arv_ms a_frames=$arv_frames
    arv_run "$arv_rate" -w "$width" -h "$height" --no-packet-socket --auto
    u_fps=$arv_fps u_ms=$arv_ms
    ctl pace rate
    # Ours is counted as aravis' is: after the first $warm seconds of frames.
    ours=$(GEVKIT_BENCH_RATE=$ours_rate GEVKIT_BENCH_WIDTH=$width GEVKIT_BENCH_HEIGHT=$height \
        GEVKIT_BENCH_WARM_FRAMES=$(awk -v f="$a_fps" -v w="$warm" 'BEGIN { n = int(f * w); print (n > 1 ? n : 1) }') \
        GEVKIT_BENCH_FRAMES=$(awk -v f="$a_frames" 'BEGIN { print (f > 50 ? f : 50) }') \
        "$build/bin/gevkit_gvsp_bench" --benchmark_filter=BM_CameraAtRate 2>/dev/null | grep '^BM_CameraAtRate')
    o_ms=$(echo "$ours" | sed -n 's/.*cpu_ms_per_frame=\([0-9.]*\).*/\1/p')
    o_fps=$(echo "$ours" | sed -n 's/.* fps=\([0-9.]*\).*/\1/p')
    awk -v r="$case" -v of="$o_fps" -v om="$o_ms" -v af="$a_fps" -v am="$a_ms" -v uf="$u_fps" -v um="$u_ms" 'BEGIN {
        ar = am > 0 ? om / am : 0
        ur = um > 0 ? om / um : 0
        printf "%-16s | %6.1f %8.3f | %6.1f %8.3f %7.2f | %6.1f %8.3f %7.2f\n", r, of, om, af, am, ar, uf, um, ur
    }'
done
