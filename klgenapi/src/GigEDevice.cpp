/*
 * Drives one GigE camera: it takes and keeps control, reads and writes registers and memory, opens
 * stream and message channels, and passes events to listeners. Register calls meet in
 * writeRegisters and readRegisters, which split a command for cameras that take one address at a
 * time. connect has to come first, since it sets the camera's address, takes control and learns
 * the channel counts that the open methods check. Three threads serve the heartbeat, the message
 * events and the stream events; they share the protocol objects, the signals and the event queue
 * with the callers.
 */
#include "klgenapi/GigEDevice.h"

#include "klgenapi/GenError.h"
#include "klgenapi/GenUtils.h"
#include "klgenapi/GigEInterface.h"
#include "Netkit/SockPlatform.h"

#include "Vedov/Time.h"
#include "gigecore/GvcpPacket.h"
#include "gigecore/Heartbeat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace Corvane {
namespace VQGenTL {

using KLGenApi::Detail::reportError;
using KLGenApi::Detail::reportInfo;
using KLGenApi::Detail::reportWarn;

namespace {

// connect writes 2 here to take control, and a write of 0 gives it back. The heartbeat reads it to
// see whether control is still held.
unsigned int const kCcp = 0x0A00;
unsigned int const kHeartbeatTimeoutReg = 0x0938;
unsigned int const kCapabilityReg = 0x0934;
// Bit of the capability register: several addresses in one register command.
unsigned int const kConcatenationSupported = 0x1;
unsigned int const kMessageChannelsReg = 0x0900;
unsigned int const kStreamChannelsReg = 0x0904;
unsigned int const kMcp = 0x0B00;
unsigned int const kMcda = 0x0B10;
// The registers of one stream channel lie 0x40 above those of the channel before: for channel 1,
// scp gives 0x0D40, scps 0x0D44, scda 0x0D58 and scsp 0x0D5C.
unsigned int scp(unsigned int channel) { return 0x0D00 + 0x40 * channel; }
unsigned int scps(unsigned int channel) { return 0x0D04 + 0x40 * channel; }
unsigned int scda(unsigned int channel) { return 0x0D18 + 0x40 * channel; }
unsigned int scsp(unsigned int channel) { return 0x0D1C + 0x40 * channel; }

int const kCodeOpenStream = 0x2000000F;
// A payload size, without the 28 bytes of IPv4 and UDP headers: 1472 + 28 fills the usual Ethernet
// MTU of 1500.
unsigned int const kDefaultPacketSize = 1472;
unsigned int const kIpUdpHeaders = 28;

}  // namespace

// The thread objects are only bound to their loops here; connect, openMessageChannel and
// startStreamEventThread run them. The signals, the protocol objects and the socket array belong
// to the device and are freed in the destructor, while the card is held through its TComPtr.
CGigeDevice::CGigeDevice(CTLInfo const& info, Component::TComPtr<ITLInterface> const& card)
    : m_pCmdProtocol(new CGigEProtocol), m_eventProtocol(new CGigEProtocol), m_card(card), m_info(info),
      m_heartbeatThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CGigeDevice::heartBeatThread, this), "Heartbeat",
                        64, 0, 0),
      m_messageEventThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CGigeDevice::messageEventThread, this),
                           "MessageEvent", 64, 0, 0),
      m_streamEventThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CGigeDevice::streamEventThread, this),
                          "StreamEvent", 64, 0, 0),
      m_streamEventStopping(false), m_capability(0), m_messageChannels(0), m_streamChannels(0), m_connected(false),
      m_heartbeatInterval(1500), m_heartbeatTimeout(5000), m_answerTimeout(1000),
      m_stateProcs(new Vedov::TSignal<StateProc, 1>), m_eventProcs(new Vedov::TSignal<EventProc, 1>),
      m_streamEventProcs(new Vedov::TSignal<StreamEventProc, 1>), m_control(false), m_connections(0), m_eventSource(0),
      m_streamEvents(1024, 1), m_streamSockets(new Netkit::CSockDgram[kStreamChannels])
{
    initProtocolEnv();
}

CGigeDevice::~CGigeDevice()
{
    if (m_connected)
        disConnect();
    // A device that kept its privilege still has threads to stop.
    stopStreamEventThread();
    m_heartbeatPause.stop();
    for (Vedov::CThreadLite* thread : {&m_heartbeatThread, &m_messageEventThread}) {
        if (!thread->isThreadOver())
            thread->destroyThread();
    }
    // The three threads use the signals and the protocol objects, so these are deleted only after
    // the threads have been ended above.
    delete m_stateProcs;
    delete m_eventProcs;
    delete m_streamEventProcs;
    delete m_pCmdProtocol;
    delete m_eventProtocol;
    delete[] m_streamSockets;
}

// Fits only a device made with new, as CFactory::create makes it. The pointer must not be used
// after this call.
void CGigeDevice::destroy() { delete this; }

Vedov::CVersion CGigeDevice::getVersion() { return Vedov::CVersion("GevkitDevice", 0, 0, 1, "", "Dec 28 2015"); }

std::string CGigeDevice::description(char const* key)
{
    std::string value;
    m_info.getMetaValue(key, value);
    return value;
}

// Null when there is no card or when it is not a CGigeInterface, so the callers test the result
// before they use it.
CGigeInterface* CGigeDevice::card() { return dynamic_cast<CGigeInterface*>(m_card.get()); }

// Binds both protocol objects to the card's own address, so that commands and events go through
// that network interface. Port 0 lets the system choose a free port for each; openMessageChannel
// later tells the camera the one chosen for events.
bool CGigeDevice::initProtocolEnv()
{
    if (!m_card.get())
        return false;
    CTLInfo cardInfo;
    m_card->getInformation(cardInfo);
    std::string address;
    if (!cardInfo.getMetaValue("IP Address", address)) {
        KLGEN_LOG(reportError, "get IP address value error\n");
        return false;
    }
    if (m_pCmdProtocol->setLocalAddr(address.c_str(), 0) != 0) {
        KLGEN_LOG(reportError, "m_pCmdProtocol set local IP address %s error\n", address.c_str());
        return false;
    }
    if (m_eventProtocol->setLocalAddr(address.c_str(), 0) != 0) {
        KLGEN_LOG(reportError, "m_eventProtocol set local IP address %s error\n", address.c_str());
        return false;
    }
    return true;
}

