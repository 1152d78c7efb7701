/*
 * Implements the control side of a camera. connect() finds the scanned record with the device's
 * serial number, opens the driver handle, gives it to both protocol objects and reads the
 * register-block addresses that later calls build on. Register access, heartbeat and description
 * download go through readMemory() and writeMemory(), which turn a request into one m_control
 * command and a failure into a library error code. The heartbeat thread reports a lost camera to
 * the state callbacks, and another thread passes queued stream events on. Because the threads work
 * on the handle and the protocol objects, they are stopped before either goes away.
 */
#include "u3vkit/U3VDevice.h"

#include "GenTL/TLLog.h"
#include "u3vkit/U3VInterface.h"
#include "u3vkit/U3VStream.h"

#include "Vedov/Time.h"
#include "Vedov/ProcessServices.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace Corvane {
namespace VQGenTL {

namespace {

// The abrm values are used as absolute addresses, while the sbrm and eirm values are offsets from
// addresses read out of the camera. With the SBRM at 0x10000, the stream channel count is read
// from 0x1001C.
enum : std::uint64_t {
    abrmGenCPVersion = 0x0000,
    abrmDeviceCapability = 0x01C4,
    abrmResponseTime = 0x01CC,
    abrmManifestTable = 0x01D0,
    abrmSbrmAddress = 0x01D8,
    sbrmU3vCapability = 0x04,
    sbrmStreamChannels = 0x1C,
    sbrmSirmAddress = 0x20,
    sbrmSirmLength = 0x28,
    sbrmEirmAddress = 0x2C,
    eirmEventControl = 0x00
};

enum : unsigned int {
    errNoDriver = 0x20000013,
    errSpeed = 0x10000005,
    errNoRecord = 0x20000014,
    errNoDevice = 0x20000012,
    errInUse = 0x20000006,
    errManifest = 0x10000001,
    errNoMemory = 7,
    errEventControl = 0x2000000B,
    errStreamIndex = 0x2000000F
};

// A multiple of four (4 * 133) and below u3vMaxData, so full chunks keep the address alignment
// they started with and fit one acknowledge.
unsigned int const kBlockChunk = 532;

}  // namespace

// Registration lasts as long as the factory object, so one must exist while devices are to be
// created through it.
CU3VDevice::CFactory::CFactory() { registerFactory(ITLDevice::interfaceId()); }
CU3VDevice::CFactory::~CFactory() { unregisterFactory(ITLDevice::interfaceId()); }
char const* CU3VDevice::CFactory::getClassID() { return u3vkitClassId(); }

ITLDevice* CU3VDevice::CFactory::create(CTLInfo const& deviceInfo, Component::TComPtr<ITLInterface> const& owner)
{
    // Gives null when there is no memory for the device object, so the result has to be checked.
    return new (std::nothrow) CU3VDevice(deviceInfo, owner);
}

// Nothing is sent to the camera here. The thread objects are only bound to their member functions;
// createThread() starts them later, the heartbeat in connect() and the others when a channel needs
// them.
CU3VDevice::CU3VDevice(CTLInfo const& info, Component::TComPtr<ITLInterface> const& owner)
    : m_control(new CU3VProtocol()), m_eventProtocol(new CU3VProtocol()), m_interface(owner), m_info(info),
      m_heartbeatThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CU3VDevice::heartBeatThread, this), "Heartbeat",
                        64, 0, 0),
      m_messageThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CU3VDevice::messageThread, this), "MessageEvent",
                      64, 0, 0),
      m_streamEventThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CU3VDevice::streamEventThread, this),
                          "StreamEvent", 64, 0, 0),
      m_heartbeatRunning(false), m_messageRunning(false), m_streamEventRunning(false), m_deviceCapability(0),
      m_eventChannel(false), m_streamChannels(0), m_opened(false), m_heartbeatInterval(1500), m_heartbeatTimeout(5000),
      m_answerTimeout(1000), m_stateCallbacks(1), m_eventCallbacks(1), m_streamEventCallbacks(1), m_connected(false),
      m_streamEvents(1024, 1), m_manifestAddress(0), m_sbrmAddress(0), m_sirm(), m_eirmAddress(0), m_handle(nullptr),
      m_u3vCapability(0), m_description(nullptr), m_runningStreams(0)
{}

