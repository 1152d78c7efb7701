#pragma once

// The value engine: one value object per node of a device description,
// computing the node's value itself from the description's elements, the
// camera's registers and memory (through the device's CGenProtocol) and
// values kept on the host. GenApi serves only as the parsed node tree.

#include "klgenapi/GenError.h"
#include "klgenapi/GenEnumEntry.h"
#include "klgenapi/GenProtocol.h"

#include "featurecore/PlainLinks.h"
#include "featurecore/Refusals.h"
#include "featurecore/ValueKinds.h"

#include "GenApi/Interfaces.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace KLGenApi {

typedef std::int64_t int64;
typedef std::uint64_t uint64;
typedef std::uint32_t uint32;
typedef std::uint8_t uint8;

// Inner types: the top four bits are the category; 0x01000000 marks the
// kinds whose value lives in a register of their own.
enum EInnerType : uint32 {
    innerIntConverter = 0x10000001,
    innerIntReg = 0x11000002,
    innerIntSwissKnife = 0x10000003,
    innerInteger = 0x10000004,
    innerMaskedIntReg = 0x11000005,
    innerFloat = 0x20000001,
    innerFloatReg = 0x21000002,
    innerSwissKnife = 0x20000003,
    innerConverter = 0x20000004,
    innerEnumeration = 0x30000001,
    innerBoolean = 0x40000001,
    innerStringReg = 0x51000001,
    innerString = 0x50000002,
    innerCommand = 0x60000001,
    innerCategory = 0x70000001,
    innerRegister = 0x80000001,
    innerPort = 0x90000002,
};

enum ECategory : uint32 {
    categoryInt = 0x10000000,
    categoryFloat = 0x20000000,
    categoryEnum = 0x30000000,
    categoryBool = 0x40000000,
    categoryString = 0x50000000,
    categoryCommand = 0x60000000,
    categoryGroup = 0x70000000,
    categoryRegister = 0x80000000,
    categoryPort = 0x90000000,
};

uint32 const kRegisterBacked = 0x01000000;

// Error codes of the value engine.
int const kErrGetProperty = 2;
int const kErrRegisterAccess = 1;
int const kErrOutOfBound = 9;
int const kErrValue = 0x10000004;
int const kErrNoValueObject = 0x10000007;
int const kErrNotWritable = 0x1000000A;

// The inner type of a "NodeType" text, 0 for any other text.
uint32 innerTypeOf(std::string const& nodeType);

// Numbers in description elements, decimal or 0x-hexadecimal.
using FeatureCore::scanDouble;
using FeatureCore::scanInt64;

// "&gt;", "&lt;" and "&amp;" decoded, in this order, until none is left.
std::string decodeEntities(std::string text);

class IGenValue : public FeatureCore::PlainLinked<IGenValue> {
public:
    IGenValue(GenApi::INode* node, CGenProtocol* protocol, uint32 innerType);
    virtual ~IGenValue();
    IGenValue(IGenValue const&) = delete;
    IGenValue& operator=(IGenValue const&) = delete;

    virtual bool getBoolValue(bool& value);
    virtual bool setBoolValue(bool value);
    virtual bool getIntValue(int64& value);
    virtual bool setIntValue(int64 const& value);
    virtual bool getIntIncrement(int64& increment);
    virtual bool getIntMaxMin(int64& max, int64& min);
    virtual bool getFloatValue(double& value);
    virtual bool setFloatValue(double value);
    virtual bool getFloatMaxMin(double& max, double& min);
    virtual bool isUnsigned(bool& isUnsigned);
    virtual bool getUnit(std::string& unit);
    virtual bool getEnumValue(uint64& value);
    virtual bool getEnumValueSymbol(std::string& symbol);
    virtual bool setEnumValueBySymbol(std::string const& symbol);
    virtual bool setEnumValue(uint64 value);
    virtual bool getEnumEntry(std::vector<SEnumEntry>& entries);
    virtual bool getEnumEntry(std::map<uint64, std::string>& symbols);
    virtual bool getStringValue(std::string& value);
    virtual bool setStringValue(std::string const& value);
    virtual bool getMaxStringLen(uint32& length);
    virtual bool execute();
    virtual bool getRegBuffer(uint8* buffer, int64 length);
    virtual bool getRegLength(int64& length);
    virtual bool setRegBuffer(uint8 const* buffer, int64 length);
    virtual bool isReadable();
    virtual bool isWriteable();
    virtual bool getRegisterAddr(uint32& address);

