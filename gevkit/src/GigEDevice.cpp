/*
 * Drives one GigE Vision camera through its control channel: registers, memory, the XML
 * description, the connection, the listeners and the camera's IP address. Register calls end in a
 * command handed to m_pCmdProtocol, and a failed one is turned into an error code and text.
 * connect takes the control privilege before it writes anything else, then starts the heartbeat
 * thread that watches the privilege. disConnect stops the threads before it gives the privilege
 * back. m_control tells whether control is held and m_opened whether a connection was made, so a
 * lost camera can be open without control.
 */
#include "gevkit/GigEDevice.h"

#include "gevkit/GigEInterface.h"
#include "GenTL/TLLog.h"

#include "Component/ComponentHelper.h"
#include "Vedov/Time.h"
#include "gigecore/GvcpExchange.h"
#include "gigecore/GvcpPacket.h"
#include "gigecore/Heartbeat.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace Corvane {
namespace VQGenTL {

namespace {

enum : std::uint32_t {
    regFirstUrl = 0x0200,
    regMessageChannels = 0x0900,
    regStreamChannels = 0x0904,
    regGvcpCapability = 0x0934,
    regHeartbeatTimeout = 0x0938,
    // The one register that getRegister reads without m_control, so the heartbeat can still ask
    // who holds the camera after control was lost.
    regControlPrivilege = 0x0A00
};

enum : unsigned int {
    errDeviceLostControl = 0x20000012,
    errAccessDenied = 0x20000006,
    errCloseControl = 0x2000000E,
    errUnknownUrl = 0x10000004
};

// Serves both directions, since swapping the bytes a second time restores them: it makes host
// values ready to send and received ones readable.
std::uint32_t net32(std::uint32_t v) { return CByteOrder::instance().toNet32(v); }

// A command that failed although the camera said nothing wrong (a short
// answer) counts as a generic error.
unsigned int failureCode(unsigned int status) { return gevStatusToError(status == 0 ? 0x8FFF : status); }

}  // namespace

unsigned int gevStatusToError(unsigned int status) { return GigeCore::gvcpStatusError(status).code; }

char const* gevErrorText(unsigned int code) { return GigeCore::gvcpErrorText(code); }

// ---- factory -------------------------------------------------------------

CGigeDevice::CFactory::CFactory() { registerFactory(ITLDevice::interfaceId()); }
CGigeDevice::CFactory::~CFactory() { unregisterFactory(ITLDevice::interfaceId()); }
char const* CGigeDevice::CFactory::getClassID() { return gevkitClassId(); }

ITLDevice* CGigeDevice::CFactory::create(CTLInfo const& deviceInfo, Component::TComPtr<ITLInterface> const& owner)
{
    // Gives null instead of throwing when there is no memory for the object.
    return new (std::nothrow) CGigeDevice(deviceInfo, owner);
}

// ---- life ------------------------------------------------------------------

CGigeDevice::CGigeDevice(CTLInfo const& info, Component::TComPtr<ITLInterface> const& owner)
    : m_pCmdProtocol(new CGigEProtocol()), m_eventProtocol(new CGigEProtocol()), m_interface(owner), m_info(info),
      m_heartbeatThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CGigeDevice::heartBeatThread, this), "Heartbeat",
                        64, 0, 0),
      m_streamEventThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CGigeDevice::streamEventThread, this),
                          "StreamEvent", 64, 0, 0),
      m_heartbeatRunning(false), m_streamEventRunning(false), m_streamEventStopping(false), m_gvcpCapability(0),
      m_messageChannels(0), m_streamChannels(0), m_opened(false), m_control(false), m_connections(0),
      m_heartbeatInterval(1500), m_heartbeatTimeout(5000), m_answerTimeout(1000), m_stateCallbacks(1),
      m_eventCallbacks(1), m_streamEventCallbacks(1), m_streamEvents(1024, 1), m_description(nullptr),
      m_messageEventThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CGigeDevice::messageEventThread, this),
                           "MessageEvent", 64, 0, 0),
      m_messageEventRunning(false), m_streamSockets(maxStreamChannels)
{
    // A failure here does not stop the construction; it shows only through the messages of
    // initProtocolEnv.
    initProtocolEnv();
}

CGigeDevice::~CGigeDevice()
{
    // Comes first because giving back the control privilege still needs the command protocol. The
    // stops below then find the threads already stopped and do nothing; they count for a device
    // that was not open.
    if (m_opened)
        disConnect();
    // Its wait ends at once: a disconnect waits for no heartbeat interval.
    m_heartbeatPause.stop();
    stopThread(m_heartbeatThread, m_heartbeatRunning);
    stopStreamEventThread();
    stopThread(m_messageEventThread, m_messageEventRunning);
    // The pointer that downLoadXML handed out ends here at the latest.
    delete[] m_description;
    // Only now, with the threads stopped: the heartbeat reads through the command protocol and the
    // message thread receives through the event protocol.
    delete m_pCmdProtocol;
    delete m_eventProtocol;
}

// The object must have come from new, as the factory's do, and nothing may use it afterwards.
void CGigeDevice::destroy() { delete this; }

Vedov::CVersion CGigeDevice::getVersion() { return Vedov::CVersion("GevkitDevice", 0, 0, 1, "", __DATE__); }

// Null when there is no owner or the owner is another kind of interface, so callers have to test
// the result.
CGigeInterface* CGigeDevice::gigeInterface() const { return dynamic_cast<CGigeInterface*>(m_interface.get()); }

