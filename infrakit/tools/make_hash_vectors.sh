#!/usr/bin/env bash
# Writes infrakit/tests/data/hash_vectors.txt: random inputs of the lengths
# around the 64-byte block edges, with their MD5, SHA-1 and Base64 from
# md5sum, sha1sum and base64 -w0, and their CRC-32 from Python's zlib.
# One line per input: hex-input md5 sha1 crc32 base64 ("-" stands for empty).
set -euo pipefail
out="$(dirname "$0")/../tests/data/hash_vectors.txt"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: >"$out"
seed=1
for len in 0 1 2 3 4 5 55 56 57 63 64 65 119 120 127 128 129 200 1000; do
  python3 -c "import random,sys; r=random.Random($seed); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range($len)))" >"$tmp/in"
  seed=$((seed + 1))
  hex=$(od -An -v -tx1 "$tmp/in" | tr -d ' \n')
  md5=$(md5sum "$tmp/in" | cut -d' ' -f1)
  sha1=$(sha1sum "$tmp/in" | cut -d' ' -f1)
  crc=$(python3 -c "import zlib,sys; print('%08x' % zlib.crc32(open(sys.argv[1],'rb').read()))" "$tmp/in")
  b64=$(base64 -w0 "$tmp/in")
  echo "${hex:--} $md5 $sha1 $crc ${b64:--}" >>"$out"
done