std::string CGigeDevice::getName()
{
    return description("Model") + " " + description("MAC") + " [" + description("IP Address") + "]";
}

void CGigeDevice::getInformation(CTLInfo& info) { info = m_info; }

// Gives two results for one GVCP status: the text is returned, and the error number that
// KLGEN_FAIL takes goes out through code.
char const* CGigeDevice::statusText(unsigned short status, int& code)
{
    GigeCore::GvcpStatusError const error = GigeCore::gvcpStatusError(status);
    code = static_cast<int>(error.code);
    return error.text;
}

// Takes control, sets the heartbeat timeout, learns what the camera can do, and only then marks
// the device connected and sees to the heartbeat. When m_connected is true but m_control is not,
// the whole sequence runs again as a reconnect. Each failure after control was granted writes 0 to
// kCcp, so that the camera is free for the next attempt.
bool CGigeDevice::connect()
{
    if (m_connected && m_control)
        return true;
    // Only the exact word Valid passes. forceIpAddress renews this entry in m_info after it has
    // changed the address.
    if (description("IP Configuration") != "Valid") {
        KLGEN_FAIL(reportError, 3, "Under the network interface, this device does not have a valid IP configuration\n");
        return false;
    }
    if (m_pCmdProtocol->setRemoteAddr(description("IP Address").c_str(), kGvcpPort) != 0) {
        KLGEN_FAIL(reportError, 6, "set socket remote address error\n");
        return false;
    }
    if (!writeRegisterHost(kCcp, 2))
        return false;
    if (!writeRegisterHost(kHeartbeatTimeoutReg, m_heartbeatTimeout)) {
        // The privilege goes back first, so that the caller sees why connecting failed.
        writeRegisterHost(kCcp, 0);
        KLGEN_FAIL(reportError, 0x20000006, "connect fail, fail to set heartbeat timeout register.\n");
        return false;
    }
    // The capability register alone first: it tells whether the camera
    // takes several addresses in one command.
    m_capability = 0;
    std::uint32_t const capabilityAddress = kCapabilityReg;
    std::uint32_t capability = 0;
    std::uint32_t const addresses[2] = {kMessageChannelsReg, kStreamChannelsReg};
    std::uint32_t values[2] = {};
    // These reads go to readRegisters directly, because getRegister refuses every address but kCcp
    // until m_control is set.
    bool const read = readRegisters(1, &capabilityAddress, &capability, true);
    if (read)
        m_capability = capability;
    // With m_capability known, readRegisters sends this pair as one command or as two, whichever
    // the camera takes.
    if (!read || !readRegisters(2, addresses, values, true)) {
        m_capability = 0;
        writeRegisterHost(kCcp, 0);
        KLGEN_FAIL(reportError, 0x20000006, "connect fail, fail to get capability from registers.\n");
        return false;
    }
    m_messageChannels = static_cast<unsigned short>(values[0]);
    m_streamChannels = static_cast<unsigned short>(values[1]);
    m_connected = true;
    // Counted only now that the camera has granted control: a heartbeat
    // read that started before this point may still show the old CCP.
    ++m_connections;
    m_control = true;
    if (m_heartbeatThread.isThreadOver()) {
        // disConnect leaves the pause stopped. That has to be lifted before the thread starts,
        // since a stopped pause makes the heartbeat's ending() true.
        m_heartbeatPause.restart();
        m_heartbeatThread.createThread();
    } else {
        // A reconnect is told at once, not after the heartbeat's pause.
        m_heartbeatPause.nudge();
    }
    return true;
}

// Ends the threads first and gives control back last, so that the heartbeat does not take the
// released kCcp for a loss of control. If control is already gone, nothing is written. If the
// write fails, m_connected and m_control both stay true and the call can be made again.
bool CGigeDevice::disConnect()
{
    if (!m_connected)
        return false;
    stopStreamEventThread();
    m_heartbeatPause.stop();
    for (Vedov::CThreadLite* thread : {&m_heartbeatThread, &m_messageEventThread}) {
        if (!thread->isThreadOver())
            thread->destroyThread();
    }
    if (m_control) {
        if (!writeRegisterHost(kCcp, 0)) {
            KLGEN_FAIL(reportError, 0x2000000E, "close control Channel failed\n");
            return false;
        }
        m_control = false;
    }
    m_connected = false;
    return true;
}

bool CGigeDevice::isConnected() { return m_connected && m_control; }

// Holds the interval to half the heartbeat timeout, which leaves room for a second read within one
// timeout. With the timeout of 5000 ms set in the constructor, a request for 4000 is stored as
// 2500. The call returns true then too, so a caller who needs the real value asks
// getHeartbeatIntervel.
bool CGigeDevice::setHeartbeatIntervel(unsigned short milliseconds)
{
    unsigned int const half = m_heartbeatTimeout / 2;
    if (milliseconds > half) {
        KLGEN_LOG(reportWarn, "setHeartbeatIntervel too big %u ms, instead with %u ms \n", milliseconds, half);
        milliseconds = static_cast<unsigned short>(half);
    }
    m_heartbeatInterval = milliseconds;
    KLGEN_LOG(reportInfo, "setHeartbeatIntervel %u ms\n", milliseconds);
    return true;
}

bool CGigeDevice::getHeartbeatIntervel(unsigned short& milliseconds)
{
    milliseconds = m_heartbeatInterval;
    return true;
}

// The caller and m_answerTimeout count in milliseconds, the protocol object in microseconds: 1000
// goes in as 1000000.
bool CGigeDevice::setAnswerTimeout(unsigned short milliseconds)
{
    m_answerTimeout = milliseconds;
    m_pCmdProtocol->setTimeout(static_cast<unsigned long long>(milliseconds) * 1000);
    KLGEN_LOG(reportInfo, "setAnswerTimeout %u ms\n", milliseconds);
    return true;
}

bool CGigeDevice::getAnswerTimeout(unsigned short& milliseconds)
{
    milliseconds = m_answerTimeout;
    return true;
}

