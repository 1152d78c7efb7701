/*
 * Works out the values of feature nodes from the properties in their descriptions. The readers and
 * writers switch on the kind of the site's node and then take a value kept by the host, follow a
 * named node, evaluate a formula or access a register. A register read finds the address and
 * length, fetches the raw bytes, puts them in order and takes out the bit field; a write goes the
 * other way. ValueSite supplies the node, its neighbours, the registers and the reports, so no
 * state is kept here between calls.
 */
#include "featurecore/ValueKinds.h"

#include "featurecore/Enumeration.h"
#include "featurecore/Formula.h"
#include "featurecore/NodeKinds.h"
#include "featurecore/Refusals.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace FeatureCore {

namespace {

// Asks for a digit after the x, so a bare 0x is read as the decimal number 0. The order of the
// tests matters: a later character is looked at only when the earlier ones matched, which keeps p
// within its string.
bool isHexPrefix(char const* p)
{
    return p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]));
}

std::string nameOf(ValueSite& site)
{
    GenApi::INode* const node = site.node();
    return node ? node->GetName(false).str() : std::string();
}

std::string format(char const* pattern, ...)
{
    va_list args;
    // The first vsnprintf uses up args, so a copy is taken beforehand for the second. The first
    // call finds the size, the second fills the string and puts its terminator where the string
    // already has one. A pattern that cannot be formatted gives an empty string.
    va_start(args, pattern);
    va_list again;
    va_copy(again, args);
    int const size = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(&text[0], text.size() + 1, pattern, again);
    va_end(again);
    return text;
}

bool hasProperty(GenApi::INode* node, char const* name)
{
    std::string unused;
    return propertyText(node, name, unused);
}

// The child of that name written, its bounds and its increment taken,
// converted to and from its own kind: a float as an integer rounds halves
// away from zero, a float's bounds as integers are truncated.
bool writeToChild(ValueSite& site, std::string const& name, std::int64_t value)
{
    // An enumeration takes the number as the value of one of its entries. Children of other
    // families than these two are refused, so an integer is not written to a float child from
    // here.
    std::uint32_t const family = familyOf(site.childKind(name));
    if (family == familyEnumeration)
        return site.writeChildEntry(name, value);
    return family == familyInteger && site.writeChild(name, value);
}

bool writeToChild(ValueSite& site, std::string const& name, double value)
{
    // A kind of 0 means the child is not known and nothing is written. Children other than floats
    // get the rounded integer: 2.5 is written as 3 and -2.5 as -3.
    std::uint32_t const kind = site.childKind(name);
    if (familyOf(kind) == familyFloat)
        return site.writeChild(name, value);
    return kind != 0 && site.writeChild(name, truncateToInt64(std::round(value)));
}

bool boundsOfChild(ValueSite& site, std::string const& name, std::int64_t& maximum, std::int64_t& minimum)
{
    std::uint32_t const family = familyOf(site.childKind(name));
    if (family == familyInteger)
        return site.childBounds(name, maximum, minimum);
    // The float bounds are fetched into locals, so the caller's maximum and minimum change only
    // when the child had both. Bounds of 0.5 and 9.9 become 0 and 9.
    double high = 0, low = 0;
    if (family != familyFloat || !site.childBounds(name, high, low))
        return false;
    maximum = truncateToInt64(high);
    minimum = truncateToInt64(low);
    return true;
}

// The counterpart for float features. An integer bound beyond 2^53 may be rounded here, as a
// double holds no more than 53 significant bits.
bool boundsOfChild(ValueSite& site, std::string const& name, double& maximum, double& minimum)
{
    std::uint32_t const family = familyOf(site.childKind(name));
    if (family == familyFloat)
        return site.childBounds(name, maximum, minimum);
    std::int64_t high = 0, low = 0;
    if (family != familyInteger || !site.childBounds(name, high, low))
        return false;
    maximum = static_cast<double>(high);
    minimum = static_cast<double>(low);
    return true;
}

// Reverses the lowest length bytes and drops those above: 0x11223344 with length 4 becomes
// 0x44332211. Doing it twice restores the value, so reading and writing share it. The length must
// not exceed 8, or the shift would leave the 64 bits.
std::uint64_t swapBytes(std::uint64_t value, unsigned length)
{
    std::uint64_t swapped = 0;
    for (unsigned i = 0; i < length; ++i)
        swapped = (swapped << 8) | ((value >> (8 * i)) & 0xFF);
    return swapped;
}

// The register length: "Length", else the value of the node "pLength"
// names, else 4.
std::int64_t registerLength(ValueSite& site)
{
    // A Length that is present but blank counts as found and leaves 0, which supportedLength
    // refuses. A Length that holds no number falls through to pLength.
    std::int64_t length = 0;
    if (propertyInt64(site.node(), "Length", length))
        return length;
    std::string name;
    if (propertyText(site.node(), "pLength", name) && site.readNamed(name, length))
        return length;
    return 4;
}

