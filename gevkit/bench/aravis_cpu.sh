#!/bin/sh
# CPU per frame of the GigE stream of both SDKs (gevkit, KLGenApi) beside
# aravis' client (arv-camera-test-0.8) on the same simulator and link:
# gvcamsim streams Mono8 frames of each case's size at its rate (max: as
# fast as the link takes) to one client at a time, in a network of its own;
# each client's CPU is counted over the same stretch of steady streaming.
# Prints frames a second, CPU per frame and the ratios to aravis' (its
# packet-socket receive, and once its UDP receive).
# usage: [ROUNDS=N] aravis_cpu.sh [BENCH_BUILD_DIR] [SECONDS] [CASES...]
# CASE: WIDTHxHEIGHT@RATE, e.g. 640x480@200 (default: 640x480@200 1280x1024@50)
# (BENCH_BUILD_DIR holds bin/gvcamsim, bin/gevkit_gvsp_bench and
# bin/klgenapi_gvsp_bench; default build/bench)
# ROUNDS (default 1): each case is measured that many times, the clients
# taking turns, and a last line gives the medians; on a shared machine one
# round can be off by a third either way.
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
echo "aravis: its default receive (a packet socket where it may open one); udp: with --no-packet-socket --auto (a UDP socket, its buffer sized by aravis), first round only"
printf '%-16s | %6s %7s %6s | %6s %7s %6s | %6s %7s | %6s %7s\n' case gevkit ms ratio klgapi ms ratio aravis ms udp ms

# ours BENCH WIDTH HEIGHT RATE WARM FRAMES: "fps ms" of one SDK's client.
ours() {
    line=$(GIGE_BENCH_RATE=$4 GIGE_BENCH_WIDTH=$2 GIGE_BENCH_HEIGHT=$3 GIGE_BENCH_WARM_FRAMES=$5 \
        GIGE_BENCH_FRAMES=$6 "$build/bin/$1" --benchmark_filter=BM_CameraAtRate 2>/dev/null | grep '^BM_CameraAtRate')
    fps=$(echo "$line" | sed -n 's/.* fps=\([0-9.]*\).*/\1/p')
    ms=$(echo "$line" | sed -n 's/.*cpu_ms_per_frame=\([0-9.]*\).*/\1/p')
    echo "${fps:-0} ${ms:-0}"
}
# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

rounds=${ROUNDS:-1}
for case in $cases; do
    size=${case%@*} rate=${case#*@}
    width=${size%x*} height=${size#*x}
    if [ "$rate" = max ]; then arv_rate=1000; ours_rate=0; else arv_rate=$rate; ours_rate=$rate; fi
    u_fps=0 u_ms=0
    : > "$GVCAMSIM_DIR/rounds"
    round=1
    while [ "$round" -le "$rounds" ]; do
        if [ "$rate" = max ]; then ctl pace max; else ctl pace rate; fi
        arv_run "$arv_rate" -w "$width" -h "$height"
        a_fps=$arv_fps a_ms=$arv_ms a_frames=$arv_frames
        # aravis' UDP receive costs ten times more: one round of it tells enough.
        if [ "$round" -eq 1 ]; then
            arv_run "$arv_rate" -w "$width" -h "$height" --no-packet-socket --auto
            u_fps=$arv_fps u_ms=$arv_ms
        fi
        ctl pace rate
        # Ours are counted as aravis' is: after the first $warm seconds of frames.
        warm_frames=$(awk -v f="$a_fps" -v w="$warm" 'BEGIN { n = int(f * w); print (n > 1 ? n : 1) }')
        frames=$(awk -v f="$a_frames" 'BEGIN { print (f > 50 ? f : 50) }')
        g=$(ours gevkit_gvsp_bench "$width" "$height" "$ours_rate" "$warm_frames" "$frames")
        k=$(ours klgenapi_gvsp_bench "$width" "$height" "$ours_rate" "$warm_frames" "$frames")
        echo "$g $k $a_fps $a_ms" >> "$GVCAMSIM_DIR/rounds"
        echo "$case $g $k $a_fps $a_ms $u_fps $u_ms" | awk '{
            printf "%-16s | %6.1f %7.3f %6.2f | %6.1f %7.3f %6.2f | %6.1f %7.3f | %6.1f %7.3f\n", $1, $2, $3,
                ($7 > 0 ? $3 / $7 : 0), $4, $5, ($7 > 0 ? $5 / $7 : 0), $6, $7, $8, $9
        }'
        round=$((round + 1))
    done
    if [ "$rounds" -gt 1 ]; then
        # Each column's median; the ratios' are the medians of the rounds' ratios.
        r=$GVCAMSIM_DIR/rounds
        col() { awk "{ print \$$1 }" "$r" | median; }
        g_ratio=$(awk '{ print ($6 > 0 ? $2 / $6 : 0) }' "$r" | median)
        k_ratio=$(awk '{ print ($6 > 0 ? $4 / $6 : 0) }' "$r" | median)
        echo "median-of-$rounds $(col 1) $(col 2) $g_ratio $(col 3) $(col 4) $k_ratio $(col 5) $(col 6)" | awk '{
            printf "%-16s | %6.1f %7.3f %6.2f | %6.1f %7.3f %6.2f | %6.1f %7.3f |\n", $1, $2, $3, $4, $5, $6, $7, $8, $9
        }'
    fi
done
