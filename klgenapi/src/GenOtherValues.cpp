/*
 * Implements boolean, command, register and string values, and the block transfers they share.
 * Boolean and command calls check the kind, build a CValueSite and pass on to FeatureCore.
 * Registers and strings do their own work: they check category and access, take address and length
 * from the node, and move the bytes through the protocol or its device. A string of type
 * innerString is instead kept by the host or handed to the child that pValue names.
 */
#include "klgenapi/GenValue.h"

#include <cinttypes>
#include <cstring>

namespace KLGenApi {

using Corvane::Component::TComPtr;
using Corvane::VQGenTL::ITLDevice;
using Detail::reportError;
using Detail::reportWarn;

bool readBlock(CGenProtocol* protocol, uint32 address, uint8* buffer, uint64 length)
{
    // A null protocol fails the call, so the value objects need not test theirs before a block
    // transfer.
    return protocol && FeatureCore::readBlock(*protocol, address, buffer, length);
}

bool writeBlock(CGenProtocol* protocol, uint32 address, uint8 const* buffer, uint64 length)
{
    return protocol && FeatureCore::writeBlock(*protocol, address, buffer, length);
}

bool CGenBoolValue::getBoolValue(bool& value)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryBool);
    CValueSite site(*this);
    return FeatureCore::readBool(site, value);
}

bool CGenBoolValue::setBoolValue(bool value)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryBool);
    CValueSite site(*this);
    return FeatureCore::writeBool(site, value);
}

// Lets a boolean answer where a node is asked for an integer. True reads as 1, and setIntValue
// takes any nonzero number as true, so 5 and 1 write the same state.
bool CGenBoolValue::getIntValue(int64& value)
{
    bool flag = false;
    if (!getBoolValue(flag))
        return false;
    value = flag ? 1 : 0;
    return true;
}

bool CGenBoolValue::setIntValue(int64 const& value) { return setBoolValue(value != 0); }

bool CGenCmdValue::execute()
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(m_innerType == innerCommand);
    CValueSite site(*this);
    return FeatureCore::executeCommand(site);
}

bool CGenRegValue::getRegLength(int64& length)
{
    KLGEN_VALUE_ENTER();
    if (getCategory() != categoryRegister)
        KLGEN_REFUSE_KIND(reportError, __func__);
    if (!isReadable())
        KLGEN_REFUSE_READ(__func__);
    // A Length on the node itself comes first; otherwise pLength names another node whose integer
    // value is the length.
    if (getPropertyAsInt64("Length", length))
        return true;
    std::string name;
    if (!getPropertyAsString("pLength", name))
        return false;
    IGenValue* child = createChildIfExist(name);
    return child && child->getIntValue(length);
}

bool CGenRegValue::getRegBuffer(uint8* buffer, int64 length)
{
    KLGEN_VALUE_ENTER();
    if (getCategory() != categoryRegister)
        KLGEN_REFUSE_KIND(reportError, __func__);
    if (!isReadable())
        KLGEN_REFUSE_READ(__func__);
    uint32 address = 0, registerLength = 0;
    if (!getPropertyAsUInt32("Address", address) || !getPropertyAsUInt32("Length", registerLength))
        return false;
    // The sign has to be tested before the cast below, where -1 would turn into
    // 18446744073709551615.
    if (length < 0 || !buffer)
        return false;
    // Reading less than the whole register is allowed: with a register length of 16, a request for
    // 4 bytes passes and one for 17 is refused.
    if (static_cast<uint64>(length) > registerLength) {
        KLGEN_FAIL(reportError, kErrValue, "read length too bigger for this register(%s).\n", nodeName().c_str());
        return false;
    }
    return readBlock(m_pProtocol, address, buffer, static_cast<uint64>(length));
}

bool CGenRegValue::setRegBuffer(uint8 const* buffer, int64 length)
{
    KLGEN_VALUE_ENTER();
    if (getCategory() != categoryRegister)
        KLGEN_REFUSE_KIND(reportError, __func__);
    if (!isWriteable())
        KLGEN_REFUSE_WRITE(__func__);
    int64 registerLength = 0;
    // The limit comes from getRegLength, so a length supplied through pLength counts too. Too
    // long, negative and null input are refused together.
    if (!getRegLength(registerLength) || length > registerLength || length < 0 || !buffer) {
        KLGEN_FAIL(reportError, kErrRegisterAccess, "input parameter aLength(%" PRIu64 ") < maxLen(%" PRIu64 ").\n",
                   static_cast<uint64>(length), static_cast<uint64>(registerLength));
        return false;
    }
    uint32 address = 0;
    if (!getPropertyAsUInt32("Address", address)) {
        KLGEN_FAIL(reportError, kErrGetProperty, "get register address fail for node(%s).\n", nodeName().c_str());
        return false;
    }
    return writeBlock(m_pProtocol, address, buffer, static_cast<uint64>(length));
}

