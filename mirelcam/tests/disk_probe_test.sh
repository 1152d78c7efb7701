#!/usr/bin/env bash
# The disk probe against an image file linked as a physical drive of the
# Wine prefix; copies of this test take turns on the link.
#   disk_probe_test.sh <mirelvoz_tests.exe> <wine-run>
set -euo pipefail
exe=$1
wine_run=$2
prefix=${WINEPREFIX:-$HOME/.wine-lensmark}
links=$prefix/dosdevices
index=0
mkdir -p "$links"
exec 9>"$prefix/mirelvoz-disk-probe.lock"
flock 9
work=$(mktemp -d)
cleanup() {
  rm -f "$links/physicaldrive$index"
  rm -rf "$work"
}
trap cleanup EXIT
image=$work/disk.img
truncate -s 1M "$image"
rm -f "$links/physicaldrive9"
ln -sfn "$image" "$links/physicaldrive$index"
MIRELVOZ_DISK_IMAGE="Z:$image" MIRELVOZ_DISK_INDEX=$index WINEDEBUG=-all \
  "$wine_run" "$exe" --gtest_filter='DiskProbe.ImagesLinkedAsPhysicalDrives'
