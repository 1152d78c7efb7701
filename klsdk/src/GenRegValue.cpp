/*
 * Moves raw register contents and strings between the caller and the camera. Reads and writes
 * first check the node's family and access mode, then work out address and length from its
 * properties, and last hand the block to FeatureCore with the shared protocol. A string node comes
 * in two forms: a plain one lives in the protocol's host cache or behind a pValue link, and a
 * register-backed one is a fixed-length block of bytes padded with zeros. The address of such a
 * block is summed up by getRegisterAddr() from a base, a linked offset and indexes.
 */
#include "klsdk/GenValue.h"
#include "klsdk/SdkLog.h"

#include "GenApi/Pointer.h"

#include <cinttypes>
#include <cstring>
#include <exception>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;
using Detail::logLevelWarn;

CGenRegValue::~CGenRegValue() {}

// buffer must have room for length bytes. Reading less than the whole register is allowed: of a
// 64-byte register, 16 bytes may be read from its start, but 65 are refused.
bool CGenRegValue::getRegBuffer(unsigned char* buffer, uint64 length)
{
    if (getType() != familyRegister)
        KLSDK_REFUSE_KIND(logLevelError, __func__);
    if (!isReadable())
        KLSDK_REFUSE_READ(__func__);
    uint64 address = 0;
    uint32 size = 0;
    if (!getPropertyAsUInt64("Address", &address) || !getPropertyAsUInt32("Length", &size))
        return false;
    if (length > size) {
        KLSDK_FAIL(logLevelError, kErrValue, "read length too bigger for this register(%s).\n", nodeName().c_str());
        return false;
    }
    return FeatureCore::readBlock(*m_pProtocol, address, buffer, length);
}

// The literal Length comes first and pLength is the fallback; if neither gives a number, the
// answer is false. A null length turns the call into a test of whether the size is known.
bool CGenRegValue::getRegLength(uint64* length)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (getType() != familyRegister)
        KLSDK_REFUSE_KIND(logLevelError, __func__);
    if (!isReadable())
        KLSDK_REFUSE_READ(__func__);
    int64 v = 0;
    if (getPropertyAsInt64("Length", &v)) {
        if (length)
            *length = static_cast<uint64>(v);
        return true;
    }
    std::string name;
    if (getPropertyAsString("pLength", &name)) {
        IGenValue* child = createChildIfExist(name);
        if (child && child->getIntValue(&v)) {
            if (length)
                *length = static_cast<uint64>(v);
            return true;
        }
    }
    return false;
}

bool CGenRegValue::setRegBuffer(unsigned char const* buffer, uint64 length)
{
    if (getType() != familyRegister)
        KLSDK_REFUSE_KIND(logLevelError, __func__);
    if (!isWriteable())
        KLSDK_REFUSE_WRITE(__func__);
    // max stays 0 when the length cannot be found, and the message then shows that 0. A write may
    // be shorter than the register: 4 bytes into a register of 8 pass, 9 do not.
    uint64 max = 0;
    if (!getRegLength(&max) || max < length) {
        KLSDK_FAIL(logLevelError, 1,
                   "register(%s) length %" PRIu64 " unknown or below the request of %" PRIu64 " bytes.\n",
                   nodeName().c_str(), max, length);
        return false;
    }
    uint64 address = 0;
    if (!getPropertyAsUInt64("Address", &address)) {
        KLSDK_FAIL(logLevelError, 2, "get register address fail for node(%s).\n", nodeName().c_str());
        return false;
    }
    return FeatureCore::writeBlock(*m_pProtocol, address, buffer, length);
}

CGenStringValue::~CGenStringValue() {}

bool CGenStringValue::getStringValue(std::string* value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (getType() != familyString)
        KLSDK_REFUSE_KIND(logLevelError, __func__);
    if (!isReadable())
        KLSDK_REFUSE_READ(__func__);
    if (m_innerType == innerString) {
        // Without a Value of its own the node is a mere link, and the linked node applies its own
        // checks and picks its own storage.
        if (!hasProperty("Value")) {
            std::string target;
            getPropertyAsString("pValue", &target);
            IGenValue* child = createChildIfExist(target);
            if (!child) {
                KLSDK_FAIL(logLevelError, kErrNoValueObject, "createGenValue(%s) is NULL.\n", target.c_str());
                return false;
            }
            return child->getStringValue(value);
        }
        // A string stored earlier by setStringValue() takes precedence over the text in the
        // description. A null value skips the cache and ends in the property look-up, which
        // accepts null.
        if (m_pProtocol->getStringCache(m_pNode, value))
            return true;
        return getPropertyAsString("Value", value);
    }
    uint32 address = 0;
    uint32 length = 0;
    if (!getRegisterAddr(&address) || !getPropertyAsUInt32("Length", &length))
        return false;
    // Moved as register blocks are, with room for the terminating zero.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length) + 1, 0);
    if (!FeatureCore::readBlock(*m_pProtocol, address, bytes.data(), length))
        return false;
    // The conversion stops at the first zero: a register of 8 bytes holding A, B and six zeros
    // gives a string of two characters. With all 8 in use, the extra byte ends the string.
    if (value)
        *value = std::string(reinterpret_cast<char const*>(bytes.data()));
    return true;
}

