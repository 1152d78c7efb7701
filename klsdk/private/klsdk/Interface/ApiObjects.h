/*
 * Adapts the SDK's internal camera, stream source, event manager and GigE records to the exported
 * interfaces, so that a program holds interface objects while the work stays behind them. The
 * objects that reach a camera keep it by weak reference and so do not prolong its life, whereas
 * the stream and event adapters share ownership of what they wrap. The feature controls sit one
 * layer higher: they hold the exported ICamera rather than the internal camera and hand out typed
 * nodes by value.
 */
#pragma once

// The library's own implementations behind the exported interfaces; nothing
// outside the SDK sees these.

#include "klsdk/Interface/Camera.h"
#include "klsdk/Interface/Controls.h"
#include "klsdk/Interface/EventSubscribe.h"
#include "klsdk/Interface/GigE.h"
#include "klsdk/Interface/Node.h"
#include "klsdk/Interface/StreamSource.h"
#include "klsdk/InterfaceInfo.h"
#include "klsdk/InternalEventManager.h"
#include "klsdk/InternalStreamSource.h"

#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"

#include <mutex>

namespace Corvane {
namespace GenIVoz {

class CCamera : public ICamera {
public:
    // Keeps just a weak reference, so somebody else must own the camera; if the argument is its
    // last owner, the object is left without a camera.
    explicit CCamera(Memory::TSharedPtr<CInternalCamera> const& camera) : m_camera(camera) {}
    ~CCamera() override;

    // Points the object at the SDK's camera a later search found under the
    // same key: a camera that dropped off and came back is reached again
    // through the object the program holds.
    void rebind(Memory::TSharedPtr<CInternalCamera> const& camera);

    CInternalCamera::ECameraType getType() override;
    char const* getName() override;
    char const* getKey() override;
    bool connect(CInternalCamera::ECameraAccessPermission permission) override;
    bool disConnect() override;
    bool isConnected() override;
    char const* getInterfaceName() override;
    int getInterfaceType() override;
    bool downLoadGenIVozXML(char const* fileName) override;
    Vedov::UInt64 readUserPrivateData(void* buffer, Vedov::UInt64 length) override;
    Vedov::UInt64 writeUserPrivateData(void const* buffer, Vedov::UInt64 length) override;

private:
    // Gives a call a strong reference for its duration, so that neither a rebind nor the camera's
    // removal can destroy the camera beneath it. Callers must be ready for an empty result, since
    // m_camera keeps nothing alive.
    Memory::TSharedPtr<CInternalCamera> lockCamera();

    // A rebind replaces m_camera on an object the program may be using on another thread, so
    // reading the weak reference and replacing it must not overlap.
    std::mutex m_bindMutex;
    Memory::TWeakPtr<CInternalCamera> m_camera;
    // The text getters return bare pointers, so their text needs storage that outlives the call. A
    // pointer into these strings ends with the object at the latest, and assigning the string
    // again may end it sooner.
    Vedov::CString m_name;
    Vedov::CString m_key;
    Vedov::CString m_interfaceName;
};

class CStreamSource : public IStreamSource {
public:
    explicit CStreamSource(Memory::TSharedPtr<CInternalStreamSource> const& source) : m_source(source) {}
    ~CStreamSource() override;

    bool startGrabbing(Vedov::UInt64 maxImagesGrabbed, CInternalStreamSource::EGrabStrategy strategy) override;
    bool stopGrabbing() override;
    bool isGrabbing() override;
    // A frame's descriptor can hold a transport buffer until the last copy of the frame is gone,
    // so frames the caller keeps also keep buffers in use.
    bool getFrame(CFrame& frame, unsigned int timeoutMilliseconds) override;
    bool attachGrabbing(FrameProc proc) override;
    bool detachGrabbing(FrameProc proc) override;

private:
    // Shared, unlike the camera references here: the source lives at least as long as this object.
    Memory::TSharedPtr<CInternalStreamSource> m_source;
};

// Keeps no record of the procs it passes on, so it cannot end subscriptions by itself: a
// subscriber has to hand the same proc to the matching unsubscribe call. The manager's
// message-channel events have no counterpart here.
class CEventSubscribe : public IEventSubscribe {
public:
    explicit CEventSubscribe(Memory::TSharedPtr<CInternalEventManager> const& manager) : m_manager(manager) {}
    ~CEventSubscribe() override;

    bool subscribeConnectArgs(Vedov::TFunction1<void, SConnectArg const&> const& proc) override;
    bool unsubscribeConnectArgs(Vedov::TFunction1<void, SConnectArg const&> const& proc) override;
    bool subscribeParamUpdate(Vedov::TFunction1<void, SParamUpdataArg const&> const& proc) override;
    bool unsubscribeParamUpdate(Vedov::TFunction1<void, SParamUpdataArg const&> const& proc) override;
    bool subscribeStreamArg(Vedov::TFunction1<void, SStreamArg const&> const& proc) override;
    bool unsubscribeStreamArg(Vedov::TFunction1<void, SStreamArg const&> const& proc) override;

private:
    Memory::TSharedPtr<CInternalEventManager> m_manager;
};

// Shared lookup for controls that find features by name. Its destructor is not virtual, so a
// control must not be deleted through a pointer to this class.
class CParamControlBase {
public:
    explicit CParamControlBase(Memory::TSharedPtr<ICamera> const& camera) : m_camera(camera) {}