// Applies to registers on the Device port. Values kept by the host return from readRaw before this
// test, so their length may be another one.
bool supportedLength(ValueSite& site, std::int64_t length)
{
    if (length == 4 || length == 8)
        return true;
    site.report(kReportError, 0,
                format("Length:[%" PRId64 "] is not Support for parameter(%s).\n", length, nameOf(site).c_str()));
    return false;
}

// The register's value in host order; a node on another port than
// "Device" gives what the host keeps for it (event and chunk payloads).
bool readRaw(ValueSite& site, std::uint64_t address, std::int64_t length, std::uint64_t& raw, bool& kept)
{
    std::string port;
    if (!propertyText(site.node(), "pPort", port)) {
        site.report(kReportWarn, 0, format("no pPort property found in this parameter(%s).\n", nameOf(site).c_str()));
        return false;
    }
    // kept tells the caller that raw came from the host. Such a value is already a number in host
    // order, so it skips the length test, the register access and the byte swap.
    kept = port != "Device";
    if (kept) {
        std::int64_t stored = 0;
        if (!site.hostValue(stored)) {
            site.report(kReportWarn, 0,
                        format("port is %s, parameter(%s) not available now.\n", port.c_str(), nameOf(site).c_str()));
            return false;
        }
        raw = static_cast<std::uint64_t>(stored);
        return true;
    }
    if (!supportedLength(site, length))
        return false;
    unsigned const bytes = static_cast<unsigned>(length);
    if (!site.readRegister(address, bytes, raw)) {
        site.report(kReportWarn, kCodeRegisterAccess,
                    format("fail to get register value for parameter:%s\n", nameOf(site).c_str()));
        return false;
    }
    // Only a node marked LittleEndian is swapped, since readRegister hands over the bytes as a
    // big-endian number. A little-endian 1 in four bytes arrives as 0x01000000 and becomes 1.
    if (littleEndian(site.node()))
        raw = swapBytes(raw, bytes);
    return true;
}

// Mirrors readRaw, but takes the Device port only: values kept for event and chunk ports can be
// read through a register node and not written through it.
bool writeRaw(ValueSite& site, std::uint64_t address, std::int64_t length, std::uint64_t raw)
{
    std::string port;
    if (!propertyText(site.node(), "pPort", port) || port != "Device") {
        site.report(kReportWarn, 0, "port is not Device, not available, can not be set.\n");
        return false;
    }
    if (!supportedLength(site, length))
        return false;
    unsigned const bytes = static_cast<unsigned>(length);
    // Cuts off the sign bits of a negative value that do not fit the register: -1 becomes
    // 0xFFFFFFFF for four bytes. Eight bytes are left out because shifting a 64-bit value by 64 is
    // undefined.
    if (bytes < 8)
        raw &= (std::uint64_t(1) << (8 * bytes)) - 1;
    return site.writeRegister(address, bytes, littleEndian(site.node()) ? swapBytes(raw, bytes) : raw);
}

// A register of 4 bytes or fewer holds a signed value in its top bit when
// its "Sign" says so.
std::int64_t widened(std::uint64_t raw, std::int64_t length, bool isSigned)
{
    if (length >= 8 || length < 1)
        return static_cast<std::int64_t>(raw);
    // With length 4, raw 0xFFFFFFFE has its top bit set, so it gives 0xFFFFFFFE - 0x100000000 = -2
    // when signed and 4294967294 when not. Bits above the register are cleared first.
    unsigned const bits = static_cast<unsigned>(length) * 8;
    std::uint64_t const top = std::uint64_t(1) << (bits - 1);
    raw &= (top << 1) - 1;
    return isSigned && (raw & top) ? static_cast<std::int64_t>(raw) - static_cast<std::int64_t>(top << 1)
                                   : static_cast<std::int64_t>(raw);
}

bool fieldOfNode(ValueSite& site, std::int64_t length, BitField& field, bool& found)
{
    // A length outside 1 to 8 is passed as 0, for which bitField finds that a described field lies
    // outside. A node without a field is no error: the result is true with found set to false.
    int const state = bitField(site.node(), length >= 1 && length <= 8 ? static_cast<unsigned>(length) : 0, field);
    if (state == fieldOutside) {
        site.report(kReportError, kCodeValue,
                    format("the bit field of parameter(%s) lies outside its %" PRId64 "-byte register.\n",
                           nameOf(site).c_str(), length));
        return false;
    }
    found = state == fieldFound;
    return true;
}

bool readRegisterInt(ValueSite& site, std::int64_t& value)
{
    std::uint64_t address = 0;
    if (!registerAddress(site, address))
        return false;
    std::int64_t const length = registerLength(site);
    std::uint64_t raw = 0;
    bool kept = false;
    if (!readRaw(site, address, length, raw, kept))
        return false;
    bool const isSigned = signedBySign(site.node());
    // An IntReg is read whole, so its bit properties are ignored. A value kept by the host has
    // already been stored as a signed 64-bit number and is not widened again. The other register
    // kinds go on to take out their field.
    if (site.kind() == kindIntReg) {
        value = kept ? static_cast<std::int64_t>(raw) : widened(raw, length, isSigned);
        return true;
    }
    BitField field{};
    bool hasField = false;
    if (!fieldOfNode(site, length, field, hasField))
        return false;
    value = hasField ? fieldOf(raw, field, isSigned) : static_cast<std::int64_t>(raw);
    return true;
}

