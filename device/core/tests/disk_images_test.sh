#!/usr/bin/env bash
# The Windows sector back end against image files: the Wine prefix's
# "physicaldrive1" and "x::" links point at a disk-camera image and a
# grabber image, the device tests that need them run, and the images show
# what was written.
#   disk_images_test.sh <mireldevice_tests.exe> <wine-run>
set -euo pipefail
exe=$1
wine_run=$2
prefix=${WINEPREFIX:-$HOME/.wine-lensmark}
links=$prefix/dosdevices
work=$(mktemp -d)
names=(physicaldrive1 "x::" "c::")
# Links the prefix already had are put back afterwards.
declare -A saved
for name in "${names[@]}"; do
  if [[ -L $links/$name ]]; then saved[$name]=$(readlink "$links/$name"); fi
done
cleanup() {
  for name in "${names[@]}"; do
    rm -f "$links/$name"
    if [[ -n ${saved[$name]:-} ]]; then ln -s "${saved[$name]}" "$links/$name"; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

disk=$work/disk.img
grabber=$work/grabber.img
system=$work/system.img
truncate -s 1M "$disk"
truncate -s 4M "$grabber"
truncate -s 4M "$system"
system_sum=$(md5sum < "$system")
printf 'SABLON' | dd of="$disk" bs=1 seek=$((0x20000)) conv=notrunc status=none
# Identification bytes B and A, then the camera id 0x0102.
printf '\x3c\x5a\x02\x01' | dd of="$disk" bs=1 seek=$((0x20000 + 26)) conv=notrunc status=none

mkdir -p "$links"
ln -sfn "$disk" "$links/physicaldrive1"
ln -sfn "$grabber" "$links/x::"
# The Windows directory of a Wine prefix is on C:.
ln -sfn "$system" "$links/c::"

LENSMARK_DISK_IMAGES=1 "$wine_run" "$exe" --gtest_filter='DiskImages.*'

fail=0
command_sector=$(xxd -s $((0x20200)) -l 4 -p "$disk")
if [[ $command_sector != 20301334 ]]; then
  echo "disk image: command sector holds $command_sector, not 20301334" >&2
  fail=1
fi
stream=$(xxd -s $((0x28C000 + 46)) -l 1 -p "$grabber")
if [[ $stream != 01 ]]; then
  echo "grabber image: streaming byte is $stream, not 01" >&2
  fail=1
fi
if [[ $(md5sum < "$system") != "$system_sum" ]]; then
  echo "system volume image was written" >&2
  fail=1
fi
[[ $fail == 0 ]] && echo "disk images: command sectors as expected"
exit $fail
