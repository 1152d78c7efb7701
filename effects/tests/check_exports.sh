#!/bin/bash
# The host looks the plug-in's functions up by name: the file must export
# exactly these five, undecorated.
set -euo pipefail
file=$1
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || objdump=objdump
actual=$("$objdump" -p "$file" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF;next} t{t=0}' | sort | tr '\n' ' ')
expected="CloseEffect CreateEffect GetEffectCount GetEffectGUID GetEffectName "
if [ "$actual" != "$expected" ]; then
  echo "exports: '$actual'"; echo "expected: '$expected'"; exit 1
fi
echo "exports ok: $actual"
