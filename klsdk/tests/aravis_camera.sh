#!/bin/sh
# Puts arv-fake-gv-camera-0.8 where tools/gvcamsim-netns expects its
# simulator: started with gvcamsim's options (--address, --iface, --control),
# it runs the fake camera on the interface and answers "ok" on the control
# socket once the camera answers; "ctl PATH LINE" talks to that socket.
set -u
command -v arv-fake-gv-camera-0.8 > /dev/null || exit 77
command -v python3 > /dev/null || exit 77
if [ "${1:-}" = ctl ]; then
    exec python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
s.sendall((" ".join(sys.argv[2:]) + "\n").encode())
print(s.makefile().readline().strip())' "$2" "$3"
fi
iface="" control="" address=""
while [ $# -gt 0 ]; do
    case "$1" in
        --iface) iface=$2; shift 2 ;;
        --control) control=$2; shift 2 ;;
        --address) address=${2%/*}; shift 2 ;;
        *) shift ;;
    esac
done
arv-fake-gv-camera-0.8 -i "$iface" &
fake=$!
server=""
# Ended by gvcamsim-netns with a signal: the camera and the control server go too.
trap 'kill $fake $server 2>/dev/null' EXIT
trap 'exit 143' TERM INT
tries=0
until timeout 5 arv-tool-0.8 -a "$address" genicam > /dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -gt 50 ] && { echo "aravis_camera: the fake camera did not answer"; exit 1; }
    sleep 0.2
done
python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(4)
while True:
    c, _ = s.accept()
    c.makefile().readline()
    c.sendall(b"ok\n")
    c.close()' "$control" &
server=$!
wait $server