bool CGigeDevice::initProtocolEnv()
{
    CTLInfo card;
    if (m_interface)
        m_interface->getInformation(card);
    std::string cardIp;
    if (!card.getMetaValue("IP Address", cardIp)) {
        GENTL_LOG(2, "CGigeDevice::initProtocolEnv", "get IP address value error\n");
        return false;
    }
    // Both protocols are bound to the address of the card the camera was found on, so that traffic
    // uses that card even on a host with several. Port 0 lets the system choose a free one.
    if (m_pCmdProtocol->setLocalAddr(cardIp.c_str(), 0) != 0) {
        GENTL_LOG(2, "CGigeDevice::initProtocolEnv", "m_pCmdProtocol set local IP address %s error\n", cardIp.c_str());
        return false;
    }
    std::string cameraIp;
    m_info.getMetaValue("IP Address", cameraIp);
    if (m_pCmdProtocol->setRemoteAddr(cameraIp.c_str(), gvcpPort) != 0) {
        GENTL_FAIL(2, 6, "CGigeDevice::initProtocolEnv", "set socket remote address error\n");
        return false;
    }
    if (m_eventProtocol->setLocalAddr(cardIp.c_str(), 0) != 0) {
        GENTL_LOG(2, "CGigeDevice::initProtocolEnv", "m_eventProtocol set local IP address %s error\n", cardIp.c_str());
        return false;
    }
    // Events come from the camera's address alone.
    m_eventProtocol->setEventSource(cameraIp.c_str());
    return true;
}

std::string CGigeDevice::getName()
{
    std::string model, mac, ip;
    m_info.getMetaValue("Model", model);
    m_info.getMetaValue("MAC", mac);
    m_info.getMetaValue("IP Address", ip);
    return model + " " + mac + " [" + ip + "]";
}

void CGigeDevice::getInformation(CTLInfo& info) { info = m_info; }

bool CGigeDevice::getType(ECameraType& type)
{
    type = cameraGigE;
    return true;
}

bool CGigeDevice::setRepeatableWrites(bool on)
{
    // The switch takes no device, so it is not tied to this camera.
    GigeCore::setRepeatableWrites(on);
    return true;
}

// ---- settings ----------------------------------------------------------------

bool CGigeDevice::setHeartbeatIntervel(unsigned short milliseconds)
{
    unsigned int value = milliseconds;
    // The interval may be at most half the timeout, which leaves room for a second heartbeat when
    // one gets lost. With the timeout of 5000 ms a request for 3000 becomes 2500; the call still
    // succeeds, and getHeartbeatIntervel tells the value in use.
    unsigned int half = m_heartbeatTimeout / 2;
    if (value > half) {
        GENTL_LOG(3, "CGigeDevice::setHeartbeatIntervel", "setHeartbeatIntervel too big %u ms, instead with %u ms \n",
                  value, half);
        value = half;
    }
    // The heartbeat thread reads this atomic through a reference, so a change needs no restart of
    // the thread.
    m_heartbeatInterval = value;
    GENTL_LOG(4, "CGigeDevice::setHeartbeatIntervel", "setHeartbeatIntervel %u ms\n", value);
    return true;
}

bool CGigeDevice::getHeartbeatIntervel(unsigned short& milliseconds)
{
    // The cast loses nothing: the value is the initial 1500 or came from an unsigned short and was
    // at most lowered.
    milliseconds = static_cast<unsigned short>(m_heartbeatInterval.load());
    return true;
}

bool CGigeDevice::setAnswerTimeout(unsigned short milliseconds)
{
    m_answerTimeout = milliseconds;
    // The protocol counts in microseconds: 1000 ms become 1000000. The event protocol keeps its
    // own timeout.
    m_pCmdProtocol->setTimeout(static_cast<uint64>(milliseconds) * 1000);
    GENTL_LOG(4, "CGigeDevice::setAnswerTimeout", "setAnswerTimeout %u ms\n", static_cast<unsigned int>(milliseconds));
    return true;
}

bool CGigeDevice::getAnswerTimeout(unsigned short& milliseconds)
{
    milliseconds = static_cast<unsigned short>(m_answerTimeout);
    return true;
}

// ---- registers ---------------------------------------------------------------
//
// Every GigE register is one 32-bit value; an 8-byte register is the pair at
// the address and the address + 4, high word first, moved in one command.
// Values travel in network order both ways.

bool CGigeDevice::setRegister(uint64 address, uint64 value, unsigned int& length, bool ackRequired)
{
    // Writes one register, or a pair when length is 8; any other length counts as 4. The value has
    // to be in network order already, which writeRegisterHost takes care of for host values.
    SGvcpRegCmd command{};
    SGvcpRegAck ack{};
    command.header.flags = ackRequired ? gvcpFlagAck : 0;
    std::uint32_t const address32 = static_cast<std::uint32_t>(address);
    if (length == 8 && !concatenation()) {
        // One register at a time for a camera that takes one address a command.
        std::uint32_t words[2];
        std::memcpy(words, &value, sizeof words);
        // With a length of 4 the inner calls cannot come back into this branch. The second write
        // is left out when the first fails, but a first that succeeded stays in force even if the
        // second then fails.
        unsigned int four = 4;
        return setRegister(address32, words[0], four, ackRequired) &&
               setRegister(address32 + 4, words[1], four, ackRequired);
    }
    if (length == 8) {
        std::uint32_t words[2];
        // Copied byte by byte instead of shifted: the value is in wire order, so its first four
        // bytes in memory belong to the lower address whatever the host's byte order.
        std::memcpy(words, &value, sizeof words);
        command.count = 2;
        command.payload[0] = address32;
        command.payload[1] = words[0];
        command.payload[2] = address32 + 4;
        command.payload[3] = words[1];
    } else {
        command.count = 1;
        command.payload[0] = address32;
        command.payload[1] = static_cast<std::uint32_t>(value);
    }
    if (m_pCmdProtocol->writeReg(command, ack))
        return true;
    unsigned int code = gevStatusToError(ack.header.status);
    // Access denied on this register means that another application holds the camera, which
    // deserves a clearer text than the general one.
    if (code == errAccessDenied && address32 == regControlPrivilege)
        GENTL_FAIL(2, code, "CGigeDevice::setRegister",
                   "connect fail, fail to open control channel. the device may be already in use\n");
    else {
        // The value travels in network order; the text shows it as the
        // register holds it, as the caller asked for it.
        unsigned long long shown = net32(static_cast<std::uint32_t>(command.payload[1]));
        if (command.count == 2)
            shown = (shown << 32) | net32(static_cast<std::uint32_t>(command.payload[3]));
        GENTL_FAIL(2, code, "CGigeDevice::setRegister", "set register(0x%X) value %llu fail, %s\n", address32, shown,
                   gevErrorText(code));
    }
    return false;
}

