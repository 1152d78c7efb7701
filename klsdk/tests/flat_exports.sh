#!/bin/sh
# The library exports exactly the plain C entry points of its function
# interface (its classes are exported by their mangled names): the thirteen
# of the records and the functions of features by name.
# usage: flat_exports.sh LIBRARY
set -eu
lib=$1
case "$lib" in
    *.dll) found=$(x86_64-w64-mingw32-objdump -p "$lib" | grep -o 'GENIVOZ_[A-Za-z]*' | sort -u) ;;
    *) found=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep '^GENIVOZ_' | sort -u) ;;
esac
expected=$(printf '%s\n' GENIVOZ_getSystemInstance GENIVOZ_createEventSubscribe GENIVOZ_createGigECamera \
    GENIVOZ_createGigEInterface GENIVOZ_createStreamSource GENIVOZ_createAcquisitionControl \
    GENIVOZ_createAnalogControl GENIVOZ_createDeviceControl GENIVOZ_createImageFormatControl \
    GENIVOZ_createISPControl GENIVOZ_createTransportLayerControl GENIVOZ_createUserSetControl \
    GENIVOZ_getLastError GENIVOZ_getIntFeature GENIVOZ_setIntFeature GENIVOZ_getIntFeatureBounds \
    GENIVOZ_getIntFeatureIncrement GENIVOZ_getFloatFeature GENIVOZ_setFloatFeature GENIVOZ_getFloatFeatureBounds \
    GENIVOZ_getBoolFeature GENIVOZ_setBoolFeature GENIVOZ_getEnumFeature GENIVOZ_setEnumFeature \
    GENIVOZ_getStringFeature GENIVOZ_setStringFeature GENIVOZ_executeCommandFeature GENIVOZ_getFeatureAccess | sort)
if [ "$found" != "$expected" ]; then
    echo "flat_exports: expected" "$expected" "but found" "$found"
    exit 1
fi