// After disConnect() the running flags are false and m_handle is null, so the steps below do work
// only for what is left over. The protocol objects go last because the threads call into them.
CU3VDevice::~CU3VDevice()
{
    if (m_opened)
        disConnect();
    stopThread(m_heartbeatThread, m_heartbeatRunning);
    stopThread(m_messageThread, m_messageRunning);
    stopThread(m_streamEventThread, m_streamEventRunning);
    delete[] m_description;
    if (m_handle)
        U3V_closeDevice(m_handle);
    delete m_control;
    delete m_eventProtocol;
}

void CU3VDevice::destroy() { delete this; }
Vedov::CVersion CU3VDevice::getVersion() { return u3vkitVersion("U3vkitDevice"); }

// Model "Cam" with serial "123" gives "Cam [123]".
std::string CU3VDevice::getName()
{
    std::string model, serial;
    m_info.getMetaValue("Model", model);
    m_info.getMetaValue("U3V Serial Number", serial);
    return model + " [" + serial + "]";
}

void CU3VDevice::getInformation(CTLInfo& info) { info = m_info; }

// Refuses a speed it does not know, but a known speed is refused only when its key is present and
// reads exactly "False". A record without the key therefore passes.
bool CU3VDevice::isSupportConnect(std::string const& speed)
{
    char const* key = nullptr;
    if (speed == "Super")
        key = "Super Speed Support";
    else if (speed == "High")
        key = "High Speed Support";
    else if (speed == "Full")
        key = "Full Speed Support";
    else if (speed == "Low")
        key = "Low Speed Support";
    if (!key) {
        GENTL_LOG(3, "CU3VDevice::isSupportConnect", "connect fail, unknow speed ! Device is not support connect\n");
        return false;
    }
    std::string value;
    if (m_info.getMetaValue(key, value) && value == "False") {
        GENTL_LOG(3, "CU3VDevice::isSupportConnect", "connect fail, Device is not support %s Speed connect\n",
                  speed.c_str());
        return false;
    }
    return true;
}

// A short answer still counts as success and leaves the remaining bytes of the value as they were,
// and a failed read leaves all of them. Callers therefore set a starting value before they call.
bool CU3VDevice::readValue(uint64 address, void* value, unsigned int bytes)
{
    unsigned int length = bytes;
    return readMemory(static_cast<unsigned char*>(value), address, length);
}