bool writeRegisterInt(ValueSite& site, std::int64_t value)
{
    std::uint64_t address = 0;
    if (!registerAddress(site, address))
        return false;
    std::int64_t const length = registerLength(site);
    std::uint64_t raw = static_cast<std::uint64_t>(value);
    if (site.kind() != kindIntReg) {
        BitField field{};
        bool hasField = false;
        if (!fieldOfNode(site, length, field, hasField))
            return false;
        // A field shares its register with other bits, so the present content is read and merged,
        // and the write is refused when that read fails. Otherwise the neighbouring bits would be
        // overwritten with made-up values. The read and the write are two separate accesses, so a
        // caller must keep other writers of the same register away in between.
        if (hasField) {
            std::uint64_t current = 0;
            bool kept = false;
            if (!readRaw(site, address, length, current, kept)) {
                site.report(kReportError, 0, format("maskResume fail for parameter(%s).\n", nameOf(site).c_str()));
                return false;
            }
            raw = withField(current, field, value, signedBySign(site.node()));
        }
    }
    return writeRaw(site, address, length, raw);
}

bool readRegisterFloat(ValueSite& site, double& value)
{
    std::uint64_t address = 0;
    if (!registerAddress(site, address))
        return false;
    std::int64_t const length = registerLength(site);
    std::uint64_t raw = 0;
    bool kept = false;
    if (!readRaw(site, address, length, raw, kept))
        return false;
    // The bits are copied, not converted: 0x3F800000 in four bytes is 1.0. memcpy is used because
    // reading the integer through a float pointer is undefined. A length other than 8 is taken as
    // single precision.
    if (length == 8) {
        std::memcpy(&value, &raw, sizeof value);
    } else {
        std::uint32_t const bits = static_cast<std::uint32_t>(raw);
        float single;
        std::memcpy(&single, &bits, sizeof single);
        value = single;
    }
    return true;
}

bool writeRegisterFloat(ValueSite& site, double value)
{
    std::uint64_t address = 0;
    if (!registerAddress(site, address))
        return false;
    std::int64_t const length = registerLength(site);
    std::uint64_t raw = 0;
    if (length == 8) {
        std::memcpy(&raw, &value, sizeof raw);
    } else {
        // A four-byte register holds single precision, so the value read back can differ from the
        // one written: 0.1 returns as about 0.100000001. Compare with a tolerance after such a
        // write.
        float const single = static_cast<float>(value);
        std::uint32_t bits;
        std::memcpy(&bits, &single, sizeof bits);
        raw = bits;
    }
    return writeRaw(site, address, length, raw);
}

// The index tables of an Integer or a Float: "pIndex" names the index,
// "ValueIndexed" (or "pValueIndexed") the value of each index, "ValueDefault"
// (or "pValueDefault") that of any other.
std::string indexKey(std::int64_t index) { return format("%" PRId64, index); }
// A float index is cut to a whole number so that it matches the table's keys: 2.7 looks up 2.
// These overloads let the templates below serve integers and doubles alike.
std::string indexKey(double index) { return indexKey(truncateToInt64(index)); }
int scanNumber(std::string const& text, std::int64_t& value) { return scanInt64(text, value); }
int scanNumber(std::string const& text, double& value) { return scanDouble(text, value); }

// Reads the index node first, then looks up its number in the table of direct values or, failing
// that, of node names. The two tables are not mixed: when ValueIndexed exists, pValueIndexed is
// not consulted.
template <class Number>
bool readIndexed(ValueSite& site, Number& value)
{
    GenApi::INode* const node = site.node();
    std::string name;
    propertyText(node, "pIndex", name);
    Number index = 0;
    if (!site.readNamed(name, index)) {
        site.report(kReportWarn, kCodeValue,
                    format("fail to get pIndex value for this node(%s).\n", nameOf(site).c_str()));
        return false;
    }
    bool const direct = hasProperty(node, "ValueIndexed");
    if (!direct && !hasProperty(node, "pValueIndexed"))
        return false;
    std::map<std::string, std::string> table;
    propertyPairs(site, direct ? "ValueIndexed" : "pValueIndexed", table);
    auto const entry = table.find(indexKey(index));
    // An entry that is found settles the result: if its text is no number or its node cannot be
    // read, the read fails and does not move on to the default.
    if (entry != table.end())
        return direct ? scanNumber(entry->second, value) == 1 : site.readNamed(entry->second, value);
    std::string text;
    if (propertyText(node, "ValueDefault", text))
        return scanNumber(text, value) != 0;
    return propertyText(node, "pValueDefault", text) && site.readNamed(text, value);
}