namespace {

// Every GigE register is four bytes.
bool fourBytes(unsigned int length)
{
    if (length == 4)
        return true;
    KLGEN_FAIL(reportError, 1, "register length %u is not 4 bytes\n", length);
    return false;
}

// The register count of one command: 1 to kGvcpMaxRegisters.
bool registerCount(unsigned short count)
{
    // The callers copy into stack arrays of kGvcpMaxRegisters entries, so this test has to come
    // before their loops.
    if (count >= 1 && count <= kGvcpMaxRegisters)
        return true;
    KLGEN_FAIL(reportError, 1, "register count %u invalid\n", static_cast<unsigned int>(count));
    return false;
}

}  // namespace

// The value arrives in wire order inside 64 bits and is turned to host order here, the order that
// writeRegisters expects. Only the low 32 bits of the address are used. A length other than 4
// fails before anything is sent.
bool CGigeDevice::setRegister(uint64 address, uint64 value, unsigned int& length, bool ackRequired)
{
    std::uint32_t const address32 = static_cast<std::uint32_t>(address);
    std::uint32_t const host = KLGenApi::registerFromWire(value);
    return fourBytes(length) && writeRegisters(1, &address32, &host, nullptr, ackRequired, true);
}

// Values are in wire order, as for setRegister, and are converted one by one. The length is not
// looked at, since each register has four bytes. errorIndex may be null; otherwise a failed write
// puts the position of the refused register there.
bool CGigeDevice::setRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int&,
                                   unsigned short* errorIndex, bool ackRequired)
{
    if (!addresses || !values) {
        KLGEN_FAIL(reportError, 1, "setRegisterMulti: the addresses or the values are null\n");
        return false;
    }
    if (!registerCount(count))
        return false;
    std::uint32_t addresses32[kGvcpMaxRegisters], host[kGvcpMaxRegisters];
    for (unsigned int i = 0; i < count; ++i) {
        addresses32[i] = static_cast<std::uint32_t>(addresses[i]);
        host[i] = KLGenApi::registerFromWire(values[i]);
    }
    return writeRegisters(count, addresses32, host, errorIndex, ackRequired);
}

// Without control only kCcp can be read, which lets the heartbeat go on asking after control is
// lost. A null value is allowed: the register is still read and only the result is dropped. On
// failure the caller's value stays as it was.
bool CGigeDevice::getRegister(uint64 address, uint64* value, unsigned int& length, bool ackRequired)
{
    std::uint32_t const address32 = static_cast<std::uint32_t>(address);
    if (!fourBytes(length))
        return false;
    if (address32 != kCcp && !m_control) {
        KLGEN_FAIL(reportError, 0x20000012, "get register(0x%X) fail, device lost control\n", address32);
        return false;
    }
    std::uint32_t host = 0;
    if (!readRegisters(1, &address32, &host, ackRequired, true))
        return false;
    if (value)
        *value = KLGenApi::registerToWire(host);
    return true;
}

// The length and the error index are ignored. values may be null, and it is filled only after the
// whole read has succeeded: the answers gather in a local array first, so a failure halfway leaves
// the caller's array untouched.
bool CGigeDevice::getRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int&,
                                   unsigned short*, bool ackRequired)
{
    if (!addresses) {
        KLGEN_FAIL(reportError, 1, "getRegisterMulti: the addresses are null\n");
        return false;
    }
    if (!registerCount(count))
        return false;
    std::uint32_t addresses32[kGvcpMaxRegisters], host[kGvcpMaxRegisters];
    for (unsigned int i = 0; i < count; ++i)
        addresses32[i] = static_cast<std::uint32_t>(addresses[i]);
    if (!readRegisters(count, addresses32, host, ackRequired))
        return false;
    if (values)
        for (unsigned int i = 0; i < count; ++i)
            values[i] = KLGenApi::registerToWire(host[i]);
    return true;
}

// Reads through getRegister and so keeps its control check, but gives the value in host order,
// ready for arithmetic and bit tests. value changes only on success.
bool CGigeDevice::readRegisterHost(std::uint32_t address, std::uint32_t& value)
{
    uint64 wire = 0;
    unsigned int length = 4;
    if (!getRegister(address, &wire, length, true))
        return false;
    value = KLGenApi::registerFromWire(wire);
    return true;
}

// Turns the value to wire order because setRegister turns it back; internal writes thus take the
// same path and give the same error texts as a caller's. There is no check of m_control on this
// path, and connect relies on that, since it writes kCcp before it holds control.
bool CGigeDevice::writeRegisterHost(std::uint32_t address, std::uint32_t value)
{
    unsigned int length = 4;
    return setRegister(address, KLGenApi::registerToWire(value), length, true);
}

bool CGigeDevice::writeRegisters(unsigned short count, std::uint32_t const* addresses, std::uint32_t const* values,
                                 unsigned short* errorIndex, bool ackRequired, bool one)
{
    // The writes stop at the first failure, and those before it stay in force. With three
    // addresses and a failure on the second, errorIndex becomes 1: the position in the caller's
    // array, not the index that the camera gave for its one-register command.
    if (count > 1 && !(m_capability & kConcatenationSupported)) {
        // One address a command for a camera that takes no more.
        for (unsigned short i = 0; i < count; ++i) {
            if (!writeRegisters(1, addresses + i, values + i, nullptr, ackRequired)) {
                if (errorIndex)
                    *errorIndex = i;
                return false;
            }
        }
        return true;
    }
    GvcpWriteRegRequest request;
    request.count = count;
    request.flag = ackRequired ? kGvcpAckRequired : 0;
    for (unsigned int i = 0; i < count && i < kGvcpMaxRegisters; ++i) {
        request.addresses[i] = addresses[i];
        request.values[i] = values[i];
    }
    GvcpWriteAnswer answer;
    if (m_pCmdProtocol->writeReg(request, answer))
        return true;
    int code = 0;
    char const* const text = statusText(answer.header.status, code);
    // A single register is reported with its own address and value. A refused kCcp gets a text of
    // its own, because it is the first register that connect writes and the refusal is the reason
    // the user needs to see.
    if (one) {
        if (code == 0x20000006 && addresses[0] == kCcp)
            KLGEN_FAIL(reportError, code,
                       "connect fail, fail to open control channel. the device may be already in use\n");
        else
            KLGEN_FAIL(reportError, code, "set register(0x%X) value %u fail, %s\n", addresses[0], values[0], text);
        return false;
    }
    if (errorIndex)
        *errorIndex = answer.index;
    // The index comes out of the answer and may lie beyond the arrays, so it is limited before it
    // picks the entry to log: index 7 in a command of two registers shows entry 1. Callers pass a
    // count of at least 1, so count - 1u does not wrap.
    unsigned int const failed = std::min<unsigned int>(answer.index, count - 1u);
    KLGEN_FAIL(reportError, code, "setRegisterMulti(index=%d address 0x%X value %u) fail, %s\n", answer.index,
               addresses[failed], values[failed], text);
    return false;
}