bool CU3VDevice::connect()
{
    // Both flags are needed: after a lost heartbeat m_opened is still true, and a call must then
    // go through the whole sequence again.
    if (m_opened && m_connected)
        return true;
    std::string value;
    // As with the speed keys, a missing entry does not stop the connect; only an explicit "False"
    // does.
    if (m_info.getMetaValue("Driver Installed", value) && value == "False") {
        GENTL_FAIL(2, errNoDriver, "CU3VDevice::connect", "connect fail, U3V Driver is not installed or Working\n");
        return false;
    }
    std::string speed;
    m_info.getMetaValue("Speed", speed);
    if (!isSupportConnect(speed)) {
        GENTL_FAIL(2, errSpeed, "CU3VDevice::connect",
                   "connect fail, Device is not support connect with the %s Speed! \n you must plug in the device "
                   "into suitable PC usb Port!\n",
                   speed.c_str());
        return false;
    }
    std::string serial;
    m_info.getMetaValue("U3V Serial Number", serial);
    // The instance id needed for opening is found in the interface's scan records, so an owner of
    // another type leaves found false and ends in errNoRecord.
    CU3VInterface* owner = dynamic_cast<CU3VInterface*>(m_interface.get());
    std::string instanceId;
    bool found = false;
    if (owner) {
        for (auto const& record : owner->deviceRecords()) {
            // Compares at most the first 32 characters. Longer serials that agree that far count
            // as the same, while shorter ones must be equal in full: "AB" does not match "ABC".
            if (record.u3vSerialNumber.compare(0, 32, serial, 0, 32) == 0) {
                instanceId = record.deviceInstanceId;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        GENTL_FAIL(2, errNoRecord, "CU3VDevice::connect", "connect fail, Get devNum and busNum failed\n");
        return false;
    }
    // param only points at the characters of instanceId, so that string must stay alive and
    // unchanged until the open call returns.
    SU3VOpenParam param = {0, 0, instanceId.c_str()};
    U3VHandle handle = U3V_openDevice(&param);
    if (!handle) {
        GENTL_FAIL(2, errNoDevice, "CU3VDevice::connect",
                   "connect fail, fail to open control channel. the device may be already in lost\n");
        return false;
    }
    // The two bad results mean different things to the caller: null is reported as a lost device,
    // the invalid handle as one already in use.
    if (handle == u3vInvalidHandle()) {
        GENTL_FAIL(2, errInUse, "CU3VDevice::connect",
                   "connect fail, fail to open control channel. the device may be already in use\n");
        return false;
    }
    // The protocol objects need the handle before the first readValue() below, since those reads
    // go out through m_control.
    m_handle = handle;
    m_control->setHandle(handle);
    m_eventProtocol->setHandle(handle);

    // This first read still runs under the timeout m_control had before. The reads after it use
    // the camera's own value: a response of 500 is set as 500 ms, which is 500000 microseconds in
    // the protocol.
    std::uint32_t response = 0;
    readValue(abrmResponseTime, &response, 4);
    setAnswerTimeout(static_cast<unsigned short>(response & 0xFFFFu));
    readValue(abrmManifestTable, &m_manifestAddress, 8);
    // Must come before the reads below, which add their offsets to this address.
    readValue(abrmSbrmAddress, &m_sbrmAddress, 8);
    readValue(m_sbrmAddress + sbrmU3vCapability, &m_u3vCapability, 8);
    // A camera that does not answer this read is taken to have one channel. Larger counts are cut
    // to 16 because m_sirm has 16 entries and the loop below fills one for each channel.
    std::uint32_t channels = 1;
    if (!readValue(m_sbrmAddress + sbrmStreamChannels, &channels, 4))
        channels = 1;
    m_streamChannels = static_cast<std::uint16_t>(channels > 16 ? 16 : channels);
    // Bit 0 of the capability word stands for the stream interface. Only the first block's address
    // is read; the others follow at equal distances, so a first address of 0x20000 and a length of
    // 0x1000 put channel 2 at 0x22000.
    if ((m_u3vCapability & 1) && m_streamChannels > 0) {
        std::uint32_t sirmLength = 0;
        readValue(m_sbrmAddress + sbrmSirmAddress, &m_sirm[0], 8);
        readValue(m_sbrmAddress + sbrmSirmLength, &sirmLength, 4);
        for (unsigned int i = 1; i < m_streamChannels; ++i)
            m_sirm[i] = m_sirm[i - 1] + sirmLength;
    }
    // Bit 1 stands for the event interface. openMessageChannel() and closeMessageChannel() refuse
    // to work unless m_eventChannel is set here.
    if (m_u3vCapability & 2) {
        readValue(m_sbrmAddress + sbrmEirmAddress, &m_eirmAddress, 8);
        m_eventChannel = true;
    }
    uint64 capability = 0;
    // The register is read as eight bytes, of which the low 32 bits are kept.
    readValue(abrmDeviceCapability, &capability, 8);
    m_deviceCapability = static_cast<std::uint32_t>(capability);
    // Both flags are set before the heartbeat starts. Were m_connected set afterwards, it could
    // overwrite a loss the thread had just found.
    m_opened = true;
    m_connected = true;
    if (!m_heartbeatRunning)
        m_heartbeatRunning = m_heartbeatThread.createThread();
    return true;
}

// The flag makes a second call harmless, which lets disConnect() and the destructor both stop the
// same threads.
void CU3VDevice::stopThread(Vedov::CThreadLite& thread, bool& running)
{
    if (running) {
        thread.destroyThread();
        running = false;
    }
}

bool CU3VDevice::disConnect()
{
    // Freed even when the device is not open, so a pointer from downLoadXML() must not be used
    // after this call, whatever it returns.
    delete[] m_description;
    m_description = nullptr;
    if (!m_opened)
        return false;
    // The threads end first because the heartbeat reads through the handle that is closed below.
    stopThread(m_heartbeatThread, m_heartbeatRunning);
    stopThread(m_messageThread, m_messageRunning);
    stopThread(m_streamEventThread, m_streamEventRunning);
    U3V_closeDevice(m_handle);
    m_handle = nullptr;
    m_control->setHandle(nullptr);
    m_eventProtocol->setHandle(nullptr);
    // m_connected keeps its last value; isConnected() turns false because it asks for both flags.
    m_opened = false;
    return true;
}

bool CU3VDevice::isConnected() { return m_opened && m_connected; }

bool CU3VDevice::setHeartbeatIntervel(unsigned short milliseconds)
{
    // The heartbeat thread picks the value up at its next pause. Zero makes the beats follow each
    // other without a wait.
    m_heartbeatInterval = milliseconds;
    return true;
}

bool CU3VDevice::getHeartbeatIntervel(unsigned short& milliseconds)
{
    milliseconds = static_cast<unsigned short>(m_heartbeatInterval);
    return true;
}

bool CU3VDevice::setAnswerTimeout(unsigned short milliseconds)
{
    m_answerTimeout = milliseconds;
    // The protocol counts in microseconds, the device interface in milliseconds.
    m_control->setTimeout(static_cast<std::uint64_t>(milliseconds) * 1000);
    return true;
}

bool CU3VDevice::getAnswerTimeout(unsigned short& milliseconds)
{
    milliseconds = m_answerTimeout;
    return true;
}

// ---- registers and memory ------------------------------------------------------

bool CU3VDevice::readMemory(unsigned char* buffer, uint64 address, unsigned int& length)
{
    SU3VReadMemCmd command;
    std::memset(&command, 0, sizeof command);
    command.header.flags = u3vFlagAckRequested;
    command.address = address;
    // The command has 16 bits for the length, and an acknowledge carries at most u3vMaxData bytes.
    // Larger areas go through readMemoryBlock().
    command.readLength = static_cast<std::uint16_t>(length);
    SU3VReadMemAck ack;
    std::memset(&ack, 0, sizeof ack);
    if (!m_control->readMemory(command, ack)) {
        // The status in the acknowledge becomes a library code, which is stored with its text so
        // that the caller can ask for the reason after the false result.
        unsigned int code = u3vStatusToError(ack.header.status);
        GENTL_LOG(3, "CU3VDevice::readMemory", "readMemory(0x%0lx) fail\n", static_cast<unsigned long>(address));
        char text[256];
        std::snprintf(text, sizeof text, "readMemory(0x%0lx) fail, %s\n", static_cast<unsigned long>(address),
                      u3vErrorText(code));
        Vedov::setErrMsg(static_cast<int>(code), text);
        Vedov::setLastError(static_cast<int>(code));
        return false;
    }
    unsigned int got = ack.header.length;
    // The copy is held to the smallest of three limits: what the camera says it sent, what the
    // caller has room for, and what the acknowledge structure can hold.
    unsigned int copy = got < length ? got : length;
    if (copy > u3vMaxData)
        copy = u3vMaxData;
    if (buffer && copy)
        std::memcpy(buffer, ack.data, copy);
    // This is the camera's count, not the number of bytes copied. If 4 bytes are asked for and the
    // answer claims 8, 4 are copied and 8 is reported, so a caller that advances by length must
    // limit it.
    length = got;
    return true;
}

bool CU3VDevice::writeMemory(unsigned char* buffer, uint64 address, unsigned int& length)
{
    // Has to come before the copy into command.data, which holds exactly this many bytes.
    if (length > u3vMaxData) {
        GENTL_FAIL(2, 1, "CU3VDevice::writeMemory", "length %u > %lu\n", length,
                   static_cast<unsigned long>(u3vMaxData));
        return false;
    }
    SU3VWriteMemCmd command;
    std::memset(&command, 0, sizeof command);
    command.header.flags = u3vFlagAckRequested;
    // The header's length covers the eight address bytes as well as the data, so a 4-byte register
    // write gives 12.
    command.header.length = static_cast<std::uint16_t>(length + 8);
    command.address = address;
    if (buffer && length)
        std::memcpy(command.data, buffer, length);
    SU3VWriteMemAck ack;
    std::memset(&ack, 0, sizeof ack);
    if (!m_control->writeMemory(command, ack)) {
        unsigned int code = u3vStatusToError(ack.header.status);
        GENTL_LOG(3, "CU3VDevice::writeMemory", "writeMemory(0x%0lx) fail\n", static_cast<unsigned long>(address));
        char text[256];
        std::snprintf(text, sizeof text, "writeMemory(0x%0lx) fail, %s\n", static_cast<unsigned long>(address),
                      u3vErrorText(code));
        Vedov::setErrMsg(static_cast<int>(code), text);
        Vedov::setLastError(static_cast<int>(code));
        return false;
    }
    // On success the caller gets the count the camera reports as written, which replaces the count
    // it asked for.
    length = ack.bytesWritten;
    return true;
}

bool CU3VDevice::setRegister(uint64 address, uint64 value, unsigned int& length, bool)
{
    unsigned char bytes[8];
    // The bytes go out in the host's memory order. On a little-endian host, value 1 with length 4
    // sends 01 00 00 00, the low half of the value.
    std::memcpy(bytes, &value, 8);
    // Only the value's eight bytes exist to be written.
    if (length > 8) {
        GENTL_FAIL(2, 1, "CU3VDevice::setRegister", "length %u > %lu\n", length, 8ul);
        return false;
    }
    return writeMemory(bytes, address, length);
}

bool CU3VDevice::getRegister(uint64 address, uint64* value, unsigned int& length, bool)
{
    // The value holds eight bytes; a longer read would run past it.
    if (!value || length > 8) {
        GENTL_FAIL(2, 1, "CU3VDevice::getRegister", "getRegister: %s\n",
                   value ? "the length is above the 8 bytes a value holds" : "the value is null");
        return false;
    }
    // A read shorter than eight bytes fills just the first bytes of the value, so the caller
    // should clear it beforehand.
    return readMemory(reinterpret_cast<unsigned char*>(value), address, length);
}

bool CU3VDevice::setRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                                  unsigned short*, bool ack)
{
    if (!addresses || !values) {
        GENTL_FAIL(2, 1, "CU3VDevice::setRegisterMulti", "setRegisterMulti: the addresses or the values are null\n");
        return false;
    }
    // Registers are written one by one in the given order. The first failure ends the loop, and
    // those already written keep their new values.
    for (unsigned short i = 0; i < count; ++i)
        if (!setRegister(addresses[i], values[i], length, ack))
            return false;
    return true;
}

bool CU3VDevice::getRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                                  unsigned short*, bool ack)
{
    if (!addresses || !values) {
        GENTL_FAIL(2, 1, "CU3VDevice::getRegisterMulti", "getRegisterMulti: the addresses or the values are null\n");
        return false;
    }
    // On a failure the values read so far stay in the array, while the later ones are untouched.
    for (unsigned short i = 0; i < count; ++i)
        if (!getRegister(addresses[i], &values[i], length, ack))
            return false;
    return true;
}