    uint32 getInnerType() const { return m_innerType; }
    uint32 getCategory() const { return m_innerType & 0xF0000000u; }
    GenApi::INode* getNode() const { return m_pNode; }

    bool hasProperty(char const* name) const;
    bool getPropertyAsString(char const* name, std::string& text) const;
    bool getPropertyAsUInt32(char const* name, uint32& value) const;
    bool getPropertyAsInt64(char const* name, int64& value) const;
    bool getPropertyAsDouble(char const* name, double& value) const;
    bool getPropertyAttrs(std::string const& name, std::map<std::string, std::string>& attrs) const;
    IGenValue* createChildIfExist(std::string const& name) const;
    bool isAvailable();
    bool isImplemented();
    bool isInvalidate();
    int getRepresentation();
    // Adds to nodes every node whose value changes with this one's (from
    // start when given, else from the end of this node's "pValue" chain),
    // dropping those nodes' registers from the cache; nodes already in
    // the set are not walked again. Those it adds are appended to added.
    bool getReferenceParameter(std::set<GenApi::INode*>& nodes, GenApi::INode* start = nullptr,
                               std::vector<GenApi::INode*>* added = nullptr);
    // Reads the node of that name as an integer (integer and enumeration nodes).
    bool getReferenceNodeValue(std::string const& name, int64& value);
    // Reads the node of that name as a double: float nodes by their float
    // value, any other by its integer value.
    bool getReferenceNodeValue(std::string const& name, double& value);

    static IGenValue* createGenValue(GenApi::INode* node, CGenProtocol* protocol);
    static void updateValueByRawData(GenApi::INode* node, CGenProtocol* protocol, uint8 const* data, uint32 length);

protected:
    std::string nodeName() const;
    // The value object of the node of that name in this node's map.
    IGenValue* valueOfNode(std::string const& name) const;
    // The value object at the end of the "pValue" chain from this one.
    IGenValue* terminalValue();
    bool isLittleEndian() const;
    // The "Address" element plus the value of the node "pAddress" names.
    bool addressFromElements(uint32& address, bool zeroWhenMissing);

    // The register address the feature core computes, within the 32 bits
    // the library's transport reaches.
    bool registerAddress(uint32& address);

    uint32 m_innerType;
    GenApi::INode* m_pNode;
    CGenProtocol* m_pProtocol;

private:
    friend class FeatureCore::SdkValueSite<IGenValue>;
    // Crossing runs of plain links (featurecore/PlainLinks.h): the value
    // objects other nodes reach are a run's last link.
    friend class FeatureCore::PlainLinked<IGenValue>;
    bool plainLinkCandidate() const { return m_innerType == innerInteger; }
    GenApi::INode* linkNode() const { return m_pNode; }
    IGenValue* linkedValue(GenApi::INode* node) const { return createGenValue(node, m_pProtocol); }
};

// Keeps reference chains in a description from recursing without end:
// a value operation nested deeper than this fails.
class CDepthGuard {
public:
    CDepthGuard();
    ~CDepthGuard();
    CDepthGuard(CDepthGuard const&) = delete;
    CDepthGuard& operator=(CDepthGuard const&) = delete;
    bool tooDeep() const { return m_tooDeep; }
    // The value operations this thread has entered so far: the work a
    // question took, counted instead of timed.
    static std::uint64_t entered();

private:
    bool m_tooDeep;
};

// Fails call as one made on a node of another kind: the last error names
// the call, the feature and the node's kind.
#define KLGEN_REFUSE_KIND(level, call)                                                                                 \
    do {                                                                                                               \
        KLGEN_FAIL((level), ::KLGenApi::kErrValue, "%s\n",                                                             \
                   ::FeatureCore::wrongKindText((call), nodeName(), m_innerType).c_str());                             \
        return false;                                                                                                  \
    } while (0)
// Fails call on a feature that cannot be read, or written (with the code
// table's "cannot be written").
#define KLGEN_REFUSE_READ(call)                                                                                        \
    do {                                                                                                               \
        KLGEN_FAIL(::KLGenApi::Detail::reportError, ::KLGenApi::kErrValue, "%s\n",                                     \
                   ::FeatureCore::notReadableText((call), nodeName()).c_str());                                        \
        return false;                                                                                                  \
    } while (0)