namespace {
// The deadline of the heartbeat's current read, on the heartbeat's thread
// alone; 0 elsewhere.
thread_local unsigned long long t_readDeadlineUs = 0;
}  // namespace

// Values come out in host order. Whether the device holds control is not asked here but in
// getRegister, so that connect can read before m_control is set. The deadline is 0 except during
// the heartbeat's own read.
bool CGigeDevice::readRegisters(unsigned short count, std::uint32_t const* addresses, std::uint32_t* values,
                                bool ackRequired, bool one)
{
    // Each address is read by a call of its own that fills its own entry. After a failure the
    // entries before it already hold new values, so a caller may use the array only when the
    // result is true.
    if (count > 1 && !(m_capability & kConcatenationSupported)) {
        for (unsigned short i = 0; i < count; ++i)
            if (!readRegisters(1, addresses + i, values + i, ackRequired))
                return false;
        return true;
    }
    GvcpReadRegRequest request;
    request.count = count;
    request.flag = ackRequired ? kGvcpAckRequired : 0;
    for (unsigned int i = 0; i < count && i < kGvcpMaxRegisters; ++i)
        request.addresses[i] = addresses[i];
    GvcpReadRegAnswer answer;
    // An answer with fewer values than addresses asked for is no answer.
    bool const read = m_pCmdProtocol->readReg(request, answer, t_readDeadlineUs);
    // This has to be caught before the copy below: with two addresses asked for and one value
    // answered, the second entry would get a value that the camera never sent.
    if (read && answer.count < count) {
        KLGEN_FAIL(reportError, 0x20000009, "get registers(0x%X and %u more) fail, %u of %u values\n", addresses[0],
                   static_cast<unsigned int>(count) - 1, answer.count, static_cast<unsigned int>(count));
        return false;
    }
    if (!read) {
        int code = 0;
        char const* const text = statusText(answer.header.status, code);
        if (one)
            KLGEN_FAIL(reportError, code, "get register(0x%X) fail, %s\n", addresses[0], text);
        else
            KLGEN_FAIL(reportError, code, "get registers(0x%X and %u more) fail, %s\n", addresses[0],
                       static_cast<unsigned int>(count) - 1, text);
        return false;
    }
    for (unsigned int i = 0; i < count && i < kGvcpMaxRegisters; ++i)
        values[i] = answer.values[i];
    return true;
}

// length goes in as the number of bytes wanted and comes out as the number that the camera
// answered with. A null buffer drops the data but still gets that number. On failure both stay as
// they were.
bool CGigeDevice::readMemory(unsigned char* buffer, uint64 address, unsigned int& length)
{
    std::uint32_t const address32 = static_cast<std::uint32_t>(address);
    GvcpReadMemRequest request;
    request.flag = kGvcpAckRequired;
    request.address = address32;
    request.count = static_cast<unsigned short>(length);
    GvcpReadMemAnswer answer;
    if (!m_pCmdProtocol->readMemory(request, answer)) {
        int code = 0;
        char const* const text = statusText(answer.header.status, code);
        KLGEN_FAIL(reportError, code, "readMemory(0x%X) fail, %s\n", address32, text);
        return false;
    }
    length = answer.dataLength;
    if (buffer)
        std::memcpy(buffer, answer.data, answer.dataLength);
    return true;
}

bool CGigeDevice::writeMemory(unsigned char* buffer, uint64 address, unsigned int& length)
{
    std::uint32_t const address32 = static_cast<std::uint32_t>(address);
    // Checked before the copy into the request, so an oversized block is refused whole and nothing
    // of it reaches the camera.
    if (length > kGvcpMaxMemory) {
        KLGEN_FAIL(reportError, 1, "length %u > %lu\n", length, static_cast<unsigned long>(kGvcpMaxMemory));
        return false;
    }
    GvcpWriteMemRequest request;
    request.flag = kGvcpAckRequired;
    request.address = address32;
    request.length = length;
    if (buffer && length)
        std::memcpy(request.data, buffer, length);
    // This command gets 2.5 seconds in place of the usual answer timeout. The old value is put
    // back before the result is looked at, so that a failed write does not leave the long timeout
    // to later commands.
    unsigned long long const saved = m_pCmdProtocol->getTimeout();
    m_pCmdProtocol->setTimeout(2500000);
    GvcpWriteAnswer answer;
    bool const ok = m_pCmdProtocol->writeMemory(request, answer);
    m_pCmdProtocol->setTimeout(saved);
    if (!ok) {
        int code = 0;
        char const* const text = statusText(answer.header.status, code);
        KLGEN_FAIL(reportError, code, "writeMemory(0x%X) fail, %s\n", address32, text);
        return false;
    }
    length = answer.index;
    return true;
}

