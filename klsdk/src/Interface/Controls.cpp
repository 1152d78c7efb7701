// The feature controls: each call binds a fresh node. The acquisition
// control reports a vanished camera through the last error as well; the
// others only through the invalid node.

#include "klsdk/Interface/ApiObjects.h"

#include "klsdk/SdkLog.h"

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;

IAcquisitionControl::~IAcquisitionControl() {}
IAnalogControl::~IAnalogControl() {}
IDeviceControl::~IDeviceControl() {}
IImageFormatControl::~IImageFormatControl() {}
IISPControl::~IISPControl() {}
ITransportLayerControl::~ITransportLayerControl() {}
IUserSetControl::~IUserSetControl() {}

// The camera is held through a weak pointer and promoted anew for each lookup. The template body
// is defined in this source file, so the calls below can instantiate it, while a call from another
// source file would find no definition.
template <class T>
T CParamControlBase::getNodeByName(char const* name) const
{
    Memory::TSharedPtr<ICamera> camera = m_camera.lock();
    if (!camera)
        return T(Memory::TSharedPtr<ICamera>(), name);
    // Not valid, it still names its feature: its calls say why they fail.
    return T(camera, name);
}

namespace {

// The standard's name first, then the older one many cameras use; a
// camera with neither gets the node of the first name, which says so.
template <class T>
T firstValid(Memory::TSharedPtr<ICamera> const& camera, char const* name, char const* older)
{
    // With "ExposureTime" and "ExposureTimeAbs", a camera that has only the second fails the first
    // test and gets the node of the second. A null older name skips the second lookup.
    T node(camera, name);
    if (node.isValid() || !older)
        return node;
    T other(camera, older);
    // When both lookups fail the first node is returned, so a later error names the preferred
    // feature and not the fallback.
    return other.isValid() ? other : node;
}

}  // namespace

// Adds a fallback name to the lookup above. With the camera gone neither name can be tried, so the
// invalid node carries the first one.
template <class T>
T CParamControlBase::getNodeByName(char const* name, char const* older) const
{
    Memory::TSharedPtr<ICamera> camera = m_camera.lock();
    if (!camera)
        return T(Memory::TSharedPtr<ICamera>(), name);
    return firstValid<T>(camera, name, older);
}

// Defines one whole CAcquisitionControl method. It repeats the weak pointer check instead of
// calling getNodeByName because that one returns the invalid node without recording an error. The
// local shared pointer keeps the camera alive while one or both names are tried.
#define KLSDK_ACQUISITION_NODE_OR(Node, op, feature, older)                                                            \
    Node CAcquisitionControl::op()                                                                                     \
    {                                                                                                                  \
        Memory::TSharedPtr<ICamera> camera = m_camera.lock();                                                          \
        if (!camera) {                                                                                                 \
            KLSDK_FAIL(logLevelError, 0x1000000B, "%s", "The camera could not be found...\n");                         \
            return Node(Memory::TSharedPtr<ICamera>(), feature);                                                       \
        }                                                                                                              \
        return firstValid<Node>(camera, feature, older);                                                               \
    }
// Passing nullptr as the older name makes firstValid return the first node whether it is valid or
// not.
#define KLSDK_ACQUISITION_NODE(Node, op, feature) KLSDK_ACQUISITION_NODE_OR(Node, op, feature, nullptr)

// In this table the operation name becomes the method name and the quoted text is the feature name
// looked up in the camera. The three entries with a second name, frame rate, exposure time and
// trigger delay, fall back to the "Abs" spelling of the same feature.
KLSDK_ACQUISITION_NODE(CIntNode, acquisitionFrameCount, "AcquisitionFrameCount")
KLSDK_ACQUISITION_NODE_OR(CDoubleNode, acquisitionFrameRate, "AcquisitionFrameRate", "AcquisitionFrameRateAbs")
KLSDK_ACQUISITION_NODE(CEnumNode, acquisitionMode, "AcquisitionMode")
KLSDK_ACQUISITION_NODE(CEnumNode, exposureAuto, "ExposureAuto")
KLSDK_ACQUISITION_NODE(CEnumNode, exposureMode, "ExposureMode")
KLSDK_ACQUISITION_NODE_OR(CDoubleNode, exposureTime, "ExposureTime", "ExposureTimeAbs")
KLSDK_ACQUISITION_NODE(CEnumNode, triggerActivation, "TriggerActivation")
KLSDK_ACQUISITION_NODE_OR(CDoubleNode, triggerDelay, "TriggerDelay", "TriggerDelayAbs")
KLSDK_ACQUISITION_NODE(CEnumNode, triggerMode, "TriggerMode")
KLSDK_ACQUISITION_NODE(CEnumNode, triggerSelector, "TriggerSelector")
KLSDK_ACQUISITION_NODE(CEnumNode, triggerSource, "TriggerSource")
KLSDK_ACQUISITION_NODE(CCmdNode, triggerSoftware, "TriggerSoftware")

