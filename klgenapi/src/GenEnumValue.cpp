/*
 * Reads and writes enumeration values and lists their entries. The number lives either in the node
 * that pValue names, reached through a child value object, or in the node's own Value, kept
 * through the protocol; pValue wins when both exist. Setting by symbol finds the symbol among the
 * entries and goes on through setEnumValue, while the reverse lookup joins getEnumValue with the
 * map form of getEnumEntry. Both getEnumEntry forms run on listEntries, which leaves out entries
 * that are at present unimplemented or unavailable.
 */
#include "klgenapi/GenValue.h"

#include "featurecore/Enumeration.h"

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
        // The child speaks int64, so the bits are carried over as they are: -1 comes out as
        // 0xFFFFFFFFFFFFFFFF, and the cast in setEnumValue turns it back into -1.
        value = static_cast<uint64>(v);
        return true;
    }
    if (hasProperty("Value")) {
        int64 v = 0;
        // The host's number comes first; the property is read only if that call fails.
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
    for (FeatureCore::EnumEntry const& entry : FeatureCore::enumEntries(m_pNode)) {
        if (entry.symbol == symbol)
            return setEnumValue(static_cast<uint64>(entry.value));
    }
    // Nothing is written; the caller learns which symbol was refused.
    std::string const text = FeatureCore::unknownSymbolText(symbol, nodeName()) + "\n";
    Corvane::Vedov::setErrMsg(kErrValue, text.c_str());
    Corvane::Vedov::setLastError(kErrValue);
    return false;
}

template <class Visit>
bool CGenEnumValue::listEntries(Visit visit)
{
    CReadBatch batch(m_pProtocol);
    for (FeatureCore::EnumEntry const& entry : FeatureCore::enumEntries(m_pNode)) {
        // An entry for which no value object can be made cannot be asked, so it is listed; only a
        // definite no leaves an entry out.
        if (IGenValue* value = createGenValue(entry.node, m_pProtocol)) {
            if (!value->isImplemented() || !value->isAvailable())
                continue;
        }
        visit(entry.node, entry.symbol, static_cast<uint64>(entry.value));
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
        // Zeroing first keeps both texts terminated, because each strncpy stops one byte short of
        // its array. Longer texts are cut.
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
    // Entries that share a number collapse into one, and the last one listed gives the symbol.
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
    // An entry left out by listEntries is missing from the map, so the call can fail although the
    // number itself was read.
    auto const it = symbols.find(value);
    if (it == symbols.end())
        return false;
    symbol = it->second;
    return true;
}

}  // namespace KLGenApi
