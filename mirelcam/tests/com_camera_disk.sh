# Sourced by the outside-client tests: a camera simulated by a disk image
# linked as physical drive $index of the Wine prefix, and the server
# registered for the test's length.
#   camera_disk_setup <MirelVoz.dll> <wine-run>
# Sets $work (a folder of the test's own), $index and $registered; the
# cleanup on exit unregisters the server and removes the drive.
camera_disk_setup() {
  server=$1
  wine_run=$2
  local prefix=${WINEPREFIX:-$HOME/.wine-lensmark}
  links=$prefix/dosdevices
  index=0
  mkdir -p "$links"
  # The drive link is shared with the disk-probe test: take turns.
  exec 9>"$prefix/mirelvoz-disk-probe.lock"
  flock 9
  work=$(mktemp -d)
  registered=0
  trap camera_disk_cleanup EXIT

  # The camera's status sector (signature, model id 0x0270, a frame ready) and
  # a frame area of mid-grey samples.
  local image=$work/disk.img
  python3 - "$image" <<'PY'
import sys
status = bytearray(512)
status[0:6] = b"SABLON"
status[26:28] = (0x0270).to_bytes(2, "little")
status[256] = 1
with open(sys.argv[1], "wb") as f:
    f.seek(0x20000)
    f.write(status)
    f.seek(0x20400)
    f.write(b"\x60" * (16 << 20))  # more than the full frame of this model (3488 x 2616)
PY
  ln -sfn "$image" "$links/physicaldrive$index"
  "$wine_run" regsvr32 /s "$(winepath -w "$server")"
  registered=1
}

camera_disk_cleanup() {
  if [[ $registered == 1 ]]; then "$wine_run" regsvr32 /s /u "$(winepath -w "$server" 2>/dev/null)" || true; fi
  rm -f "$links/physicaldrive$index"
  rm -rf "$work"
}