// Writes count 32-bit registers, in one command if the camera takes several addresses at once. The
// length argument is not used. errorIndex may be null and is set only when a write fails.
bool CGigeDevice::setRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int&,
                                   unsigned short* errorIndex, bool ackRequired)
{
    if (!addresses || !values) {
        GENTL_FAIL(2, 1, "CGigeDevice::setRegisterMulti", "setRegisterMulti: the addresses or the values are null\n");
        return false;
    }
    // An entry takes 8 bytes, address and value, and 8 bytes of the datagram go to the header. The
    // bound also keeps the loop below inside command.payload.
    if (count == 0 || count > (gvcpMaxDatagram - 8) / 8) {
        GENTL_FAIL(2, 1, "CGigeDevice::setRegisterMulti", "register count %u invalid\n",
                   static_cast<unsigned int>(count));
        return false;
    }
    if (count > 1 && !concatenation()) {
        // Single writes in the order given. They stop at the first failure, and the registers
        // before that index keep their new values.
        for (unsigned short i = 0; i < count; ++i) {
            unsigned int four = 4;
            if (!setRegister(addresses[i], values[i], four, ackRequired)) {
                if (errorIndex)
                    *errorIndex = i;
                return false;
            }
        }
        return true;
    }
    SGvcpRegCmd command{};
    SGvcpRegAck ack{};
    command.header.flags = ackRequired ? gvcpFlagAck : 0;
    command.count = count;
    for (unsigned int i = 0; i < count; ++i) {
        command.payload[2 * i] = static_cast<std::uint32_t>(addresses[i]);
        command.payload[2 * i + 1] = static_cast<std::uint32_t>(values[i]);
    }
    if (m_pCmdProtocol->writeReg(command, ack))
        return true;
    std::uint16_t index = 0;
    // The answer's first word carries the index of the register that failed in its second half,
    // hence the 2 bytes of offset.
    std::memcpy(&index, reinterpret_cast<unsigned char*>(ack.payload) + 2, 2);
    if (errorIndex)
        *errorIndex = index;
    // The index comes from the camera, so it is checked before it reaches into the caller's
    // arrays; one out of range makes the message show entry 0. errorIndex still gets the number as
    // received.
    unsigned int at = index < count ? index : 0;
    unsigned int code = gevStatusToError(ack.header.status);
    GENTL_FAIL(2, code, "CGigeDevice::setRegisterMulti",
               "setRegisterMulti(index=%d address 0x%lX value %lu) fail, %s\n", static_cast<int>(index),
               static_cast<unsigned long>(static_cast<std::uint32_t>(addresses[at])),
               static_cast<unsigned long>(net32(static_cast<std::uint32_t>(values[at]))), gevErrorText(code));
    return false;
}

namespace {
// The deadline of the heartbeat's current read, on the heartbeat's thread
// alone; 0 elsewhere.
thread_local uint64 t_readDeadlineUs = 0;
}  // namespace

bool CGigeDevice::getRegister(uint64 address, uint64* value, unsigned int& length, bool ackRequired)
{
    std::uint32_t const address32 = static_cast<std::uint32_t>(address);
    // Reads need control, except for the privilege register itself. connect reads the capability
    // before m_control is set and therefore goes through getRegisterMulti, which has no such test.
    if (address32 != regControlPrivilege && !m_control) {
        GENTL_FAIL(2, errDeviceLostControl, "CGigeDevice::getRegister",
                   "get register(0x%lX) fail, device lost control\n", static_cast<unsigned long>(address32));
        return false;
    }
    if (length == 8 && !concatenation()) {
        unsigned int four = 4;
        uint64 high = 0, low = 0;
        // Two separate commands, so the halves are not read at the same moment. value is written
        // only if both succeed.
        if (!getRegister(address32, &high, four, ackRequired) || !getRegister(address32 + 4, &low, four, ackRequired))
            return false;
        if (value) {
            // Puts the words back in wire order, high word first in memory, so the caller gets the
            // same bytes as from a single command for both.
            std::uint32_t words[2] = {static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(low)};
            std::memcpy(value, words, 8);
        }
        return true;
    }
    SGvcpRegCmd command{};
    SGvcpRegAck ack{};
    command.header.flags = ackRequired ? gvcpFlagAck : 0;
    command.count = length == 8 ? 2 : 1;
    command.payload[0] = address32;
    // Filled in for a single register too, but count then leaves it out.
    command.payload[1] = address32 + 4;
    // The deadline is 0 unless readControlBy has set one on this thread. An answer with fewer
    // registers than asked for is a failure even if its status is 0; failureCode gives that case a
    // generic error.
    if (!m_pCmdProtocol->readReg(command, ack, t_readDeadlineUs) || ack.count < command.count) {
        unsigned int code = failureCode(ack.header.status);
        GENTL_FAIL(2, code, "CGigeDevice::getRegister", "get register(0x%lX) fail, %s\n",
                   static_cast<unsigned long>(address32), gevErrorText(code));
        return false;
    }
    // A null value is allowed: the read then only shows whether the register answers.
    if (value) {
        // A pair is copied as it came and stays in wire order; a single register is widened, so
        // the upper half of value becomes 0.
        if (length == 8)
            std::memcpy(value, ack.payload, 8);
        else
            *value = ack.payload[0];
    }
    return true;
}

