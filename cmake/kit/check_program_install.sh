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
echo "the installed program folder: $(wc -l <<<"$installed") files, as listed less the simulations"
