#!/usr/bin/env bash
# Renderkit exports its seven functions by ordinal, each also by name, and a
# client linked by ordinal imports them without names and runs.
set -euo pipefail
dll=$1 client=$2
dump=$(x86_64-w64-mingw32-objdump -p "$dll")
status=0
grep -Eq '^Ordinal Base\s+1$' <<<"$dump" || { echo "the ordinal base is not 1"; status=1; }
i=1
for name in VR_Open VR_Render VR_Close VR_SetDrawCallback VR_CreateFont VR_DestroyFont VR_DrawText; do
  # The name table lists each name with its ordinal less the base.
  if ! sed -n '/Ordinal\/Name Pointer/,/^$/p' <<<"$dump" | grep -Eq "^\s+\[ *$((i - 1))\] $name\$"; then
    echo "ordinal $i is not $name"; status=1
  fi
  i=$((i + 1))
done
imports=$(x86_64-w64-mingw32-objdump -p "$client" | sed -n '/DLL Name: Renderkit.dll/,/^$/p')
count=$(grep -c '<none>' <<<"$imports" || true)
if grep -q VR_ <<<"$imports" || [[ $count -lt 1 ]]; then
  echo "the client does not import Renderkit by ordinal only:"; echo "$imports"; status=1
fi
"$(dirname "$0")/../../scripts/wine-run" "$client" || { echo "the ordinal client failed"; status=1; }
[[ $status == 0 ]] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $status