// Reads count 32-bit registers into values, which stay in network order. values may be null; the
// length and the error index are not used.
bool CGigeDevice::getRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int&,
                                   unsigned short*, bool ackRequired)
{
    if (!addresses) {
        GENTL_FAIL(2, 1, "CGigeDevice::getRegisterMulti", "getRegisterMulti: the addresses are null\n");
        return false;
    }
    if (count == 0 || count > gvcpMaxRegisters) {
        GENTL_FAIL(2, 1, "CGigeDevice::getRegisterMulti", "register count %u invalid\n",
                   static_cast<unsigned int>(count));
        return false;
    }
    if (count > 1 && !concatenation()) {
        for (unsigned short i = 0; i < count; ++i) {
            unsigned int four = 4;
            uint64 value = 0;
            // With a count of 1 the inner call skips this branch and sends one command. On a
            // failure the values read before it are already in the caller's array.
            if (!getRegisterMulti(1, addresses + i, &value, four, nullptr, ackRequired))
                return false;
            if (values)
                values[i] = value;
        }
        return true;
    }
    SGvcpRegCmd command{};
    SGvcpRegAck ack{};
    command.header.flags = ackRequired ? gvcpFlagAck : 0;
    command.count = count;
    for (unsigned int i = 0; i < count; ++i)
        command.payload[i] = static_cast<std::uint32_t>(addresses[i]);
    // No deadline is passed here, so the one readControlBy sets holds only for getRegister.
    if (!m_pCmdProtocol->readReg(command, ack) || ack.count < count) {
        unsigned int code = failureCode(ack.header.status);
        GENTL_FAIL(2, code, "CGigeDevice::getRegisterMulti", "get registers(0x%llX and %u more) fail, %s\n",
                   static_cast<unsigned long long>(addresses[0]), static_cast<unsigned int>(count) - 1,
                   gevErrorText(code));
        return false;
    }
    if (values)
        for (unsigned int i = 0; i < count; ++i)
            values[i] = ack.payload[i];
    return true;
}

bool CGigeDevice::readRegisterHost(std::uint32_t address, std::uint32_t& value)
{
    // On failure value keeps what the caller put in. negotiatePacketSize relies on that and starts
    // from 0.
    uint64 raw = 0;
    unsigned int length = 4;
    if (!getRegister(address, &raw, length, true))
        return false;
    value = net32(static_cast<std::uint32_t>(raw));
    return true;
}

bool CGigeDevice::writeRegisterHost(std::uint32_t address, std::uint32_t value)
{
    unsigned int length = 4;
    return setRegister(address, net32(value), length, true);
}

// ---- memory --------------------------------------------------------------------

bool CGigeDevice::readMemory(unsigned char* buffer, uint64 address, unsigned int& length)
{
    // On entry length is the number of bytes wanted, on success the number received. One call
    // moves at most gvcpMaxMemory bytes; readChunked splits up longer reads.
    if (!buffer || length == 0 || length > gvcpMaxMemory) {
        GENTL_FAIL(2, 1, "CGigeDevice::readMemory", "length %u > %lu\n", length,
                   static_cast<unsigned long>(gvcpMaxMemory));
        return false;
    }
    SGvcpMemCmd command{};
    SGvcpMemAck ack{};
    command.header.flags = gvcpFlagAck;
    command.address = static_cast<std::uint32_t>(address);
    std::uint16_t count = static_cast<std::uint16_t>(length);
    // The 16-bit count sits in the second half of the word after the address; the first half stays
    // 0 from the initialisation.
    std::memcpy(command.data + 2, &count, 2);
    if (!m_pCmdProtocol->readMemory(command, ack)) {
        unsigned int code = failureCode(ack.header.status);
        GENTL_FAIL(2, code, "CGigeDevice::readMemory", "readMemory(0x%lX) fail, %s\n",
                   static_cast<unsigned long>(static_cast<std::uint32_t>(address)), gevErrorText(code));
        return false;
    }
    // The protocol has checked the answer's length against the request.
    length = ack.header.length - 4u;
    // length is now what the answer carried, without the 4 address bytes that its header length
    // counts too.
    std::memcpy(buffer, ack.data, length);
    return true;
}

bool CGigeDevice::writeMemory(unsigned char* buffer, uint64 address, unsigned int& length)
{
    if (length > gvcpMaxMemory) {
        GENTL_FAIL(2, 1, "CGigeDevice::writeMemory", "length %u > %lu\n", length,
                   static_cast<unsigned long>(gvcpMaxMemory));
        return false;
    }
    if (!buffer) {
        GENTL_FAIL(2, 1, "CGigeDevice::writeMemory", "buffer is NULL\n");
        return false;
    }
    SGvcpMemCmd command{};
    SGvcpMemAck ack{};
    command.header.flags = gvcpFlagAck;
    // The header's length counts the 4 address bytes as well: 512 bytes of data give 516.
    command.header.length = static_cast<std::uint16_t>(length + 4);
    command.address = static_cast<std::uint32_t>(address);
    std::memcpy(command.data, buffer, length);
    uint64 before = m_pCmdProtocol->getTimeout();
    // This one command may take up to 2.5 seconds. The earlier timeout is put back before the
    // result is looked at, so it returns after a failure too.
    m_pCmdProtocol->setTimeout(2500000);
    bool ok = m_pCmdProtocol->writeMemory(command, ack);
    m_pCmdProtocol->setTimeout(before);
    if (!ok) {
        unsigned int code = failureCode(ack.header.status);
        GENTL_FAIL(2, code, "CGigeDevice::writeMemory", "writeMemory(0x%lX) fail, %s\n",
                   static_cast<unsigned long>(static_cast<std::uint32_t>(address)), gevErrorText(code));
        return false;
    }
    std::uint16_t written = 0;
    // The answer tells in the second half of its first word how many bytes were written, and
    // length passes that on to the caller.
    std::memcpy(&written, reinterpret_cast<unsigned char*>(&ack.address) + 2, 2);
    length = written;
    return true;
}