bool CGenStringValue::setStringValue(std::string const& value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (getType() != familyString)
        KLSDK_REFUSE_KIND(logLevelError, __func__);
    if (!isWriteable())
        KLSDK_REFUSE_WRITE(__func__);
    if (m_innerType == innerString) {
        if (!hasProperty("Value")) {
            std::string target;
            getPropertyAsString("pValue", &target);
            IGenValue* child = createChildIfExist(target);
            if (!child) {
                KLSDK_FAIL(logLevelError, kErrNoValueObject, "createGenValue(%s) fail.\n", target.c_str());
                return false;
            }
            return child->setStringValue(value);
        }
        return m_pProtocol->setStringCache(m_pNode, value);
    }
    uint32 address = 0;
    uint32 length = 0;
    if (!getRegisterAddr(&address) || !getPropertyAsUInt32("Length", &length))
        return false;
    std::string text = value;
    // A text that is too long is cut with a warning, and the call can still succeed: of ten
    // characters for a register of 8, the first 8 are stored.
    if (text.size() > length) {
        text.resize(length);
        KLSDK_LOG(logLevelWarn, "string:[%s] is longer then max length:[%d], resize to:[%s].\n", value.c_str(),
                  static_cast<int>(length), text.c_str());
    }
    // The whole register is written and not just the text, so the tail of a longer earlier string
    // is overwritten: abc in a register of 8 goes out as three characters and five zeros. A text
    // that fills the register has no terminating zero.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length), 0);
    // A register of no length holds nothing, and has no bytes to copy into.
    if (!text.empty())
        std::memcpy(bytes.data(), text.data(), text.size());
    return FeatureCore::writeBlock(*m_pProtocol, address, bytes.data(), length);
}

// This node's own access mode is not tested, so a write-only string can be asked for its limit
// too. The literal Length wins over pLength, and a node that yields neither passes the question
// along its pValue link.
bool CGenStringValue::getMaxStringLen(uint32* length)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (getType() != familyString)
        KLSDK_REFUSE_KIND(logLevelError, __func__);
    if (getPropertyAsUInt32("Length", length))
        return true;
    std::string name;
    if (getPropertyAsString("pLength", &name)) {
        IGenValue* child = createChildIfExist(name);
        int64 v = 0;
        if (child && child->getIntValue(&v)) {
            if (length)
                *length = static_cast<uint32>(v);
            return true;
        }
    }
    getPropertyAsString("pValue", &name);
    IGenValue* child = createChildIfExist(name);
    if (!child) {
        KLSDK_LOG(logLevelWarn, "no max length field found for node=%s, createGenValue fail, pValue label:%s.\n",
                  nodeName().c_str(), name.c_str());
        return false;
    }
    return child->getMaxStringLen(length);
}

// Adds up Address, the value behind pAddress and one product per index. With Address 256, a linked
// offset of 32, and an index of 3 times a step of 4, the result is 256 + 32 + 12 = 300. Where
// Address is absent the sum builds on what *address already holds, so callers start it at 0.
bool CGenStringValue::getRegisterAddr(uint32* address)
{
    KLSDK_FOLLOW_REFERENCES(false);
    // Takes the place of a null pointer, so that the sums below need no further test and the call
    // can still tell whether an address exists.
    uint32 local = 0;
    if (!address)
        address = &local;
    bool result = false;
    if (getPropertyAsUInt32("Address", address))
        result = true;
    std::string target;
    if (getPropertyAsString("pAddress", &target)) {
        // The sum is taken modulo 2^32, so a negative offset works as a subtraction: -4 wraps
        // around and takes 256 down to 252.
        int64 offset = 0;
        if (getReferenceNodeValue(target, &offset)) {
            *address += static_cast<uint32>(offset);
            result = true;
        }
    }
    std::map<std::string, std::string> indexes;
    if (hasProperty("pIndex") && getPropertyAttrs("pIndex", indexes)) {
        for (auto const& entry : indexes) {
            if (entry.first.find("IndexOffset") == std::string::npos)
                continue;
            // entry.second names the node that holds the index, and entry.first names the integer
            // node whose value it is multiplied by.
            int64 index = 0;
            if (!getReferenceNodeValue(entry.second, &index)) {
                KLSDK_LOG(logLevelError, "getReferenceNodeValue %s error\n", entry.second.c_str());
                continue;
            }
            GenApi::INodeMap* map = m_pNode->GetNodeMap();
            GenApi::CIntegerPtr integer(map ? map->GetNode(entry.first.c_str()) : nullptr);
            if (!integer.IsValid())
                continue;
            try {
                *address += static_cast<uint32>(integer->GetValue(false, false)) * static_cast<uint32>(index);
            } catch (std::exception const& e) {
                KLSDK_LOG(logLevelError, "%s\n", e.what());
            }
        }
    }
    return result;
}

// Searches the whole node map and not just this node's children. Integers and enumerations can act
// as offsets or indexes; other families are turned down without a message.
bool CGenStringValue::getReferenceNodeValue(std::string const& name, int64* value)
{
    IGenValue* target = valueOfNodeNamed(name);
    if (!target) {
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "createGenValue(%s) fail.\n", name.c_str());
        return false;
    }
    if (target->getType() == familyInt)
        return target->getIntValue(value);
    if (target->getType() == familyEnum) {
        int64 v = 0;
        if (!target->getEnumValue(&v))
            return false;
        if (value)
            *value = v;
        return true;
    }
    return false;
}

}  // namespace GenIVoz
}  // namespace Corvane
