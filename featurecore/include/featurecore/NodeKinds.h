#pragma once

// The kinds of node the engine computes, by the "NodeType" text of the
// description. The top four bits give the family; 0x01000000 marks the
// kinds whose value lives in a register of their own.

#include <cstdint>
#include <string>

namespace FeatureCore {

enum ENodeKind : std::uint32_t {
    kindIntConverter = 0x10000001,
    kindIntReg = 0x11000002,
    kindIntSwissKnife = 0x10000003,
    kindInteger = 0x10000004,
    kindMaskedIntReg = 0x11000005,
    kindStructReg = 0x11000006,  // an entry of a StructReg: a bit field of the shared register
    kindFloat = 0x20000001,
    kindFloatReg = 0x21000002,
    kindSwissKnife = 0x20000003,
    kindConverter = 0x20000004,
    kindEnumeration = 0x30000001,  // also an EnumEntry
    kindBoolean = 0x40000001,
    kindStringReg = 0x51000001,
    kindString = 0x50000002,
    kindCommand = 0x60000001,
    kindCategory = 0x70000001,
    kindRegister = 0x80000001,
    kindPort = 0x90000002,
};

// The families: a kind's top four bits.
enum ENodeFamily : std::uint32_t {
    familyInteger = 0x10000000,
    familyFloat = 0x20000000,
    familyEnumeration = 0x30000000,
    familyBoolean = 0x40000000,
    familyString = 0x50000000,
    familyCommand = 0x60000000,
};
inline std::uint32_t familyOf(std::uint32_t kind) { return kind & 0xF0000000u; }

// The kind of a "NodeType" text; 0 for a text outside the table.
std::uint32_t nodeKindOf(std::string const& nodeType);
// The "NodeType" text of a kind; empty for a number outside the table.
std::string nodeTypeOf(std::uint32_t kind);

// The representation a "Representation" text names, as GenApi numbers them
// (Linear 0 to MACAddress 6); 7 (undefined) for any other text.
int representationOf(std::string const& text);
// A hex number shows as the address its feature's name speaks of: IPv4
// for "IP", "Gateway", "SubnetMask", "GevSCDA" or "GevMCDA", MAC for "MAC".
int shownRepresentation(int representation, std::string const& feature);

}  // namespace FeatureCore
