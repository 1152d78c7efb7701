#!/usr/bin/env bash
# What a transport library's export table holds of the transport-layer
# framework: all of it where the camera SDK imports it from (exported), none
# of it where the library only carries it inside (hidden).
#   framework_exports.sh exported|hidden LIBRARY [OBJDUMP]
# With OBJDUMP the library is a DLL and its export table is read with it;
# otherwise the dynamic symbols of a shared object are read with nm.
set -uo pipefail
mode=$1 library=$2 objdump=${3:-}

if [[ -n $objdump ]]; then
  names=$("$objdump" -p "$library" | sed -n '/Ordinal\/Name Pointer/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
else
  names=$(nm -D --defined-only "$library" | awk '{print $3}')
fi
[[ -n $names ]] || { echo "no exports read from $library"; exit 1; }
names=$(c++filt <<<"$names")

# The record's members, and for each interface its table, its constructor
# and a default body.
expected=(
  "Corvane::VQGenTL::CTLInfo::CTLInfo()"
  "Corvane::VQGenTL::CTLInfo::addMeta("
  "Corvane::VQGenTL::CTLInfo::getMetaValue("
  "Corvane::VQGenTL::CTLInfo::operator==("
)
for interface in ITLSystem ITLInterface ITLDevice ITLStream ITLFrameBuffer; do
  expected+=("vtable for Corvane::VQGenTL::$interface" "Corvane::VQGenTL::$interface::$interface()")
done
expected+=(
  "Corvane::VQGenTL::ITLSystem::initSystem()"
  "Corvane::VQGenTL::ITLDevice::readUserPrivateData("
  "Corvane::VQGenTL::ITLStream::acquisitionStart("
  "Corvane::VQGenTL::ITLFrameBuffer::getImage("
)

status=0
for name in "${expected[@]}"; do
  if grep -qF -- "$name" <<<"$names"; then
    [[ $mode == hidden ]] && { echo "exported, though only carried inside: $name"; status=1; }
  else
    [[ $mode == exported ]] && { echo "not exported: $name"; status=1; }
  fi
done
exit $status
