#!/bin/sh
# The connect / stream / stop / disconnect cycle of KLSDK (through its
# classes, klsdk_cycle_bench) beside aravis' same cycle (aravis_cycle.c,
# built here against the system's aravis), both on gvcamsim in a network of
# their own, and the release of a stream source never started. Prints the
# means (and the largest) in milliseconds and the ratio of our mean to
# aravis'; judges nothing.
# usage: aravis_cycle.sh [BENCH_BUILD_DIR] [CYCLES]
# (BENCH_BUILD_DIR holds bin/gvcamsim and bin/klsdk_cycle_bench; default build/bench)
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != "--inside" ]; then
    build=$(cd "${1:-$here/../../build/bench}" && pwd)
    exec "$here/../../tools/gvcamsim-netns" --sim "$build/bin/gvcamsim" -- "$0" --inside "$build" "${2:-20}"
fi
build=$2 cycles=$3
ours=$("$build/bin/klsdk_cycle_bench" "$cycles") || { echo "aravis_cycle: klsdk_cycle_bench failed"; exit 1; }
theirs=""
client=$GVCAMSIM_DIR/aravis_cycle
"$here/../../gevkit/bench/aravis_build.sh" "$here/aravis_cycle.c" "$client"
case $? in
    0) theirs=$("$client" "$GVCAMSIM_IP" "$cycles") || { echo "aravis_cycle: aravis' client failed"; exit 1; } ;;
    77) ;;
    *) exit 1 ;;
esac
echo "means (largest) of $cycles cycles on gvcamsim, in ms; load average $(cut -d' ' -f1-3 /proc/loadavg) on $(getconf _NPROCESSORS_ONLN) cores"
printf '%-52s | %17s | %17s | %6s\n' measure klsdk aravis ratio
for what in cycle stop release; do
    case $what in
        cycle) title="cycle: connect, start, a frame, stop, disconnect" ;;
        stop) title="stop of a grab" ;;
        release) title="release of a stream source never started" ;;
    esac
    a=$(echo "$ours" | awk -v w=$what '$1 == w { print $2 }')
    b=$(echo "$theirs" | awk -v w=$what '$1 == w { print $2 }')
    a_max=$(echo "$ours" | awk -v w=$what '$1 == w { print $3 }')
    b_max=$(echo "$theirs" | awk -v w=$what '$1 == w { print $3 }')
    ratio=$(awk -v a="$a" -v b="${b:-0}" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }')
    printf '%-52s | %17s | %17s | %6s\n' "$title" "$a ($a_max)" "${b:--} (${b_max:--})" "$ratio"
done