CEnumNode CAnalogControl::blackLevelSelector() { return getNodeByName<CEnumNode>("BlackLevelSelector"); }
CEnumNode CAnalogControl::blackLevelAuto() { return getNodeByName<CEnumNode>("BlackLevelAuto"); }
// A camera without a valid "BlackLevel" integer node is asked for "BlackLevelRaw". The caller gets
// a CIntNode in both cases.
CIntNode CAnalogControl::blackLevel() { return getNodeByName<CIntNode>("BlackLevel", "BlackLevelRaw"); }
CEnumNode CAnalogControl::gainAuto() { return getNodeByName<CEnumNode>("GainAuto"); }
// Here the raw name is tried first and "Gain" is the fallback. A camera offering both as valid
// nodes therefore answers with "GainRaw", so swapping the two names would change which feature
// such cameras expose.
CDoubleNode CAnalogControl::gainRaw() { return getNodeByName<CDoubleNode>("GainRaw", "Gain"); }
CDoubleNode CAnalogControl::gamma() { return getNodeByName<CDoubleNode>("Gamma"); }
CEnumNode CAnalogControl::balanceRatioSelector() { return getNodeByName<CEnumNode>("BalanceRatioSelector"); }
CEnumNode CAnalogControl::balanceWhiteAuto() { return getNodeByName<CEnumNode>("BalanceWhiteAuto"); }
// The only other analog feature with two names; on a camera that has just "BalanceRatioAbs" the
// returned node is bound to that one.
CDoubleNode CAnalogControl::balanceRatio() { return getNodeByName<CDoubleNode>("BalanceRatio", "BalanceRatioAbs"); }

CStringNode CDeviceControl::deviceUserID() { return getNodeByName<CStringNode>("DeviceUserID"); }

// The image format features have a single name, so on a camera without one of them the caller
// receives a node that is not valid and has to check it before relying on its value.
CIntNode CImageFormatControl::height() { return getNodeByName<CIntNode>("Height"); }
CIntNode CImageFormatControl::width() { return getNodeByName<CIntNode>("Width"); }
CIntNode CImageFormatControl::offsetX() { return getNodeByName<CIntNode>("OffsetX"); }
CIntNode CImageFormatControl::offsetY() { return getNodeByName<CIntNode>("OffsetY"); }
CEnumNode CImageFormatControl::pixelFormat() { return getNodeByName<CEnumNode>("PixelFormat"); }
CBoolNode CImageFormatControl::reverseX() { return getNodeByName<CBoolNode>("ReverseX"); }
CBoolNode CImageFormatControl::reverseY() { return getNodeByName<CBoolNode>("ReverseY"); }

CIntNode CISPControl::brightness() { return getNodeByName<CIntNode>("Brightness"); }
CIntNode CISPControl::sharpness() { return getNodeByName<CIntNode>("Sharpness"); }
CBoolNode CISPControl::sharpnessAuto() { return getNodeByName<CBoolNode>("SharpnessAuto"); }
// This one is an enumeration node, while sharpnessAuto above is a boolean node; the node class is
// part of the method's signature, so changing it affects callers.
CEnumNode CISPControl::sharpnessEnable() { return getNodeByName<CEnumNode>("SharpnessEnable"); }
CIntNode CISPControl::contrast() { return getNodeByName<CIntNode>("Contrast"); }
CIntNode CISPControl::hue() { return getNodeByName<CIntNode>("Hue"); }
CIntNode CISPControl::saturation() { return getNodeByName<CIntNode>("Saturation"); }

CIntNode CTransportLayerControl::gevSCPD() { return getNodeByName<CIntNode>("GevSCPD"); }

}  // namespace GenIVoz
}  // namespace Corvane