bool CGenStringValue::getStringValue(std::string& value)
{
    KLGEN_VALUE_ENTER();
    if (getCategory() != categoryString)
        KLGEN_REFUSE_KIND(reportError, __func__);
    if (!isReadable())
        KLGEN_REFUSE_READ(__func__);
    std::string name;
    // An innerString node with a Value answers from the host's text or, failing that, from the
    // property. Without a Value, the child named by pValue answers.
    if (m_innerType == innerString) {
        if (hasProperty("Value")) {
            if (m_pProtocol->getHostString(m_pNode, value))
                return true;
            return getPropertyAsString("Value", value);
        }
        getPropertyAsString("pValue", name);
        IGenValue* child = createChildIfExist(name);
        if (!child) {
            KLGEN_FAIL(reportError, kErrNoValueObject, "createGenValue(%s) is NULL.\n", name.c_str());
            return false;
        }
        return child->getStringValue(value);
    }
    uint32 address = 0, length = 0;
    if (!getRegisterAddr(address) || !getPropertyAsUInt32("Length", length))
        return false;
    // The extra zero byte ends the text even when the register is filled to its last byte: a
    // register of 4 holding ABCD gives a buffer of 5, whose last byte is the terminator.
    std::vector<uint8> text(static_cast<std::size_t>(length) + 1, 0);
    bool read;
    // Up to kMemoryPiece bytes are read with a single device call; longer registers go through
    // readBlock.
    if (length <= FeatureCore::kMemoryPiece) {
        TComPtr<ITLDevice> device = m_pProtocol->getDevice();
        unsigned int transfer = length;
        read = device.get() && device->readMemory(text.data(), address, transfer);
    } else {
        read = readBlock(m_pProtocol, address, text.data(), length);
    }
    if (!read)
        return false;
    // Assigning from a char pointer stops at the first zero, so padding does not reach the caller.
    value.assign(reinterpret_cast<char const*>(text.data()));
    return true;
}

bool CGenStringValue::setStringValue(std::string const& value)
{
    KLGEN_VALUE_ENTER();
    if (getCategory() != categoryString)
        KLGEN_REFUSE_KIND(reportError, __func__);
    if (!isWriteable())
        KLGEN_REFUSE_WRITE(__func__);
    std::string name;
    if (m_innerType == innerString) {
        if (hasProperty("Value"))
            return m_pProtocol->setHostString(m_pNode, value);
        getPropertyAsString("pValue", name);
        IGenValue* child = createChildIfExist(name);
        if (!child) {
            KLGEN_FAIL(reportError, kErrNoValueObject, "createGenValue(%s) fail.\n", name.c_str());
            return false;
        }
        return child->setStringValue(value);
    }
    uint32 address = 0, length = 0;
    if (!getRegisterAddr(address) || !getPropertyAsUInt32("Length", length))
        return false;
    // The register holds the text padded with zeros; a longer one does not fit.
    if (value.size() > length)
        return false;
    // The full length is written, not just the text, so the tail of an earlier, longer text is
    // wiped: AB in a register of 4 goes out as 41 42 00 00.
    std::vector<uint8> text(length, 0);
    // A register of no length has no bytes to copy into.
    if (!value.empty())
        std::memcpy(text.data(), value.data(), value.size());
    if (length <= FeatureCore::kMemoryPiece) {
        TComPtr<ITLDevice> device = m_pProtocol->getDevice();
        unsigned int transfer = length;
        return device.get() && device->writeMemory(text.data(), address, transfer);
    }
    return writeBlock(m_pProtocol, address, text.data(), length);
}

bool CGenStringValue::getMaxStringLen(uint32& length)
{
    KLGEN_VALUE_ENTER();
    if (getCategory() != categoryString) {
        KLGEN_FAIL(reportError, kErrValue, "getType() is not FEATURE_STRING.\n");
        return false;
    }
    // The limit is sought in three places in turn: the node's own Length, the integer behind
    // pLength, and last the same question put to the pValue child.
    if (getPropertyAsUInt32("Length", length))
        return true;
    std::string name;
    if (getPropertyAsString("pLength", name)) {
        int64 value = 0;
        IGenValue* child = createChildIfExist(name);
        if (child && child->getIntValue(value)) {
            length = static_cast<uint32>(value);
            return true;
        }
    }
    // Without this, the name read from pLength could stay in place and be taken for the pValue
    // name, both in the lookup and in the warning.
    name.clear();
    getPropertyAsString("pValue", name);
    if (IGenValue* child = createChildIfExist(name))
        return child->getMaxStringLen(length);
    KLGEN_LOG(reportWarn, "no max length field found for node=%s, createGenValue fail, pValue label:%s.\n",
              nodeName().c_str(), name.c_str());
    return false;
}

bool CGenStringValue::getRegisterAddr(uint32& address)
{
    KLGEN_VALUE_ENTER();
    return addressFromElements(address, false);
}

}  // namespace KLGenApi
