#!/bin/sh
# The virtual tables of the exported classes as the compiler lays them out
# (-fdump-lang-class over the library's own implementations): programs built
# apart from the library call these operations by position, so each order
# and CNodeBase's one-pointer size must hold.
# usage: api_layout.sh CXX SOURCE_DIR
set -eu
cxx=$1
src=$2
work=$(mktemp -d /tmp/klsdk-layout.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '#include "klsdk/Interface/ApiObjects.h"\n' > layout.cpp
"$cxx" -std=c++17 -fdump-lang-class -fsyntax-only -I"$src/klsdk/include" -I"$src/klsdk/private" -I"$src/infrakit/include" -I"$src/netkit/include" -I"$src/gentl/include" -I"$src/u3vkit/include" layout.cpp
dump=$(ls ./*.class)
status=0

# The entries of a class's table after the offset and type entries, as the
# names of the operations.
entries() {
    awk -v want="Vtable for Corvane::GenIVoz::$1" '
        $0 == want { on = 1; getline; next }
        on && NF == 0 { exit }
        on { line = $0; sub(/.*::/, "", line); print line }' "$dump" | tail -n +3 | tr '\n' ' '
}

expect() {
    got=$(entries "$1")
    if [ "$got" != "$2" ]; then
        echo "api_layout: $1: $got"
        echo "   expected: $2"
        status=1
    fi
}

expect CCamera "~CCamera ~CCamera getType getName getKey connect disConnect isConnected getInterfaceName getInterfaceType downLoadGenIVozXML readUserPrivateData writeUserPrivateData "
expect CStreamSource "~CStreamSource ~CStreamSource startGrabbing stopGrabbing isGrabbing getFrame attachGrabbing detachGrabbing "
expect CEventSubscribe "~CEventSubscribe ~CEventSubscribe subscribeConnectArgs unsubscribeConnectArgs subscribeParamUpdate unsubscribeParamUpdate subscribeStreamArg unsubscribeStreamArg "
expect CGigECamera "getIpAddress getSubnetMask getGateway getMacAddress forceIpAddress ~CGigECamera ~CGigECamera "
expect CGigeInterface "getDescription getIpAddress getSubnetMask getGateway getMacAddress ~CGigeInterface ~CGigeInterface "
expect CAcquisitionControl "~CAcquisitionControl ~CAcquisitionControl acquisitionFrameCount acquisitionFrameRate acquisitionMode exposureAuto exposureMode exposureTime triggerActivation triggerDelay triggerMode triggerSelector triggerSource triggerSoftware "
expect CAnalogControl "~CAnalogControl ~CAnalogControl blackLevelSelector blackLevelAuto blackLevel gainAuto gainRaw gamma balanceRatioSelector balanceWhiteAuto balanceRatio "
expect CDeviceControl "~CDeviceControl ~CDeviceControl deviceUserID "
expect CImageFormatControl "~CImageFormatControl ~CImageFormatControl height width offsetX offsetY pixelFormat reverseX reverseY "
expect CISPControl "~CISPControl ~CISPControl brightness sharpness sharpnessAuto sharpnessEnable contrast hue saturation "
expect CTransportLayerControl "~CTransportLayerControl ~CTransportLayerControl gevSCPD "
expect CUserSetControl "~CUserSetControl ~CUserSetControl restoreDefault setCurrentUserSet saveUserSet getCurrentUserSet isAvailable "

for node in CNodeBase CIntNode CDoubleNode CEnumNode CBoolNode CCmdNode CStringNode; do
    size=$(awk -v want="Class Corvane::GenIVoz::$node" '$0 == want { getline; print $1; exit }' "$dump")
    if [ "$size" != "size=8" ]; then
        echo "api_layout: $node $size"
        status=1
    fi
done
[ $status -eq 0 ] && echo "api_layout: ok"
exit $status