// Reads any length in pieces of up to 512 bytes. The last piece is rounded up to a multiple of 4,
// so destination needs up to 3 spare bytes: for 1001 bytes it reads 512 and then 489 rounded up to
// 492, 1004 in all.
bool CGigeDevice::readChunked(std::uint32_t address, unsigned int length, unsigned char* destination)
{
    unsigned char piece[512];
    for (unsigned int offset = 0; offset < length;) {
        unsigned int size = length - offset >= 512 ? 512u : ((length - offset + 3u) & ~3u);
        unsigned int got = size;
        if (!readMemory(piece, address + offset, got))
            return false;
        // A short piece would leave a gap in the middle of the data, as the next one starts a full
        // size further on.
        if (got != size) {
            GENTL_FAIL(2, 0x20000009, "CGigeDevice::readChunked", "readMemory(0x%lX) returned %u of %u bytes\n",
                       static_cast<unsigned long>(address + offset), got, size);
            return false;
        }
        std::memcpy(destination + offset, piece, size);
        offset += size;
    }
    return true;
}

// Reads the camera's first URL, then the description file it points to. On success data points to
// a buffer that the device keeps: the caller must not free it, and it lasts until a later download
// replaces it, the device disconnects or it is destroyed.
bool CGigeDevice::downLoadXML(unsigned char** data, unsigned int& size, Vedov::CString& fileName)
{
    if (!data) {
        GENTL_LOG(2, "CGigeDevice::downLoadXML", "ppBuffer is NULL.\n");
        return false;
    }
    // One byte more than is read: it stays 0 and ends the text even if the camera fills all 512.
    unsigned char url[513];
    std::memset(url, 0, sizeof url);
    if (!readChunked(regFirstUrl, 512, url))
        return false;
    std::string name;
    unsigned int address = 0, fileSize = 0;
    char const* text = reinterpret_cast<char const*>(url);
    if (!parseFirstUrl(text, name, address, fileSize)) {
        GENTL_FAIL(2, errUnknownUrl, "CGigeDevice::downLoadXML", "unknown URL found:%s\n", text);
        return false;
    }
    fileName = Vedov::CString(name.c_str());
    // From here on the pointer from an earlier download is dead. A URL that cannot be read or
    // parsed returns above and leaves the old buffer alone.
    delete[] m_description;
    m_description = nullptr;
    // The spare bytes take the rounding of the last piece; a size whose
    // rounding does not fit is refused, never allocated short.
    unsigned long long rounded = static_cast<unsigned long long>(fileSize) + 4;
    if (rounded > 0xFFFFFFFFull || !(m_description = new (std::nothrow) unsigned char[rounded])) {
        GENTL_FAIL(2, 7, "CGigeDevice::downLoadXML", "Error allocating memory\n");
        return false;
    }
    if (!readChunked(address, fileSize, m_description)) {
        // A file read only in part is dropped, so m_description is either null or complete.
        delete[] m_description;
        m_description = nullptr;
        return false;
    }
    *data = m_description;
    // The size from the URL, without the spare bytes and without the rounding of the last piece.
    size = fileSize;
    return true;
}

// ---- connection ---------------------------------------------------------------

bool CGigeDevice::connect()
{
    // Already connected, nothing to do. After a loss of control m_opened is still true but
    // m_control is not, so the call goes on and takes control again.
    if (m_opened && m_control)
        return true;
    std::string configuration;
    m_info.getMetaValue("IP Configuration", configuration);
    if (configuration != "Valid") {
        GENTL_FAIL(2, 3, "CGigeDevice::connect",
                   "Under the network interface, this device does not have a valid IP configuration\n");
        return false;
    }
    // The value 2 asks for control. It comes before the other writes because a camera accepts them
    // only from the application in control. setRegister has already reported a failure.
    if (!writeRegisterHost(regControlPrivilege, 2))
        return false;
    // The camera gives up the privilege by itself when it hears nothing from the host for this
    // long, so the heartbeat interval has to stay well below it.
    if (!writeRegisterHost(regHeartbeatTimeout, m_heartbeatTimeout)) {
        GENTL_FAIL(2, errAccessDenied, "CGigeDevice::connect",
                   "connect fail, fail to set heartbeat timeout register.\n");
        // Control is given back on each failure after it was granted; otherwise the camera would
        // stay taken until its heartbeat timeout ran out.
        writeRegisterHost(regControlPrivilege, 0);
        return false;
    }
    // The capability register alone first: it tells whether the camera
    // takes several addresses in one command.
    m_gvcpCapability = 0;
    uint64 capabilityAddress = regGvcpCapability, capability = 0;
    uint64 addresses[2] = {regMessageChannels, regStreamChannels};
    uint64 values[2] = {0, 0};
    unsigned int length = 4;
    // Through getRegisterMulti, because getRegister would refuse while m_control is not set. A
    // count of 1 always goes out as a plain read, whatever the capability says.
    bool read = getRegisterMulti(1, &capabilityAddress, &capability, length, nullptr, true);
    if (read)
        m_gvcpCapability = net32(static_cast<std::uint32_t>(capability));
    if (!read || !getRegisterMulti(2, addresses, values, length, nullptr, true)) {
        m_gvcpCapability = 0;
        GENTL_FAIL(2, errAccessDenied, "CGigeDevice::connect",
                   "connect fail, fail to get capability from registers.\n");
        writeRegisterHost(regControlPrivilege, 0);
        return false;
    }
    // The number is in the low 16 bits, which the cast keeps after the turn to host order.
    // openMessageChannel refuses a camera with 0 here.
    m_messageChannels = static_cast<std::uint16_t>(net32(static_cast<std::uint32_t>(values[0])));
    m_streamChannels = static_cast<std::uint16_t>(net32(static_cast<std::uint32_t>(values[1])));
    m_opened = true;
    // Counted only now that the camera has granted control: a heartbeat
    // read that started before this point may still show the old CCP.
    ++m_connections;
    m_control = true;
    if (!m_heartbeatRunning) {
        // An earlier disconnect left the pause stopped, and with that a new heartbeat thread would
        // see its end at once. So the restart has to come before the thread is created.
        m_heartbeatPause.restart();
        m_heartbeatRunning = m_heartbeatThread.createThread();
    } else {
        // A reconnect is told at once, not after the heartbeat's pause.
        m_heartbeatPause.nudge();
    }
    return true;
}

