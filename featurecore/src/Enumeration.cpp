/*
 * Lists an enumeration node's entries with their symbols and values, and pairs the tab-separated
 * texts of a property with those of its attribute.
 */
#include "featurecore/Enumeration.h"

namespace FeatureCore {

std::string entrySymbol(std::string const& entryName, std::string const& enumeration)
{
    std::size_t const at = enumeration.empty() ? std::string::npos : entryName.find(enumeration);
    if (at == std::string::npos)
        return entryName;
    // Skips the enumeration's name and one separator: "EnumEntry_Gain_Off" for "Gain" has at 10
    // and start 15, which leaves "Off". A name that ends with the enumeration's name is returned
    // whole.
    std::size_t const start = at + enumeration.size() + 1;
    return start > entryName.size() ? entryName : entryName.substr(start);
}

std::vector<EnumEntry> enumEntries(GenApi::INode* enumeration)
{
    std::vector<EnumEntry> list;
    GenApi::IEnumeration* const asEnumeration = dynamic_cast<GenApi::IEnumeration*>(enumeration);
    // A null node fails the cast as well, so it gives an empty list too.
    if (!asEnumeration)
        return list;
    GenApi::node_vector entries;
    asEnumeration->GetEntries(entries);
    std::string const name = enumeration->GetName(false).c_str();
    for (GenApi::INode* entry : entries) {
        if (GenApi::IEnumEntry* const asEntry = dynamic_cast<GenApi::IEnumEntry*>(entry))
            list.push_back(EnumEntry{entry, entrySymbol(entry->GetName(false).c_str(), name), asEntry->GetValue()});
    }
    return list;
}

namespace {

std::vector<std::string> tabPieces(std::string const& text)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    // Empty pieces count: "a" followed by a tab gives two pieces, the second one empty.
    std::size_t start = 0;
    for (std::size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
        pieces.push_back(text.substr(start, tab - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

bool pairAttributes(std::string const& value, std::string const& attribute, std::map<std::string, std::string>& pairs,
                    unsigned& count)
{
    std::vector<std::string> const keys = tabPieces(attribute);
    std::vector<std::string> const values = tabPieces(value);
    // Set before the pairing is tried, so the caller has the number of attribute pieces on failure
    // too.
    count = static_cast<unsigned>(keys.size());
    if (keys.size() == values.size()) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            pairs[keys[i]] = values[i];
        return true;
    }
    // With unequal counts the attribute alone holds key and value in turn: pieces A, 1, B, 2 give
    // A=1 and B=2. An odd number cannot pair and leaves pairs untouched.
    if (keys.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i + 1 < keys.size(); i += 2)
        pairs[keys[i]] = keys[i + 1];
    return true;
}

std::string unknownSymbolText(std::string const& symbol, std::string const& enumeration)
{
    return "symbol(" + symbol + ") is no entry of the enumeration node(" + enumeration + ")";
}

}  // namespace FeatureCore
