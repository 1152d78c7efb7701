#!/usr/bin/env bash
# Fuses the fusion benchmark's focus series with enfuse and with each of this
# program's fusion methods, and prints wall time and peak memory of each as a
# ratio to enfuse's (below 1: we are faster or smaller) and the system's
# share of the CPU time each took, with a band sharpness score per method
# (1: as sharp as the sharpest picture in every band) and the PSNR against
# the series' sharp scene, so that speed is never bought with sharpness. The
# row "command" is the image strip's Fuse command (its Laplacian fusion),
# reading the pictures as the command does. A developer's tool, not a test.
#
#   tools/fusion/compare_enfuse.sh [SIZE...]     SIZE as 2048x1536 (default:
#                                                2048x1536 2592x1944)
# Environment: RUNS (interleaved runs, medians reported; default 3), COUNT
# (pictures in the series; default 8), THREADS (default: every core; enfuse
# through OMP_NUM_THREADS, ours through its worker limit), KEEP=1 keeps the
# files. Needs the Debian package enfuse and the bench preset's helper:
#   cmake --preset bench && cmake --build --preset bench -j4 --target fusion_compare
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
helper=${FUSION_COMPARE:-$here/build/bench/bin/fusion_compare}
runs=${RUNS:-3}
count=${COUNT:-8}
threads=${THREADS:-$(nproc)}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2048x1536 2592x1944)

command -v enfuse >/dev/null || { echo "enfuse is missing: apt-get install enfuse" >&2; exit 1; }
[ -x "$helper" ] || { echo "$helper is missing: build the bench preset's fusion_compare" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }

work=$(mktemp -d)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Runs a command under /usr/bin/time and appends "seconds peak_kB system_%"
# to a file.
measure() {
    local into=$1
    shift
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
        { cat "$work/stderr" >&2; exit 1; }
    awk '{printf "%s %s %.1f\n", $1, $2, ($3 + $4 > 0) ? 100 * $4 / ($3 + $4) : 0}' "$work/time" >>"$into"
}

names=(enfuse laplace wavelet dual-tree command)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, $threads threads, $count pictures, $runs runs"
for size in "${sizes[@]}"; do
    w=${size%x*}
    h=${size#*x}
    dir=$work/$size
    mkdir -p "$dir"
    "$helper" series "$dir" "$w" "$h" "$count"
    inputs=()
    for ((k = 0; k < count; ++k)); do inputs+=("$dir/p$k.ppm"); done
    rm -f "$dir"/*.times
    for ((run = 0; run < runs; ++run)); do
        OMP_NUM_THREADS=$threads measure "$dir/enfuse.times" enfuse --exposure-weight=0 --saturation-weight=0 \
            --contrast-weight=1 --hard-mask -o "$dir/enfuse.ppm" "${inputs[@]}"
        for method in 0 1 2; do
            FUSION_THREADS=$threads measure "$dir/${names[method + 1]}.times" \
                "$helper" fuse "$method" "$dir/${names[method + 1]}.ppm" "${inputs[@]}"
        done
        FUSION_THREADS=$threads measure "$dir/command.times" "$helper" command "$dir/command.bmp" "${inputs[@]}"
    done
    enfuseTime=$(cut -d' ' -f1 "$dir/enfuse.times" | median)
    enfusePeak=$(cut -d' ' -f2 "$dir/enfuse.times" | median)
    echo
    echo "$count x $size (medians of $runs interleaved runs; ratios are ours / enfuse's)"
    printf '%-10s %10s %12s %10s %12s %8s %10s %8s\n' method seconds "peak MiB" "time x" "memory x" "system%" sharpness \
        "PSNR dB"
    for name in "${names[@]}"; do
        t=$(cut -d' ' -f1 "$dir/$name.times" | median)
        m=$(cut -d' ' -f2 "$dir/$name.times" | median)
        sys=$(cut -d' ' -f3 "$dir/$name.times" | median)
        fused=$dir/$name.ppm
        [ "$name" != command ] || fused=$dir/command.bmp
        score=$("$helper" score "$fused" "${inputs[@]}")
        psnr=$("$helper" psnr "$fused" "$dir/scene.ppm")
        awk -v n="$name" -v t="$t" -v m="$m" -v et="$enfuseTime" -v em="$enfusePeak" -v y="$sys" -v s="$score" \
            -v q="$psnr" 'BEGIN {printf "%-10s %10.2f %12.0f %10.2f %12.2f %8.1f %10s %8s\n", n, t, m / 1024, t / et,
                m / em, y, s, q}'
    done
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
