#!/usr/bin/env bash
# Outside clients against the registered server and a camera simulated by a
# disk image linked as a physical drive of the Wine prefix: the C++ client
# built from the generated header, then a VBScript under cscript.
#   com_clients_test.sh <MirelVoz.dll> <mirelvoz_client.exe> <com_client.vbs> <wine-run>
set -euo pipefail
server=$1
client=$2
script=$3
wine_run=$4
source "$(dirname "$0")/com_camera_disk.sh"
camera_disk_setup "$server" "$wine_run"
fail=0

echo "== C++ client"
if ! "$wine_run" "$client" "$index"; then fail=1; fi

echo "== VBScript"
# Wine's cscript reports a script error nowhere and ends with 0: the output
# must run to its last line.
out=$("$wine_run" cscript.exe //nologo "$(winepath -w "$script")" "$index" "$(winepath -w "$work")" 2>&1 |
      tr -d '\r') || fail=1
echo "$out"
expected="open 0
full roi Long True
roi Long True
colour gain range Long True
GetDigitalGlobalGainRange True
GetAnalogGlobalGainRange True
GetThreshRange True
GetShutterRange True
GetColorOffsetRange True
serial 80004001 String
window beyond the sensor 80070057 True
an argument too many True
play 0
mode 0 8000401E True
mode 1 0 8209
own array 8209
mode 2 while playing 8000000E 1
stop 0
play 0
mode 2 0 8209 True
stop 0
sink class called
done"
if [[ $out != "$expected" ]]; then
  echo "the script's output differs from:"
  echo "$expected"
  fail=1
fi

# Every frame the script kept: 640 x 480 pixels, none of them black.
for name in mode1 own mode2; do
  if ! python3 - "$work/$name.bmp" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
width, height = struct.unpack_from("<ii", data, 18)
bits = struct.unpack_from("<H", data, 28)[0]
pixels = data[54:]
assert (width, height, bits) == (640, 480, 32), (width, height, bits)
assert len(pixels) == 640 * 480 * 4, len(pixels)
black = sum(1 for i in range(0, len(pixels), 4) if pixels[i:i + 3] == b"\0\0\0")
assert black == 0, "%d black pixels" % black
PY
  then
    echo "the script's frame $name is missing or black"
    fail=1
  fi
done

"$wine_run" regsvr32 /s /u "$(winepath -w "$server")"
registered=0
# Unregistered: the ProgID is gone.
if "$wine_run" reg.exe query 'HKCR\MirelVoz.MirelBuilder' >/dev/null 2>&1; then
  echo "the ProgID outlived unregistration"
  fail=1
fi
# Removing what is already gone succeeds.
if ! "$wine_run" regsvr32 /s /u "$(winepath -w "$server")"; then
  echo "a second unregistration failed"
  fail=1
fi
exit $fail
