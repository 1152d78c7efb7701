#pragma once

// The node-value engine: one value object per node of a camera's device
// description. GenApi serves only as the parsed model (names, property texts,
// links, access and caching modes); every value is computed here from the
// node's properties, the camera's registers and memory (through the camera's
// CGenProtocol) and the values the SDK keeps itself.

#include "klsdk/GenProtocol.h"
#include "klsdk/KLSDKConfig.h"

#include "featurecore/PlainLinks.h"
#include "featurecore/Refusals.h"
#include "featurecore/ValueKinds.h"

#include "GenApi/Interfaces.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Corvane {
namespace GenIVoz {

typedef std::int64_t int64;
typedef std::uint64_t uint64;
typedef std::uint32_t uint32;

// Inner types: the top four bits give the family; 0x01000000 marks the
// kinds whose value lives in a register of their own.
enum EGenInnerType : std::int32_t {
    innerIntConverter = 0x10000001,
    innerIntReg = 0x11000002,
    innerIntSwissKnife = 0x10000003,
    innerInteger = 0x10000004,
    innerMaskedIntReg = 0x11000005,
    innerStructReg = 0x11000006,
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
    innerRegister = static_cast<std::int32_t>(0x80000001u),
    innerPort = static_cast<std::int32_t>(0x90000002u),
};

enum EGenFamily : std::int32_t {
    familyInt = 0x10000000,
    familyFloat = 0x20000000,
    familyEnum = 0x30000000,
    familyBool = 0x40000000,
    familyString = 0x50000000,
    familyCommand = 0x60000000,
    familyGroup = 0x70000000,
    familyRegister = static_cast<std::int32_t>(0x80000000u),
    familyPort = static_cast<std::int32_t>(0x90000000u),
};

std::int32_t const kRegisterBacked = 0x01000000;

// Error codes of the engine.
int const kErrRegisterAccess = 1;
int const kErrPropertyRead = 2;
int const kErrOutOfBound = 9;
int const kErrValue = 0x10000004;
int const kErrNoValueObject = 0x10000007;
int const kErrNotWritable = 0x1000000A;

// One enumeration entry as the parameter node copies it.
struct SEnumEntry {
    int64 value;
    char symbol[64];
    char description[256];
};

// The inner type of a "NodeType" text; 0 for a text outside the table.
std::int32_t innerTypeOf(std::string const& nodeType);

namespace Detail {
// Counts how deep the calls of one thread follow node references, so that a
// description whose references form a loop ends in a failure instead of
// exhausting the stack.
class CReferenceDepth {
public:
    CReferenceDepth();
    ~CReferenceDepth();
    CReferenceDepth(CReferenceDepth const&) = delete;
    CReferenceDepth& operator=(CReferenceDepth const&) = delete;
    bool tooDeep() const;
    // The references this thread has followed so far: the work a question
    // took, counted instead of timed.
    static std::uint64_t followed();
};
}  // namespace Detail

// Fails call as one made on a node of another kind: the last error names
// the call, the feature and the node's kind.
#define KLSDK_REFUSE_KIND(level, call)                                                                                 \
    do {                                                                                                               \
        KLSDK_FAIL((level), ::Corvane::GenIVoz::kErrValue, "%s\n",                                                     \
                   ::FeatureCore::wrongKindText((call), nodeName(), static_cast<std::uint32_t>(m_innerType)).c_str()); \
        return false;                                                                                                  \
    } while (0)

// Fails call on a feature that cannot be read, or written (with the code
// table's "cannot be written").
#define KLSDK_REFUSE_READ(call)                                                                                        \
    do {                                                                                                               \
        KLSDK_FAIL(::Corvane::GenIVoz::Detail::logLevelError, ::Corvane::GenIVoz::kErrValue, "%s\n",                   \
                   ::FeatureCore::notReadableText((call), nodeName()).c_str());                                        \
        return false;                                                                                                  \
    } while (0)
#define KLSDK_REFUSE_WRITE(call)                                                                                       \
    do {                                                                                                               \
        KLSDK_FAIL(::Corvane::GenIVoz::Detail::logLevelError, ::Corvane::GenIVoz::kErrNotWritable, "%s\n",             \
                   ::FeatureCore::notWritableText((call), nodeName()).c_str());                                        \
        return false;                                                                                                  \
    } while (0)

#define KLSDK_FOLLOW_REFERENCES(failure)                                                                               \
    ::Corvane::GenIVoz::Detail::CReferenceDepth referenceDepth_;                                                       \
    if (referenceDepth_.tooDeep())                                                                                     \
    return failure

class IGenValue : public FeatureCore::PlainLinked<IGenValue> {
public:
    IGenValue(GenApi::INode* node, CGenProtocol* protocol, std::int32_t innerType);
    virtual ~IGenValue();
    IGenValue(IGenValue const&) = delete;
    IGenValue& operator=(IGenValue const&) = delete;

