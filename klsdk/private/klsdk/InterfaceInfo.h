#pragma once

// The records of the host interfaces that discovery found: a network card,
// a USB host controller, a Camera Link port. Each keeps its transport
// interface and reads the interface's present record on every call, so a
// record always tells what the transport layer knows now.

#include "klsdk/InternalSystem.h"

#include "GenTL/TLInterfaces.h"
#include "Memory/ScopedPtr.h"
#include "Vedov/CString.h"

namespace Corvane {
namespace GenIVoz {

class KLSDK_API InterfaceInfoImpl {
public:
    explicit InterfaceInfoImpl(Component::TComPtr<VQGenTL::ITLInterface> const& tlInterface);
    Component::TComPtr<VQGenTL::ITLInterface> getTLInterface() const;
    // One key of the interface's present record; an absent key empties
    // value, an interface that is not there leaves it.
    bool getMetaValue(char const* key, Vedov::CString& value) const;

private:
    Component::TComPtr<VQGenTL::ITLInterface> m_tlInterface;
};

class KLSDK_API CInternalInterfaceInfoBase {
public:
    InterfaceInfoImpl* getImpl() const { return m_impl.get(); }

protected:
    explicit CInternalInterfaceInfoBase(InterfaceInfoImpl* impl) : m_impl(impl) {}
    ~CInternalInterfaceInfoBase() {}
    CInternalInterfaceInfoBase(CInternalInterfaceInfoBase const&) = delete;
    CInternalInterfaceInfoBase& operator=(CInternalInterfaceInfoBase const&) = delete;

    Memory::TScopedPtr<InterfaceInfoImpl> m_impl;
};

class KLSDK_API CInternalGigEInterfaceInfo : public CInternalInterfaceInfoBase {
public:
    bool getDescription(Vedov::CString& value) const;
    bool getIpAddress(Vedov::CString& value) const;
    bool getSubnetMask(Vedov::CString& value) const;
    bool getGateway(Vedov::CString& value) const;
    bool getMacAddress(Vedov::CString& value) const;

private:
    friend class CInternalSystem::Impl;
    explicit CInternalGigEInterfaceInfo(InterfaceInfoImpl* impl) : CInternalInterfaceInfoBase(impl) {}
};

class KLSDK_API CInternalUsbInterfaceInfo : public CInternalInterfaceInfoBase {
public:
    bool getDescription(Vedov::CString& value) const;
    bool getVendorId(Vedov::CString& value) const;
    bool getDeviceId(Vedov::CString& value) const;
    bool getSubsystemId(Vedov::CString& value) const;
    bool getsubRevision(Vedov::CString& value) const;
    bool getSpeed(Vedov::CString& value) const;

private:
    friend class CInternalSystem::Impl;
    explicit CInternalUsbInterfaceInfo(InterfaceInfoImpl* impl) : CInternalInterfaceInfoBase(impl) {}
};

class KLSDK_API CInternalCLInterfaceInfo : public CInternalInterfaceInfoBase {
public:
    bool getDescription(Vedov::CString& value) const;
    bool getVendorName(Vedov::CString& value) const;
    bool getPortId(Vedov::CString& value) const;

private:
    friend class CInternalSystem::Impl;
    explicit CInternalCLInterfaceInfo(InterfaceInfoImpl* impl) : CInternalInterfaceInfoBase(impl) {}
};

class CTLDeviceWrap;

// Camera records read the device's present record through a weak
// reference to its wrapper: they never keep the camera alive.
class KLSDK_API CInternalCameraInfoBase {
public:
    explicit CInternalCameraInfoBase(Memory::TSharedPtr<CInternalCamera> const& camera);
    ~CInternalCameraInfoBase();
    CInternalCameraInfoBase(CInternalCameraInfoBase const&) = delete;
    CInternalCameraInfoBase& operator=(CInternalCameraInfoBase const&) = delete;

    bool getVenderName(Vedov::CString& value) const;
    bool getModelName(Vedov::CString& value) const;
    bool getManufactureInfo(Vedov::CString& value) const;
    bool getVersion(Vedov::CString& value) const;
    bool getSerialNum(Vedov::CString& value) const;

protected:
    class Impl;
    bool read(char const* key, Vedov::CString& value) const;
    Memory::TScopedPtr<Impl> m_impl;
};

class KLSDK_API CInternalGigECameraInfo : public CInternalCameraInfoBase {
public:
    explicit CInternalGigECameraInfo(Memory::TSharedPtr<CInternalCamera> const& camera)
        : CInternalCameraInfoBase(camera)
    {}
    bool getProtocolVersion(Vedov::CString& value) const;
    bool getGenCPVersion(Vedov::CString& value) const;
    bool getIpAddress(Vedov::CString& value) const;
    bool getSubnetMask(Vedov::CString& value) const;
    bool getGateway(Vedov::CString& value) const;
    bool getMacAddress(Vedov::CString& value) const;
    bool getIpconfig(Vedov::CString& value) const;
};

class KLSDK_API CInternalUsbCameraInfo : public CInternalCameraInfoBase {
public:
    explicit CInternalUsbCameraInfo(Memory::TSharedPtr<CInternalCamera> const& camera) : CInternalCameraInfoBase(camera)
    {}
    bool getGenCPVersion(Vedov::CString& value) const;
    bool getProtocolVersion(Vedov::CString& value) const;
    bool getUserDefinedName(Vedov::CString& value) const;
    bool getConfigurationValid(Vedov::CString& value) const;
    bool getDeviceGuid(Vedov::CString& value) const;
    bool getFamilyName(Vedov::CString& value) const;
    // Four entries a call: "Low", "Full", "High", "Super" or empty.
    bool getSpeedSupportType(Vedov::TVector<Vedov::CString>& speeds) const;
    bool getSpeedType(Vedov::CString& value) const;
    bool getMaxPower(Vedov::CString& value) const;
    bool getDriverValid(Vedov::CString& value) const;
};

class KLSDK_API CInternalCLCameraInfo : public CInternalCameraInfoBase {
public:
    explicit CInternalCLCameraInfo(Memory::TSharedPtr<CInternalCamera> const& camera) : CInternalCameraInfoBase(camera)
    {}
};

}  // namespace GenIVoz
}  // namespace Corvane