// The index whose entry holds value, the first in the order of the index
// texts; entries are compared as numbers.
template <class Number>
bool writeIndexed(ValueSite& site, Number value, std::string const& valueText)
{
    GenApi::INode* const node = site.node();
    bool const direct = hasProperty(node, "ValueIndexed");
    std::map<std::string, std::string> table;
    if (direct || hasProperty(node, "pValueIndexed"))
        propertyPairs(site, direct ? "ValueIndexed" : "pValueIndexed", table);
    // What gets written is the index, not the table. With entries 0 for 100 and 1 for 200, writing
    // 200 sets the node named by pIndex to 1. Keys are ordered as texts, so when 10 and 2 hold the
    // same value, 10 comes first. Entries that cannot be read are passed over, and doubles must be
    // exactly equal.
    for (auto const& entry : table) {
        Number held = 0;
        bool const read = direct ? scanNumber(entry.second, held) == 1 : site.readNamed(entry.second, held);
        if (read && held == value) {
            Number index = 0;
            scanNumber(entry.first, index);
            std::string indexNode;
            propertyText(node, "pIndex", indexNode);
            return writeToChild(site, indexNode, index);
        }
    }
    site.report(
        kReportError, kCodeValue,
        format("no matched index found for this value(%s), node=%s.\n", valueText.c_str(), nameOf(site).c_str()));
    return false;
}

// The overloads choose the arithmetic by the type of the result: integer features set and evaluate
// integers, float features doubles.
void setVariable(Formula& formula, char const* name, std::int64_t value) { formula.setInt(name, value); }
void setVariable(Formula& formula, char const* name, double value) { formula.setDouble(name, value); }
void evaluateAs(Formula& formula, std::int64_t& result) { result = formula.evalInt(); }
void evaluateAs(Formula& formula, double& result) { result = formula.evalDouble(); }

// Evaluates the formula in the property called element and assigns result even when false is
// returned, so callers must look at the return value before using it. A missing element or a
// formula state other than formulaOk gives false.
template <class Number>
bool evaluate(ValueSite& site, char const* element, Number& result, Number const* fromTo)
{
    std::string text;
    bool const exists = propertyText(site.node(), element, text);
    Formula formula(decodeEntities(text).c_str());
    std::map<std::string, std::string> variables;
    propertyPairs(site, "pVariable", variables);
    for (auto const& variable : variables) {
        // A variable that cannot be read counts as 0 and does not by itself make the evaluation
        // fail.
        Number value = 0;
        if (!site.readNamed(variable.second, value))
            value = 0;
        setVariable(formula, variable.first.c_str(), value);
    }
    // The input is set under both names, so one function serves FormulaFrom, which refers to TO,
    // and FormulaTo, which refers to FROM. Plain formulas pass null and get neither.
    if (fromTo) {
        setVariable(formula, "FROM", *fromTo);
        setVariable(formula, "TO", *fromTo);
    }
    evaluateAs(formula, result);
    return exists && formula.state() == formulaOk;
}

void refuseKind(ValueSite& site, char const* call)
{
    site.report(kReportError, kCodeValue, wrongKindText(call, nameOf(site), site.kind()) + "\n");
}

}  // namespace

// Returns 1 for a number, 0 for text that does not start with one and -1 for blank text; value is
// changed only with 1. Text after the digits is ignored, so "12 ms" gives 12, and a leading zero
// does not mean octal: "010" gives 10.
int scanInt64(std::string const& text, std::int64_t& value)
{
    char const* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (!*p)
        return -1;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int base = 10;
    if (isHexPrefix(p)) {
        base = 16;
        p += 2;
    }
    // strtoull would skip spaces and take a sign of its own, so texts such as "--5" or "- 5" are
    // turned away here, before it sees them.
    if (!std::isxdigit(static_cast<unsigned char>(*p)) || (base == 10 && !std::isdigit(static_cast<unsigned char>(*p))))
        return 0;
    // The number is built unsigned, which lets 0xFFFFFFFFFFFFFFFF become -1 and allows the
    // smallest int64, whose magnitude does not fit a positive int64. Magnitudes beyond 64 bits are
    // held at the largest unsigned value by strtoull.
    std::uint64_t const magnitude = std::strtoull(p, nullptr, base);
    value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return 1;
}

// Uses the return codes of scanInt64 and likewise leaves value alone unless it returns 1.
int scanDouble(std::string const& text, double& value)
{
    char const* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (!*p)
        return -1;
    char const* digits = p + ((*p == '+' || *p == '-') ? 1 : 0);
    // Hexadecimal text goes through the integer scan, so it means the same for both types:
    // 0xFFFFFFFFFFFFFFFF is -1 here too, where strtod would give about 1.8e19.
    if (isHexPrefix(digits)) {
        std::int64_t integer = 0;
        if (scanInt64(p, integer) != 1)
            return 0;
        value = static_cast<double>(integer);
        return 1;
    }
    char* end = nullptr;
    double const parsed = std::strtod(p, &end);
    if (end == p)
        return 0;
    value = parsed;
    return 1;
}

// Leaves text unchanged when the property is missing or the node is null. Callers use this to try
// one property after another with the same variable.
bool propertyText(GenApi::INode* node, char const* name, std::string& text)
{
    GenIVoz::gcstring value, attribute;
    if (!node || !name || !node->GetProperty(name, value, attribute))
        return false;
    text = value.str();
    return true;
}

// Blank text also returns true but leaves value as it was, so callers must set value before the
// call. Only a missing property or text that is not a number gives false.
bool propertyInt64(GenApi::INode* node, char const* name, std::int64_t& value)
{
    std::string text;
    return propertyText(node, name, text) && scanInt64(text, value) != 0;
}