// Stops a thread only if its flag says that it was created, so a second call does nothing. The
// flag is cleared here and not by the thread.
void CGigeDevice::stopThread(Vedov::CThreadLite& thread, bool& running)
{
    if (running) {
        thread.destroyThread();
        running = false;
    }
}

bool CGigeDevice::disConnect()
{
    // Freed even if the device was not open; the pointer from downLoadXML is dead after any call.
    delete[] m_description;
    m_description = nullptr;
    if (!m_opened)
        return false;
    // Its wait ends at once: a disconnect waits for no heartbeat interval.
    m_heartbeatPause.stop();
    // The heartbeat has to end before the privilege is given back, or it would read the released
    // register and take it for a loss of control.
    stopThread(m_heartbeatThread, m_heartbeatRunning);
    stopStreamEventThread();
    stopThread(m_messageEventThread, m_messageEventRunning);
    {
        // The set is shared with streamChannelStarted and streamChannelStopped, which use the same
        // lock. A channel stopped later finds no entry and no thread to end.
        Vedov::CMutexGuard guard(m_channelLock);
        m_runningChannels.clear();
    }
    // After a loss of control there is no privilege to give back, so nothing is written.
    if (m_control) {
        if (!writeRegisterHost(regControlPrivilege, 0)) {
            GENTL_FAIL(2, errCloseControl, "CGigeDevice::disConnect", "close control Channel failed\n");
            // Both flags stay set, so the call can be made again; the threads are stopped by then.
            return false;
        }
        m_control = false;
    }
    m_opened = false;
    return true;
}

// Both are needed, as m_opened alone stays true when control is lost.
bool CGigeDevice::isConnected() { return m_opened && m_control; }

bool CGigeDevice::readControlBy(uint64 deadlineUs, std::uint32_t& value)
{
    // getRegister has no parameter for a deadline, so it travels in a variable of this thread. It
    // goes back to 0 right after the read, or later reads on the thread would inherit it.
    t_readDeadlineUs = deadlineUs;
    bool const ok = readRegisterHost(regControlPrivilege, value);
    t_readDeadlineUs = 0;
    return ok;
}

namespace {

// The heartbeat's view of a device: its control channel, wait and listeners.
class CHeartbeatOf : public GigeCore::HeartbeatDevice {
public:
    CHeartbeatOf(CGigeDevice& device, Vedov::CThreadLite& thread, GigeCore::StopWait& pause,
                 std::atomic<std::uint32_t> const& interval, std::uint32_t const& timeout,
                 TCallbackList1<std::string const&>& listeners, bool (CGigeDevice::*read)(uint64, std::uint32_t&),
                 CGigEProtocol const& control)
        : m_device(device), m_thread(thread), m_pause(pause), m_interval(interval), m_timeout(timeout),
          m_listeners(listeners), m_read(read), m_control(control)
    {}
    bool readControl(std::uint64_t deadlineUs, std::uint32_t& value) override
    {
        return (m_device.*m_read)(deadlineUs, value);
    }
    bool pause(unsigned int milliseconds) override
    {
        // The stop is looked at on both sides of the wait: one asked for before must not cost the
        // wait, and one that comes during it must not lead to another heartbeat.
        return m_thread.looping() && m_pause.wait(milliseconds) && m_thread.looping();
    }
    bool ending() override { return !m_thread.looping() || m_pause.stopped(); }
    std::uint64_t nowUs() override { return Vedov::CTime::getCurrentMicroSecond(); }
    // The protocol object is the one that carries the device's register and memory commands, not
    // the heartbeat's reads alone.
    std::uint64_t lastAnswerUs() override { return m_control.lastAnswerUs(); }
    // Read anew at each call, so a changed interval counts without a new adapter.
    unsigned int intervalMs() override { return m_interval; }
    unsigned int timeoutMs() override { return m_timeout; }
    void tell(char const* state) override { m_listeners.emit(state); }
    void lost(bool answered, std::uint32_t value) override
    {
        if (!answered)
            GENTL_LOG(2, "CGigeDevice::heartBeatThread", "device heartbeat timeout\n");
        GENTL_LOG(2, "CGigeDevice::heartBeatThread", "device lost control CCP Register Value %lu\n",
                  static_cast<unsigned long>(value));
    }

private:
    // Plain references into the device. The adapter lives on the heartbeat thread's stack, and the
    // device stops that thread before its members go.
    CGigeDevice& m_device;
    Vedov::CThreadLite& m_thread;
    GigeCore::StopWait& m_pause;
    std::atomic<std::uint32_t> const& m_interval;
    std::uint32_t const& m_timeout;
    TCallbackList1<std::string const&>& m_listeners;
    bool (CGigeDevice::*m_read)(uint64, std::uint32_t&);
    // Here the command protocol, not the device's flag of the same name.
    CGigEProtocol const& m_control;
};

}  // namespace

