#include "featurecore/Enumeration.h"

namespace FeatureCore {

std::string entrySymbol(std::string const& entryName, std::string const& enumeration)
{
    std::size_t const at = enumeration.empty() ? std::string::npos : entryName.find(enumeration);
    if (at == std::string::npos)
        return entryName;
    std::size_t const start = at + enumeration.size() + 1;
    return start > entryName.size() ? entryName : entryName.substr(start);
}

std::vector<EnumEntry> enumEntries(GenApi::INode* enumeration)
{
    std::vector<EnumEntry> list;
    GenApi::IEnumeration* const asEnumeration = dynamic_cast<GenApi::IEnumeration*>(enumeration);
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

std::string unknownSymbolText(std::string const& symbol, std::string const& enumeration)
{
    return "symbol(" + symbol + ") is no entry of the enumeration node(" + enumeration + ")";
}

}  // namespace FeatureCore
