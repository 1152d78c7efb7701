/*
 * Gives C programs function-pointer records for a camera's acquisition, analog, device, image
 * format, ISP and transport layer features. An exported creator passes its own name and line to
 * its family's create, which has createRecord make the control object and run fill to set the
 * pointers. A later call through such a pointer lands in a small getter, and the getters all go
 * through featureOf: it checks the record, takes the control from the record's body and returns
 * the feature's node as a record by value. The feature number ties a getter to the node its body
 * keeps, so it must be unique within the family.
 */
#include "klsdk/CAPI/NodeRecords.h"
#include "klsdk/CAPI/RecordScheme.h"

#include <cstring>

namespace Corvane {
namespace GenIVoz {
namespace Flat {

namespace {

// One feature operation: the control's node of the feature, kept by the
// record's body, as a node record; the all-zero record on failure.
template <class Record, class Object, class Node, class NodeRecord>
NodeRecord featureOf(Record* thiz, int feature, Node (Object::*method)(), char const* function, int line,
                     char const* bodyMessage)
{
    NodeRecord result;
    // Cleared before the first check because all three refusals below hand this record back as it
    // stands.
    std::memset(&result, 0, sizeof result);
    // Must come before priv is read, since thiz is the caller's pointer and nothing has vouched
    // for it yet. The check gets the getter's name and line, so no second report is made here.
    if (!liveRecord(thiz, function, __FILE__, line))
        return result;
    RecordBody<Object>* body = static_cast<RecordBody<Object>*>(thiz->priv);
    if (!body) {
        // The message goes in as an argument to "%s" and not as the format, so a percent sign in
        // it would be printed and not interpreted.
        refuseCall(kErrDeadObject, __FILE__, function, line, "%s", bodyMessage);
        return result;
    }
    // A counted reference of its own keeps the control alive until this call returns, even if the
    // body's reference goes away meanwhile.
    Memory::TSharedPtr<Object> object = body->object;
    if (!object) {
        refuseCall(kErrDeadObject, __FILE__, function, line, "%s", bodyMessage);
        return result;
    }
    // The feature number is the key under which the body keeps the node, and the lambda is how the
    // body gets one from the control. The lambda holds references to this call's locals, so it may
    // run only during nodeFor and must not be stored. The node is not freed here; it stays with
    // the body, and the caller gets a record that describes it.
    Node* node = body->template nodeFor<Node>(feature, [&] { return ((*object).*method)(); });
    fillNodeRecord(&result, node);
    // The one path that ends in succeed; the refusals above return the zero record directly, so
    // the call is not marked as successful for them.
    return succeed(result);
}

// Device-control records are made one at a time.
Vedov::CMutex deviceControlMutex;

namespace AcquisitionControlOps {

// The pattern of all getters here: the template arguments name the C record, the control class,
// the node class and the C node record, then come the feature number and the method to ask.
// __func__ and __LINE__ are taken here and not in featureOf, so a refusal names this getter.
GENIVOZ_IntNode acquisitionFrameCount(GENIVOZ_AcquisitionControl* thiz)
{
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CIntNode, GENIVOZ_IntNode>(
        thiz, 0, &IAcquisitionControl::acquisitionFrameCount, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

GENIVOZ_DoubleNode acquisitionFrameRate(GENIVOZ_AcquisitionControl* thiz)
{
    // The node class has to agree with the method's return type: featureOf takes a pointer to a
    // method returning exactly Node, so CIntNode in place of CDoubleNode would not compile. The
    // feature number has no such check; using 0 again here would ask the body for a CDoubleNode
    // under the frame count's key.
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CDoubleNode, GENIVOZ_DoubleNode>(
        thiz, 1, &IAcquisitionControl::acquisitionFrameRate, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

GENIVOZ_EnumNode acquisitionMode(GENIVOZ_AcquisitionControl* thiz)
{
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 2, &IAcquisitionControl::acquisitionMode, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

GENIVOZ_EnumNode exposureAuto(GENIVOZ_AcquisitionControl* thiz)
{
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 3, &IAcquisitionControl::exposureAuto, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

GENIVOZ_EnumNode exposureMode(GENIVOZ_AcquisitionControl* thiz)
{
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 4, &IAcquisitionControl::exposureMode, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

GENIVOZ_DoubleNode exposureTime(GENIVOZ_AcquisitionControl* thiz)
{
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CDoubleNode, GENIVOZ_DoubleNode>(
        thiz, 5, &IAcquisitionControl::exposureTime, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

GENIVOZ_EnumNode triggerActivation(GENIVOZ_AcquisitionControl* thiz)
{
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 6, &IAcquisitionControl::triggerActivation, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

GENIVOZ_DoubleNode triggerDelay(GENIVOZ_AcquisitionControl* thiz)
{
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CDoubleNode, GENIVOZ_DoubleNode>(
        thiz, 7, &IAcquisitionControl::triggerDelay, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

GENIVOZ_EnumNode triggerMode(GENIVOZ_AcquisitionControl* thiz)
{
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 8, &IAcquisitionControl::triggerMode, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

GENIVOZ_EnumNode triggerSelector(GENIVOZ_AcquisitionControl* thiz)
{
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 9, &IAcquisitionControl::triggerSelector, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

GENIVOZ_EnumNode triggerSource(GENIVOZ_AcquisitionControl* thiz)
{
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 10, &IAcquisitionControl::triggerSource, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

// Returns the command's node record like any other getter; nothing in this function executes the
// command. It holds the family's highest number, 11, so a further acquisition feature would take
// 12.
GENIVOZ_CmdNode triggerSoftware(GENIVOZ_AcquisitionControl* thiz)
{
    return featureOf<GENIVOZ_AcquisitionControl, IAcquisitionControl, CCmdNode, GENIVOZ_CmdNode>(
        thiz, 11, &IAcquisitionControl::triggerSoftware, __func__, __LINE__, "pAcquisitionCtrlBody is null.");
}

// Run by createRecord on the new record. A getter added above is reachable from C only once it is
// assigned here too, and the compiler does not notice one that is left out.
void fill(GENIVOZ_AcquisitionControl* record)
{
    record->acquisitionFrameCount = &acquisitionFrameCount;
    record->acquisitionFrameRate = &acquisitionFrameRate;
    record->acquisitionMode = &acquisitionMode;
    record->exposureAuto = &exposureAuto;
    record->exposureMode = &exposureMode;
    record->exposureTime = &exposureTime;
    record->triggerActivation = &triggerActivation;
    record->triggerDelay = &triggerDelay;
    record->triggerMode = &triggerMode;
    record->triggerSelector = &triggerSelector;
    record->triggerSource = &triggerSource;
    record->triggerSoftware = &triggerSoftware;
}

// function and line belong to the exported creator and are passed through untouched, so that
// failures are reported under the name the program called.
std::int32_t create(GENIVOZ_AcquisitionControlArg const* pArg, GENIVOZ_AcquisitionControl** ppAcquisitionControl,
                    char const* function, int line)
{
    // The texts createRecord reports with, the last one for a failed allocation. They are static,
    // so they are set up once and stay valid after the call.
    static CreatorMessages const messages = {"input param is invalid.", "input param is invalid.",
                                             "malloc memory fail."};
    // The class named here must be the one the getters give to featureOf. The record keeps its
    // body behind priv, and featureOf casts it back to RecordBody of that class with no check at
    // run time.
    return createRecord<IAcquisitionControl>(
        pArg, ppAcquisitionControl, messages, &fill,
        [](CSystem& system, Memory::TSharedPtr<ICamera> const& camera) {
            // The one step that differs between the families: which method of the system makes the
            // control for the camera.
            return system.createAcquisitionControl(camera);
        },
        __FILE__, function, line);
}

}  // namespace AcquisitionControlOps

namespace AnalogControlOps {

// Numbers start again at 0 in each family. This does not clash with acquisitionFrameCount, also 0,
// because the nodes are kept by the body of one record and a body serves one control class.
GENIVOZ_EnumNode blackLevelSelector(GENIVOZ_AnalogControl* thiz)
{
    return featureOf<GENIVOZ_AnalogControl, IAnalogControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 0, &IAnalogControl::blackLevelSelector, __func__, __LINE__, "pAnalogCtrlBody is null.");
}

GENIVOZ_EnumNode blackLevelAuto(GENIVOZ_AnalogControl* thiz)
{
    return featureOf<GENIVOZ_AnalogControl, IAnalogControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 1, &IAnalogControl::blackLevelAuto, __func__, __LINE__, "pAnalogCtrlBody is null.");
}

// Black level is an integer node, while gainRaw, gamma and balanceRatio are floating-point ones,
// so C callers get a different node record type for it.
GENIVOZ_IntNode blackLevel(GENIVOZ_AnalogControl* thiz)
{
    return featureOf<GENIVOZ_AnalogControl, IAnalogControl, CIntNode, GENIVOZ_IntNode>(
        thiz, 2, &IAnalogControl::blackLevel, __func__, __LINE__, "pAnalogCtrlBody is null.");
}

GENIVOZ_EnumNode gainAuto(GENIVOZ_AnalogControl* thiz)
{
    return featureOf<GENIVOZ_AnalogControl, IAnalogControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 3, &IAnalogControl::gainAuto, __func__, __LINE__, "pAnalogCtrlBody is null.");
}

GENIVOZ_DoubleNode gainRaw(GENIVOZ_AnalogControl* thiz)
{
    return featureOf<GENIVOZ_AnalogControl, IAnalogControl, CDoubleNode, GENIVOZ_DoubleNode>(
        thiz, 4, &IAnalogControl::gainRaw, __func__, __LINE__, "pAnalogCtrlBody is null.");
}

// Within this namespace the name hides the old gamma function that some C maths headers declare
// globally, so &gamma in fill means this getter.
GENIVOZ_DoubleNode gamma(GENIVOZ_AnalogControl* thiz)
{
    return featureOf<GENIVOZ_AnalogControl, IAnalogControl, CDoubleNode, GENIVOZ_DoubleNode>(
        thiz, 5, &IAnalogControl::gamma, __func__, __LINE__, "pAnalogCtrlBody is null.");
}

GENIVOZ_EnumNode balanceRatioSelector(GENIVOZ_AnalogControl* thiz)
{
    return featureOf<GENIVOZ_AnalogControl, IAnalogControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 6, &IAnalogControl::balanceRatioSelector, __func__, __LINE__, "pAnalogCtrlBody is null.");
}

GENIVOZ_EnumNode balanceWhiteAuto(GENIVOZ_AnalogControl* thiz)
{
    return featureOf<GENIVOZ_AnalogControl, IAnalogControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 7, &IAnalogControl::balanceWhiteAuto, __func__, __LINE__, "pAnalogCtrlBody is null.");
}

GENIVOZ_DoubleNode balanceRatio(GENIVOZ_AnalogControl* thiz)
{
    return featureOf<GENIVOZ_AnalogControl, IAnalogControl, CDoubleNode, GENIVOZ_DoubleNode>(
        thiz, 8, &IAnalogControl::balanceRatio, __func__, __LINE__, "pAnalogCtrlBody is null.");
}

// Each family has its own namespace, which lets all of them use the names fill and create; &fill
// in create below finds this one and not another family's.
void fill(GENIVOZ_AnalogControl* record)
{
    record->blackLevelSelector = &blackLevelSelector;
    record->blackLevelAuto = &blackLevelAuto;
    record->blackLevel = &blackLevel;
    record->gainAuto = &gainAuto;
    record->gainRaw = &gainRaw;
    record->gamma = &gamma;
    record->balanceRatioSelector = &balanceRatioSelector;
    record->balanceWhiteAuto = &balanceWhiteAuto;
    record->balanceRatio = &balanceRatio;
}

std::int32_t create(GENIVOZ_AnalogControlArg const* pArg, GENIVOZ_AnalogControl** ppAnalogControl, char const* function,
                    int line)
{
    // Here the second text names the out-pointer, where the other families use the same general
    // text for both parameters.
    static CreatorMessages const messages = {"input param is invalid.", "input ppAnalogControl is null.",
                                             "malloc memory fail."};
    return createRecord<IAnalogControl>(
        pArg, ppAnalogControl, messages, &fill,
        [](CSystem& system, Memory::TSharedPtr<ICamera> const& camera) { return system.createAnalogControl(camera); },
        __FILE__, function, line);
}

}  // namespace AnalogControlOps

namespace DeviceControlOps {

// The device family has this single feature, so its number 0 has nothing to be kept apart from
// yet; a second getter would need 1.
GENIVOZ_StringNode deviceUserID(GENIVOZ_DeviceControl* thiz)
{
    return featureOf<GENIVOZ_DeviceControl, IDeviceControl, CStringNode, GENIVOZ_StringNode>(
        thiz, 0, &IDeviceControl::deviceUserID, __func__, __LINE__, "pCameraBody is null.");
}

void fill(GENIVOZ_DeviceControl* record) { record->deviceUserID = &deviceUserID; }

// Takes no lock itself. The exported creator holds deviceControlMutex around this call, and any
// new caller has to do the same to keep creation one at a time.
std::int32_t create(GENIVOZ_DeviceControlArg const* pArg, GENIVOZ_DeviceControl** ppDeviceControl, char const* function,
                    int line)
{
    static CreatorMessages const messages = {"input param is invalid.", "input param is invalid.",
                                             "malloc memory fail."};
    return createRecord<IDeviceControl>(
        pArg, ppDeviceControl, messages, &fill,
        [](CSystem& system, Memory::TSharedPtr<ICamera> const& camera) { return system.createDeviceControl(camera); },
        __FILE__, function, line);
}

}  // namespace DeviceControlOps

namespace ImageFormatControlOps {

// Height comes before width, both in the numbers and in fill: height is 0 and width is 1.
// Renumbering one getter means checking the whole family for a duplicate.
GENIVOZ_IntNode height(GENIVOZ_ImageFormatControl* thiz)
{
    return featureOf<GENIVOZ_ImageFormatControl, IImageFormatControl, CIntNode, GENIVOZ_IntNode>(
        thiz, 0, &IImageFormatControl::height, __func__, __LINE__, "pCameraBody is null.");
}

GENIVOZ_IntNode width(GENIVOZ_ImageFormatControl* thiz)
{
    return featureOf<GENIVOZ_ImageFormatControl, IImageFormatControl, CIntNode, GENIVOZ_IntNode>(
        thiz, 1, &IImageFormatControl::width, __func__, __LINE__, "pCameraBody is null.");
}

GENIVOZ_IntNode offsetX(GENIVOZ_ImageFormatControl* thiz)
{
    return featureOf<GENIVOZ_ImageFormatControl, IImageFormatControl, CIntNode, GENIVOZ_IntNode>(
        thiz, 2, &IImageFormatControl::offsetX, __func__, __LINE__, "pCameraBody is null.");
}

GENIVOZ_IntNode offsetY(GENIVOZ_ImageFormatControl* thiz)
{
    return featureOf<GENIVOZ_ImageFormatControl, IImageFormatControl, CIntNode, GENIVOZ_IntNode>(
        thiz, 3, &IImageFormatControl::offsetY, __func__, __LINE__, "pCameraBody is null.");
}

GENIVOZ_EnumNode pixelFormat(GENIVOZ_ImageFormatControl* thiz)
{
    return featureOf<GENIVOZ_ImageFormatControl, IImageFormatControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 4, &IImageFormatControl::pixelFormat, __func__, __LINE__, "pCameraBody is null.");
}

// reverseX and reverseY are boolean nodes, the other image format features integer ones apart from
// the enumerated pixelFormat.
GENIVOZ_BoolNode reverseX(GENIVOZ_ImageFormatControl* thiz)
{
    return featureOf<GENIVOZ_ImageFormatControl, IImageFormatControl, CBoolNode, GENIVOZ_BoolNode>(
        thiz, 5, &IImageFormatControl::reverseX, __func__, __LINE__, "pCameraBody is null.");
}

GENIVOZ_BoolNode reverseY(GENIVOZ_ImageFormatControl* thiz)
{
    return featureOf<GENIVOZ_ImageFormatControl, IImageFormatControl, CBoolNode, GENIVOZ_BoolNode>(
        thiz, 6, &IImageFormatControl::reverseY, __func__, __LINE__, "pCameraBody is null.");
}

void fill(GENIVOZ_ImageFormatControl* record)
{
    record->height = &height;
    record->width = &width;
    record->offsetX = &offsetX;
    record->offsetY = &offsetY;
    record->pixelFormat = &pixelFormat;
    record->reverseX = &reverseX;
    record->reverseY = &reverseY;
}

std::int32_t create(GENIVOZ_ImageFormatControlArg const* pArg, GENIVOZ_ImageFormatControl** ppImageFormatControl,
                    char const* function, int line)
{
    static CreatorMessages const messages = {"input param is invalid.", "input param is invalid.",
                                             "alloc memory fail."};
    // As in the other families, the lambda captures nothing: the system and the camera come in as
    // parameters from createRecord, which finds them from pArg.
    return createRecord<IImageFormatControl>(
        pArg, ppImageFormatControl, messages, &fill,
        [](CSystem& system, Memory::TSharedPtr<ICamera> const& camera) {
            return system.createImageFormatControl(camera);
        },
        __FILE__, function, line);
}

}  // namespace ImageFormatControlOps

namespace ISPControlOps {

GENIVOZ_IntNode brightness(GENIVOZ_ISPControl* thiz)
{
    return featureOf<GENIVOZ_ISPControl, IISPControl, CIntNode, GENIVOZ_IntNode>(
        thiz, 0, &IISPControl::brightness, __func__, __LINE__, "pCameraBody is null.");
}

GENIVOZ_IntNode sharpness(GENIVOZ_ISPControl* thiz)
{
    return featureOf<GENIVOZ_ISPControl, IISPControl, CIntNode, GENIVOZ_IntNode>(
        thiz, 1, &IISPControl::sharpness, __func__, __LINE__, "pCameraBody is null.");
}

// A boolean node, while sharpnessEnable below is an enumeration. The names could suggest the
// reverse, so check the node class before changing either one.
GENIVOZ_BoolNode sharpnessAuto(GENIVOZ_ISPControl* thiz)
{
    return featureOf<GENIVOZ_ISPControl, IISPControl, CBoolNode, GENIVOZ_BoolNode>(
        thiz, 2, &IISPControl::sharpnessAuto, __func__, __LINE__, "pCameraBody is null.");
}

GENIVOZ_EnumNode sharpnessEnable(GENIVOZ_ISPControl* thiz)
{
    return featureOf<GENIVOZ_ISPControl, IISPControl, CEnumNode, GENIVOZ_EnumNode>(
        thiz, 3, &IISPControl::sharpnessEnable, __func__, __LINE__, "pCameraBody is null.");
}

GENIVOZ_IntNode contrast(GENIVOZ_ISPControl* thiz)
{
    return featureOf<GENIVOZ_ISPControl, IISPControl, CIntNode, GENIVOZ_IntNode>(
        thiz, 4, &IISPControl::contrast, __func__, __LINE__, "pCameraBody is null.");
}

GENIVOZ_IntNode hue(GENIVOZ_ISPControl* thiz)
{
    return featureOf<GENIVOZ_ISPControl, IISPControl, CIntNode, GENIVOZ_IntNode>(thiz, 5, &IISPControl::hue, __func__,
                                                                                 __LINE__, "pISPControlBody is null.");
}

GENIVOZ_IntNode saturation(GENIVOZ_ISPControl* thiz)
{
    return featureOf<GENIVOZ_ISPControl, IISPControl, CIntNode, GENIVOZ_IntNode>(
        thiz, 6, &IISPControl::saturation, __func__, __LINE__, "pCameraBody is null.");
}

// All seven getters, numbered 0 to 6, are assigned here; an eighth would take 7 and a line of its
// own.
void fill(GENIVOZ_ISPControl* record)
{
    record->brightness = &brightness;
    record->sharpness = &sharpness;
    record->sharpnessAuto = &sharpnessAuto;
    record->sharpnessEnable = &sharpnessEnable;
    record->contrast = &contrast;
    record->hue = &hue;
    record->saturation = &saturation;
}

std::int32_t create(GENIVOZ_ISPControlArg const* pArg, GENIVOZ_ISPControl** ppISPControl, char const* function,
                    int line)
{
    static CreatorMessages const messages = {"input param is invalid.", "input param is invalid.",
                                             "alloc memory fail."};
    return createRecord<IISPControl>(
        pArg, ppISPControl, messages, &fill,
        [](CSystem& system, Memory::TSharedPtr<ICamera> const& camera) { return system.createISPControl(camera); },
        __FILE__, function, line);
}

}  // namespace ISPControlOps

namespace TransportLayerControlOps {

// Follows the same path as the larger families although it is the only feature here, so the record
// check, the zero record on failure and the kept node work alike for the caller.
GENIVOZ_IntNode gevSCPD(GENIVOZ_TransportLayerControl* thiz)
{
    return featureOf<GENIVOZ_TransportLayerControl, ITransportLayerControl, CIntNode, GENIVOZ_IntNode>(
        thiz, 0, &ITransportLayerControl::gevSCPD, __func__, __LINE__, "pCameraBody is null.");
}

void fill(GENIVOZ_TransportLayerControl* record) { record->gevSCPD = &gevSCPD; }

std::int32_t create(GENIVOZ_TransportLayerControlArg const* pArg,
                    GENIVOZ_TransportLayerControl** ppTransportLayerControl, char const* function, int line)
{
    static CreatorMessages const messages = {"input param is invalid.", "input param is invalid.",
                                             "alloc memory fail."};
    // ITransportLayerControl has to match the class in gevSCPD above, since that getter casts the
    // body made here back to its type.
    return createRecord<ITransportLayerControl>(
        pArg, ppTransportLayerControl, messages, &fill,
        [](CSystem& system, Memory::TSharedPtr<ICamera> const& camera) {
            return system.createTransportLayerControl(camera);
        },
        __FILE__, function, line);
}

}  // namespace TransportLayerControlOps

}  // namespace

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane

using namespace Corvane::GenIVoz;

// __func__ gives "GENIVOZ_createAcquisitionControl" here; taken inside create it would give just
// "create", which is the same in all six families.
extern "C" GENIVOZ_API std::int32_t GENIVOZ_createAcquisitionControl(GENIVOZ_AcquisitionControlArg const* pArg,
                                                                     GENIVOZ_AcquisitionControl** ppAcquisitionControl)
{
    return Flat::AcquisitionControlOps::create(pArg, ppAcquisitionControl, __func__, __LINE__);
}

extern "C" GENIVOZ_API std::int32_t GENIVOZ_createAnalogControl(GENIVOZ_AnalogControlArg const* pArg,
                                                                GENIVOZ_AnalogControl** ppAnalogControl)
{
    return Flat::AnalogControlOps::create(pArg, ppAnalogControl, __func__, __LINE__);
}

extern "C" GENIVOZ_API std::int32_t GENIVOZ_createDeviceControl(GENIVOZ_DeviceControlArg const* pArg,
                                                                GENIVOZ_DeviceControl** ppDeviceControl)
{
    // Held until the result has been computed and the function returns, so it covers the whole
    // creation, the record's filling included. The other five creators take no lock in this file.
    Flat::CMutexGuard guard(Flat::deviceControlMutex);
    return Flat::DeviceControlOps::create(pArg, ppDeviceControl, __func__, __LINE__);
}

extern "C" GENIVOZ_API std::int32_t GENIVOZ_createImageFormatControl(GENIVOZ_ImageFormatControlArg const* pArg,
                                                                     GENIVOZ_ImageFormatControl** ppImageFormatControl)
{
    return Flat::ImageFormatControlOps::create(pArg, ppImageFormatControl, __func__, __LINE__);
}

extern "C" GENIVOZ_API std::int32_t GENIVOZ_createISPControl(GENIVOZ_ISPControlArg const* pArg,
                                                             GENIVOZ_ISPControl** ppISPControl)
{
    return Flat::ISPControlOps::create(pArg, ppISPControl, __func__, __LINE__);
}

// A new control family needs the same three parts as this one: getters with their own numbers, a
// fill and create pair in its own namespace, and an exported creator that passes its name and
// line.
extern "C" GENIVOZ_API std::int32_t
GENIVOZ_createTransportLayerControl(GENIVOZ_TransportLayerControlArg const* pArg,
                                    GENIVOZ_TransportLayerControl** ppTransportLayerControl)
{
    return Flat::TransportLayerControlOps::create(pArg, ppTransportLayerControl, __func__, __LINE__);
}