namespace {

// The heartbeat's view of a device: the periodic CCP read on its control
// channel, its wait and its listeners.
class CHeartbeatOf : public GigeCore::HeartbeatDevice {
public:
    // Keeps references and no copies: interval and timeout are read afresh on each call, so a
    // value set through setHeartbeatIntervel takes effect without a restart of the thread. The
    // device has to outlive this object, which sits on the stack of heartBeatThread.
    CHeartbeatOf(CGigeDevice& device, Vedov::CThreadLite& thread, GigeCore::StopWait& pause,
                 std::atomic<unsigned short> const& interval, unsigned int const& timeout,
                 Vedov::TSignal<ITLDevice::StateProc, 1>& listeners, CGigEProtocol const& control)
        : m_device(device), m_thread(thread), m_pause(pause), m_interval(interval), m_timeout(timeout),
          m_listeners(listeners), m_control(control)
    {}
    bool readControl(std::uint64_t deadlineUs, std::uint32_t& value) override
    {
        uint64 ccp = 0;
        unsigned int length = 4;
        // The deadline reaches readRegisters through the thread's own variable, since getRegister
        // has no parameter for it. It goes back to 0 right after the call, so that it limits this
        // read and no later one on the same thread. Without an answer, ccp is still the 0 it
        // started with.
        t_readDeadlineUs = deadlineUs;
        bool const answered = m_device.getRegister(kCcp, &ccp, length, true);
        t_readDeadlineUs = 0;
        value = KLGenApi::registerFromWire(ccp);
        return answered;
    }
    bool pause(unsigned int milliseconds) override
    {
        // looping is asked again after the wait because the thread may have been told to end while
        // it slept. The wait itself can be cut short by stop, or by the nudge that connect gives
        // on a reconnect.
        return m_thread.looping() && m_pause.wait(milliseconds) && m_thread.looping();
    }
    bool ending() override { return !m_thread.looping() || m_pause.stopped(); }
    std::uint64_t nowUs() override { return Vedov::CTime::getCurrentMicroSecond(); }
    std::uint64_t lastAnswerUs() override { return m_control.lastAnswerUs(); }
    unsigned int intervalMs() override { return m_interval; }
    unsigned int timeoutMs() override { return m_timeout; }
    void tell(char const* state) override { m_listeners(std::string(state)); }
    void lost(bool answered, std::uint32_t value) override
    {
        // A camera that stayed silent gets both log lines; one that answered with a changed
        // register gets only the second.
        if (!answered)
            KLGEN_LOG(reportError, "device heartbeat timeout\n");
        KLGEN_LOG(reportError, "device lost control CCP Register Value %u\n", static_cast<unsigned int>(value));
    }

private:
    CGigeDevice& m_device;
    Vedov::CThreadLite& m_thread;
    GigeCore::StopWait& m_pause;
    std::atomic<unsigned short> const& m_interval;
    unsigned int const& m_timeout;
    Vedov::TSignal<ITLDevice::StateProc, 1>& m_listeners;
    CGigEProtocol const& m_control;
};

}  // namespace

// The loop itself is in runHeartbeat; this method lends it the device's view and the state of
// control. The connection count goes along because connect raises it, which tells a reading begun
// before a reconnect from a newer one.
void CGigeDevice::heartBeatThread(Vedov::CThreadLite& thread)
{
    CHeartbeatOf device(*this, thread, m_heartbeatPause, m_heartbeatInterval, m_heartbeatTimeout, *m_stateProcs,
                        *m_pCmdProtocol);
    GigeCore::runHeartbeat(device, {m_control, m_connections, m_lostTold, m_silentSinceLoss});
}

// Opens a socket on the card's address, tells the camera where to send, settles the packet size
// and then hands the socket to the stream. The socket still belongs to the device: m_streamSockets
// has one for each channel, and the stream gets only a pointer to it.
bool CGigeDevice::openStreamChannel(Component::TComPtr<ITLStream>& stream, unsigned short channel)
{
    CTLInfo cardInfo;
    std::string address;
    if (m_card.get())
        m_card->getInformation(cardInfo);
    // The channel number is an index into m_streamSockets, so it is limited before any use.
    // Without a card there is no local address to open the socket on.
    if (channel >= kStreamChannels || !m_card.get() || !cardInfo.getMetaValue("IP Address", address)) {
        KLGEN_FAIL(reportError, kCodeOpenStream, "open stream channel(%u) failed\n", channel);
        return false;
    }
    // The camera told its number of channels at connect: a channel beyond
    // them is refused before anything is written to the camera.
    if (m_connected && channel >= m_streamChannels) {
        KLGEN_FAIL(reportError, kCodeOpenStream,
                   "open stream channel(%u) failed: the camera has %u stream channel(s)\n", channel,
                   static_cast<unsigned int>(m_streamChannels));
        return false;
    }
    // A stream opened again lets go of its old socket before that closes.
    if (IGigeStreamChannel* const reopened = dynamic_cast<IGigeStreamChannel*>(stream.get()))
        reopened->releaseSocket();
    Netkit::CSockDgram& sock = m_streamSockets[channel];
    Netkit::CSockAddrIPv4 const local(address.c_str(), 0);
    // Port 0 leaves the choice to the system, so the real port is known only after Open.
    // GetLocalAddr fetches it for the camera.
    sock.Open(&local);
    Netkit::CSockAddrIPv4 bound;
    sock.GetLocalAddr(&bound);
    Netkit::Detail::sockSetInt(sock.GetHandle(), Netkit::Detail::kRecvBuf, 2097152);
    // The address goes before the port: closeStreamChannel shuts a channel by writing port 0, so
    // it is the other port that opens it, and by then the camera has to know the target. If the
    // address is refused, the port is not written.
    if (!writeRegisterHost(scda(channel), bound.GetIp()) || !writeRegisterHost(scp(channel), bound.GetPort())) {
        KLGEN_FAIL(reportError, kCodeOpenStream, "open stream channel(%u) failed\n", channel);
        return false;
    }
    unsigned int packetSize = kDefaultPacketSize;
    if (!negotiatePacketSize(channel, &packetSize)) {
        KLGEN_FAIL(reportError, kCodeOpenStream, "negotiatePacketSize error\n");
        return false;
    }
    KLGEN_LOG(reportInfo, "negotiatePacketSize %u\n", packetSize);
    IGigeStreamChannel* const target = dynamic_cast<IGigeStreamChannel*>(stream.get());
    if (target) {
        target->setDeviceObject(this, m_card);
        target->setSocketParam(packetSize, &sock, description("IP Address"));
    }
    return true;
}

// Takes the channel number from the stream itself, and returns false when the stream is not an
// IGigeStreamChannel. The camera is told only while control is held. If that write fails the error
// is reported, yet the result is true, because the local socket is closed by then.
bool CGigeDevice::closeStreamChannel(Component::TComPtr<ITLStream> const& stream)
{
    IGigeStreamChannel* const target = dynamic_cast<IGigeStreamChannel*>(stream.get());
    if (!target || target->getChannelIndex() >= kStreamChannels)
        return false;
    unsigned short const channel = target->getChannelIndex();
    // Frames still held may keep the stream alive after this: its receive
    // thread lets go of the socket before the socket goes.
    target->releaseSocket();
    m_streamSockets[channel].Close();
    if (m_control && channel < m_streamChannels && !writeRegisterHost(scp(channel), 0))
        KLGEN_FAIL(reportError, 0x20000010, "close stream channel failed\n");
    return true;
}

