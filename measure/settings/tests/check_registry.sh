#!/usr/bin/env bash
# After a first save the configuration key holds every value with its
# default, as `reg query` shows it. Runs that one test, then asks Wine's reg.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
"$root/scripts/wine-run" "$1" --gtest_filter=ConfigurationStore.FirstSaveWritesEveryDefault >/dev/null
out=$("$root/scripts/wine-run" reg query 'HKCU\Software\Mirel\Lensmark Delta' | tr -d '\r')
fail=0
expect() {
  if ! grep -Eq "^ +$1 +$2 +$3\$" <<<"$out"; then echo "missing: $1 $2 $3"; fail=1; fi
}
expect Language REG_DWORD '0x[0-9a-f]+'
expect MeasureColor REG_DWORD 0xb4ffff00
expect BackgroundColor REG_DWORD 0xff000000
expect Duration REG_DWORD 0xa
expect SnapInterval REG_DWORD 0xbb8
expect AudioInput REG_DWORD 0x3e7
expect GridColor REG_DWORD 0xf0808080
expect UnitAngle REG_DWORD 0x6
expect CrossColor7 REG_DWORD 0xbfff00ff
expect CrossRX0 REG_DWORD 0x19
expect MultiPower REG_SZ 1.00000000
expect ReferenceScale REG_SZ 1.00000000
expect RulerLength REG_SZ 100.00000000
expect RulerSelect REG_DWORD 0x0
# Language and 4 window values, 58 further DWORD values, 48 cross-hair values,
# RulerSelect, 3 real values and the strings that were set.
count=$(grep -Ec '^ +[A-Za-z0-9]+ +REG_(DWORD|SZ)' <<<"$out")
if (( count < 5 + 58 + 48 + 1 + 3 )); then echo "only $count values"; fail=1; fi
exit $fail