bool CU3VDevice::readMemoryBlock(uint64 address, uint64 size, unsigned char* buffer)
{
    unsigned char chunk[kBlockChunk];
    uint64 offset = 0;
    while (offset < size) {
        uint64 rest = size - offset;
        // The last request is rounded up to a multiple of four. For a size of 1066 the requests
        // are 532, 532 and, for the remaining 2 bytes, 4, so the buffer is written up to byte
        // 1068.
        unsigned int want = rest < kBlockChunk ? static_cast<unsigned int>((rest + 3) & ~3ull) : kBlockChunk;
        unsigned int length = want;
        if (!readMemory(chunk, address + offset, length))
            return false;
        // An answer without data would never end the download.
        if (length == 0) {
            GENTL_FAIL(2, errManifest, "CU3VDevice::readMemoryBlock", "readMemory(0x%0lx) answered no data\n",
                       static_cast<unsigned long>(address + offset));
            return false;
        }
        // readMemory() can report more than was asked for, and the chunk holds no more than want.
        // A shorter answer is fine: the next round goes on from where it ended.
        unsigned int got = length < want ? length : want;
        std::memcpy(buffer + offset, chunk, got);
        offset += got;
    }
    return true;
}

bool CU3VDevice::downLoadXML(unsigned char** data, unsigned int& size, Vedov::CString& fileName)
{
    if (!data) {
        GENTL_LOG(2, "CU3VDevice::downLoadXML", "ppBuffer is NULL.\n");
        return false;
    }
    uint64 manifest = 0, entries = 0, fileAddress = 0, fileSize = 0;
    std::uint32_t format = 0;
    struct Step {
        uint64 address;
        void* value;
        unsigned int bytes;
        char const* failure;
    };
    // Read on its own first, because the addresses in the table below are computed from it when
    // the table is built.
    if (!readValue(abrmManifestTable, &manifest, 8)) {
        GENTL_FAIL(2, errManifest, "CU3VDevice::downLoadXML", "readMemory ManifestAddr failed\n");
        return false;
    }
    Step const steps[] = {
        {manifest, &entries, 8, "readMemory ManifestNum failed\n"},
        {manifest + 12, &format, 4, "readMemory SchemaFileType failed\n"},
        {manifest + 16, &fileAddress, 8, "readMemory XmlFileAddr failed\n"},
        {manifest + 24, &fileSize, 8, "readMemory XmlFileSize failed\n"},
    };
    for (auto const& step : steps) {
        if (!readValue(step.address, step.value, step.bytes)) {
            GENTL_FAIL(2, errManifest, "CU3VDevice::downLoadXML", "%s", step.failure);
            return false;
        }
    }
    std::string vendor, model;
    m_info.getMetaValue("Vendor", vendor);
    m_info.getMetaValue("Model", model);
    // Bit 0x400 of the format selects the extension: 0x400 gives ".zip", 0 gives ".xml". The bytes
    // are handed over as the camera stores them, so the caller must unpack a zip itself.
    fileName = Vedov::CString((vendor + model + ((format & 0x400u) ? ".zip" : ".xml")).c_str());
    // Cleared here so that the failures below return a size of zero; the caller's data pointer is
    // written only on success.
    size = 0;
    // The size travels as 64 bits but the caller takes 32: a larger file
    // cannot be handed over, and its buffer must not wrap.
    if (fileSize > std::numeric_limits<unsigned int>::max() - 4u) {
        GENTL_FAIL(2, errNoMemory, "CU3VDevice::downLoadXML", "Error allocating memory\n");
        return false;
    }
    // This ends the life of the pointer given out by an earlier download, even if the new one
    // fails.
    delete[] m_description;
    // The four extra bytes take the rounded-up last chunk and leave at least one zero at the end.
    // A 5-byte file is read as 8 bytes into a buffer of 9.
    m_description = new (std::nothrow) unsigned char[static_cast<std::size_t>(fileSize) + 4];
    if (!m_description) {
        GENTL_FAIL(2, errNoMemory, "CU3VDevice::downLoadXML", "Error allocating memory\n");
        return false;
    }
    std::memset(m_description, 0, static_cast<std::size_t>(fileSize) + 4);
    // A partly read description is dropped, so m_description is either complete or null.
    if (!readMemoryBlock(fileAddress, fileSize, m_description)) {
        delete[] m_description;
        m_description = nullptr;
        return false;
    }
    size = static_cast<unsigned int>(fileSize);
    *data = m_description;
    return true;
}

