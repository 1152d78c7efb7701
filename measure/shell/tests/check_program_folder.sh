#!/usr/bin/env bash
# The program folder the build lays out against its list of what the
# program loads (program-files.txt), as the run command checks it: the built
# folder lacks nothing; a folder without some of the files is refused with
# each missing file named, and only those; a folder without the list too.
# No listed file names the folders it was built in.
#   check_program_folder.sh BIN
set -uo pipefail
source "$(dirname "$0")/../../../scripts/common.sh"
bin=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/lensmark-folder-list.$$.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0

if ! out=$(program_folder_check "$bin"); then
  echo "the built program folder lacks:"
  echo "$out"
  fail=1
fi
# No file the program ships names a folder of the machine that built it:
# the tree, or the cache the win64 libraries were built in.
while IFS='|' read -r _ file _; do
  if leak=$(grep -a -o -m1 -F -e "$ROOT/" -e "$DEPS_CACHE/" "$bin/$file" | head -n1) && [[ -n $leak ]]; then
    echo "$file names the build's folder $leak"
    fail=1
  fi
done <"$bin/program-files.txt"
servers=$(program_servers "$bin" | xargs -n1 basename | sort | tr '\n' ' ')
[[ $servers == "filewriter.dll mjpgenc.dll simcap.dll " ]] || { echo "servers: $servers"; fail=1; }

# A copy of the folder without the fusion library and the effect plug-in.
cp "$bin/program-files.txt" "$work/"
while IFS='|' read -r _ file _; do
  case $file in Stackblend.dll|Effect/velcam.effect) continue ;; esac
  mkdir -p "$work/$(dirname "$file")"
  ln -s "$bin/$file" "$work/$file"
done <"$bin/program-files.txt"
if out=$(program_folder_check "$work"); then
  echo "a folder without Stackblend.dll and the effect plug-in passed"
  fail=1
fi
expected="  Stackblend.dll (library: Image Processing > Fuse Images)
  Effect/velcam.effect (plug-in: the image effects)"
[[ $out == "$expected" ]] || { echo "missing files named as:"; echo "$out"; fail=1; }

rm "$work/program-files.txt"
if out=$(program_folder_check "$work") || [[ $out != *program-files.txt* ]]; then
  echo "a folder without its list: '$out'"
  fail=1
fi
exit $fail