bool propertyDouble(GenApi::INode* node, char const* name, double& value)
{
    std::string text;
    return propertyText(node, name, text) && scanDouble(text, value) != 0;
}

bool propertyPairs(ValueSite& site, char const* name, std::map<std::string, std::string>& pairs)
{
    GenApi::INode* const node = site.node();
    GenIVoz::gcstring value, attribute;
    // A missing property returns false without a report, as it is often optional; lists that
    // pairAttributes cannot match up are reported.
    if (!node || !name || !node->GetProperty(name, value, attribute))
        return false;
    unsigned count = 0;
    if (!pairAttributes(value.str(), attribute.str(), pairs, count)) {
        site.report(kReportError, kCodeValue,
                    format("property(%s) for node(%s) may be wrong defined, because totol count=%u.\n", name,
                           nameOf(site).c_str(), count));
        return false;
    }
    return true;
}

// Bit stands for a field of one bit and goes before MSB and LSB, which may come in either order.
// The field is filled only when fieldFound is returned. A length of 0 leaves no room, so a
// described field is then outside.
int bitField(GenApi::INode* node, unsigned length, BitField& field)
{
    std::int64_t msb = 0, lsb = 0;
    if (propertyInt64(node, "Bit", lsb))
        msb = lsb;
    else if (!propertyInt64(node, "MSB", msb) || !propertyInt64(node, "LSB", lsb))
        return noField;
    std::int64_t const bits = static_cast<std::int64_t>(length) * 8;
    std::int64_t const low = msb < lsb ? msb : lsb;
    std::int64_t const high = msb < lsb ? lsb : msb;
    if (low < 0 || high >= bits)
        return fieldOutside;
    field.width = static_cast<unsigned>(high - low + 1);
    // Big-endian descriptions count bits from the top of the register, little-endian ones from the
    // bottom. In four bytes, bits 24 to 31 have width 8 and give shift 31 - 31 = 0 and mask 0xFF
    // for big-endian, but shift 24 and mask 0xFF000000 for little-endian.
    field.shift = static_cast<unsigned>(littleEndian(node) ? low : bits - 1 - high);
    // A width of 64 is handled apart because shifting by 64 is undefined.
    std::uint64_t const ones = field.width >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << field.width) - 1;
    field.mask = ones << field.shift;
    return fieldFound;
}

std::int64_t fieldOf(std::uint64_t reg, BitField const& field, bool isSigned)
{
    std::uint64_t const bits = (reg & field.mask) >> field.shift;
    if (field.width >= 64 || !isSigned)
        return static_cast<std::int64_t>(bits);
    // For a field of width 4 holding 0xE, top is 8 and is set, so the signed value is 14 - 16 =
    // -2; unsigned it is 14.
    std::uint64_t const top = std::uint64_t(1) << (field.width - 1);
    return bits & top ? static_cast<std::int64_t>(bits) - static_cast<std::int64_t>(top << 1)
                      : static_cast<std::int64_t>(bits);
}

// Replaces the field's bits in reg and keeps the rest. In an unsigned field of width 4 a value of
// 20 is held at 15. In a signed one -8 fits, since 7 < 15 / 2 + 1, and is stored as binary 1000.
// Adding 1 before the minus keeps the smallest int64 from overflowing.
std::uint64_t withField(std::uint64_t reg, BitField const& field, std::int64_t value, bool isSigned)
{
    std::uint64_t const largest = field.mask >> field.shift;
    std::uint64_t bits = static_cast<std::uint64_t>(value);
    // The signed range reaches down to -(largest + 1) / 2.
    bool const fitsNegative = isSigned && value < 0 && static_cast<std::uint64_t>(-(value + 1)) < largest / 2 + 1;
    if (fitsNegative)
        bits &= largest;
    else if (bits > largest)
        bits = largest;
    return (reg & ~field.mask) | ((bits << field.shift) & field.mask);
}

// Without a Sign the value is unsigned; a text other than Unsigned makes it signed.
bool signedBySign(GenApi::INode* node)
{
    std::string sign;
    return propertyText(node, "Sign", sign) && sign != "Unsigned";
}

// The property name follows the spelling of the GenICam element and must stay so, or LittleEndian
// would not be found. A node without it counts as big-endian.
bool littleEndian(GenApi::INode* node)
{
    std::string order;
    return propertyText(node, "Endianess", order) && order == "LittleEndian";
}

bool evaluateFormula(ValueSite& site, char const* element, std::int64_t& result, std::int64_t const* fromTo)
{
    return evaluate(site, element, result, fromTo);
}

bool evaluateFormula(ValueSite& site, char const* element, double& result, double const* fromTo)
{
    return evaluate(site, element, result, fromTo);
}