// The pointer is null for a channel beyond the array. Otherwise it stays the device's property,
// and the caller must not delete it.
Netkit::CSockDgram* CGigeDevice::streamSocket(unsigned short channel)
{
    return channel < kStreamChannels ? &m_streamSockets[channel] : nullptr;
}

// Searches by halving for a test packet size that gets through, beginning with the most that the
// card's MTU allows. The channel's socket must be open and its address and port written to the
// camera, as openStreamChannel does beforehand, because the test packets arrive there.
bool CGigeDevice::negotiatePacketSize(unsigned short channel, unsigned int* packetSize)
{
    if (!packetSize || channel >= kStreamChannels)
        return false;
    unsigned int bound = kDefaultPacketSize;
    unsigned int mtu = 0;
    CGigeInterface* const nic = card();
    if (nic && nic->getMTUValue(mtu) && mtu > kIpUdpHeaders) {
        KLGEN_LOG(reportInfo, "get NIC MTU Value %u\n", mtu);
        bound = mtu - kIpUdpHeaders;
    } else {
        KLGEN_LOG(reportWarn, "get NIC MTU Value Error Using Default Value %u\n", kDefaultPacketSize);
    }
    // Test sizes are multiples of 4, so the bound is rounded down: an MTU of 1501 gives 1473 and
    // then 1472.
    bound &= ~3u;
    // When no test passes, the caller's size is the answer, yet never one
    // that the card's MTU would not carry.
    unsigned int const fallback = std::min(*packetSize, bound);
    // With 1472 asked for and an MTU of 1400, bound is 1372 and so is the fallback; with an MTU of
    // 9000 the fallback stays 1472 although the search begins at 8972.
    unsigned int best = fallback;
    bool abort = false;

    std::uint32_t sourcePort = 0;
    if (!readRegisterHost(scsp(channel), sourcePort))
        sourcePort = 0;
    Netkit::CSockAddrIPv4 const device(description("IP Address").c_str(), static_cast<unsigned short>(sourcePort));
    // Leaves from the same socket that the test packets come in on.
    m_streamSockets[channel].Send("0", 1, &device);

    // The full bound is tried first, so a path that carries it needs a single test: at 1472, low
    // becomes 1476, passes high, and the loop ends. If 1472 fails, high is 1468 and the next size
    // is 734 cut to 732. If that passes, low is 736 and the next size is 1100.
    long low = 0, high = static_cast<long>(bound), size = static_cast<long>(bound);
    do {
        if (testPacketSize(channel, static_cast<unsigned int>(size), device, &abort)) {
            best = static_cast<unsigned int>(size);
            low = size + 4;
        } else if (abort) {
            // A refused register write tells nothing about sizes, so a size that passed earlier is
            // given up too and the search ends.
            best = fallback;
            break;
        } else {
            high = size - 4;
        }
        size = ((low + high) / 2) & ~3L;
    } while (low < high);

    unsigned int const value = (best - kIpUdpHeaders) | 0x40000000u;
    if (!writeRegisterHost(scps(channel), value)) {
        KLGEN_LOG(reportError, "set packet size register value 0x%X error\n", value);
        return false;
    }
    std::uint32_t read = 0;
    if (!readRegisterHost(scps(channel), read)) {
        KLGEN_LOG(reportError, "get packet size register error\n");
        return false;
    }
    unsigned int const wire = read & 0xFFFF;
    *packetSize = wire < kIpUdpHeaders ? 0 : wire - kIpUdpHeaders;
    return true;
}

// A size passes only if a datagram of exactly that many bytes comes in from the camera's address.
// abort, when given, separates a refused register write, which ends the search, from a size that
// did not get through, which only narrows it.
bool CGigeDevice::testPacketSize(unsigned short channel, unsigned int size, Netkit::CSockAddrIPv4 const& device,
                                 bool* abort)
{
    if (abort)
        *abort = false;
    // The register counts the IP and UDP headers as well, so a payload of 1472 is written as 1500
    // in the low bits.
    unsigned int const value = (size + kIpUdpHeaders) | 0xC0000000u;
    if (!writeRegisterHost(scps(channel), value)) {
        if (abort)
            *abort = true;
        KLGEN_LOG(reportError, "set packet size register value 0x%X error\n", value);
        return false;
    }
    Netkit::CSockDgram& sock = m_streamSockets[channel];
    bool ready = false, exception = false;
    int const rc = Netkit::Detail::sockWait(sock.GetHandle(), false, 30000, ready, exception);
    if (rc < 0) {
        KLGEN_LOG(reportWarn, "select error\n");
        return false;
    }
    if (rc == 0) {
        KLGEN_LOG(reportWarn, "select timeout\n");
        return false;
    }
    if (!ready) {
        KLGEN_LOG(reportWarn, "test error ret=%d pktSize=%u\n", rc, size);
        return false;
    }
    // The search can come down to a size of 0. One byte is kept even then, so that Recv gets a
    // real buffer.
    std::vector<char> buffer(std::max(size, 1u));
    Netkit::CSockAddrIPv4 from;
    int const received = sock.Recv(buffer.data(), static_cast<unsigned int>(buffer.size()), &from);
    if (received == static_cast<int>(size) && from.GetIp() == device.GetIp()) {
        KLGEN_LOG(reportInfo, "recive data ret %d, pktSize %u, remote ip 0x%x, dev ip 0x%x\n", received, size,
                  from.GetIp(), device.GetIp());
        return true;
    }
    KLGEN_LOG(reportError, "recive data ret %d, pktSize %u, remote ip 0x%x, dev ip 0x%x\n", received, size,
              from.GetIp(), device.GetIp());
    KLGEN_LOG(reportWarn, "test error ret=%d pktSize=%u\n", received, size);
    return false;
}

// Unlike the register commands, the request does not carry kGvcpAckRequired: packets sent again
// arrive on the stream channel. The first and last packet numbers bound the range, and extendedId
// marks the request as one with the extended form of the ids.
bool CGigeDevice::requestPacketResend(unsigned short channel, Vedov::UInt64 blockId, unsigned int firstPacketId,
                                      unsigned int lastPacketId, bool extendedId)
{
    GvcpResendRequest request;
    request.flag = extendedId ? kGvcpExtendedIds : 0;
    request.channel = channel;
    request.blockId = blockId;
    request.firstPacket = firstPacketId;
    request.lastPacket = lastPacketId;
    return m_pCmdProtocol->packetResend(request);
}

