/*
 * Gives boolean, command and enumeration nodes their read, write and execute calls, which answer
 * with a bool for success. Booleans and commands hand the work to FeatureCore through a CValueSite
 * wrapped around the object, while enumerations resolve pValue or Value themselves and keep a
 * host-side value in the protocol. Symbols are a layer on top of numbers: reading one looks up the
 * current value in the entry list, and writing one turns it into a value for setEnumValue(). The
 * entry list is gathered between lock() and unlock() of the shared protocol, so the paths out of
 * those stretches have to unlock.
 */
#include "klsdk/GenValue.h"
#include "klsdk/SdkLog.h"

#include "featurecore/Enumeration.h"

#include "Vedov/SystemCall.h"
#include "Vedov/ProcessServices.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;

// ---- booleans ------------------------------------------------------------------

CGenBoolValue::~CGenBoolValue() {}

// A macro rather than a function, so that __func__ in the refusal names the method that was
// called.
#define KLSDK_BOOL_NODE_CHECK()                                                                                        \
    do {                                                                                                               \
        if (!m_pNode || getType() != familyBool)                                                                       \
            KLSDK_REFUSE_KIND(logLevelError, __func__);                                                                \
    } while (0)

bool CGenBoolValue::getBoolValue(bool* value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    KLSDK_BOOL_NODE_CHECK();
    // Reading into a local leaves the caller's variable as it was on failure, and lets a null
    // pointer serve as a mere test of whether the value can be read.
    bool local = false;
    CValueSite site(*this);
    if (!FeatureCore::readBool(site, local))
        return false;
    if (value)
        *value = local;
    return true;
}

bool CGenBoolValue::setBoolValue(bool value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    KLSDK_BOOL_NODE_CHECK();
    CValueSite site(*this);
    return FeatureCore::writeBool(site, value);
}

// Lets a boolean stand in where an integer is expected: testFlagNode() and the pIsLocked test in
// writeable() read their flag nodes through this call.
bool CGenBoolValue::getIntValue(int64* value)
{
    bool b = false;
    if (!getBoolValue(&b))
        return false;
    if (value)
        *value = b ? 1 : 0;
    return true;
}

// Follows the C rule for truth: 0 writes false, while 1, 2 or -1 write true.
bool CGenBoolValue::setIntValue(int64 const& value) { return setBoolValue(value != 0); }

// ---- commands ------------------------------------------------------------------

CGenCmdValue::~CGenCmdValue() {}

bool CGenCmdValue::execute()
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (!m_pNode || m_innerType != innerCommand)
        KLSDK_REFUSE_KIND(logLevelError, __func__);
    CValueSite site(*this);
    return FeatureCore::executeCommand(site);
}

// ---- enumerations --------------------------------------------------------------

CGenEnumValue::~CGenEnumValue() {}

// Takes the caller's __func__ as call, since its own name in the refusal would not tell which
// operation failed.
bool CGenEnumValue::nodeCheck(char const* call)
{
    if (!m_pNode || m_innerType != innerEnumeration)
        KLSDK_REFUSE_KIND(logLevelError, call);
    return true;
}

bool CGenEnumValue::getEnumValue(int64* value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (!nodeCheck(__func__))
        return false;
    // A pValue link wins over the node's own Value. If the linked node has no value object, the
    // read fails instead of falling back to Value.
    std::string target;
    if (getPropertyAsString("pValue", &target)) {
        IGenValue* child = createChildIfExist(target);
        return child ? child->getIntValue(value) : false;
    }
    if (hasProperty("Value")) {
        int64 stored = 0;
        // A host-side value, stored by setEnumValue() or updateValueByRawData(), hides the Value
        // text of the description, which serves as the initial value until then.
        if (m_pProtocol->getInt64Cache(m_pNode, &stored)) {
            if (value)
                *value = stored;
            return true;
        }
        uint32 v = 0;
        if (!getPropertyAsUInt32("Value", &v))
            return false;
        if (value)
            *value = static_cast<int64>(v);
        return true;
    }
    return false;
}