bool registerAddress(ValueSite& site, std::uint64_t& address)
{
    GenApi::INode* const node = site.node();
    std::int64_t base = 0;
    bool const hasAddress = propertyInt64(node, "Address", base);
    std::string name;
    std::int64_t offset = 0;
    bool const hasOffset = propertyText(node, "pAddress", name) && site.readNamed(name, offset);
    // Adds the fixed address, the offset read from the node in pAddress and, below, index times
    // step. Address 0x100, offset 0x20, index 3 and step 4 give 0x12C. The sum is unsigned, so a
    // negative offset wraps around and acts as a subtraction.
    address = static_cast<std::uint64_t>(hasAddress ? base : 0) + static_cast<std::uint64_t>(hasOffset ? offset : 0);
    std::map<std::string, std::string> indexes;
    if (hasProperty(node, "pIndex") && propertyPairs(site, "pIndex", indexes)) {
        for (auto const& entry : indexes) {
            // The key of an index pair names the node that gives the step, and its value names the
            // node that gives the index. Pairs whose key lacks IndexOffset add nothing.
            if (entry.first.find("IndexOffset") == std::string::npos)
                continue;
            std::int64_t index = 0, step = 0;
            if (!site.readNamed(entry.second, index)) {
                site.report(kReportError, 0, format("getReferenceNodeValue %s error\n", entry.second.c_str()));
                continue;
            }
            if (site.readNamed(entry.first, step))
                address += static_cast<std::uint64_t>(step) * static_cast<std::uint64_t>(index);
        }
    }
    // An index alone makes no address: without a readable Address or pAddress the register cannot
    // be reached.
    return hasAddress || hasOffset;
}

bool readInt(ValueSite& site, std::int64_t& value)
{
    GenApi::INode* const node = site.node();
    std::string name;
    switch (site.kind()) {
    case kindInteger:
        // The number in the description is a start value: once the host has set one, hostValue
        // answers and the description is not asked.
        if (hasProperty(node, "Value"))
            return site.hostValue(value) || propertyInt64(node, "Value", value);
        if (propertyText(node, "pValue", name))
            return site.readNamed(name, value);
        if (hasProperty(node, "pIndex"))
            return readIndexed(site, value);
        site.report(kReportWarn, kCodeValue,
                    format("may be unknow label found for this node(%s).\n", nameOf(site).c_str()));
        return false;
    // Reads the raw number behind the converter first and turns it into the feature's value;
    // writeInt goes the opposite way through FormulaTo.
    case kindIntConverter: {
        std::int64_t raw = 0;
        if (!propertyText(node, "pValue", name) || !site.readNamed(name, raw))
            return false;
        return evaluateFormula(site, "FormulaFrom", value, &raw);
    }
    case kindIntSwissKnife: return evaluateFormula(site, "Formula", value, nullptr);
    case kindIntReg:
    case kindMaskedIntReg:
    case kindStructReg: return readRegisterInt(site, value);
    default: refuseKind(site, "getIntValue"); return false;
    }
}

// Checks the fixed limits, then sends the value to where the node keeps it: another node, the
// host, an index or a register. Limits given through pMax or pMin are not looked at here, so
// callers that need them must ask intBounds beforehand.
bool writeInt(ValueSite& site, std::int64_t value)
{
    GenApi::INode* const node = site.node();
    // A limit written into the description is a promise to the camera: a
    // value beyond it is refused before anything is stored or written.
    std::int64_t limit = 0;
    if ((propertyInt64(node, "Max", limit) && value > limit) || (propertyInt64(node, "Min", limit) && value < limit)) {
        site.report(kReportError, kCodeValue,
                    format("value(%" PRId64 ") is out of range for node(%s), limit=%" PRId64 ".\n", value,
                           nameOf(site).c_str(), limit));
        return false;
    }
    std::string name;
    switch (site.kind()) {
    case kindInteger:
        if (propertyText(node, "pValue", name))
            return writeToChild(site, name, value);
        if (hasProperty(node, "Value"))
            return site.setHostValue(value);
        if (hasProperty(node, "pIndex"))
            return writeIndexed(site, value, indexKey(value));
        site.report(kReportWarn, kCodeValue,
                    format("may be unknow label found for this node(%s).\n", nameOf(site).c_str()));
        return false;
    // The limits above were compared with the feature's value and not with raw. The formula runs
    // before the child is touched, so a failed evaluation writes nothing.
    case kindIntConverter: {
        std::int64_t raw = 0;
        if (!propertyText(node, "pValue", name) || !evaluateFormula(site, "FormulaTo", raw, &value))
            return false;
        return writeToChild(site, name, raw);
    }
    case kindIntSwissKnife: {
        std::string formula;
        propertyText(node, "Formula", formula);
        site.report(kReportError, kCodeNotWritable,
                    format("can not set value for IntSwissKnife parameter. formula=%s\n", formula.c_str()));
        return false;
    }
    case kindIntReg:
    case kindMaskedIntReg:
    case kindStructReg: return writeRegisterInt(site, value);
    default: refuseKind(site, "setIntValue"); return false;
    }
}

// Asks for the node's own Inc, then pInc, then the increment of an integer child behind pValue. A
// pInc that is present but cannot be read gives false and is not replaced by the child's.
bool intIncrement(ValueSite& site, std::int64_t& increment)
{
    GenApi::INode* const node = site.node();
    if (propertyInt64(node, "Inc", increment))
        return true;
    std::string name;
    if (propertyText(node, "pInc", name))
        return site.readNamed(name, increment);
    return propertyText(node, "pValue", name) && familyOf(site.childKind(name)) == familyInteger &&
           site.childIncrement(name, increment);
}