// ---- channels ----------------------------------------------------------------------

bool CU3VDevice::openMessageChannel(unsigned short channel)
{
    if (!m_opened) {
        GENTL_LOG(2, "CU3VDevice::openMessageChannel", "device is disconnected, open message channel(%u) fail!\n",
                  static_cast<unsigned int>(channel));
        return false;
    }
    if (m_messageRunning) {
        GENTL_LOG(2, "CU3VDevice::openMessageChannel", "The message Channel has opened!\n");
        return false;
    }
    if (!m_eventChannel) {
        GENTL_LOG(3, "CU3VDevice::openMessageChannel", "The device not support EIRM!\n");
        return false;
    }
    // Read again so that the write below goes to the camera's present address; if a read fails,
    // the address from connect() stays in use.
    readValue(abrmSbrmAddress, &m_sbrmAddress, 8);
    readValue(m_sbrmAddress + sbrmEirmAddress, &m_eirmAddress, 8);
    // The thread is listening before the camera is told to send events, and it is stopped again if
    // the camera refuses.
    m_messageRunning = m_messageThread.createThread();
    unsigned int length = 4;
    if (!setRegister(m_eirmAddress + eirmEventControl, 1, length, true)) {
        stopThread(m_messageThread, m_messageRunning);
        GENTL_FAIL(2, errEventControl, "CU3VDevice::openMessageChannel", "Open Message Channel failed\n");
        return false;
    }
    return true;
}

