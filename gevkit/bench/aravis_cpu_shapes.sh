#!/bin/sh
# CPU per frame of both SDKs beside aravis 0.8, each shape like for like:
#   pull:     the SDK's stream taken on the caller's thread (BM_CameraAtRate
#             of gevkit_gvsp_bench and of klgenapi_gvsp_bench) beside an
#             aravis client that pulls with arv_stream_timeout_pop_buffer;
#   callback: the SDK's frame callback (BM_CallbackAtRate of
#             klsdk_stream_bench, the stream engine's frame thread) beside
#             the same client taking its buffers in aravis' "new-buffer"
#             callback on aravis' stream thread.
# The client (aravis_client.c beside this script) is built here against the
# system's aravis headers. gvcamsim streams Mono8 frames of each case's size
# at its rate to one client at a time in a network of its own; each
# client's process CPU is counted over the same frames after the first
# seconds of streaming. Clients take turns in rounds; the last line of a
# case gives the medians. A report: ratios (ours over aravis'), no verdict.
# usage: [ROUNDS=N] aravis_cpu_shapes.sh [BENCH_BUILD_DIR] [SECONDS] [CASES...]
# CASE: WIDTHxHEIGHT@RATE (default: 640x480@200 1280x1024@50); BENCH_BUILD_DIR
# (default build/bench) holds bin/gvcamsim, bin/gevkit_gvsp_bench,
# bin/klgenapi_gvsp_bench and bin/klsdk_stream_bench.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != "--inside" ]; then
    build=$(cd "${1:-$here/../../build/bench}" && pwd)
    [ $# -gt 0 ] && shift
    "$here/aravis_build.sh" "$here/aravis_client.c" "$build/bin/aravis_client" || exit
    exec "$here/../../tools/gvcamsim-netns" --sim "$build/bin/gvcamsim" --width 1280 --height 1024 \
        -- "$0" --inside "$build" "$@"
fi
build=$2 seconds=${3:-10}
shift 3 2>/dev/null || shift $#
cases=${*:-640x480@200 1280x1024@50}
warm=3
ctl() { "$GVCAMSIM" ctl "$GVCAMSIM_CTL" "$*" > /dev/null || { echo "aravis_cpu_shapes: gvcamsim refused: $*" >&2; exit 1; }; }
# "fps ms frames" of the aravis client in the given shape.
aravis() {
    line=$("$build/bin/aravis_client" "$GVCAMSIM_IP" "$1" "$2" "$3" "$4" "$warm" "$seconds" 2>/dev/null)
    fps=$(echo "$line" | sed -n 's/.*fps=\([0-9.]*\).*/\1/p')
    ms=$(echo "$line" | sed -n 's/.*cpu_ms_per_frame=\([0-9.]*\).*/\1/p')
    frames=$(echo "$line" | sed -n 's/.*frames=\([0-9]*\).*/\1/p')
    echo "${fps:-0} ${ms:-0} ${frames:-0}"
}
# "fps ms" of one of our benchmarks: BENCH FILTER WIDTH HEIGHT RATE WARM FRAMES.
ours() {
    line=$(GIGE_BENCH_RATE=$5 GIGE_BENCH_WIDTH=$3 GIGE_BENCH_HEIGHT=$4 GIGE_BENCH_WARM_FRAMES=$6 \
        GIGE_BENCH_FRAMES=$7 "$build/bin/$1" --benchmark_filter="$2" 2>/dev/null | grep "^$2")
    fps=$(echo "$line" | sed -n 's/.* fps=\([0-9.]*\).*/\1/p')
    ms=$(echo "$line" | sed -n 's/.*cpu_ms_per_frame=\([0-9.]*\).*/\1/p')
    echo "${fps:-0} ${ms:-0}"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "Mono8; CPU per frame in ms (process time over ${seconds} s of steady streaming, after ${warm} s); load average $(cut -d' ' -f1-3 /proc/loadavg) on $(getconf _NPROCESSORS_ONLN) cores"
printf '%-20s | %-29s | %-29s | %-13s || %-29s | %-13s\n' "" "pull: gevkit" "pull: KLGenApi" "pull: aravis" \
    "callback: KLSDK" "callback: aravis"
printf '%-20s | %6s %7s %6s %6s | %6s %7s %6s %6s | %6s %6s || %6s %7s %6s %6s | %6s %6s\n' case fps ms ratio "" fps ms ratio "" \
    fps ms fps ms ratio "" fps ms
rounds=${ROUNDS:-1}
for case in $cases; do
    size=${case%@*} rate=${case#*@}
    width=${size%x*} height=${size#*x}
    : > "$GVCAMSIM_DIR/rounds"
    round=1
    while [ "$round" -le "$rounds" ]; do
        ctl pace rate
        set -- $(aravis "$width" "$height" "$rate" pull)
        ap_fps=$1 ap_ms=$2 ap_frames=$3
        warm_frames=$(awk -v f="$ap_fps" -v w="$warm" 'BEGIN { n = int(f * w); print (n > 1 ? n : 1) }')
        frames=$(awk -v f="$ap_frames" 'BEGIN { print (f > 50 ? f : 50) }')
        g=$(ours gevkit_gvsp_bench BM_CameraAtRate "$width" "$height" "$rate" "$warm_frames" "$frames")
        k=$(ours klgenapi_gvsp_bench BM_CameraAtRate "$width" "$height" "$rate" "$warm_frames" "$frames")
        set -- $(aravis "$width" "$height" "$rate" callback)
        ac_fps=$1 ac_ms=$2
        s=$(ours klsdk_stream_bench BM_CallbackAtRate "$width" "$height" "$rate" "$warm_frames" "$frames")
        echo "$g $k $ap_fps $ap_ms $s $ac_fps $ac_ms" >> "$GVCAMSIM_DIR/rounds"
        echo "round-$round-$case $g $k $ap_fps $ap_ms $s $ac_fps $ac_ms" | awk '{
            printf "%-20s | %6.1f %7.3f %6.2f %6s | %6.1f %7.3f %6.2f %6s | %6.1f %6.3f || %6.1f %7.3f %6.2f %6s | %6.1f %6.3f\n",
                $1, $2, $3, ($7 > 0 ? $3 / $7 : 0), "", $4, $5, ($7 > 0 ? $5 / $7 : 0), "", $6, $7,
                $8, $9, ($11 > 0 ? $9 / $11 : 0), "", $10, $11
        }'
        round=$((round + 1))
    done
    r=$GVCAMSIM_DIR/rounds
    col() { awk "{ print \$$1 }" "$r" | median; }
    g_ratio=$(awk '{ print ($6 > 0 ? $2 / $6 : 0) }' "$r" | median)
    k_ratio=$(awk '{ print ($6 > 0 ? $4 / $6 : 0) }' "$r" | median)
    s_ratio=$(awk '{ print ($10 > 0 ? $8 / $10 : 0) }' "$r" | median)
    echo "median-$rounds-$case $(col 1) $(col 2) $g_ratio $(col 3) $(col 4) $k_ratio $(col 5) $(col 6) $(col 7) $(col 8) $s_ratio $(col 9) $(col 10)" |
        awk '{
            printf "%-20s | %6.1f %7.3f %6.2f %6s | %6.1f %7.3f %6.2f %6s | %6.1f %6.3f || %6.1f %7.3f %6.2f %6s | %6.1f %6.3f\n",
                $1, $2, $3, $4, "", $5, $6, $7, "", $8, $9, $10, $11, $12, "", $13, $14
        }'
done