#define KLGEN_REFUSE_WRITE(call)                                                                                       \
    do {                                                                                                               \
        KLGEN_FAIL(::KLGenApi::Detail::reportError, ::KLGenApi::kErrNotWritable, "%s\n",                               \
                   ::FeatureCore::notWritableText((call), nodeName()).c_str());                                        \
        return false;                                                                                                  \
    } while (0)

// Fails the calling function unless there is a node and ok holds.
#define KLGEN_REQUIRE_KIND(ok)                                                                                         \
    if (!m_pNode || !(ok))                                                                                             \
    KLGEN_REFUSE_KIND(::KLGenApi::Detail::reportError, __func__)

#define KLGEN_VALUE_ENTER()                                                                                            \
    ::KLGenApi::CDepthGuard depthGuard_;                                                                               \
    if (depthGuard_.tooDeep()) {                                                                                       \
        KLGEN_FAIL(::KLGenApi::Detail::reportError, ::KLGenApi::kErrValue, "reference chain too deep at node(%s).\n",  \
                   nodeName().c_str());                                                                                \
        return false;                                                                                                  \
    }

// A value object as the feature core's number kinds reach it: other nodes
// through their value objects, the camera through the protocol.
typedef FeatureCore::SdkValueSite<IGenValue> CValueSite;

class CGenIntValue : public IGenValue {
public:
    using IGenValue::IGenValue;

    bool getIntValue(int64& value) override;
    bool setIntValue(int64 const& value) override;
    bool getIntIncrement(int64& increment) override;
    bool getIntMaxMin(int64& max, int64& min) override;
    bool isUnsigned(bool& isUnsigned) override;
    bool getRegisterAddr(uint32& address) override;
};

class CGenFloatValue : public IGenValue {
public:
    using IGenValue::IGenValue;

    bool getFloatValue(double& value) override;
    bool setFloatValue(double value) override;
    bool getFloatMaxMin(double& max, double& min) override;
    bool getUnit(std::string& unit) override;
    bool getRegisterAddr(uint32& address) override;
};

class CGenEnumValue : public IGenValue {
public:
    using IGenValue::IGenValue;

    bool getEnumValue(uint64& value) override;
    bool getEnumValueSymbol(std::string& symbol) override;
    bool setEnumValueBySymbol(std::string const& symbol) override;
    bool setEnumValue(uint64 value) override;
    bool getEnumEntry(std::vector<SEnumEntry>& entries) override;
    bool getEnumEntry(std::map<uint64, std::string>& symbols) override;

private:
    bool checkType(char const* call) const;
    template <class Visit>
    bool listEntries(Visit visit);
};

class CGenBoolValue : public IGenValue {
public:
    using IGenValue::IGenValue;

    bool getBoolValue(bool& value) override;
    bool setBoolValue(bool value) override;
    bool getIntValue(int64& value) override;
    bool setIntValue(int64 const& value) override;
};

class CGenCmdValue : public IGenValue {
public:
    using IGenValue::IGenValue;

    bool execute() override;
};

class CGenGroupValue : public IGenValue {
public:
    using IGenValue::IGenValue;

    bool isReadable() override { return true; }
    bool isWriteable() override { return false; }
};

class CGenRegValue : public IGenValue {
public:
    using IGenValue::IGenValue;

    bool getRegBuffer(uint8* buffer, int64 length) override;
    bool getRegLength(int64& length) override;
    bool setRegBuffer(uint8 const* buffer, int64 length) override;
};

class CGenStringValue : public IGenValue {
public:
    using IGenValue::IGenValue;

    bool getStringValue(std::string& value) override;
    bool setStringValue(std::string const& value) override;
    bool getMaxStringLen(uint32& length) override;
    bool getRegisterAddr(uint32& address) override;
};

// Camera memory in pieces of at most 532 bytes; the last piece is widened
// to whole 4-byte words. A write reads the widened word first, so that the
// bytes after the range keep their values.
bool readBlock(CGenProtocol* protocol, uint32 address, uint8* buffer, uint64 length);
bool writeBlock(CGenProtocol* protocol, uint32 address, uint8 const* buffer, uint64 length);

}  // namespace KLGenApi
