/*
 * Translates between node type names and numeric kinds through one shared table, and between
 * representation names and their positions in a fixed list. Both kind lookups scan the table from
 * the top, so the order of rows decides which name a shared kind gives back. A miss yields 0, an
 * empty string or 7 instead of an error, and callers have to test for it.
 */
#include "featurecore/NodeKinds.h"

namespace FeatureCore {

namespace {

struct SKindName {
    char const* text;
    std::uint32_t kind;
};

SKindName const kKinds[] = {
    {"IntConverter", kindIntConverter},
    {"IntReg", kindIntReg},
    {"IntSwissKnife", kindIntSwissKnife},
    {"Integer", kindInteger},
    {"MaskedIntReg", kindMaskedIntReg},
    {"StructReg", kindStructReg},
    {"Float", kindFloat},
    {"FloatReg", kindFloatReg},
    {"SwissKnife", kindSwissKnife},
    {"Converter", kindConverter},
    {"Enumeration", kindEnumeration},
    {"EnumEntry", kindEnumeration},
    {"Boolean", kindBoolean},
    {"StringReg", kindStringReg},
    {"String", kindString},
    {"Command", kindCommand},
    {"Category", kindCategory},
    {"Register", kindRegister},
    {"Port", kindPort},
};

}  // namespace

std::uint32_t nodeKindOf(std::string const& nodeType)
{
    for (SKindName const& entry : kKinds) {
        if (nodeType == entry.text)
            return entry.kind;
    }
    return 0;
}

std::string nodeTypeOf(std::uint32_t kind)
{
    // Two rows carry kindEnumeration and the first match wins, so that kind gives Enumeration and
    // not EnumEntry.
    for (SKindName const& entry : kKinds) {
        if (kind == entry.kind)
            return entry.text;
    }
    return std::string();
}

int representationOf(std::string const& text)
{
    static char const* const names[] = {"Linear",    "Logarithmic", "Boolean",   "PureNumber",
                                        "HexNumber", "IPV4Address", "MACAddress"};
    for (int i = 0; i < 7; ++i) {
        if (text == names[i])
            return i;
    }
    return 7;
}

int shownRepresentation(int representation, std::string const& feature)
{
    if (representation != 4)
        return representation;
    // Substrings are matched with case, address parts before MAC: a HexNumber (4) named
    // GevCurrentIPAddress becomes 5, and a name holding both IP and MAC is also 5.
    for (char const* part : {"IP", "Gateway", "SubnetMask", "GevSCDA", "GevMCDA"}) {
        if (feature.find(part) != std::string::npos)
            return 5;
    }
    return feature.find("MAC") != std::string::npos ? 6 : representation;
}

}  // namespace FeatureCore