// Needs a connected device, since connect reads the number of message channels. The channel number
// serves only the log texts: there is one message thread, and a second open fails while that
// thread runs.
bool CGigeDevice::openMessageChannel(unsigned short channel)
{
    if (!isConnected()) {
        KLGEN_LOG(reportError, "device is disconnected, open message channel(%u) fail!\n", channel);
        return false;
    }
    if (!m_messageEventThread.isThreadOver()) {
        KLGEN_LOG(reportError, "The message Channel has opened!\n");
        return false;
    }
    if (m_messageChannels == 0) {
        KLGEN_FAIL(reportError, 0x2000000A, "Device can not support message channel\n");
        return false;
    }
    // The address comes before the port, as for a stream channel, and the order holds when
    // writeRegisters splits the pair. Both belong to m_eventProtocol, which was bound to the
    // card's address in the constructor.
    std::uint32_t const addresses[2] = {kMcda, kMcp};
    std::uint32_t const values[2] = {m_eventProtocol->getLocalIp(), m_eventProtocol->getLocalPort()};
    if (!writeRegisters(2, addresses, values, nullptr, true)) {
        KLGEN_FAIL(reportError, 0x2000000B, "Open Message Channel failed\n");
        return false;
    }
    unsigned int source = 0;
    parseDottedAddress(description("IP Address").c_str(), source);
    // This has to be set before the thread starts, because the loop passes it to recvEvent to tell
    // the camera's datagrams from others.
    m_eventSource = source;
    if (m_messageEventThread.isThreadOver())
        m_messageEventThread.createThread();
    return true;
}

// The camera is told first and the thread ended after, so a failed write returns false with the
// thread still running and the call can be repeated. Without control the write is left out. The
// port is also set to 0 when no thread was running, and that case ends as a success.
bool CGigeDevice::closeMessageChannel(unsigned short channel)
{
    bool const running = !m_messageEventThread.isThreadOver();
    if (!running)
        KLGEN_LOG(reportInfo, "m_messageEventThread destroyThead Success\n");
    if (m_control && !writeRegisterHost(kMcp, 0)) {
        KLGEN_FAIL(reportError, 0x2000000C, "close Message Channel(%d) failed\n", channel);
        return false;
    }
    if (!running)
        return true;
    if (m_messageEventThread.destroyThread())
        KLGEN_LOG(reportInfo, "destroy message event Thread Success\n");
    return true;
}

// A static function, because decodeEvents takes a plain callback with a pointer beside it. That
// pointer is the this which messageEventThread passes, so the cast back gives the same object.
void CGigeDevice::deliverEvent(void* device, Gvcp::EventRecord const& record)
{
    CGigeDevice* const self = static_cast<CGigeDevice*>(device);
    (*self->m_eventProcs)(record.size, record.eventId, record.channel, static_cast<Vedov::UInt64>(record.timestamp),
                          record.record);
}

// Only the camera's own datagrams count: the engine acknowledges and
// delivers nothing that comes from another host.
void CGigeDevice::messageEventThread(Vedov::CThreadLite& thread)
{
    while (thread.looping()) {
        // The buffer starts zeroed on each round. A round without records delivers nothing and
        // goes back to looping, so a request to stop is seen only between two calls of recvEvent.
        unsigned char buffer[576] = {};
        bool extended = false;
        unsigned int length = 0;
        unsigned int const records = m_eventProtocol->recvEvent(buffer, &extended, &length, m_eventSource);
        if (records >= 1)
            Gvcp::decodeEvents(buffer, length, records, extended, &CGigeDevice::deliverEvent, this);
    }
}

void CGigeDevice::streamEventThread(Vedov::CThreadLite& thread)
{
    // Only types with the bit 4 or 8 set go to the listeners: 4, 8 and 12 pass, while 1, 2 and 3
    // are taken from the queue and dropped. Both loops below use this one filter, so events left
    // over at a stop are treated like the others.
    auto deliver = [this](structStreamEventInfo const& info) {
        if (info.type & 0xC)
            (*m_streamEventProcs)(info.channel, static_cast<EStackEventType>(info.type),
                                  static_cast<EStackStreamEventStatus>(info.status), info.value1, info.value2);
    };
    structStreamEventInfo info;
    while (thread.looping() && !m_streamEventStopping) {
        if (m_streamEvents.getMessage(&info, true, true))
            deliver(info);
    }
    // What was queued before the stop still reaches the listener: the last
    // frame a caller took right before stopping has its event too.
    while (m_streamEvents.getMessage(&info, false, true))
        deliver(info);
}

// Feeds the queue that streamEventThread and popStreamEvent empty. The result is that of
// putMessage, so a caller can see when an event was not taken.
bool CGigeDevice::pushStreamEvent(structStreamEventInfo const& info) { return m_streamEvents.putMessage(info, 0); }

// Takes from the same queue as streamEventThread: while that thread runs, an event goes either to
// it or to this caller, not to both.
bool CGigeDevice::popStreamEvent(structStreamEventInfo& info) { return m_streamEvents.getMessage(&info, true, true); }

void CGigeDevice::clearStreamEvents() { m_streamEvents.clearMessage(); }

// A thread that already runs counts as success. The stop flag is cleared before the thread is
// created, since the new loop would otherwise end on its first look at it.
bool CGigeDevice::startStreamEventThread()
{
    if (!m_streamEventThread.isThreadOver())
        return true;
    m_streamEventStopping = false;
    return m_streamEventThread.createThread();
}

// False means that no thread was running, which disConnect and the destructor accept; they call
// this without asking first.
bool CGigeDevice::stopStreamEventThread()
{
    if (m_streamEventThread.isThreadOver())
        return false;
    // Woken out of its queue wait, the thread sees the stop at once: a
    // stop costs no wait (live view of a camera ends without a pause).
    m_streamEventStopping = true;
    // The flag must be up before this wake-up. The other way round, the thread could wake, find
    // the flag still down and go back to its wait.
    m_streamEvents.wakeReader();
    bool const stopped = m_streamEventThread.destroyThread();
    // Lowered only after destroyThread, because a loop that still ran would see the flag down and
    // carry on.
    m_streamEventStopping = false;
    return stopped;
}