void CGigeDevice::heartBeatThread(Vedov::CThreadLite& thread)
{
    // The loop itself is in GigeCore::runHeartbeat and sees the device only through this adapter.
    // The thread ends when that call returns.
    CHeartbeatOf device(*this, thread, m_heartbeatPause, m_heartbeatInterval, m_heartbeatTimeout, m_stateCallbacks,
                        &CGigeDevice::readControlBy, *m_pCmdProtocol);
    GigeCore::runHeartbeat(device, {m_control, m_connections, m_lostTold, m_silentSinceLoss});
}

// ---- callbacks and stream events ---------------------------------------------------

#define GEV_ATTACH(list, name)                                                                                         \
    int result = list.attach(proc, 0);                                                                                 \
    if (result >= 0 || result == -2)                                                                                   \
        return true;                                                                                                   \
    GENTL_FAIL(2, 4, "CGigeDevice::" name, name " fail, recSlot=%d\n", result);                                        \
    return false

// Like the macro above it expands to a whole function body with its returns and takes proc by
// name, here also wait. A result of 0 or more is success.
#define GEV_DETACH(list, name)                                                                                         \
    if (list.detach(proc, wait) >= 0)                                                                                  \
        return true;                                                                                                   \
    GENTL_FAIL(2, 5, "CGigeDevice::" name, name " fail\n");                                                            \
    return false

// A slot of 0 or more and the result -2 both count as attached; any other negative result is
// reported with its number.
bool CGigeDevice::attachState(StateProc proc) { GEV_ATTACH(m_stateCallbacks, "attachState"); }
bool CGigeDevice::detachState(StateProc proc, bool wait) { GEV_DETACH(m_stateCallbacks, "detachState"); }
bool CGigeDevice::attachEvent(EventProc proc) { GEV_ATTACH(m_eventCallbacks, "attachEvent"); }
bool CGigeDevice::detachEvent(EventProc proc, bool wait) { GEV_DETACH(m_eventCallbacks, "detachEvent"); }
bool CGigeDevice::attachStreamEvent(StreamEventProc proc) { GEV_ATTACH(m_streamEventCallbacks, "attachStreamEvent"); }
bool CGigeDevice::detachStreamEvent(StreamEventProc proc, bool wait)
{
    GEV_DETACH(m_streamEventCallbacks, "detachStreamEvent");
}

// Does nothing while the thread runs. If the thread cannot be created the flag stays false, so the
// next channel to start tries again.
void CGigeDevice::startStreamEventThread()
{
    if (!m_streamEventRunning) {
        // Cleared before the thread exists, as it would otherwise leave its loop at once.
        m_streamEventStopping = false;
        m_streamEventRunning = m_streamEventThread.createThread();
    }
}

void CGigeDevice::stopStreamEventThread()
{
    if (!m_streamEventRunning)
        return;
    // Woken out of its queue wait, the thread sees the stop at once: a
    // stop costs no wait (live view of a camera ends without a pause).
    m_streamEventStopping = true;
    // The flag has to be set before the wake: a thread woken earlier could find it still false and
    // go back to waiting on the queue.
    m_streamEvents.wakeReader();
    stopThread(m_streamEventThread, m_streamEventRunning);
    m_streamEventStopping = false;
}

void CGigeDevice::streamEventThread(Vedov::CThreadLite& thread)
{
    auto deliver = [this](structStreamEventInfo const& info) {
        // Only types with bit 2 or bit 3 set reach the listener: 4 and 8 pass, while 1, 2 or 16
        // are taken from the queue and dropped.
        if (info.type & 0xCu)
            m_streamEventCallbacks.emit(info.channel, static_cast<EStackEventType>(info.type),
                                        static_cast<EStackStreamEventStatus>(info.status), info.value1, info.value2);
    };
    structStreamEventInfo info;
    while (thread.looping() && !m_streamEventStopping) {
        // Waits for an event. A wake without one delivers nothing and brings the loop back to its
        // two stop conditions.
        if (m_streamEvents.getMessage(&info, true, true))
            deliver(info);
    }
    // What was queued before the stop still reaches the listener: the last
    // frame a caller took right before stopping has its event too.
    while (m_streamEvents.getMessage(&info, false, true))
        deliver(info);
}

// Asks the camera to send packets first to last of a block again. No acknowledge is asked for and
// no result comes back; the packets themselves arrive on the stream channel.
void CGigeDevice::requestPacketResend(unsigned short channel, uint64 blockId, std::uint32_t first, std::uint32_t last,
                                      bool extended)
{
    SGvcpResendCmd command{};
    command.channel = channel;
    command.firstPacket = first;
    command.lastPacket = last;
    if (extended) {
        command.header.flags = gvcpFlagExtendedIds;
        // Two more 32-bit words than the short form, for the 64-bit block id: 12 + 8 = 20. Block
        // 0x100000002 is split into high 1 and low 2.
        command.header.length = 20;
        command.blockIdHigh = static_cast<std::uint32_t>(blockId >> 32);
        command.blockIdLow = static_cast<std::uint32_t>(blockId);
    } else {
        command.header.length = 12;
        // Without extended ids a block id has 16 bits on the wire, so 65537 is sent as 1.
        command.blockId16 = static_cast<std::uint16_t>(blockId);
    }
    m_pCmdProtocol->sendResend(command);
}

// ---- IP configuration ---------------------------------------------------------------

bool CGigeDevice::getInterfaceIpAddressInfo(Vedov::CString& subnetMask, Vedov::CString& gateway)
{
    CTLInfo card;
    if (m_interface)
        m_interface->getInformation(card);
    std::string mask, route;
    if (!card.getMetaValue("Subnet Mask", mask)) {
        GENTL_LOG(2, "CGigeDevice::getInterfaceIpAddressInfo", "get interface subnet mask fail.\r\n");
        return false;
    }
    if (!card.getMetaValue("Default Gateway", route)) {
        GENTL_LOG(2, "CGigeDevice::getInterfaceIpAddressInfo", "get interface default gateway fail.\r\n");
        return false;
    }
    // Written only once both values were found, so a failure leaves the caller's strings as they
    // were.
    subnetMask = Vedov::CString(mask.c_str());
    gateway = Vedov::CString(route.c_str());
    return true;
}

