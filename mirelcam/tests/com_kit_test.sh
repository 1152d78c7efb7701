#!/usr/bin/env bash
# The COM kit as a script writer or a C++ client writer receives it:
# installed from the build into a folder of its own; the guide's worked
# examples are the kit's example files, word for word; the C++ example
# builds from the kit alone; and all three run against the kit's server,
# registered from the kit, and a camera simulated by a disk image.
#   com_kit_test.sh <build dir> <mingw g++> <wine-run>
set -euo pipefail
build=$1
cxx=$2
root=$(mktemp -d)
kit=$root/MirelVoz
cmake --install "$build" --prefix "$kit" --component comkit >"$root/install.log" ||
  { cat "$root/install.log"; exit 1; }
source "$(dirname "$0")/com_camera_disk.sh"
camera_disk_setup "$kit/MirelVoz.dll" "$3"
trap 'camera_disk_cleanup; rm -rf "$root"' EXIT
fail=0

for file in MirelVoz.dll MirelVoz.tlb MirelVoz_h.h MirelVoz_i.c MirelVoz.md \
            examples/frame.vbs examples/frame.js examples/frame_client.cpp; do
  [[ -s $kit/$file ]] || { echo "the kit lacks $file"; fail=1; }
done
[[ $(head -c4 "$kit/MirelVoz.tlb") == MSFT ]] || { echo "MirelVoz.tlb is no type library"; fail=1; }

# The guide names every method of the header.
for method in $(grep -o 'HRESULT STDMETHODCALLTYPE [A-Za-z0-9]*(' "$kit/MirelVoz_h.h" | awk '{print $3}' | tr -d '(' | sort -u); do
  grep -q "\b$method\b" "$kit/MirelVoz.md" || { echo "the guide does not name $method"; fail=1; }
done

# Each example stands in the guide below a line "<!-- examples/NAME -->".
for name in frame.vbs frame.js frame_client.cpp; do
  shown=$(awk -v mark="<!-- examples/$name -->" '
    $0 == mark { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$kit/MirelVoz.md")
  if [[ $shown != "$(cat "$kit/examples/$name")" ]]; then
    echo "the guide's $name differs from the kit's:"
    diff <(echo "$shown") "$kit/examples/$name" | head -20 || true
    fail=1
  fi
done

# The C++ example from the kit's header and identifiers alone.
cp "$kit/examples/frame_client.cpp" "$kit/MirelVoz_h.h" "$kit/MirelVoz_i.c" "$work/"
if ! (cd "$work" && "$cxx" -I. -o frame_client.exe frame_client.cpp -x c MirelVoz_i.c -x none \
      -static -lole32 -loleaut32 -luuid); then
  echo "the C++ example does not build from the kit"
  fail=1
fi

run() {  # NAME EXPECTED-LINE COMMAND...: the output must hold the line and end with "done"
  local name=$1 expected=$2 out
  shift 2
  rm -f "$work/frame.bmp"
  out=$("$wine_run" "$@" 2>&1 | tr -d '\r' | grep -v '^it looks like wine32\|^multiarch\|^execute "dpkg\|^apt-get') || true
  echo "== $name"
  echo "$out"
  if [[ $(tail -n 1 <<<"$out") != done ]] || ! grep -qF -- "$expected" <<<"$out"; then
    echo "$name: the output lacks \"$expected\" or does not end with done"
    fail=1
  fi
}
folder=$(winepath -w "$work")
run VBScript "gamma 120" cscript.exe //nologo "$(winepath -w "$kit/examples/frame.vbs")" "$index" "$folder"
[[ -s $work/frame.bmp ]] || { echo "the VBScript saved no frame"; fail=1; }
run JScript "80020005 CreateCamera: ppCamera" cscript.exe //nologo "$(winepath -w "$kit/examples/frame.js")" "$index"
[[ -x $work/frame_client.exe ]] && run "C++" "saved frame.bmp" "$work/frame_client.exe" "$index" "$folder"
[[ -s $work/frame.bmp ]] || { echo "the C++ client saved no frame"; fail=1; }
exit $fail
