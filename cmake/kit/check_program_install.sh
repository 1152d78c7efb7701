#!/usr/bin/env bash
# The program's folder as `cmake --install --component program` lays it out:
# every file bin/program-files.txt lists except the simulations (the entries
# that name themselves "simulated"), and nothing else.
#   check_program_install.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/lensmark-program-install.$$.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/folder" --component program >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; echo "install failed"; exit 1; }
expected=$(grep -v '|the simulated ' "$build/bin/program-files.txt" | cut -d'|' -f2 | grep -v '^$' | sort)
installed=$(cd "$work/folder" && find . -type f | sed 's|^\./||' | sort)
if [[ $expected != "$installed" ]]; then
  echo "the installed program folder differs from its list (< listed only, > installed only):"
  diff <(echo "$expected") <(echo "$installed")
  exit 1
fi
# What ships holds no simulation.
if grep -qi 'sim' <<<"$installed"; then
  echo "the installed program folder holds a simulation: $(grep -i sim <<<"$installed")"
  exit 1
fi
# Every library a program file imports is in the folder (Windows looks
# beside the program first) or is one Windows carries itself: a user's
# machine has nothing of the build's.
system="advapi32 comctl32 comdlg32 d3dx9_43 gdi32 gdiplus glu32 iphlpapi kernel32 msvcrt ole32 oleaut32
setupapi shell32 shlwapi user32 version winmm ws2_32"
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)
present=$(cd "$work/folder" && find . -maxdepth 1 -type f -printf '%f\n' | tr 'A-Z' 'a-z')
missing=""
while read -r file; do
  # The skin and the transitions are archives that only bear a library's name.
  [[ $(head -c2 "$work/folder/$file") == MZ ]] || continue
  while read -r dll; do
    name=$(tr 'A-Z' 'a-z' <<<"$dll")
    grep -qxF "$name" <<<"$present" && continue
    grep -qw "${name%.dll}" <<<"$system" && continue
    missing+="  $file needs $dll"$'\n'
  done < <("$objdump" -p "$work/folder/$file" | awk '/DLL Name:/ {print $3}')
done < <(grep -iE '\.(exe|dll|effect)$' <<<"$installed")
if [[ -n $missing ]]; then
  echo "the installed program folder lacks libraries its files import:"
  printf '%s' "$missing"
  exit 1
fi
echo "the installed program folder: $(wc -l <<<"$installed") files, as listed less the simulations, every import found"
