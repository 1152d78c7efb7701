#!/bin/sh
# Builds an aravis 0.8 client of these benchmarks against the system's
# headers, when it is missing or older than its source; exits 77 without
# aravis' headers.
# usage: aravis_build.sh SOURCE PROGRAM
set -u
[ -f /usr/include/aravis-0.8/arv.h ] || { echo "aravis' headers are not installed (libaravis-dev)" >&2; exit 77; }
[ -x "$2" ] && [ ! "$1" -nt "$2" ] && exit 0
glib=$(pkg-config --cflags --libs glib-2.0 gobject-2.0 gio-2.0) || exit 1
# shellcheck disable=SC2086
exec ${CC:-cc} -O2 -I/usr/include/aravis-0.8 -o "$2" "$1" -laravis-0.8 $glib
