#!/usr/bin/env bash
# Reads back the pictures imaging_tests left in its working folder with the
# outside tools: pngcheck for every PNG, ImageMagick for every picture,
# against the expected pixels written beside each (<file>.expect.bgra).
set -uo pipefail
cd "$1" || exit 1
IM=/usr/bin/convert
status=0 checked=0
for expect in *.expect.bgra; do
  [[ -e $expect ]] || continue
  file=${expect%.expect.bgra}
  tolerance=0
  [[ $file == *.jpg ]] && tolerance=12
  if [[ $file == *.png ]] && ! pngcheck -q "$file"; then
    echo "FAILED pngcheck: $file"; status=1
  fi
  if ! "$IM" "$file" -depth 8 bgra:"$file.im.bgra"; then
    echo "FAILED ImageMagick cannot read $file"; status=1; continue
  fi
  if ! python3 - "$file.im.bgra" "$expect" "$tolerance" <<'PY'
import sys
got, want, tol = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read(), int(sys.argv[3])
if len(got) != len(want):
    sys.exit(f'size {len(got)} != {len(want)}')
worst = max(abs(a - b) for a, b in zip(got, want))
sys.exit(0 if worst <= tol else f'largest difference {worst} > {tol}')
PY
  then
    echo "FAILED pixels of $file"; status=1
  fi
  checked=$((checked + 1))
done
echo "checked $checked written files"
[[ $checked -gt 0 ]] || status=1
exit $status