namespace {

// The card's mask and gateway, each empty when the record lacks it.
void cardMaskAndGateway(Component::TComPtr<ITLInterface> const& owner, std::string& mask, std::string& gateway)
{
    CTLInfo card;
    if (owner)
        owner->getInformation(card);
    if (!card.getMetaValue("Subnet Mask", mask)) {
        // Cleared so that nothing the caller had in the string passes for the card's value.
        mask.clear();
        GENTL_LOG(2, "CGigeDevice::forceIpAddress", "get interface subnet mask fail.\r\n");
    }
    if (!card.getMetaValue("Default Gateway", gateway)) {
        gateway.clear();
        GENTL_LOG(2, "CGigeDevice::forceIpAddress", "get interface default gateway fail.\r\n");
    }
}

}  // namespace

// Checks a new address against the card and the camera's present settings. forceIpAddress goes on
// only for a result of 1; -1 stands for a mask without a gateway or the reverse.
int CGigeDevice::checkIpAddress(char const* ip, char const* subnetMask, char const* gateway)
{
    char const* const fn = "CGigeDevice::checkIpAddress";
    if (ip && (subnetMask == nullptr) != (gateway == nullptr)) {
        GENTL_FAIL(3, 3, fn, "SubnetMask or Gateway is NULL.");
        return -1;
    }
    std::string mask, route;
    // With neither mask nor gateway given, the card's own are used, which puts the camera in the
    // card's subnet settings.
    if (ip && !subnetMask)
        cardMaskAndGateway(m_interface, mask, route);
    else if (ip) {
        mask = subnetMask;
        route = gateway;
    }
    CTLInfo card;
    if (m_interface)
        m_interface->getInformation(card);
    std::string currentIp, currentMask, currentRoute;
    m_info.getMetaValue("IP Address", currentIp);
    m_info.getMetaValue("Subnet Mask", currentMask);
    m_info.getMetaValue("Default Gateway", currentRoute);
    // For a null ip the mask and gateway go in as null too, since the strings were not filled.
    GigeCore::NetworkCard::AddressCheck const check = Detail::networkCard(card).checkNewAddress(
        ip, ip ? mask.c_str() : nullptr, ip ? route.c_str() : nullptr, currentIp, currentMask, currentRoute, fn);
    if (check == GigeCore::NetworkCard::addressUnchanged)
        GENTL_LOG(3, fn, "the device already has IP address %s, subnet mask %s and gateway %s\n", ip, mask.c_str(),
                  route.c_str());
    return check;
}

bool CGigeDevice::forceIpAddress(char const* ip, char const* subnetMask, char const* gateway)
{
    char const* const fn = "CGigeDevice::forceIpAddress";
    // Any result but 1 ends here, before anything is sent to the camera.
    if (checkIpAddress(ip, subnetMask, gateway) != 1)
        return false;
    std::string mask, route;
    // The check above refuses an address with just one of the two, so in the other branch both
    // pointers are set. The choice has to match the one in checkIpAddress, or other values would
    // be sent than were checked.
    if (!subnetMask && !gateway)
        cardMaskAndGateway(m_interface, mask, route);
    else {
        mask = subnetMask;
        route = gateway;
    }
    SGvcpForceIpCmd command{};
    command.header.length = 56;
    std::string mac;
    m_info.getMetaValue("MAC", mac);
    // The camera knows the command as its own by the MAC, as its present address may not be
    // reachable; without a readable one nothing is sent.
    if (!GigeCore::parseMac(mac, command.mac)) {
        GENTL_FAIL(2, 3, fn, "device mac address error %s\n", mac.c_str());
        return false;
    }
    GigeCore::parseDotted(ip, command.ip, false);
    GigeCore::parseDotted(mask.c_str(), command.mask, false);
    GigeCore::parseDotted(route.c_str(), command.gateway, true);
    SGvcpAckHeader ack{};
    if (!m_pCmdProtocol->forceIp(command, ack))
        return false;
    GENTL_LOG(4, fn, "IpAddress = %s, SubnetMask = %s, Gateway = %s\n", ip, mask.c_str(), route.c_str());
    CGigeInterface* card = gigeInterface();
    // Looked up before m_info changes, so the search uses the record with the old address.
    CTLInfo* listed = card ? card->findDeviceInfo(m_info) : nullptr;
    // The control client already talks to the new address, so the device's
    // own record follows it even when the interface no longer lists it.
    m_info.updateMetaValue("IP Address", ip);
    m_info.updateMetaValue("Subnet Mask", mask);
    m_info.updateMetaValue("Default Gateway", route);
    // Judged after the updates above, so the check sees the new address. connect refuses a device
    // whose entry is not "Valid".
    char const* configuration = card && card->checkDeviceIPAddr(m_info) ? "Valid" : "Invalid On This Interface";
    m_info.updateMetaValue("IP Configuration", configuration);
    // The result is false although the camera has taken the new address and m_info shows it; what
    // could not be updated is the interface's entry.
    if (!listed) {
        GENTL_FAIL(2, 2, fn, "No Device Information in List\n");
        return false;
    }
    // The interface's entry gets the same four values, so it agrees with this device's record.
    listed->updateMetaValue("IP Address", ip);
    listed->updateMetaValue("Subnet Mask", mask);
    listed->updateMetaValue("Default Gateway", route);
    listed->updateMetaValue("IP Configuration", configuration);
    return true;
}

}  // namespace VQGenTL
}  // namespace Corvane
