#pragma once

/// @file
/// Typed access to the common features of one camera. Every call builds a
/// fresh node bound to the feature; a feature the camera lacks, or a camera
/// that is gone, gives an invalid node (isValid() false; a gone camera also
/// leaves the last error 0x1000000B). Programs reach the operations by
/// their position in each table, so the orders are fixed.

#include "klsdk/Interface/Node.h"
#include "klsdk/KLSDKConfig.h"

namespace Corvane {
namespace GenIVoz {

/// The acquisition features of a camera (CSystem::createAcquisitionControl).
class KLSDK_API IAcquisitionControl {
public:
    /// Drops the control; nodes it handed out stay usable.
    virtual ~IAcquisitionControl();
    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    IAcquisitionControl() {}
    IAcquisitionControl(IAcquisitionControl const&) {}
    IAcquisitionControl& operator=(IAcquisitionControl const&) { return *this; }
    ///@}

    /// The camera's "AcquisitionFrameCount" feature.
    virtual CIntNode acquisitionFrameCount() = 0;
    /// The camera's "AcquisitionFrameRate" feature.
    virtual CDoubleNode acquisitionFrameRate() = 0;
    /// The camera's "AcquisitionMode" feature.
    virtual CEnumNode acquisitionMode() = 0;
    /// The camera's "ExposureAuto" feature.
    virtual CEnumNode exposureAuto() = 0;
    /// The camera's "ExposureMode" feature.
    virtual CEnumNode exposureMode() = 0;
    /// The camera's "ExposureTime" feature.
    virtual CDoubleNode exposureTime() = 0;
    /// The camera's "TriggerActivation" feature.
    virtual CEnumNode triggerActivation() = 0;
    /// The camera's "TriggerDelay" feature.
    virtual CDoubleNode triggerDelay() = 0;
    /// The camera's "TriggerMode" feature.
    virtual CEnumNode triggerMode() = 0;
    /// The camera's "TriggerSelector" feature.
    virtual CEnumNode triggerSelector() = 0;
    /// The camera's "TriggerSource" feature.
    virtual CEnumNode triggerSource() = 0;
    /// The camera's "TriggerSoftware" feature.
    virtual CCmdNode triggerSoftware() = 0;
};

/// The analog features of a camera: black level, gain, gamma, white balance.
class KLSDK_API IAnalogControl {
public:
    /// Drops the control; nodes it handed out stay usable.
    virtual ~IAnalogControl();
    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    IAnalogControl() {}
    IAnalogControl(IAnalogControl const&) {}
    IAnalogControl& operator=(IAnalogControl const&) { return *this; }
    ///@}

    /// The camera's "BlackLevelSelector" feature.
    virtual CEnumNode blackLevelSelector() = 0;
    /// The camera's "BlackLevelAuto" feature.
    virtual CEnumNode blackLevelAuto() = 0;
    /// The camera's "BlackLevel" feature.
    virtual CIntNode blackLevel() = 0;
    /// The camera's "GainAuto" feature.
    virtual CEnumNode gainAuto() = 0;
    /// The camera's "GainRaw" feature.
    virtual CDoubleNode gainRaw() = 0;
    /// The camera's "Gamma" feature.
    virtual CDoubleNode gamma() = 0;
    /// The camera's "BalanceRatioSelector" feature.
    virtual CEnumNode balanceRatioSelector() = 0;
    /// The camera's "BalanceWhiteAuto" feature.
    virtual CEnumNode balanceWhiteAuto() = 0;
    /// The camera's "BalanceRatio" feature.
    virtual CDoubleNode balanceRatio() = 0;
};

/// The device features of a camera.
class KLSDK_API IDeviceControl {
public:
    /// Drops the control; nodes it handed out stay usable.
    virtual ~IDeviceControl();
    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    IDeviceControl() {}
    IDeviceControl(IDeviceControl const&) {}
    IDeviceControl& operator=(IDeviceControl const&) { return *this; }
    ///@}