bool intBounds(ValueSite& site, std::int64_t& maximum, std::int64_t& minimum)
{
    GenApi::INode* const node = site.node();
    std::string name;
    bool const hasMax =
        propertyInt64(node, "Max", maximum) || (propertyText(node, "pMax", name) && site.readNamed(name, maximum));
    bool const hasMin =
        propertyInt64(node, "Min", minimum) || (propertyText(node, "pMin", name) && site.readNamed(name, minimum));
    // A node with just one bound of its own gives false; the other bound is not borrowed from its
    // child or register.
    if (hasMax || hasMin)
        return hasMax && hasMin;
    // Without bounds of its own a feature has those of what it refers to,
    // converted for a converter, or what its register or field can hold.
    if (propertyText(node, "pValue", name)) {
        if (!boundsOfChild(site, name, maximum, minimum))
            return false;
        if (site.kind() != kindIntConverter)
            return true;
        // Both ends are copied and converted one by one, so a falling formula exchanges them: with
        // 100/TO, raw bounds 1 to 10 give maximum 10 and minimum 100. boundsRefusal takes them in
        // either order.
        std::int64_t const fromMax = maximum, fromMin = minimum;
        return evaluateFormula(site, "FormulaFrom", maximum, &fromMax) &&
               evaluateFormula(site, "FormulaFrom", minimum, &fromMin);
    }
    std::uint32_t const kind = site.kind();
    if (kind != kindIntReg && kind != kindMaskedIntReg && kind != kindStructReg)
        return false;
    std::int64_t const length = registerLength(site);
    // Starts from the whole register and narrows to the bit field if there is one; a length
    // outside 1 to 8 counts as 64 bits.
    unsigned bits = length >= 1 && length <= 8 ? static_cast<unsigned>(length) * 8 : 64;
    if (kind != kindIntReg) {
        BitField field{};
        bool hasField = false;
        if (!fieldOfNode(site, length, field, hasField))
            return false;
        if (hasField)
            bits = field.width;
    }
    bool isUnsigned = true;
    intIsUnsigned(site, isUnsigned);
    // A field of 8 bits holds 0 to 255, or -128 to 127 when signed. Unsigned widths of 63 and 64
    // stop at INT64_MAX, since the value is carried in an int64 and the shift would overflow it.
    if (isUnsigned) {
        minimum = 0;
        maximum = bits >= 63 ? INT64_MAX : (std::int64_t(1) << bits) - 1;
    } else {
        minimum = bits >= 64 ? INT64_MIN : -(std::int64_t(1) << (bits - 1));
        maximum = bits >= 64 ? INT64_MAX : (std::int64_t(1) << (bits - 1)) - 1;
    }
    return true;
}

// The node's own Sign decides, else that of the node behind pValue, else the value is unsigned.
// False is possible only when the child is asked, and isUnsigned should then not be relied on.
bool intIsUnsigned(ValueSite& site, bool& isUnsigned)
{
    std::string text;
    if (propertyText(site.node(), "Sign", text)) {
        isUnsigned = text == "Unsigned";
        return true;
    }
    if (propertyText(site.node(), "pValue", text))
        return site.childIsUnsigned(text, isUnsigned);
    isUnsigned = true;
    return true;
}

// Follows the same routes as readInt with doubles. Integer kinds are refused and not converted, so
// a caller must choose the reader by the node's kind.
bool readFloat(ValueSite& site, double& value)
{
    GenApi::INode* const node = site.node();
    std::string name;
    switch (site.kind()) {
    case kindFloat:
        if (hasProperty(node, "Value"))
            return site.hostValue(value) || propertyDouble(node, "Value", value);
        if (propertyText(node, "pValue", name))
            return site.readNamed(name, value);
        if (hasProperty(node, "pIndex"))
            return readIndexed(site, value);
        site.report(kReportWarn, kCodeValue,
                    format("may be unknow label found for this node(%s).\n", nameOf(site).c_str()));
        return false;
    case kindConverter: {
        // raw is a double even when the node behind pValue holds an integer, so FormulaFrom works
        // with fractions.
        double raw = 0;
        if (!propertyText(node, "pValue", name) || !site.readNamed(name, raw))
            return false;
        return evaluateFormula(site, "FormulaFrom", value, &raw);
    }
    case kindSwissKnife: return evaluateFormula(site, "Formula", value, nullptr);
    case kindFloatReg: return readRegisterFloat(site, value);
    default: refuseKind(site, "getFloatValue"); return false;
    }
}