namespace {

// Shared by the three attach methods. A result of 0 or more and the special result -2 count as
// attached; -1, for one, is a failure, and result then holds the number that the caller puts in
// its error text.
template <class Signal, class Proc>
bool attachTo(Signal& signal, Proc const& proc, int& result)
{
    result = signal.attach(proc);
    return result >= 0 || result == -2;
}

}  // namespace

bool CGigeDevice::attachState(StateProc proc)
{
    int result = 0;
    if (attachTo(*m_stateProcs, proc, result))
        return true;
    KLGEN_FAIL(reportError, 4, "attachState fail, recSlot=%d\n", result);
    return false;
}

// Success here is 0 or more; -2 gets no special treatment as it does in attachTo. wait is passed
// on to the signal unchanged, as in the other two detach methods.
bool CGigeDevice::detachState(StateProc proc, bool wait)
{
    if (m_stateProcs->detach(proc, wait) >= 0)
        return true;
    KLGEN_FAIL(reportError, 5, "detachState fail\n");
    return false;
}

bool CGigeDevice::attachEvent(EventProc proc)
{
    int result = 0;
    if (attachTo(*m_eventProcs, proc, result))
        return true;
    KLGEN_FAIL(reportError, 4, "attachEvent fail, recSlot=%d\n", result);
    return false;
}

bool CGigeDevice::detachEvent(EventProc proc, bool wait)
{
    if (m_eventProcs->detach(proc, wait) >= 0)
        return true;
    KLGEN_FAIL(reportError, 5, "detachEvent fail\n");
    return false;
}

bool CGigeDevice::attachStreamEvent(StreamEventProc proc)
{
    int result = 0;
    if (attachTo(*m_streamEventProcs, proc, result))
        return true;
    KLGEN_FAIL(reportError, 4, "attachStreamEvent fail, recSlot=%d\n", result);
    return false;
}

bool CGigeDevice::detachStreamEvent(StreamEventProc proc, bool wait)
{
    if (m_streamEventProcs->detach(proc, wait) >= 0)
        return true;
    KLGEN_FAIL(reportError, 5, "detachStreamEvent fail\n");
    return false;
}

// Checks the wanted address against the card and against the address the device has now.
// forceIpAddress goes by the sign of the result: a negative one ends it as a failure, 0 as a
// success without a command, and a positive one lets it go on.
int CGigeDevice::checkIpAddress(char const* ip, char const* subnetMask, char const* gateway)
{
    CTLInfo cardInfo;
    if (m_card.get())
        m_card->getInformation(cardInfo);
    GigeCore::NetworkCard::AddressCheck const check = Detail::networkCard(cardInfo).checkNewAddress(
        ip, subnetMask, gateway, description("IP Address"), description("Subnet Mask"), description("Default Gateway"),
        "CGigeDevice::checkIpAddress");
    if (check == GigeCore::NetworkCard::addressUnchanged)
        KLGEN_LOG(reportWarn, "The device already has IpAddress = %s, SubnetMask = %s, Gateway = %s\n", ip, subnetMask,
                  gateway);
    return check;
}

// Sends the new address to the camera, then brings the stored device information into line with
// it. This does not need connect, and so it serves a device whose IP configuration keeps connect
// from working.
bool CGigeDevice::forceIpAddress(char const* ip, char const* subnetMask, char const* gateway)
{
    int const check = checkIpAddress(ip, subnetMask, gateway);
    if (check < 0)
        return false;
    if (check == 0)
        return true;
    // The command names the camera by its MAC address, because the IP address is the very thing
    // being changed. Without a readable MAC nothing is sent.
    std::string mac;
    if (!m_info.getMetaValue("MAC", mac))
        return false;
    GvcpForceIpRequest request;
    if (!GigeCore::parseMac(mac, request.mac)) {
        KLGEN_FAIL(reportError, 3, "device mac address error %s\n", mac.c_str());
        return false;
    }
    GigeCore::parseDotted(ip, request.ip, false);
    GigeCore::parseDotted(subnetMask, request.mask, false);
    GigeCore::parseDotted(gateway, request.gateway, true);
    GvcpAckHeader answer;
    if (!m_pCmdProtocol->forceIp(request, answer)) {
        // The camera kept its address: say so instead of reporting success.
        int code = 0;
        char const* const text = statusText(answer.status, code);
        KLGEN_FAIL(reportError, code, "forceIpAddress(%s) fail, %s\n", ip, text);
        return false;
    }
    CGigeInterface* const nic = card();
    CTLInfo* const entry = nic ? nic->findDevice(m_info) : nullptr;
    if (!entry) {
        KLGEN_FAIL(reportError, 2, "No Device Information in List\n");
        return false;
    }
    KLGEN_LOG(reportInfo, "IpAddress = %s, SubnetMask = %s, Gateway = %s\n", ip, subnetMask, gateway);
    // The address is stored twice, in the interface's device list and in this device's own copy.
    // Both have to change: getName and connect read m_info, while the list entry belongs to the
    // interface.
    for (CTLInfo* record : {entry, &m_info}) {
        record->updateMetaValue("IP Address", ip);
        record->updateMetaValue("Subnet Mask", subnetMask);
        record->updateMetaValue("Default Gateway", gateway);
    }
    // The check comes after the updates, so that it judges the new address. nic is not null here,
    // since entry was found through it. The word Valid is the one that connect asks for in m_info.
    char const* const configuration = nic->checkDeviceIPAddr(*entry) ? "Valid" : "Invalid On This Interface";
    entry->updateMetaValue("IP Configuration", configuration);
    m_info.updateMetaValue("IP Configuration", configuration);
    return true;
}

char const* CGigeDevice::CFactory::getClassID() { return "Gevkit"; }

// Returns null when there is no memory for the device object. The caller gives the device back
// through destroy().
ITLDevice* CGigeDevice::CFactory::create(CTLInfo const& info, Component::TComPtr<ITLInterface> const& card)
{
    return new (std::nothrow) CGigeDevice(info, card);
}

// The port that the system chose when initProtocolEnv bound the command protocol to port 0.
unsigned short CGigeDevice::controlPort() { return m_pCmdProtocol->getLocalPort(); }

}  // namespace VQGenTL
}  // namespace Corvane
