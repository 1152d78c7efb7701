#pragma once

// An enumeration's entries as both SDKs read them: each entry's symbol and
// value, in the description's order, and the refusal of a symbol that names
// no entry; and a property's attributes paired with its values.

#include "GenApi/Interfaces.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace FeatureCore {

struct EnumEntry {
    GenApi::INode* node;
    std::string symbol;
    std::int64_t value;
};

// What follows the enumeration's name and one separator in the entry's
// name ("EnumEntry_Mode_On" of "Mode": "On"); the whole name where the
// enumeration's name is not in it or nothing follows.
std::string entrySymbol(std::string const& entryName, std::string const& enumeration);

// The entries of an enumeration node, in the description's order; none for
// a node that is no enumeration.
std::vector<EnumEntry> enumEntries(GenApi::INode* enumeration);

// "symbol(<symbol>) is no entry of the enumeration node(<enumeration>)"
std::string unknownSymbolText(std::string const& symbol, std::string const& enumeration);

// Pairs a property's attribute pieces with its value pieces (both split at
// tabs): piece by piece when the counts agree, else the attribute pieces
// taken two by two. False when neither fits (count then tells how many
// attribute pieces there were).
bool pairAttributes(std::string const& value, std::string const& attribute, std::map<std::string, std::string>& pairs,
                    unsigned& count);

}  // namespace FeatureCore