// Unlike writeInt it compares with neither Max nor Min; a caller that needs the limits has to
// check them with floatBounds first.
bool writeFloat(ValueSite& site, double value)
{
    GenApi::INode* const node = site.node();
    std::string name;
    switch (site.kind()) {
    case kindFloat:
        if (propertyText(node, "pValue", name))
            return writeToChild(site, name, value);
        if (hasProperty(node, "Value"))
            return site.setHostValue(value);
        if (hasProperty(node, "pIndex"))
            return writeIndexed(site, value, format("%lf", value));
        // The text made here serves only the report of a missing match; the search compares the
        // doubles themselves.
        site.report(kReportWarn, kCodeValue,
                    format("may be unknow label found for this node(%s).\n", nameOf(site).c_str()));
        return false;
    case kindConverter: {
        double raw = 0;
        if (!propertyText(node, "pValue", name) || !evaluateFormula(site, "FormulaTo", raw, &value))
            return false;
        return writeToChild(site, name, raw);
    }
    case kindSwissKnife: {
        std::string formula;
        propertyText(node, "Formula", formula);
        site.report(kReportError, kCodeNotWritable,
                    format("can not set value for floatSwissKnife parameter. formula=%s\n", formula.c_str()));
        return false;
    }
    case kindFloatReg: return writeRegisterFloat(site, value);
    default: refuseKind(site, "setFloatValue"); return false;
    }
}

bool floatBounds(ValueSite& site, double& maximum, double& minimum)
{
    GenApi::INode* const node = site.node();
    // An element that is present counts as found, even when it holds no
    // number.
    std::string name;
    // Because presence is enough, the caller should set maximum and minimum before the call, as an
    // element without a number leaves them untouched.
    bool hasMax = hasProperty(node, "Max");
    if (hasMax)
        propertyDouble(node, "Max", maximum);
    else
        hasMax = propertyText(node, "pMax", name) && site.readNamed(name, maximum);
    bool hasMin = hasProperty(node, "Min");
    if (hasMin)
        propertyDouble(node, "Min", minimum);
    else
        hasMin = propertyText(node, "pMin", name) && site.readNamed(name, minimum);
    // As with integers, one bound alone gives false, and the child is asked only when the node has
    // neither.
    if (hasMax || hasMin || !propertyText(node, "pValue", name))
        return hasMax && hasMin;
    // Without bounds of its own a feature has those of what it refers to,
    // converted for a converter: a raw register's -1 is no exposure time.
    if (!boundsOfChild(site, name, maximum, minimum))
        return false;
    if (site.kind() != kindConverter)
        return true;
    // The child's bounds are raw numbers: with FormulaFrom TO*10, raw 1 to 500 becomes 10 to 5000.
    // The copies keep each input apart from the variable that receives its result.
    double const fromMax = maximum, fromMin = minimum;
    return evaluateFormula(site, "FormulaFrom", maximum, &fromMax) &&
           evaluateFormula(site, "FormulaFrom", minimum, &fromMin);
}

bool readBool(ValueSite& site, bool& value)
{
    GenApi::INode* const node = site.node();
    std::string name;
    std::int64_t number = 0;
    if (propertyText(node, "pValue", name)) {
        if (!site.childKind(name) || !site.readChild(name, number))
            return false;
        std::int64_t on = 0;
        // With an OnValue the number must equal it: for OnValue 2, a raw 2 is true and a raw 1 is
        // false. Without one, a number other than 0 is true.
        value = propertyInt64(node, "OnValue", on) ? number == on : number != 0;
        return true;
    }
    if (!hasProperty(node, "Value"))
        return false;
    // Without pValue the host's value goes first, and the number in the description serves until
    // the host has set one.
    if (site.hostValue(value))
        return true;
    if (!propertyInt64(node, "Value", number))
        return false;
    value = number != 0;
    return true;
}

bool writeBool(ValueSite& site, bool value)
{
    GenApi::INode* const node = site.node();
    std::string name;
    if (propertyText(node, "pValue", name)) {
        // The defaults 1 and 0 stay when OnValue or OffValue is absent or is no number, so the
        // result of propertyInt64 needs no check. With OnValue 5, true is written as 5.
        std::int64_t written = value ? 1 : 0;
        propertyInt64(node, value ? "OnValue" : "OffValue", written);
        return site.childKind(name) && site.writeChild(name, written);
    }
    // A host value is stored only for a node that describes a Value, which is also the condition
    // under which readBool asks for it.
    return hasProperty(node, "Value") && site.setHostValue(value);
}

// Running a command means writing its number to the node behind pValue. The number comes from
// CommandValue or else from the node in pCommandValue, and both it and the target are found before
// the write, so an incomplete description changes nothing. True says the write was accepted, not
// that the device has finished the command.
bool executeCommand(ValueSite& site)
{
    GenApi::INode* const node = site.node();
    std::int64_t command = 0;
    std::string name;
    if (!propertyInt64(node, "CommandValue", command)) {
        if (!propertyText(node, "pCommandValue", name)) {
            site.report(
                kReportError, kCodeValue,
                format("no commandValue or pCommandValue label found in this node %s.\n", nameOf(site).c_str()));
            return false;
        }
        if (!site.readNamed(name, command))
            return false;
    }
    if (!propertyText(node, "pValue", name)) {
        site.report(kReportError, kCodeValue, format("no pValue label found in this node %s.\n", nameOf(site).c_str()));
        return false;
    }
    return site.childKind(name) && site.writeChild(name, command);
}

}  // namespace FeatureCore
