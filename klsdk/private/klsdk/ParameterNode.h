#pragma once

// One feature of one camera by name: the facade the public classes hold,
// the shared implementation that binds the feature's GenApi node to the
// engine's value object, the per-camera cache that makes the sharing, and
// direct register access to a camera.

#include "klsdk/GenValue.h"
#include "klsdk/InternalCamera.h"

#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"
#include "Vedov/Vector.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace GenApi {
class CNodeMapRef;
struct INode;
}  // namespace GenApi

namespace Corvane {
namespace GenIVoz {

class KLSDK_API CInternalParameterNode {
public:
    enum EFeatureType {
        featureInteger = 0x10000000,
        featureFloat = 0x20000000,
        featureEnumeration = 0x30000000,
        featureBoolean = 0x40000000,
        featureString = 0x50000000,
        featureCommand = 0x60000000,
        featureCategory = 0x70000000,
        featureRegister = static_cast<int>(0x80000000u),
        featureNone = static_cast<int>(0x90000000u)
    };
    enum EFeatureNameSpace { nameSpaceCustom = 0, nameSpaceStandard = 1, nameSpaceUndefined = 2 };
    enum EFeatureVisibility {
        visibilityBeginner = 0,
        visibilityExpert = 1,
        visibilityGuru = 2,
        visibilityInvisible = 3,
        visibilityUndefined = 99
    };
    enum ECacheMode { cacheNone = 0, cacheWriteThrough = 1, cacheWriteAround = 2, cacheUndefined = 3 };
    enum ERepresent {
        representLinear = 0,
        representLogarithmic = 1,
        representBoolean = 2,
        representPureNumber = 3,
        representHex = 4,
        representIPv4 = 5,
        representMac = 6,
        representUndefined = 7
    };
    typedef GenIVoz::SEnumEntry SEnumEntry;
    typedef std::int64_t int64;
    typedef std::uint64_t uint64;
    class KLSDK_LOCAL Impl;

    CInternalParameterNode(Memory::TSharedPtr<CInternalCamera> const& camera, Vedov::CString const& name);
    virtual ~CInternalParameterNode();

    bool isValid() const;
    // When the node is not valid: records why as the thread's last error,
    // naming call and feature, and returns false.
    bool usableFor(char const* call) const;
    EFeatureType getType() const;
    Vedov::CString getName() const;
    EFeatureNameSpace getNameSpace() const;
    Vedov::CString getToolTip() const;
    Vedov::CString getDisplayName() const;
    Vedov::CString getDescription() const;
    EFeatureVisibility getVisibility() const;
    bool isReadable() const;
    bool isWriteable() const;
    bool isStreamable() const;
    bool isAvailable() const;
    ECacheMode getCachingMode() const;
    bool getSelectorsName(Vedov::TVector<Vedov::CString>& names) const;
    ERepresent getRepresentation() const;
    bool getParent(Vedov::TVector<Memory::TSharedPtr<CInternalParameterNode>>& parents) const;
    bool getChildren(Vedov::TVector<Memory::TSharedPtr<CInternalParameterNode>>& children) const;
    bool getBoolValue(bool& value);
    bool setBoolValue(bool value);
    bool getIntValue(int64& value);
    bool setIntValue(int64 value);
    bool getIntIncrement(int64& value);
    bool getIntMaxMin(int64& maximum, int64& minimum);
    bool isUnsigned(bool& answer);
    bool getFloatValue(double& value);
    bool setFloatValue(double value);
    bool getFloatMaxMin(double& maximum, double& minimum);
    bool getUnit(Vedov::CString& unit);
    bool getEnumValue(uint64& value);
    bool setEnumValue(uint64 value);
    bool setEnumValueBySymbol(Vedov::CString const& symbol);
    bool getEnumEntry(Vedov::TVector<SEnumEntry>& entries);
    bool getStringValue(Vedov::CString& value);
    bool setStringValue(Vedov::CString const& value);
    bool getMaxStringLen(std::uint32_t& length);
    bool execute();
    bool getRegBuffer(unsigned char* buffer, int64 length);
    bool getRegLength(int64& length);
    bool setRegBuffer(unsigned char const* buffer, int64 length);
    bool getValueAsString(Vedov::CString& text);

    Memory::TSharedPtr<Impl> getImpl() const { return m_impl; }

private:
    Memory::TSharedPtr<Impl> m_impl;
};

class CInternalParameterNode::Impl {
public:
    Impl(Memory::TSharedPtr<CInternalCamera> const& camera, Vedov::CString const& name);
    Impl(Impl const&) = delete;
    Impl& operator=(Impl const&) = delete;

