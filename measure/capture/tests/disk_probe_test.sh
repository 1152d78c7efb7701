#!/usr/bin/env bash
# The factory's disk probe against an image file: the Wine prefix's
# "physicaldrive6" link points at an image holding a probe block, the test
# that reads it runs, and the link the prefix had before is put back.
#   disk_probe_test.sh <capture_tests.exe> <wine-run>
set -euo pipefail
exe=$1
wine_run=$2
prefix=${WINEPREFIX:-$HOME/.wine-lensmark}
links=$prefix/dosdevices
name=physicaldrive6
work=$(mktemp -d)
saved=
if [[ -L $links/$name ]]; then saved=$(readlink "$links/$name"); fi
cleanup() {
  rm -f "$links/$name"
  if [[ -n $saved ]]; then ln -s "$saved" "$links/$name"; fi
  rm -rf "$work"
}
trap cleanup EXIT

disk=$work/disk.img
truncate -s 1M "$disk"
printf 'SABLON' | dd of="$disk" bs=1 seek=$((0x20000)) conv=notrunc status=none
# Series 0x40 on interface 5.
printf '\x40\x05' | dd of="$disk" bs=1 seek=$((0x20000 + 26)) conv=notrunc status=none
sum=$(md5sum < "$disk")
mkdir -p "$links"
ln -sfn "$disk" "$links/$name"

LENSMARK_FACTORY_DISK_IMAGE=1 "$wine_run" "$exe" --gtest_filter='FactoryDiskImage.*'
if [[ $(md5sum < "$disk") != "$sum" ]]; then
  echo "disk image was written by the probe" >&2
  exit 1
fi
