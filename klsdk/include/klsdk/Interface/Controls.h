#pragma once

// Typed access to the common features of one camera. Every call builds a
// fresh node bound to the feature; a feature the camera lacks, or a camera
// that is gone, gives an invalid node. Callers outside the library reach
// the operations by their position in each table, so the orders are fixed.

#include "klsdk/Interface/Node.h"
#include "klsdk/KLSDKConfig.h"

namespace Corvane {
namespace GenIVoz {

class KLSDK_API IAcquisitionControl {
public:
    virtual ~IAcquisitionControl();
    IAcquisitionControl() {}
    IAcquisitionControl(IAcquisitionControl const&) {}
    IAcquisitionControl& operator=(IAcquisitionControl const&) { return *this; }

    virtual CIntNode acquisitionFrameCount() = 0;
    virtual CDoubleNode acquisitionFrameRate() = 0;
    virtual CEnumNode acquisitionMode() = 0;
    virtual CEnumNode exposureAuto() = 0;
    virtual CEnumNode exposureMode() = 0;
    virtual CDoubleNode exposureTime() = 0;
    virtual CEnumNode triggerActivation() = 0;
    virtual CDoubleNode triggerDelay() = 0;
    virtual CEnumNode triggerMode() = 0;
    virtual CEnumNode triggerSelector() = 0;
    virtual CEnumNode triggerSource() = 0;
    virtual CCmdNode triggerSoftware() = 0;
};

class KLSDK_API IAnalogControl {
public:
    virtual ~IAnalogControl();
    IAnalogControl() {}
    IAnalogControl(IAnalogControl const&) {}
    IAnalogControl& operator=(IAnalogControl const&) { return *this; }

    virtual CEnumNode blackLevelSelector() = 0;
    virtual CEnumNode blackLevelAuto() = 0;
    virtual CIntNode blackLevel() = 0;
    virtual CEnumNode gainAuto() = 0;
    virtual CDoubleNode gainRaw() = 0;
    virtual CDoubleNode gamma() = 0;
    virtual CEnumNode balanceRatioSelector() = 0;
    virtual CEnumNode balanceWhiteAuto() = 0;
    virtual CDoubleNode balanceRatio() = 0;
};

class KLSDK_API IDeviceControl {
public:
    virtual ~IDeviceControl();
    IDeviceControl() {}
    IDeviceControl(IDeviceControl const&) {}
    IDeviceControl& operator=(IDeviceControl const&) { return *this; }

    virtual CStringNode deviceUserID() = 0;
};

class KLSDK_API IImageFormatControl {
public:
    virtual ~IImageFormatControl();
    IImageFormatControl() {}
    IImageFormatControl(IImageFormatControl const&) {}
    IImageFormatControl& operator=(IImageFormatControl const&) { return *this; }

    virtual CIntNode height() = 0;
    virtual CIntNode width() = 0;
    virtual CIntNode offsetX() = 0;
    virtual CIntNode offsetY() = 0;
    virtual CEnumNode pixelFormat() = 0;
    virtual CBoolNode reverseX() = 0;
    virtual CBoolNode reverseY() = 0;
};

class KLSDK_API IISPControl {
public:
    virtual ~IISPControl();
    IISPControl() {}
    IISPControl(IISPControl const&) {}
    IISPControl& operator=(IISPControl const&) { return *this; }

    virtual CIntNode brightness() = 0;
    virtual CIntNode sharpness() = 0;
    virtual CBoolNode sharpnessAuto() = 0;
    virtual CEnumNode sharpnessEnable() = 0;
    virtual CIntNode contrast() = 0;
    virtual CIntNode hue() = 0;
    virtual CIntNode saturation() = 0;
};

class KLSDK_API ITransportLayerControl {
public:
    virtual ~ITransportLayerControl();
    ITransportLayerControl() {}
    ITransportLayerControl(ITransportLayerControl const&) {}
    ITransportLayerControl& operator=(ITransportLayerControl const&) { return *this; }

    virtual CIntNode gevSCPD() = 0;
};

// A camera's stored configuration sets; the factory set has no number.
enum EConfigSet { userSet1 = 1, userSet2 = 2, userSetInvalid = 3 };

class KLSDK_API IUserSetControl {
public:
    virtual ~IUserSetControl();
    IUserSetControl() {}
    IUserSetControl(IUserSetControl const&) {}
    IUserSetControl& operator=(IUserSetControl const&) { return *this; }

    // Loads the factory set and makes it the power-up set.
    virtual bool restoreDefault() = 0;
    // Loads the set and makes it the power-up set.
    virtual bool setCurrentUserSet(EConfigSet set) = 0;
    // Stores the present settings as the set; the power-up set stays.
    virtual bool saveUserSet(EConfigSet set) = 0;
    // The set the selector points at, userSetInvalid for any other.
    virtual EConfigSet getCurrentUserSet() = 0;
    virtual bool isAvailable() = 0;
};

}  // namespace GenIVoz
}  // namespace Corvane