    // A node bound to the feature, or an invalid one; reports nothing.
    template <class T>
    T getNodeByName(char const* name) const;
    // The first of the two names the camera has.
    template <class T>
    T getNodeByName(char const* name, char const* older) const;

private:
    // Private, so the derived controls reach the camera through getNodeByName and cannot lock it
    // themselves.
    Memory::TWeakPtr<ICamera> m_camera;
};

// Stands apart from CParamControlBase and keeps its own weak camera reference, so a change to the
// shared lookup does not reach it by inheritance.
class CAcquisitionControl : public IAcquisitionControl {
public:
    explicit CAcquisitionControl(Memory::TSharedPtr<ICamera> const& camera) : m_camera(camera) {}
    CIntNode acquisitionFrameCount() override;
    CDoubleNode acquisitionFrameRate() override;
    CEnumNode acquisitionMode() override;
    CEnumNode exposureAuto() override;
    CEnumNode exposureMode() override;
    CDoubleNode exposureTime() override;
    CEnumNode triggerActivation() override;
    CDoubleNode triggerDelay() override;
    CEnumNode triggerMode() override;
    // In GenICam the selector decides which trigger the mode, source, activation and delay
    // features address, so it has to be set before them.
    CEnumNode triggerSelector() override;
    CEnumNode triggerSource() override;
    CCmdNode triggerSoftware() override;

private:
    Memory::TWeakPtr<ICamera> m_camera;
};

class CAnalogControl : public IAnalogControl, public CParamControlBase {
public:
    explicit CAnalogControl(Memory::TSharedPtr<ICamera> const& camera) : CParamControlBase(camera) {}
    CEnumNode blackLevelSelector() override;
    CEnumNode blackLevelAuto() override;
    CIntNode blackLevel() override;
    CEnumNode gainAuto() override;
    // A floating-point node in spite of its name; do not handle the gain as an integer.
    CDoubleNode gainRaw() override;
    CDoubleNode gamma() override;
    // Selects the colour channel balanceRatio addresses: to change red and then blue, set the
    // selector before each write of the ratio.
    CEnumNode balanceRatioSelector() override;
    CEnumNode balanceWhiteAuto() override;
    CDoubleNode balanceRatio() override;
};

class CDeviceControl : public IDeviceControl, public CParamControlBase {
public:
    explicit CDeviceControl(Memory::TSharedPtr<ICamera> const& camera) : CParamControlBase(camera) {}
    CStringNode deviceUserID() override;
};

class CImageFormatControl : public IImageFormatControl, public CParamControlBase {
public:
    explicit CImageFormatControl(Memory::TSharedPtr<ICamera> const& camera) : CParamControlBase(camera) {}
    CIntNode height() override;
    CIntNode width() override;
    CIntNode offsetX() override;
    CIntNode offsetY() override;
    CEnumNode pixelFormat() override;
    CBoolNode reverseX() override;
    CBoolNode reverseY() override;
};

class CISPControl : public IISPControl, public CParamControlBase {
public:
    explicit CISPControl(Memory::TSharedPtr<ICamera> const& camera) : CParamControlBase(camera) {}
    CIntNode brightness() override;
    CIntNode sharpness() override;
    CBoolNode sharpnessAuto() override;
    // An enumeration, unlike the boolean sharpnessAuto, so it takes one of its entries instead of
    // true or false.
    CEnumNode sharpnessEnable() override;
    CIntNode contrast() override;
    CIntNode hue() override;
    CIntNode saturation() override;
};

class CTransportLayerControl : public ITransportLayerControl, public CParamControlBase {
public:
    explicit CTransportLayerControl(Memory::TSharedPtr<ICamera> const& camera) : CParamControlBase(camera) {}
    CIntNode gevSCPD() override;
};
class CUserSetControl : public IUserSetControl {
public:
    explicit CUserSetControl(Memory::TSharedPtr<ICamera> const& camera) : m_camera(camera) {}

    bool restoreDefault() override;
    bool setCurrentUserSet(EConfigSet set) override;
    bool saveUserSet(EConfigSet set) override;
    // Returns the set itself, with no separate success flag as the bool methods beside it have.
    EConfigSet getCurrentUserSet() override;
    bool isAvailable() override;

private:
    Memory::TWeakPtr<ICamera> m_camera;
};

class CGigECamera : public IGigECamera {
public:
    explicit CGigECamera(Memory::TSharedPtr<CInternalCamera> const& camera);
    virtual ~CGigECamera();

    Vedov::CString getIpAddress() override;
    Vedov::CString getSubnetMask() override;
    Vedov::CString getGateway() override;
    Vedov::CString getMacAddress() override;
    bool forceIpAddress(char const* ip, char const* mask, char const* gateway) override;

private:
    Memory::TWeakPtr<CInternalCamera> m_camera;
    // Sharing this record does not keep the camera alive, because the record itself refers to the
    // device weakly. It offers reads alone, so forceIpAddress needs m_camera.
    Memory::TSharedPtr<CInternalGigECameraInfo> m_info;
};

class CGigeInterface : public IGigEInterface {
public:
    explicit CGigeInterface(Memory::TSharedPtr<CInternalGigEInterfaceInfo> const& info) : m_info(info) {}
    virtual ~CGigeInterface();

    Vedov::CString getDescription() override;
    Vedov::CString getIpAddress() override;
    Vedov::CString getSubnetMask() override;
    Vedov::CString getGateway() override;
    Vedov::CString getMacAddress() override;

private:
    // Weak, in contrast to the record CGigECamera holds: the interface record must have an owner
    // elsewhere, and once that owner lets go there is nothing left to read the addresses from.
    Memory::TWeakPtr<CInternalGigEInterfaceInfo> m_info;
};

namespace Detail {
// A discovery makes the GigE objects of later getInstance calls new.
void clearGigECaches();
}  // namespace Detail

}  // namespace GenIVoz
}  // namespace Corvane