    bool isValid() const;
    std::uint32_t getType() const { return m_type & 0xF0000000u; }
    Vedov::CString getName() const;
    int getNameSpace() const;
    Vedov::CString getToolTip() const;
    Vedov::CString getDisplayName() const;
    Vedov::CString getDescription() const;
    int getVisibility() const;
    int getCachingMode() const;
    bool isStreamable() const;
    bool isReadable() const;
    bool isWriteable() const;
    bool isAvailable() const;
    int getRepresentation() const;
    bool getSelectorsName(Vedov::TVector<Vedov::CString>& names) const;
    bool getParent(Vedov::TVector<Memory::TSharedPtr<CInternalParameterNode>>& parents) const;
    bool getChildren(Vedov::TVector<Memory::TSharedPtr<CInternalParameterNode>>& children) const;
    bool getReferenceParameter(Vedov::TVector<Vedov::CString>& names) const;
    bool getBoolValue(bool& value);
    bool setBoolValue(bool value);
    bool getIntValue(int64& value);
    bool setIntValue(int64 value);
    bool getIntIncrement(int64& value);
    bool getIntMaxMin(int64& maximum, int64& minimum);
    bool isUnsigned(bool& answer);
    bool getFloatValue(double& value);
    bool setFloatValue(double value);
    bool getFloatMaxMin(double& maximum, double& minimum);
    bool getUnit(Vedov::CString& unit);
    bool getEnumValue(uint64& value);
    bool setEnumValue(uint64 value);
    bool setEnumValueBySymbol(Vedov::CString const& symbol);
    bool getEnumEntry(Vedov::TVector<SEnumEntry>& entries);
    bool getStringValue(Vedov::CString& value);
    bool setStringValue(Vedov::CString const& value);
    bool getMaxStringLen(std::uint32_t& length);
    bool execute();
    bool getRegBuffer(unsigned char* buffer, int64 length);
    bool getRegLength(int64& length);
    bool setRegBuffer(unsigned char const* buffer, int64 length);
    bool getValueAsString(Vedov::CString& text);
    Memory::TSharedPtr<GenApi::CNodeMapRef> getNodeMap() const;
    void sendUpdateNotify();

    // The node and value object, or null when they are not there or no
    // longer belong to the camera's loaded description; a failure names
    // call, feature and cause.
    bool usable(char const* function, int line, char const* call = nullptr) const;

private:
    GenApi::INode* m_pNode;
    IGenValue* m_pValue;
    std::uint32_t m_type;
    Memory::TWeakPtr<CInternalCamera> m_camera;
    // The description the node belongs to; held so that its address cannot
    // come back as another description's.
    Memory::TSharedPtr<GenApi::CNodeMapRef> m_nodeMap;
    // The feature's name as the caller gave it, for the failures' texts.
    std::string m_name;
};

class CParameterManager {
public:
    class CCameraParameter {
    public:
        explicit CCameraParameter(Memory::TSharedPtr<CInternalCamera> const& camera);
        Memory::TSharedPtr<CInternalParameterNode::Impl> getNode(char const* name);

    private:
        Memory::TWeakPtr<CInternalCamera> m_camera;
        std::map<std::string, Memory::TSharedPtr<CInternalParameterNode::Impl>> m_nodes;
        std::mutex m_mutex;
    };

    static CParameterManager& getInstance();
    Memory::TSharedPtr<CInternalParameterNode::Impl> getNode(Memory::TSharedPtr<CInternalCamera> const& camera,
                                                             char const* name);
    void removeCamera(char const* key);

private:
    std::map<std::string, Memory::TSharedPtr<CCameraParameter>> m_cameras;
    std::mutex m_mutex;
};

class KLSDK_API CInternalAssistant {
public:
    explicit CInternalAssistant(Memory::TSharedPtr<CInternalCamera> const& camera) : m_camera(camera) {}
    // The assistant of that camera on the calling thread: the same one on every
    // call, kept until the thread ends or, once the camera is gone, until the
    // thread's next call. It never keeps the camera alive; with the camera
    // gone every call fails.
    static CInternalAssistant& getInstance(Memory::TSharedPtr<CInternalCamera> const& camera);

    bool readReg(std::uint64_t address, std::uint64_t* value, unsigned int& status);
    bool writeReg(std::uint64_t address, std::uint64_t value, unsigned int& status);
    bool readMemory(std::uint64_t address, unsigned char* buffer, unsigned int& length);
    bool writeMemory(std::uint64_t address, unsigned char* buffer, unsigned int& length);

private:
    Memory::TSharedPtr<CTLDeviceWrap> device() const;
    Memory::TWeakPtr<CInternalCamera> m_camera;
};

}  // namespace GenIVoz
}  // namespace Corvane