bool CU3VDevice::closeMessageChannel(unsigned short)
{
    if (!m_messageRunning)
        GENTL_LOG(4, "CU3VDevice::closeMessageChannel", "destroyThead Success\n");
    if (!m_eventChannel) {
        GENTL_LOG(4, "CU3VDevice::closeMessageChannel", "The device not support EIRM!\n");
        return false;
    }
    readValue(abrmSbrmAddress, &m_sbrmAddress, 8);
    readValue(m_sbrmAddress + sbrmEirmAddress, &m_eirmAddress, 8);
    // The thread is ended before the register write, so it is gone even when the camera no longer
    // answers and the call returns false.
    if (m_messageRunning) {
        stopThread(m_messageThread, m_messageRunning);
        GENTL_LOG(4, "CU3VDevice::closeMessageChannel", "destroy message event Thread Success\n");
    }
    unsigned int length = 4;
    if (!setRegister(m_eirmAddress + eirmEventControl, 0, length, true)) {
        GENTL_FAIL(2, errEventControl, "CU3VDevice::closeMessageChannel", "Close Message Channel failed\n");
        return false;
    }
    return true;
}

bool CU3VDevice::openStreamChannel(Component::TComPtr<ITLStream>& stream, unsigned short channel)
{
    // The cast gives null for an empty pointer as well as for a stream of another kind, and both
    // are refused. The channel check keeps the m_sirm index below in range.
    CU3VStream* u3vStream = dynamic_cast<CU3VStream*>(stream.get());
    if (!u3vStream || channel >= m_streamChannels) {
        GENTL_FAIL(2, errStreamIndex, "CU3VDevice::openStreamChannel", "not support streamIdx=%d\n",
                   static_cast<int>(channel));
        return false;
    }
    // The stream gets a plain pointer to this device and a copy of the handle. disConnect() does
    // not update either, so a stream has to be opened again after a new connect().
    u3vStream->setDevice(this, m_sirm[channel]);
    u3vStream->setHandle(m_handle);
    return true;
}

