#!/bin/sh
# Many cameras on one host: 1, 2, 4 and 8 simulated cameras (each in a
# network namespace of its own behind one bridge,
# testsupport/gige/more_cameras.sh) streaming at once into one client
# process that pulls every camera, FRAMES frames each: KLSDK and KLGenApi
# (klsdk_many_cameras_bench, klgenapi_many_cameras_bench) beside an
# aravis 0.8 client of ours (aravis_many.c, built here against the
# system's headers) with the same cameras. A line a client and round:
# frames whole of those the cameras sent, the highest first block, the
# first frame after the start (median and largest of the cameras), and the
# process's CPU per frame over the whole run (starts included) and over
# its middle third of frames, with the ratios to aravis'. A report, no
# verdict.
# usage: [ROUNDS=N] [FRAMES=N] many_cameras.sh [BENCH_BUILD_DIR] [COUNTS...]
# BENCH_BUILD_DIR (default build/bench) holds bin/gvcamsim and both
# benchmarks; COUNTS default 1 2 4 8.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != "--inside" ]; then
    build=$(cd "${1:-$here/../../build/bench}" && pwd)
    [ $# -gt 0 ] && shift
    "$here/aravis_build.sh" "$here/aravis_many.c" "$build/bin/aravis_many"
    case $? in
        0) ;;
        77) echo "many_cameras: aravis not measured (no aravis headers)" ;;
        *) exit 1 ;;
    esac
    echo "640 x 480 Mono8 at 100 fps, ${FRAMES:-300} frames a camera, ${ROUNDS:-1} round(s), $(getconf _NPROCESSORS_ONLN) cores"
    printf '%-8s %-15s | %13s %6s | %8s %8s | %7s %7s | %6s %6s\n' cameras client "whole/sent" first \
        "first ms" "max ms" "cpu ms" "middle" ratio middle
    [ $# -gt 0 ] || set -- 1 2 4 8
    for count in "$@"; do
        "$here/../../tools/gvcamsim-netns" --sim "$build/bin/gvcamsim" --width 640 --height 480 \
            -- "$here/../../testsupport/gige/more_cameras.sh" $((count - 1)) "$0" --inside "$build" || exit
    done
    exit 0
fi
build=$2
frames=${FRAMES:-300}
ips=$GVCAMSIM_IP
k=2
while [ $k -le "$GVCAMSIM_COUNT" ]; do
    eval "ips=\"\$ips \$GVCAMSIM${k}_IP\""
    k=$((k + 1))
done
# One line of a client: NAME LINE [ARAVIS_LINE]; the ratios are over aravis' line.
row() {
    echo "$1 $2 | ${3:-}" | awk '
        function v(s, key,   n, i, kv) {
            n = split(s, kv, " ")
            for (i = 1; i <= n; i++)
                if (index(kv[i], key "=") == 1)
                    return substr(kv[i], length(key) + 2) + 0
            return 0
        }
        {
            split($0, half, "|")
            name = $1; ours = half[1]; theirs = half[2]
            ratio = v(theirs, "cpu_ms_per_frame") > 0 ? sprintf("%6.2f", v(ours, "cpu_ms_per_frame") / v(theirs, "cpu_ms_per_frame")) : "     -"
            mid = v(theirs, "middle_cpu_ms_per_frame") > 0 ? sprintf("%6.2f", v(ours, "middle_cpu_ms_per_frame") / v(theirs, "middle_cpu_ms_per_frame")) : "     -"
            printf "%-8d %-15s | %6d/%-6d %6d | %8.1f %8.1f | %7.3f %7.3f | %s %s\n", v(ours, "cameras"), name,
                v(ours, "whole"), v(ours, "sent"), v(ours, "first_block"), v(ours, "first_ms"), v(ours, "first_ms_max"),
                v(ours, "cpu_ms_per_frame"), v(ours, "middle_cpu_ms_per_frame"), ratio, mid
        }'
}
# The line of each key's median over a client's lines (one a round).
medians() {
    awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1], NR] = kv[2]; if (NR == 1) keys[i] = kv[1] } }
        END {
            for (i = 1; i in keys; i++) {
                n = 0
                for (r = 1; r <= NR; r++) s[++n] = v[keys[i], r] + 0
                for (a = 1; a <= n; a++) for (b = a + 1; b <= n; b++) if (s[b] < s[a]) { t = s[a]; s[a] = s[b]; s[b] = t }
                printf "%s=%s ", keys[i], (n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2)
            }
        }' "$1"
}
echo "$GVCAMSIM_COUNT camera(s): load average $(cut -d' ' -f1-3 /proc/loadavg)"
clients="aravis klsdk:KLSDK klgenapi:KLGenApi"
round=1
while [ "$round" -le "${ROUNDS:-1}" ]; do
    a=""
    if [ -x "$build/bin/aravis_many" ]; then
        # shellcheck disable=SC2086
        a=$("$build/bin/aravis_many" "$frames" 640 480 100 $ips 2>"$GVCAMSIM_DIR/aravis.err") ||
            echo "many_cameras: aravis: $(tail -1 "$GVCAMSIM_DIR/aravis.err")" >&2
        [ -n "$a" ] && echo "$a" >> "$GVCAMSIM_DIR/aravis.lines"
    fi
    for sdk in klsdk:KLSDK klgenapi:KLGenApi; do
        s=$("$build/bin/${sdk%:*}_many_cameras_bench" "$frames" 640 480 100 2>"$GVCAMSIM_DIR/sdk.err") ||
            echo "many_cameras: ${sdk#*:}: $(tail -1 "$GVCAMSIM_DIR/sdk.err")" >&2
        [ -n "$s" ] && echo "$s" >> "$GVCAMSIM_DIR/${sdk%:*}.lines"
        row "${sdk#*:}" "$s" "$a"
    done
    [ -n "$a" ] && row aravis "$a" "$a"
    round=$((round + 1))
done
if [ "${ROUNDS:-1}" -gt 1 ]; then
    a=""
    [ -s "$GVCAMSIM_DIR/aravis.lines" ] && a=$(medians "$GVCAMSIM_DIR/aravis.lines")
    for client in $clients; do
        [ -s "$GVCAMSIM_DIR/${client%:*}.lines" ] &&
            row "median-${client#*:}" "$(medians "$GVCAMSIM_DIR/${client%:*}.lines")" "$a"
    done
fi