bool CGenEnumValue::setEnumValue(int64 value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (!nodeCheck(__func__))
        return false;
    std::string target;
    if (getPropertyAsString("pValue", &target)) {
        IGenValue* child = createChildIfExist(target);
        return child ? child->setIntValue(value) : false;
    }
    // Keeps the low 32 bits, zero-extended, just as the Value text is read as an unsigned 32-bit
    // number: 4294967297 would be stored as 1. This branch writes to the host cache and not to a
    // register.
    if (hasProperty("Value"))
        return m_pProtocol->setInt64Cache(m_pNode, static_cast<int64>(static_cast<std::uint32_t>(value)));
    return false;
}

// Either output may be null. Both are added to and not cleared, so an exception midway leaves the
// entries gathered so far. In the map a repeated value keeps the symbol that comes last.
bool CGenEnumValue::walkEntries(std::vector<SEnumEntry>* records, std::map<int64, std::string>* symbols)
{
    // GenApi fills an entry's value on its first read: under the table's lock.
    m_pProtocol->lock();
    try {
        for (FeatureCore::EnumEntry const& entry : FeatureCore::enumEntries(m_pNode)) {
            IGenValue* value = createGenValue(entry.node, m_pProtocol);
            // An entry without a value object stays in the list; one is dropped when its own flags
            // say that it is not implemented or not available.
            if (value && !(value->isImplemented() && value->isAvailable()))
                continue;
            if (symbols)
                (*symbols)[entry.value] = entry.symbol;
            if (records) {
                SEnumEntry record;
                std::memset(&record, 0, sizeof record);
                record.value = entry.value;
                // Texts longer than the fixed arrays are cut, with the terminating zero kept.
                std::snprintf(record.symbol, sizeof record.symbol, "%s", entry.symbol.c_str());
                std::snprintf(record.description, sizeof record.description, "%s",
                              entry.node->GetDescription().c_str());
                records->push_back(record);
            }
        }
    } catch (std::exception const& e) {
        KLSDK_LOG(logLevelError, "%s\n", e.what());
        m_pProtocol->unlock();
        return false;
    }
    m_pProtocol->unlock();
    return true;
}

bool CGenEnumValue::getEnumEntry(std::vector<SEnumEntry>& entries)
{
    if (!nodeCheck(__func__))
        return false;
    return walkEntries(&entries, nullptr);
}

bool CGenEnumValue::getEnumEntry(std::map<int64, std::string>& symbols)
{
    if (!nodeCheck(__func__))
        return false;
    return walkEntries(nullptr, &symbols);
}

// Maps the number back through the entries that walkEntries() lets through, so a current value
// whose entry is unavailable gives false.
bool CGenEnumValue::getEnumValueSymbol(std::string* symbol)
{
    int64 value = 0;
    if (!getEnumValue(&value))
        return false;
    std::map<int64, std::string> symbols;
    if (!getEnumEntry(symbols))
        return false;
    auto const it = symbols.find(value);
    if (it == symbols.end())
        return false;
    if (symbol)
        *symbol = it->second;
    return true;
}

bool CGenEnumValue::setEnumValueBySymbol(std::string const& symbol)
{
    if (!nodeCheck(__func__))
        return false;
    std::vector<FeatureCore::EnumEntry> entries;
    // GenApi fills an entry's value on its first read: under the table's lock.
    m_pProtocol->lock();
    try {
        entries = FeatureCore::enumEntries(m_pNode);
    } catch (std::exception const& e) {
        KLSDK_LOG(logLevelError, "%s\n", e.what());
        m_pProtocol->unlock();
        return false;
    }
    // The entries have been copied out by now, so the write in setEnumValue() runs outside the
    // batch.
    m_pProtocol->unlock();
    try {
        for (FeatureCore::EnumEntry const& entry : entries) {
            if (entry.symbol == symbol)
                return setEnumValue(entry.value);
        }
    } catch (std::exception const& e) {
        KLSDK_LOG(logLevelError, "%s\n", e.what());
        return false;
    }
    // Nothing is written; the caller learns which symbol was refused.
    std::string const text = FeatureCore::unknownSymbolText(symbol, nodeName()) + "\n";
    Vedov::setErrMsg(kErrValue, text.c_str());
    Vedov::setLastError(kErrValue);
    return false;
}

}  // namespace GenIVoz
}  // namespace Corvane
