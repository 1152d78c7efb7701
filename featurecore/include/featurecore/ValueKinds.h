#pragma once

// The number kinds of the engine, computed once for both SDKs: integers
// (Integer, IntReg, MaskedIntReg, StructReg entries, IntSwissKnife,
// IntConverter) and floats (Float, FloatReg, SwissKnife, Converter): value,
// write, bounds, increment, sign and register address, from the node's
// elements, the camera's registers, the values kept on the host and the
// values of the nodes the elements name.
//
// Each SDK hands over its value object as a ValueSite: the core reaches
// other nodes, the camera and the host values through it, so that each SDK
// keeps its own value objects, guards and codes.

#include "GenApi/Interfaces.h"

#include <cstdint>
#include <map>
#include <string>

namespace FeatureCore {

// Levels of the SDKs' reports.
int const kReportError = 2;
int const kReportWarn = 3;

// Codes both SDKs give for the engine's failures.
int const kCodeRegisterAccess = 1;
int const kCodePropertyRead = 2;
int const kCodeValue = 0x10000004;
int const kCodeNoValueObject = 0x10000007;
int const kCodeNotWritable = 0x1000000A;

class ValueSite {
public:
    virtual GenApi::INode* node() const = 0;
    virtual std::uint32_t kind() const = 0;

    // The value of the node of that name in the node's map: an integer of
    // an integer or enumeration node; a float of a float node, or of any
    // other by its integer value.
    virtual bool readNamed(std::string const& name, std::int64_t& value) = 0;
    virtual bool readNamed(std::string const& name, double& value) = 0;
    // The kind (NodeKinds.h) of the child of that name, 0 for none; a
    // missing child is reported.
    virtual std::uint32_t childKind(std::string const& name) = 0;
    // The child of that name read and written in its own kind: an integer
    // child's value, bounds and increment, an enumeration child's entry
    // number, a float child's value and bounds. The engine converts
    // between kinds.
    virtual bool writeChild(std::string const& name, std::int64_t value) = 0;
    virtual bool writeChildEntry(std::string const& name, std::int64_t value) = 0;
    virtual bool writeChild(std::string const& name, double value) = 0;
    virtual bool childBounds(std::string const& name, std::int64_t& maximum, std::int64_t& minimum) = 0;
    virtual bool childBounds(std::string const& name, double& maximum, double& minimum) = 0;
    virtual bool childIncrement(std::string const& name, std::int64_t& increment) = 0;
    // The child's value as an integer, in any kind that has one.
    virtual bool readChild(std::string const& name, std::int64_t& value) = 0;
    virtual bool childIsUnsigned(std::string const& name, bool& isUnsigned) = 0;

    // The node's value kept on the host (written "Value" nodes, event and
    // chunk payloads); false for none.
    virtual bool hostValue(std::int64_t& value) = 0;
    virtual bool hostValue(double& value) = 0;
    virtual bool setHostValue(std::int64_t value) = 0;
    virtual bool setHostValue(double value) = 0;
    virtual bool hostValue(bool& value) = 0;
    virtual bool setHostValue(bool value) = 0;

    // One register of the camera, 4 or 8 bytes, its bytes taken in the
    // camera's order as a number, the first byte the most significant.
    virtual bool readRegister(std::uint64_t address, unsigned length, std::uint64_t& value) = 0;
    virtual bool writeRegister(std::uint64_t address, unsigned length, std::uint64_t value) = 0;

    // A failure with its code, or a line of the log (code 0), at level.
    virtual void report(int level, int code, std::string const& text) = 0;

protected:
    ~ValueSite() = default;
};

// The site of an SDK's value object class Value. Each SDK defines the
// members for its own class; the class befriends this one.
template <class Value>
class SdkValueSite final : public ValueSite {
public:
    explicit SdkValueSite(Value& value) : m_value(value) {}