// The device keeps no record of opened streams, so there is nothing to release.
bool CU3VDevice::closeStreamChannel(Component::TComPtr<ITLStream> const&) { return true; }

void CU3VDevice::streamStarted()
{
    Vedov::CMutexGuard guard(m_streamLock);
    // The first stream drops events left from an earlier run. Later ones must not, since the queue
    // may hold events of channels already running.
    if (m_runningStreams++ == 0)
        m_streamEvents.clearMessage();
    // The flag is tested rather than the count, so if the thread could not be created, the next
    // stream to start tries again.
    if (!m_streamEventRunning)
        m_streamEventRunning = m_streamEventThread.createThread();
}

void CU3VDevice::streamStopped(unsigned int channel)
{
    Vedov::CMutexGuard guard(m_streamLock);
    // A stop without a matching start leaves the count at zero instead of wrapping it round.
    if (m_runningStreams > 0)
        --m_runningStreams;
    if (m_runningStreams == 0) {
        // The thread is stopped before the queue is emptied, so it takes no more events while they
        // are being dropped.
        stopThread(m_streamEventThread, m_streamEventRunning);
        m_streamEvents.clearMessage();
        return;
    }
    // Other channels go on: only this channel's waiting events go.
    std::vector<structStreamEventInfo> kept;
    // The queue is drained and the rest put back in the same order. With events of channels 0, 1,
    // 0, 2 waiting, stopping channel 0 leaves 1, 2.
    structStreamEventInfo info;
    while (m_streamEvents.getMessage(&info, false, true))
        if (info.channel != channel)
            kept.push_back(info);
    for (auto const& event : kept)
        m_streamEvents.putMessage(event, 0);
}

// ---- threads ------------------------------------------------------------------------

void CU3VDevice::pause(Vedov::CThreadLite& thread, unsigned int milliseconds)
{
    // Sleeps in steps of 10 ms so that a request to stop is noticed quickly. The time is rounded
    // up to whole steps: 25 ms becomes three of them.
    for (unsigned int slept = 0; slept < milliseconds && thread.looping(); slept += 10)
        Vedov::CThread::sleep(10);
}