    /// The camera's "DeviceUserID" feature.
    virtual CStringNode deviceUserID() = 0;
};

/// The image-format features of a camera: size, offsets, pixel format, reversal.
class KLSDK_API IImageFormatControl {
public:
    /// Drops the control; nodes it handed out stay usable.
    virtual ~IImageFormatControl();
    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    IImageFormatControl() {}
    IImageFormatControl(IImageFormatControl const&) {}
    IImageFormatControl& operator=(IImageFormatControl const&) { return *this; }
    ///@}

    /// The camera's "Height" feature.
    virtual CIntNode height() = 0;
    /// The camera's "Width" feature.
    virtual CIntNode width() = 0;
    /// The camera's "OffsetX" feature.
    virtual CIntNode offsetX() = 0;
    /// The camera's "OffsetY" feature.
    virtual CIntNode offsetY() = 0;
    /// The camera's "PixelFormat" feature.
    virtual CEnumNode pixelFormat() = 0;
    /// The camera's "ReverseX" feature.
    virtual CBoolNode reverseX() = 0;
    /// The camera's "ReverseY" feature.
    virtual CBoolNode reverseY() = 0;
};

/// The image-processing features of a camera.
class KLSDK_API IISPControl {
public:
    /// Drops the control; nodes it handed out stay usable.
    virtual ~IISPControl();
    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    IISPControl() {}
    IISPControl(IISPControl const&) {}
    IISPControl& operator=(IISPControl const&) { return *this; }
    ///@}

    /// The camera's "Brightness" feature.
    virtual CIntNode brightness() = 0;
    /// The camera's "Sharpness" feature.
    virtual CIntNode sharpness() = 0;
    /// The camera's "SharpnessAuto" feature.
    virtual CBoolNode sharpnessAuto() = 0;
    /// The camera's "SharpnessEnable" feature.
    virtual CEnumNode sharpnessEnable() = 0;
    /// The camera's "Contrast" feature.
    virtual CIntNode contrast() = 0;
    /// The camera's "Hue" feature.
    virtual CIntNode hue() = 0;
    /// The camera's "Saturation" feature.
    virtual CIntNode saturation() = 0;
};

/// The transport features of a camera.
class KLSDK_API ITransportLayerControl {
public:
    /// Drops the control; nodes it handed out stay usable.
    virtual ~ITransportLayerControl();
    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    ITransportLayerControl() {}
    ITransportLayerControl(ITransportLayerControl const&) {}
    ITransportLayerControl& operator=(ITransportLayerControl const&) { return *this; }
    ///@}

    /// The camera's "GevSCPD" feature.
    virtual CIntNode gevSCPD() = 0;
};

/// A camera's stored configuration sets; the factory set has no number.
enum EConfigSet {
    userSet1 = 1,       ///< "UserSet1"
    userSet2 = 2,       ///< "UserSet2"
    userSetInvalid = 3  ///< none, or the set could not be read
};

/// The user sets of a camera: its stored configurations and the one it
/// loads at power-up. Each call returns false, with the last error, when the
/// camera is gone, not connected or lacks the user-set features.
class KLSDK_API IUserSetControl {
public:
    /// Drops the control; nodes it handed out stay usable.
    virtual ~IUserSetControl();
    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    IUserSetControl() {}
    IUserSetControl(IUserSetControl const&) {}
    IUserSetControl& operator=(IUserSetControl const&) { return *this; }
    ///@}

    /// Loads the factory set and makes it the power-up set.
    virtual bool restoreDefault() = 0;
    /// Loads set and makes it the power-up set; false for userSetInvalid.
    virtual bool setCurrentUserSet(EConfigSet set) = 0;
    /// Stores the present settings as set; the power-up set stays.
    virtual bool saveUserSet(EConfigSet set) = 0;
    /// The set the selector points at, userSetInvalid for any other or on failure.
    virtual EConfigSet getCurrentUserSet() = 0;
    /// True when the camera has the user-set features.
    virtual bool isAvailable() = 0;
};

}  // namespace GenIVoz
}  // namespace Corvane