    GenApi::INode* node() const override;
    std::uint32_t kind() const override;
    bool readNamed(std::string const& name, std::int64_t& value) override;
    bool readNamed(std::string const& name, double& value) override;
    std::uint32_t childKind(std::string const& name) override;
    bool writeChild(std::string const& name, std::int64_t value) override;
    bool writeChildEntry(std::string const& name, std::int64_t value) override;
    bool writeChild(std::string const& name, double value) override;
    bool childBounds(std::string const& name, std::int64_t& maximum, std::int64_t& minimum) override;
    bool childBounds(std::string const& name, double& maximum, double& minimum) override;
    bool childIncrement(std::string const& name, std::int64_t& increment) override;
    bool readChild(std::string const& name, std::int64_t& value) override;
    bool childIsUnsigned(std::string const& name, bool& isUnsigned) override;
    bool hostValue(std::int64_t& value) override;
    bool hostValue(double& value) override;
    bool setHostValue(std::int64_t value) override;
    bool setHostValue(double value) override;
    bool hostValue(bool& value) override;
    bool setHostValue(bool value) override;
    bool readRegister(std::uint64_t address, unsigned length, std::uint64_t& value) override;
    bool writeRegister(std::uint64_t address, unsigned length, std::uint64_t value) override;
    void report(int level, int code, std::string const& text) override;

private:
    // The child of that name; none is reported.
    Value* child(std::string const& name);
    Value& m_value;
};

// Numbers in description elements, decimal or 0x-hexadecimal: 1 for a
// number, 0 for a text that does not begin with one and -1 for an empty
// text (value then stays as it was).
int scanInt64(std::string const& text, std::int64_t& value);
int scanDouble(std::string const& text, double& value);

// A property's text; false when the node has none.
bool propertyText(GenApi::INode* node, char const* name, std::string& text);
// A property read as a number: false when missing or not a number.
bool propertyInt64(GenApi::INode* node, char const* name, std::int64_t& value);
bool propertyDouble(GenApi::INode* node, char const* name, double& value);
// A property's attributes paired with its values (Enumeration.h's
// pairAttributes); a property that pairs neither way is reported.
bool propertyPairs(ValueSite& site, char const* name, std::map<std::string, std::string>& pairs);

// The bit field of a MaskedIntReg or a StructReg entry in its register of
// length bytes: "Bit", or "MSB" and "LSB" in either order, numbered from
// the register's most significant bit in a big-endian register and from
// its least significant bit in a little-endian one.
struct BitField {
    std::uint64_t mask;
    unsigned shift;
    unsigned width;
};
enum EBitField { noField = 0, fieldFound = 1, fieldOutside = 2 };
int bitField(GenApi::INode* node, unsigned length, BitField& field);
// The field's value of a register, signed within the field's width.
std::int64_t fieldOf(std::uint64_t reg, BitField const& field, bool isSigned);
// The register with value in its field, the other bits kept: a negative
// value within a signed field's range as its two's complement, any other
// value beyond the field clamped to its largest.
std::uint64_t withField(std::uint64_t reg, BitField const& field, std::int64_t value, bool isSigned);

// Whether the node's "Sign" makes it signed (any text but "Unsigned").
bool signedBySign(GenApi::INode* node);
// Whether its "Endianess" is "LittleEndian".
bool littleEndian(GenApi::INode* node);

// The formula in element over the node's "pVariable" values (0 for a
// variable that cannot be read), with FROM and TO set when fromTo is given.
// result is written in any case; false when the element is missing or the
// formula fails.
bool evaluateFormula(ValueSite& site, char const* element, std::int64_t& result, std::int64_t const* fromTo);
bool evaluateFormula(ValueSite& site, char const* element, double& result, double const* fromTo);

// The register address: "Address", plus the value of the node "pAddress"
// names, plus for every "pIndex" whose attribute names an "IndexOffset"
// node that node's value times the index. False when neither "Address"
// nor "pAddress" gave one.
bool registerAddress(ValueSite& site, std::uint64_t& address);

// The integer kinds.
bool readInt(ValueSite& site, std::int64_t& value);
bool writeInt(ValueSite& site, std::int64_t value);
bool intIncrement(ValueSite& site, std::int64_t& increment);
bool intBounds(ValueSite& site, std::int64_t& maximum, std::int64_t& minimum);
bool intIsUnsigned(ValueSite& site, bool& isUnsigned);

// The float kinds. A FloatReg of 4 bytes holds a single, of 8 a double.
bool readFloat(ValueSite& site, double& value);
bool writeFloat(ValueSite& site, double value);
bool floatBounds(ValueSite& site, double& maximum, double& minimum);

// Booleans: the "pValue" child's integer, true at "OnValue" when the node
// names one, else at any value but 0, written as "OnValue" or "OffValue"
// (1 or 0 without them); or a "Value" held on the host once written.
bool readBool(ValueSite& site, bool& value);
bool writeBool(ValueSite& site, bool value);

// A command writes "CommandValue", or the value of the node
// "pCommandValue" names, to its "pValue" child.
bool executeCommand(ValueSite& site);

}  // namespace FeatureCore