    virtual bool getBoolValue(bool* value);
    virtual bool setBoolValue(bool value);
    virtual bool getIntValue(int64* value);
    virtual bool setIntValue(int64 const& value);
    virtual bool getIntIncrement(int64* increment);
    virtual bool getIntMaxMin(int64* max, int64* min);
    virtual bool getFloatValue(double* value);
    virtual bool setFloatValue(double value);
    virtual bool getFloatMaxMin(double* max, double* min);
    virtual bool isUnsigned(bool* answer);
    virtual bool getUnit(std::string* unit);
    virtual bool getEnumValue(int64* value);
    virtual bool getEnumValueSymbol(std::string* symbol);
    virtual bool setEnumValueBySymbol(std::string const& symbol);
    virtual bool setEnumValue(int64 value);
    virtual bool getEnumEntry(std::vector<SEnumEntry>& entries);
    virtual bool getEnumEntry(std::map<int64, std::string>& symbols);
    virtual bool getStringValue(std::string* value);
    virtual bool setStringValue(std::string const& value);
    virtual bool getMaxStringLen(uint32* length);
    virtual bool execute();
    virtual bool getRegBuffer(unsigned char* buffer, uint64 length);
    virtual bool getRegLength(uint64* length);
    virtual bool setRegBuffer(unsigned char const* buffer, uint64 length);
    virtual bool isReadable();
    virtual bool isWriteable();
    virtual bool getRegisterAddr(uint64* address);

    static IGenValue* createGenValue(GenApi::INode* node, CGenProtocol* protocol);
    static void updateValueByRawData(GenApi::INode* node, CGenProtocol* protocol, unsigned char const* data,
                                     uint64 length);
    // Edits text in place: "&gt;", then "&lt;", then "&amp;" decoded, each
    // pass until none is left (FeatureCore::decodeEntities).
    static void decodeEntities(std::string& text);

    std::int32_t getInnerType() const { return m_innerType; }
    std::int32_t getType() const
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_innerType) & 0xF0000000u);
    }
    GenApi::INode* getNode() const { return m_pNode; }
    CGenProtocol* getProtocol() const { return m_pProtocol; }

    bool hasProperty(char const* name) const;
    bool getPropertyAsString(char const* name, std::string* value) const;
    bool getPropertyAsInt64(char const* name, int64* value) const;
    bool getPropertyAsUInt32(char const* name, uint32* value) const;
    bool getPropertyAsUInt64(char const* name, uint64* value) const;
    bool getPropertyAsDouble(char const* name, double* value) const;
    bool getPropertyAttrs(char const* name, std::map<std::string, std::string>& attrs) const;
    IGenValue* createChildIfExist(std::string const& name) const;

    bool isAvailable();
    bool isImplemented();
    bool isInvalidate();
    int getRepresentation();
    void getReferenceParameter(std::set<GenApi::INode*>& nodes, GenApi::INode* start);

protected:
    std::string nodeName() const;
    // The node of a name in this node's map, and its value object.
    IGenValue* valueOfNodeNamed(std::string const& name) const;

    GenApi::INode* m_pNode;
    CGenProtocol* m_pProtocol;
    std::int32_t m_innerType;

