#include "klgenapi/GenValue.h"

#include "GenApi/Pointer.h"
#include "Vedov/SystemCall.h"
#include "Vedov/ProcessServices.h"

#include <cstring>

namespace KLGenApi {

using Detail::reportError;

bool CGenEnumValue::checkType(char const* call) const
{
    if (!m_pNode || m_innerType != innerEnumeration)
        KLGEN_REFUSE_KIND(reportError, call);
    return true;
}

std::string CGenEnumValue::symbolOf(GenApi::INode* entry) const
{
    std::string const entryName = entry->GetName(false).str();
    std::string const own = nodeName();
    std::size_t const at = own.empty() ? std::string::npos : entryName.find(own);
    if (at == std::string::npos)
        return entryName;
    std::size_t const start = at + own.size() + 1;
    return start < entryName.size() ? entryName.substr(start) : std::string();
}

bool CGenEnumValue::getEnumValue(uint64& value)
{
    KLGEN_VALUE_ENTER();
    if (!checkType(__func__))
        return false;
    std::string name;
    if (getPropertyAsString("pValue", name)) {
        IGenValue* child = createChildIfExist(name);
        int64 v = 0;
        if (!child || !child->getIntValue(v))
            return false;
        value = static_cast<uint64>(v);
        return true;
    }
    if (hasProperty("Value")) {
        int64 v = 0;
        if (!m_pProtocol->getHostInt64(m_pNode, v) && !getPropertyAsInt64("Value", v))
            return false;
        value = static_cast<uint64>(v);
        return true;
    }
    return false;
}

bool CGenEnumValue::setEnumValue(uint64 value)
{
    KLGEN_VALUE_ENTER();
    if (!checkType(__func__))
        return false;
    std::string name;
    if (getPropertyAsString("pValue", name)) {
        IGenValue* child = createChildIfExist(name);
        return child && child->setIntValue(static_cast<int64>(value));
    }
    if (hasProperty("Value"))
        return m_pProtocol->setHostInt64(m_pNode, static_cast<int64>(value));
    return false;
}

bool CGenEnumValue::setEnumValueBySymbol(std::string const& symbol)
{
    KLGEN_VALUE_ENTER();
    if (!checkType(__func__))
        return false;
    GenApi::CEnumerationPtr enumeration(m_pNode);
    if (!enumeration.IsValid())
        return false;
    GenApi::node_vector entries;
    enumeration->GetEntries(entries);
    for (GenApi::INode* entry : entries) {
        if (!entry || symbolOf(entry) != symbol)
            continue;
        GenApi::CEnumEntryPtr asEntry(entry);
        if (!asEntry.IsValid())
            return false;
        return setEnumValue(static_cast<uint64>(asEntry->GetValue()));
    }
    // Nothing is written; the caller learns which symbol was refused.
    std::string const text = "symbol(" + symbol + ") is no entry of the enumeration node(" + nodeName() + ")\n";
    Corvane::Vedov::setErrMsg(kErrValue, text.c_str());
    Corvane::Vedov::setLastError(kErrValue);
    return false;
}

template <class Visit>
bool CGenEnumValue::listEntries(Visit visit)
{
    GenApi::CEnumerationPtr enumeration(m_pNode);
    if (!enumeration.IsValid())
        return false;
    GenApi::node_vector entries;
    enumeration->GetEntries(entries);
    CReadBatch batch(m_pProtocol);
    for (GenApi::INode* entry : entries) {
        if (!entry)
            continue;
        if (IGenValue* value = createGenValue(entry, m_pProtocol)) {
            if (!value->isImplemented() || !value->isAvailable())
                continue;
        }
        GenApi::CEnumEntryPtr asEntry(entry);
        if (!asEntry.IsValid())
            continue;
        visit(entry, symbolOf(entry), static_cast<uint64>(asEntry->GetValue()));
    }
    return true;
}

bool CGenEnumValue::getEnumEntry(std::vector<SEnumEntry>& entries)
{
    KLGEN_VALUE_ENTER();
    if (!checkType(__func__))
        return false;
    return listEntries([&entries](GenApi::INode* node, std::string const& symbol, uint64 value) {
        SEnumEntry record;
        std::memset(&record, 0, sizeof record);
        record.value = value;
        std::strncpy(record.symbol, symbol.c_str(), sizeof record.symbol - 1);
        std::string const description = node->GetDescription().str();
        std::strncpy(record.description, description.c_str(), sizeof record.description - 1);
        entries.push_back(record);
    });
}

bool CGenEnumValue::getEnumEntry(std::map<uint64, std::string>& symbols)
{
    KLGEN_VALUE_ENTER();
    if (!checkType(__func__))
        return false;
    return listEntries(
        [&symbols](GenApi::INode*, std::string const& symbol, uint64 value) { symbols[value] = symbol; });
}

bool CGenEnumValue::getEnumValueSymbol(std::string& symbol)
{
    KLGEN_VALUE_ENTER();
    uint64 value = 0;
    std::map<uint64, std::string> symbols;
    if (!getEnumValue(value) || !getEnumEntry(symbols))
        return false;
    auto const it = symbols.find(value);
    if (it == symbols.end())
        return false;
    symbol = it->second;
    return true;
}

}  // namespace KLGenApi