void CU3VDevice::heartBeatThread(Vedov::CThreadLite& thread)
{
    // Starts true so that the first good beat after connect() is not announced; "connected" is
    // reported only after a loss was.
    bool reported = true;
    while (thread.looping()) {
        uint64 start = Vedov::CTime::getCurrentMicroSecond();
        bool beat = false;
        // One failed read is not yet a loss. The read is repeated with half a second between tries
        // until it succeeds, the thread is told to stop, or m_heartbeatTimeout has passed.
        for (;;) {
            std::uint32_t value = 0;
            unsigned int length = 4;
            if (readMemory(reinterpret_cast<unsigned char*>(&value), abrmGenCPVersion, length)) {
                beat = true;
                break;
            }
            if (!thread.looping())
                break;
            // Tested after a failed read, so the time until a loss is noticed can exceed the 5000
            // ms by the duration of that read.
            if (Vedov::CTime::getCurrentMicroSecond() - start >= static_cast<uint64>(m_heartbeatTimeout) * 1000) {
                GENTL_LOG(2, "CU3VDevice::heartBeatThread", "device heartbeat timeout\n");
                break;
            }
            pause(thread, 500);
        }
        // A read cut short by the stop request says nothing about the camera, so the thread leaves
        // before it could report a loss.
        if (!thread.looping())
            break;
        // Clearing m_connected closes this branch, so a camera that stays silent is reported once
        // and not at each beat.
        if (!beat && m_connected) {
            GENTL_LOG(6, "CU3VDevice::heartBeatThread", "device lost control\n");
            m_connected = false;
            reported = false;
            m_stateCallbacks.emit("disconnected");
        } else if (beat && !m_connected && !reported) {
            m_stateCallbacks.emit("connected");
            reported = true;
        }
        pause(thread, m_heartbeatInterval);
    }
}

void CU3VDevice::messageThread(Vedov::CThreadLite& thread)
{
    unsigned char buffer[u3vAckBufferSize];
    while (thread.looping()) {
        // With no event to read, the thread waits 100 ms instead of spinning; pause() returns
        // early when the thread is to end.
        if (!m_eventProtocol->readEvent(buffer)) {
            pause(thread, 100);
            continue;
        }
    }
}

void CU3VDevice::streamEventThread(Vedov::CThreadLite& thread)
{
    while (thread.looping()) {
        structStreamEventInfo info;
        // Without a message the loop goes back to test looping(), which is how the thread comes to
        // its end.
        if (!m_streamEvents.getMessage(&info, true, true))
            continue;
        // Passes on types with bit 2 or bit 3 set, such as 4, 8 and 12; types 1 and 2 are dropped
        // without a callback.
        if (info.type & 0xCu)
            m_streamEventCallbacks.emit(info.channel, static_cast<EStackEventType>(info.type),
                                        static_cast<EStackStreamEventStatus>(info.status), info.value1, info.value2);
    }
}

// ---- callbacks ------------------------------------------------------------------------

#define U3V_ATTACH(list, name)                                                                                         \
    int result = list.attach(proc, 0);                                                                                 \
    if (result >= 0 || result == -2)                                                                                   \
        return true;                                                                                                   \
    GENTL_FAIL(2, 4, "CU3VDevice::" name, name " fail, recSlot=%d\n", result);                                         \
    return false

// Like U3V_ATTACH, this takes proc from the function around it, here with wait as well, and
// returns on both paths. It must therefore be the last statement there, and the parameter names
// must not change.
#define U3V_DETACH(list, name)                                                                                         \
    if (list.detach(proc, wait) >= 0)                                                                                  \
        return true;                                                                                                   \
    GENTL_FAIL(2, 5, "CU3VDevice::" name, name " fail\n");                                                             \
    return false

// A result of zero or more is success, and so is -2. Any other negative result, such as -1, is
// logged and returned as false.
bool CU3VDevice::attachState(StateProc proc) { U3V_ATTACH(m_stateCallbacks, "attachState"); }
bool CU3VDevice::detachState(StateProc proc, bool wait) { U3V_DETACH(m_stateCallbacks, "detachState"); }
bool CU3VDevice::attachEvent(EventProc proc) { U3V_ATTACH(m_eventCallbacks, "attachEvent"); }
bool CU3VDevice::detachEvent(EventProc proc, bool wait) { U3V_DETACH(m_eventCallbacks, "detachEvent"); }
// These callbacks are called from streamEventThread(), so they get events only while at least one
// stream runs.
bool CU3VDevice::attachStreamEvent(StreamEventProc proc) { U3V_ATTACH(m_streamEventCallbacks, "attachStreamEvent"); }
bool CU3VDevice::detachStreamEvent(StreamEventProc proc, bool wait)
{
    U3V_DETACH(m_streamEventCallbacks, "detachStreamEvent");
}

}  // namespace VQGenTL
}  // namespace Corvane