private:
    friend class FeatureCore::SdkValueSite<IGenValue>;
    // Crossing runs of plain links (featurecore/PlainLinks.h): the value
    // objects other nodes reach are a run's last link.
    friend class FeatureCore::PlainLinked<IGenValue>;
    bool plainLinkCandidate() const { return m_innerType == innerInteger; }
    GenApi::INode* linkNode() const { return m_pNode; }
    IGenValue* linkedValue(GenApi::INode* node) const { return createGenValue(node, m_pProtocol); }
    bool testFlagNode(char const* property, char const* label, bool whenUnknown);
    GenApi::INode* getValueTerminalNode();
    void invalidateRegisterCache();
    bool writeable();
};

// A value object as the feature core's number kinds reach it: other nodes
// through their value objects, the camera through the protocol.
typedef FeatureCore::SdkValueSite<IGenValue> CValueSite;

class CGenIntValue : public IGenValue {
public:
    using IGenValue::IGenValue;
    ~CGenIntValue() override;

    bool getIntValue(int64* value) override;
    bool setIntValue(int64 const& value) override;
    bool getIntIncrement(int64* increment) override;
    bool getIntMaxMin(int64* max, int64* min) override;
    bool isUnsigned(bool* answer) override;
    bool getRegisterAddr(uint64* address) override;

    // The bit field of a masked register of 4 or 8 bytes.
    bool getMask32(std::uint32_t* mask, std::uint32_t* shift);
    bool getMask64(uint64* mask, std::uint32_t* shift);
};

class CGenFloatValue : public IGenValue {
public:
    using IGenValue::IGenValue;
    ~CGenFloatValue() override;

    bool getFloatValue(double* value) override;
    bool setFloatValue(double value) override;
    bool getFloatMaxMin(double* max, double* min) override;
    bool getUnit(std::string* unit) override;
    bool getRegisterAddr(uint64* address) override;
};

class CGenRegValue : public IGenValue {
public:
    using IGenValue::IGenValue;
    ~CGenRegValue() override;

    bool getRegBuffer(unsigned char* buffer, uint64 length) override;
    bool getRegLength(uint64* length) override;
    bool setRegBuffer(unsigned char const* buffer, uint64 length) override;
};

class CGenStringValue : public IGenValue {
public:
    using IGenValue::IGenValue;
    ~CGenStringValue() override;

    bool getStringValue(std::string* value) override;
    bool setStringValue(std::string const& value) override;
    bool getMaxStringLen(uint32* length) override;
    virtual bool getRegisterAddr(uint32* address);
    using IGenValue::getRegisterAddr;

    bool getReferenceNodeValue(std::string const& name, int64* value);
};

class CGenBoolValue : public IGenValue {
public:
    using IGenValue::IGenValue;
    ~CGenBoolValue() override;

    bool getBoolValue(bool* value) override;
    bool setBoolValue(bool value) override;
    bool getIntValue(int64* value) override;
    bool setIntValue(int64 const& value) override;
};

class CGenCmdValue : public IGenValue {
public:
    using IGenValue::IGenValue;
    ~CGenCmdValue() override;

    bool execute() override;
};

class CGenEnumValue : public IGenValue {
public:
    using IGenValue::IGenValue;
    ~CGenEnumValue() override;

    bool getEnumValue(int64* value) override;
    bool getEnumValueSymbol(std::string* symbol) override;
    bool setEnumValueBySymbol(std::string const& symbol) override;
    bool setEnumValue(int64 value) override;
    bool getEnumEntry(std::vector<SEnumEntry>& entries) override;
    bool getEnumEntry(std::map<int64, std::string>& symbols) override;

private:
    bool nodeCheck(char const* call);
    // The listed entries: (value, symbol, description) of every entry that is
    // implemented and available, walked inside one batch of reads.
    bool walkEntries(std::vector<SEnumEntry>* records, std::map<int64, std::string>* symbols);
};

class CGenGroupValue : public IGenValue {
public:
    using IGenValue::IGenValue;
    ~CGenGroupValue() override;

    bool isReadable() override;
    bool isWriteable() override;
};

}  // namespace GenIVoz
}  // namespace Corvane
