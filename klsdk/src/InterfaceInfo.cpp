/*
 * Answers text queries about interfaces and cameras by looking up named entries in the information
 * the transport layer supplies. The getters are produced by macros that pair a method with its
 * key; interface getters go to InterfaceInfoImpl::getMetaValue, camera getters to
 * CInternalCameraInfoBase::read. Both fetch a fresh CTLInfo on each call, so no answer is cached
 * here. Interface objects hold their transport layer interface by a counted pointer, while camera
 * objects hold the device weakly and have to lock it for each query.
 */
#include "klsdk/InterfaceInfo.h"
#include "klsdk/InternalCameraImpl.h"

#include "klsdk/ImplAccess.h"
#include "klsdk/InternalCamera.h"
#include "klsdk/SdkLog.h"

namespace Corvane {
namespace GenIVoz {

namespace {
std::uint32_t const kNoImplementation = 0x10000007;
}

InterfaceInfoImpl::InterfaceInfoImpl(Component::TComPtr<VQGenTL::ITLInterface> const& tlInterface)
    : m_tlInterface(tlInterface)
{}

Component::TComPtr<VQGenTL::ITLInterface> InterfaceInfoImpl::getTLInterface() const { return m_tlInterface; }

// The result tells whether the key was found. Without an interface, value is left untouched;
// otherwise it is overwritten even when the lookup fails, so callers should go by the result and
// not by the text.
bool InterfaceInfoImpl::getMetaValue(char const* key, Vedov::CString& value) const
{
    if (!m_tlInterface)
        return false;
    VQGenTL::CTLInfo info;
    m_tlInterface->getInformation(info);
    std::string text;
    bool const found = info.getMetaValue(key, text);
    value = text.c_str();
    return found;
}

// A missing implementation gives a plain false here, with no failure reported, unlike
// KLSDK_INTERFACE_GETTER below.
#define KLSDK_GIGE_INTERFACE_GETTER(Getter, Key)                                                                       \
    bool CInternalGigEInterfaceInfo::Getter(Vedov::CString& value) const                                               \
    {                                                                                                                  \
        return m_impl.get() && m_impl->getMetaValue(Key, value);                                                       \
    }
// Reports a missing implementation through KLSDK_FAIL, so the caller can tell that case from a key
// that was not found, which only returns false.
#define KLSDK_INTERFACE_GETTER(Class, Getter, Key)                                                                     \
    bool Class::Getter(Vedov::CString& value) const                                                                    \
    {                                                                                                                  \
        if (!m_impl.get()) {                                                                                           \
            KLSDK_FAIL(Detail::logLevelError, kNoImplementation, "m_impl is null\n");                                  \
            return false;                                                                                              \
        }                                                                                                              \
        return m_impl->getMetaValue(Key, value);                                                                       \
    }

KLSDK_GIGE_INTERFACE_GETTER(getDescription, "Description")
KLSDK_GIGE_INTERFACE_GETTER(getIpAddress, "IP Address")
KLSDK_GIGE_INTERFACE_GETTER(getSubnetMask, "Subnet Mask")
KLSDK_GIGE_INTERFACE_GETTER(getGateway, "Default Gateway")
KLSDK_GIGE_INTERFACE_GETTER(getMacAddress, "MAC")
KLSDK_INTERFACE_GETTER(CInternalUsbInterfaceInfo, getDescription, "Description")
KLSDK_INTERFACE_GETTER(CInternalUsbInterfaceInfo, getVendorId, "Vendor ID")
KLSDK_INTERFACE_GETTER(CInternalUsbInterfaceInfo, getDeviceId, "Device ID")
KLSDK_INTERFACE_GETTER(CInternalUsbInterfaceInfo, getSubsystemId, "Subsystem ID")
KLSDK_INTERFACE_GETTER(CInternalUsbInterfaceInfo, getsubRevision, "Revision")
KLSDK_INTERFACE_GETTER(CInternalUsbInterfaceInfo, getSpeed, "Speed")
KLSDK_INTERFACE_GETTER(CInternalCLInterfaceInfo, getDescription, "Port ID")
KLSDK_INTERFACE_GETTER(CInternalCLInterfaceInfo, getVendorName, "Vendor Name")
KLSDK_INTERFACE_GETTER(CInternalCLInterfaceInfo, getPortId, "Port ID")

class CInternalCameraInfoBase::Impl {
public:
    // The weak pointer means that an information object does not keep the device wrapper alive;
    // once the last owner lets go, queries return false.
    explicit Impl(Memory::TWeakPtr<CTLDeviceWrap> const& device) : m_device(device) {}
    Memory::TWeakPtr<CTLDeviceWrap> m_device;
};

// A null camera is accepted: the implementation then holds an empty weak pointer, and reads fail
// at the lock instead of at the m_impl check.
CInternalCameraInfoBase::CInternalCameraInfoBase(Memory::TSharedPtr<CInternalCamera> const& camera)
    : m_impl(new Impl(camera ? implOf(camera)->getTLDevice() : Memory::TWeakPtr<CTLDeviceWrap>()))
{}

// Defined after Impl, whose full definition is needed wherever an Impl is destroyed.
CInternalCameraInfoBase::~CInternalCameraInfoBase() {}

// Shared by the camera getters below. It fails in three ways: no implementation, which is
// reported; a device that is gone, which is silent and leaves value alone; and a key that is not
// found, where value is still overwritten.
bool CInternalCameraInfoBase::read(char const* key, Vedov::CString& value) const
{
    if (!m_impl.get()) {
        KLSDK_FAIL(Detail::logLevelError, kNoImplementation, "m_impl is null\n");
        return false;
    }
    // Held until the function returns, so the wrapper cannot be destroyed while its information is
    // being read.
    Memory::TSharedPtr<CTLDeviceWrap> device = m_impl->m_device.lock();
    if (!device)
        return false;
    VQGenTL::CTLInfo info;
    device->getInformation(info);
    std::string text;
    bool const found = info.getMetaValue(key, text);
    value = text.c_str();
    return found;
}

// The key is handed to the lookup exactly as written, so changing the spelling of one changes
// which entry is asked for.
#define KLSDK_CAMERA_GETTER(Class, Getter, Key)                                                                        \
    bool Class::Getter(Vedov::CString& value) const { return read(Key, value); }

KLSDK_CAMERA_GETTER(CInternalCameraInfoBase, getVenderName, "Vendor")
KLSDK_CAMERA_GETTER(CInternalCameraInfoBase, getModelName, "Model")
KLSDK_CAMERA_GETTER(CInternalCameraInfoBase, getManufactureInfo, "Manufacture Info")
KLSDK_CAMERA_GETTER(CInternalCameraInfoBase, getVersion, "Version")
KLSDK_CAMERA_GETTER(CInternalCameraInfoBase, getSerialNum, "Serial Number")
KLSDK_CAMERA_GETTER(CInternalGigECameraInfo, getProtocolVersion, "Protocal Version")
KLSDK_CAMERA_GETTER(CInternalGigECameraInfo, getIpAddress, "IP Address")
KLSDK_CAMERA_GETTER(CInternalGigECameraInfo, getSubnetMask, "Subnet Mask")
KLSDK_CAMERA_GETTER(CInternalGigECameraInfo, getGateway, "Default Gateway")
KLSDK_CAMERA_GETTER(CInternalGigECameraInfo, getMacAddress, "MAC")
KLSDK_CAMERA_GETTER(CInternalGigECameraInfo, getIpconfig, "IP Configuration")
KLSDK_CAMERA_GETTER(CInternalUsbCameraInfo, getGenCPVersion, "GenCP Version")
KLSDK_CAMERA_GETTER(CInternalUsbCameraInfo, getProtocolVersion, "U3V Version")
KLSDK_CAMERA_GETTER(CInternalUsbCameraInfo, getUserDefinedName, "User Defined Name")
KLSDK_CAMERA_GETTER(CInternalUsbCameraInfo, getConfigurationValid, "Configuration Valid")
KLSDK_CAMERA_GETTER(CInternalUsbCameraInfo, getDeviceGuid, "Device GUID")
KLSDK_CAMERA_GETTER(CInternalUsbCameraInfo, getFamilyName, "Family Name")
KLSDK_CAMERA_GETTER(CInternalUsbCameraInfo, getSpeedType, "Speed")
KLSDK_CAMERA_GETTER(CInternalUsbCameraInfo, getMaxPower, "Max Power")
KLSDK_CAMERA_GETTER(CInternalUsbCameraInfo, getDriverValid, "Driver Installed")

bool CInternalGigECameraInfo::getGenCPVersion(Vedov::CString&) const { return false; }

// Appends four entries, one for each speed in the order of the keys, and does not clear what the
// caller's vector already holds. When the device is gone nothing is appended.
bool CInternalUsbCameraInfo::getSpeedSupportType(Vedov::TVector<Vedov::CString>& speeds) const
{
    if (!m_impl.get()) {
        KLSDK_FAIL(Detail::logLevelError, kNoImplementation, "m_impl is null\n");
        return false;
    }
    Memory::TSharedPtr<CTLDeviceWrap> device = m_impl->m_device.lock();
    if (!device)
        return false;
    VQGenTL::CTLInfo info;
    device->getInformation(info);
    // The two arrays run in parallel: names[i] is the text reported for keys[i], so an addition
    // has to go into both, and into the loop bound.
    static char const* const keys[4] = {"Low Speed Support", "Full Speed Support", "High Speed Support",
                                        "Super Speed Support"};
    static char const* const names[4] = {"Low", "Full", "High", "Super"};
    bool all = true;
    for (int i = 0; i < 4; ++i) {
        std::string value;
        bool const present = info.getMetaValue(keys[i], value);
        // Tracks whether the keys were present, not whether the speeds are supported: four answers
        // of "False" still make the method return true.
        all = all && present;
        // An entry is pushed for an unsupported speed too, so that positions stay fixed. If only
        // the third answer is "True", "High" lands at the third of the new positions. The
        // comparison is exact.
        speeds.push_back(Vedov::CString(present && value == "True" ? names[i] : ""));
    }
    return all;
}

}  // namespace GenIVoz
}  // namespace Corvane
