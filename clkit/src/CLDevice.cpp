/*
 * Serves a single Camera Link camera on top of a CCLProtocolAdapter, which does the talking on the
 * serial line. connect() must succeed before downLoadXML has a description to hand out; it also
 * starts the heartbeat thread, which reads register 0 to tell whether the camera still answers.
 * Two flags hold the link's state: m_connected lasts from connect() to disConnect(), while
 * m_control is dropped by the heartbeat when the camera falls silent and comes back only through
 * another connect(). Register and memory calls go straight to the adapter without looking at these
 * flags.
 */
#include "clkit/CLDevice.h"

#include "clkit/CLInterface.h"
#include "GenTL/TLLog.h"

#include "Component/Factory.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Time.h"

#include <cstring>
#include <new>

namespace Corvane {
namespace VQGenTL {

// ---- factory -------------------------------------------------------------

CCLDevice::CFactory::CFactory() { registerFactory(ITLDevice::interfaceId()); }
// Undoes the registration made by the constructor, so the factory can be found only while this
// object lives.
CCLDevice::CFactory::~CFactory() { unregisterFactory(ITLDevice::interfaceId()); }
char const* CCLDevice::CFactory::getClassID() { return clkitClassId(); }

ITLDevice* CCLDevice::CFactory::create(CTLInfo const& deviceInfo, Component::TComPtr<ITLInterface> const& owner)
{
    // Null when there is no memory for the device object. The caller releases the device through
    // destroy(), since the destructor is protected.
    return new (std::nothrow) CCLDevice(deviceInfo, owner);
}

// ---- life ------------------------------------------------------------------

namespace {

// A missing key and an empty value look the same to the caller: both give an empty string.
std::string valueOf(CTLInfo const& info, char const* name)
{
    std::string value;
    if (!info.getMetaValue(name, value))
        value.clear();
    return value;
}

}  // namespace

// The three threads are only described here. The heartbeat is started by connect(), and the other
// two have an empty body. The defaults are a heartbeat every 1500 ms and a loss declared after
// 5000 ms without an answer.
CCLDevice::CCLDevice(CTLInfo const& info, Component::TComPtr<ITLInterface> const& owner)
    : m_adapter(nullptr), m_owner(owner), m_info(info),
      m_heartbeatThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CCLDevice::heartBeatThread, this), "Heartbeat",
                        64, 0, 0),
      m_messageEventThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CCLDevice::idleThread), "MessageEvent", 64, 0,
                           0),
      m_streamEventThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CCLDevice::idleThread), "StreamEvent", 64, 0,
                          0),
      m_heartbeatRunning(false), m_messageEventRunning(false), m_streamEventRunning(false), m_connected(false),
      m_control(false), m_heartbeatInterval(1500), m_heartbeatTimeout(5000), m_answerTimeout(1000), m_stateCallbacks(1),
      m_eventCallbacks(1), m_streamEventCallbacks(1), m_description{nullptr, 0, std::string()}
{
    m_adapter = new CCLProtocolAdapter();
    // A module that does not bind leaves every connect failing.
    m_adapter->initCLProtocol(valueOf(m_info, "Port ID"), valueOf(m_info, "Device DLL Name"));
}

CCLDevice::~CCLDevice()
{
    // Tests m_connected alone, so a device whose link the heartbeat has given up is still taken
    // down properly.
    if (m_connected)
        disConnect();
    // Does nothing when disConnect() has just stopped the thread. The heartbeat must be gone
    // before the adapter is deleted below, because each beat reads through it.
    stopThread(m_heartbeatThread, m_heartbeatRunning);
    freeDescription();
    delete m_adapter;
    GENTL_LOG(4, "CCLDevice::~CCLDevice", "run here\n");
}

void CCLDevice::destroy() { delete this; }

Vedov::CVersion CCLDevice::getVersion() { return Vedov::CVersion("ClkitDevice", 0, 0, 1, "", "Mar 15 2016"); }

// Port "A" and camera "B" give "A B". The space stays even when either value is missing.
std::string CCLDevice::getName() { return valueOf(m_info, "Port ID") + " " + valueOf(m_info, "Device ID"); }

void CCLDevice::getInformation(CTLInfo& info) { info = m_info; }

bool CCLDevice::openMessageChannel(unsigned short) { return false; }

// Succeeds in every case, so callers can close a channel that was never opened.
bool CCLDevice::closeMessageChannel(unsigned short)
{
    if (!m_messageEventRunning) {
        GENTL_LOG(4, "CCLDevice::closeMessageChannel", "m_messageEventThread destroyThead Success\n");
        return true;
    }
    if (m_messageEventThread.destroyThread()) {
        m_messageEventRunning = false;
        GENTL_LOG(4, "CCLDevice::closeMessageChannel", "destroy message event Thread Success\n");
    }
    return true;
}

bool CCLDevice::openStreamChannel(Component::TComPtr<ITLStream>&, unsigned short) { return false; }
bool CCLDevice::closeStreamChannel(Component::TComPtr<ITLStream> const&) { return true; }

uint64 CCLDevice::readUserPrivateData(void*, uint64)
{
    // The return value of 0 could also mean that no bytes were moved; the last error tells the
    // caller that the operation does not exist here.
    Vedov::setLastError(Component::errNotImplemented);
    return 0;
}

uint64 CCLDevice::writeUserPrivateData(void const*, uint64)
{
    Vedov::setLastError(Component::errNotImplemented);
    return 0;
}

// ---- settings ----------------------------------------------------------------

bool CCLDevice::setHeartbeatIntervel(unsigned short milliseconds)
{
    m_heartbeatInterval = milliseconds;
    GENTL_LOG(4, "CCLDevice::setHeartbeatIntervel", "setHeartbeatIntervel %u ms\n",
              static_cast<unsigned int>(milliseconds));
    return true;
}

bool CCLDevice::getHeartbeatIntervel(unsigned short& milliseconds)
{
    // The cast loses nothing: the setter takes an unsigned short and the initial 1500 fits in one.
    milliseconds = static_cast<unsigned short>(m_heartbeatInterval.load());
    return true;
}

bool CCLDevice::setAnswerTimeout(unsigned short milliseconds)
{
    m_answerTimeout = milliseconds;
    // The adapter keeps its own timeout, so the new value must be passed on to have an effect on
    // the line. m_answerTimeout itself only serves the getter.
    m_adapter->setTimeout(milliseconds);
    GENTL_LOG(4, "CCLDevice::setAnswerTimeout", "setAnswerTimeout %u ms\n", static_cast<unsigned int>(milliseconds));
    return true;
}

bool CCLDevice::getAnswerTimeout(unsigned short& milliseconds)
{
    milliseconds = static_cast<unsigned short>(m_answerTimeout);
    return true;
}

// ---- connection ---------------------------------------------------------------

void CCLDevice::freeDescription()
{
    delete[] m_description.data;
    // Clearing the pointer lets this be called again without a double delete, and makes
    // downLoadXML refuse until a new file has been fetched.
    m_description.data = nullptr;
    m_description.size = 0;
}

bool CCLDevice::connect()
{
    char const* const fn = "CCLDevice::connect";
    // Both flags are needed to skip the work. After a lost link m_connected is still true but
    // m_control is false, so the camera is probed again.
    if (m_connected && m_control)
        return true;
    std::string deviceId;
    if (!m_info.getMetaValue("Device ID", deviceId)) {
        GENTL_LOG(2, fn, "get device id error\n");
        return false;
    }
    if (!m_adapter->connectDevice(deviceId)) {
        GENTL_LOG(2, fn, "connect to device error\n");
        return false;
    }
    // A connect after a lost link fetches the file again; the earlier one
    // goes first.
    freeDescription();
    if (!m_adapter->getXMLDescription(m_description)) {
        GENTL_LOG(2, fn, "getXMLDescription\n");
        return false;
    }
    // Set before the thread starts, since the heartbeat retries a failed read for the full timeout
    // only while m_control is true.
    m_connected = true;
    m_control = true;
    // The heartbeat outlives a lost link, so a reconnect finds it running and must not start a
    // second one.
    if (!m_heartbeatRunning)
        m_heartbeatRunning = m_heartbeatThread.createThread();
    GENTL_LOG(4, fn, "connect to device success\n");
    return true;
}

void CCLDevice::stopThread(Vedov::CThreadLite& thread, bool& running)
{
    // The flag makes this harmless for a thread that was never started or is already stopped.
    if (running) {
        thread.destroyThread();
        running = false;
    }
}

bool CCLDevice::disConnect()
{
    // A second call returns false. A link lost to the heartbeat still passes, because that clears
    // only m_control.
    if (!m_connected)
        return false;
    stopThread(m_heartbeatThread, m_heartbeatRunning);
    stopThread(m_messageEventThread, m_messageEventRunning);
    stopThread(m_streamEventThread, m_streamEventRunning);
    if (m_description.data && m_description.size > 0)
        freeDescription();
    m_control = false;
    m_connected = false;
    return true;
}

bool CCLDevice::isConnected() { return m_connected && m_control; }

bool CCLDevice::downLoadXML(unsigned char** data, unsigned int& size, Vedov::CString& fileName)
{
    // Fails before a successful connect and after a disconnect. The caller gets the device's own
    // buffer, not a copy: it must not delete it, and the pointer goes stale at the next
    // disConnect(), reconnect or destruction. The name is appended to fileName, so callers should
    // pass an empty string.
    if (!data || !m_description.data)
        return false;
    *data = m_description.data;
    size = m_description.size;
    fileName += m_description.name.c_str();
    return true;
}

// ---- heartbeat -------------------------------------------------------------------

void CCLDevice::idleThread(Vedov::CThreadLite&) {}

void CCLDevice::pause(Vedov::CThreadLite& thread, unsigned int milliseconds)
{
    // Sleeps in steps of 10 ms so that a stop request is noticed quickly. The time is rounded up:
    // 25 ms takes three steps, 30 ms.
    for (unsigned int slept = 0; slept < milliseconds && thread.looping(); slept += 10)
        Vedov::CThread::sleep(10);
}

void CCLDevice::heartBeatThread(Vedov::CThreadLite& thread)
{
    char const* const fn = "CCLDevice::heartBeatThread";
    // True when listeners have nothing to be told. It turns false with "disconnected", so
    // "connected" is emitted only after a loss and once per loss, not for the first connect.
    bool reported = true;
    bool lastReadOk = true;
    while (thread.looping()) {
        uint64 value = 0;
        unsigned int length = 4;
        uint64 const start = Vedov::CTime::getCurrentMicroSecond();
        bool alive = false;
        bool timedOut = false;
        for (;;) {
            // Checked before each retry too, so stopping the thread does not have to wait for the
            // heartbeat timeout.
            if (!thread.looping())
                return;
            // Through the interface, as every caller reads the register.
            ITLDevice* self = this;
            if (self->getRegister(0, &value, length, true)) {
                lastReadOk = true;
                alive = true;
                break;
            }
            // With control already lost a single failed read is enough. The timeout cleared
            // lastReadOk, so the camera counts as dead until a read succeeds again.
            if (!m_control) {
                alive = lastReadOk;
                break;
            }
            pause(thread, 500);
            // Compares microseconds: 5000 ms becomes 5,000,000. The time spent in the reads counts
            // as well, so reads that fail at once get about ten tries at 500 ms spacing, and slow
            // ones fewer.
            if (Vedov::CTime::getCurrentMicroSecond() - start >= static_cast<uint64>(m_heartbeatTimeout) * 1000) {
                timedOut = true;
                break;
            }
        }
        if (timedOut) {
            lastReadOk = false;
            GENTL_LOG(2, fn, "device heartbeat timeout\n");
        }
        if (!alive) {
            if (m_control) {
                GENTL_LOG(2, fn, "device lost control CCP Register Value %u\n", static_cast<unsigned int>(value));
                // Cleared before the callbacks run, so a listener that asks isConnected() already
                // gets false. The callbacks run on this thread, and a slow one delays the next
                // beat.
                m_control = false;
                reported = false;
                m_stateCallbacks.emit("disconnected");
            }
        } else if (!m_control && !reported) {
            // Says only that the camera answers again. m_control stays false, and with it
            // isConnected(), until someone calls connect().
            m_stateCallbacks.emit("connected");
            reported = true;
        }
        pause(thread, m_heartbeatInterval);
    }
}

// ---- registers and memory ----------------------------------------------------------
//
// Bytes travel between memory and the device module as they lie; length is
// the number of bytes to move and is never changed.

bool CCLDevice::checkLength(char const* function, unsigned int length)
{
    // The callers hand over the address of a uint64, so 9 bytes would run past it. 0 to 8 pass.
    if (length <= sizeof(uint64))
        return true;
    GENTL_FAIL(2, 1, function, "Invalid param length %u\n", length);
    return false;
}

bool CCLDevice::getRegister(uint64 address, uint64* value, unsigned int& length, bool)
{
    char const* const fn = "CCLDevice::getRegister";
    if (!value) {
        GENTL_FAIL(2, 1, fn, "Invalid param regValue: it is null\n");
        return false;
    }
    if (!checkLength(fn, length))
        return false;
    // Only length bytes of *value are written. With a length of 4 the other four keep what the
    // caller had there, which is why the heartbeat starts from 0.
    int result = m_adapter->readRegister(address, value, length);
    if (result != 0) {
        GENTL_LOG(2, fn, "getRegister address %lld error %d\n", static_cast<long long>(address), result);
        return false;
    }
    return true;
}

bool CCLDevice::setRegister(uint64 address, uint64 value, unsigned int& length, bool)
{
    char const* const fn = "CCLDevice::setRegister";
    if (!checkLength(fn, length))
        return false;
    // The adapter wants an address to read from. The first length bytes in memory are sent: on a
    // little-endian machine 0x12345678 with length 4 goes out as 78 56 34 12.
    uint64 local = value;
    int result = m_adapter->writeRegister(address, &local, length);
    if (result != 0) {
        GENTL_LOG(2, fn, "setRegister address %lld error %d\n", static_cast<long long>(address), result);
        return false;
    }
    return true;
}

bool CCLDevice::getRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                                 unsigned short*, bool)
{
    char const* const fn = "CCLDevice::getRegisterMulti";
    if (!addresses || !values) {
        GENTL_FAIL(2, 1, fn, "Invalid param regAddress or regValue: null\n");
        return false;
    }
    if (count == 0)
        return true;
    if (!checkLength(fn, length))
        return false;
    for (unsigned short i = 0; i < count; ++i) {
        // Each value takes a whole uint64 slot, even when length is smaller. Reading stops at the
        // first failure; the slots before it are already filled, and the failing index appears
        // nowhere but through its address in the log.
        int result = m_adapter->readRegister(addresses[i], &values[i], length);
        if (result != 0) {
            GENTL_LOG(2, fn, "getRegister address %lld error %d\n", static_cast<long long>(addresses[i]), result);
            return false;
        }
    }
    return true;
}

bool CCLDevice::setRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                                 unsigned short* errorIndex, bool)
{
    char const* const fn = "CCLDevice::setRegisterMulti";
    if (!addresses || !values) {
        GENTL_FAIL(2, 1, fn, "Invalid param regAddress or regValue: null\n");
        return false;
    }
    if (count == 0)
        return true;
    if (!checkLength(fn, length))
        return false;
    for (unsigned short i = 0; i < count; ++i) {
        int result = m_adapter->writeRegister(addresses[i], &values[i], length);
        if (result != 0) {
            GENTL_LOG(2, fn, "setRegister address %lld error %d\n", static_cast<long long>(addresses[i]), result);
            // Writes before this index have already reached the camera and are not undone. If the
            // third of five fails, *errorIndex is 2 and the last two are not tried.
            if (errorIndex)
                *errorIndex = i;
            return false;
        }
    }
    return true;
}

bool CCLDevice::readMemory(unsigned char* buffer, uint64 address, unsigned int& length)
{
    // Unlike the register calls there is no limit of 8 bytes: the buffer must hold length bytes,
    // however many that is.
    int result = m_adapter->readRegister(address, buffer, length);
    if (result != 0) {
        GENTL_LOG(2, "CCLDevice::readMemory", "readMemory address %lld error %d\n", static_cast<long long>(address),
                  result);
        return false;
    }
    return true;
}

bool CCLDevice::writeMemory(unsigned char* buffer, uint64 address, unsigned int& length)
{
    int result = m_adapter->writeRegister(address, buffer, length);
    if (result != 0) {
        GENTL_LOG(2, "CCLDevice::writeMemory", "writeMemory address %lld error %d\n", static_cast<long long>(address),
                  result);
        return false;
    }
    return true;
}

// ---- callbacks ---------------------------------------------------------------------

#define CL_ATTACH(list, name)                                                                                          \
    int result = list.attach(proc, 0);                                                                                 \
    if (result >= 0 || result == -2)                                                                                   \
        return true;                                                                                                   \
    GENTL_FAIL(2, 4, "CCLDevice::" name, name " fail, recSlot=%d\n", result);                                          \
    return false

// Expects proc and wait in the enclosing function. name must be a string literal, because it is
// joined to its neighbours at compile time. The final return has no semicolon; the place of use
// supplies it.
#define CL_DETACH(list, name)                                                                                          \
    if (list.detach(proc, wait) >= 0)                                                                                  \
        return true;                                                                                                   \
    GENTL_FAIL(2, 5, "CCLDevice::" name, name " fail\n");                                                              \
    return false

// Attaching succeeds on a result of 0 or more and also on -2; any other negative result is logged
// and returned as false.
bool CCLDevice::attachState(StateProc proc) { CL_ATTACH(m_stateCallbacks, "attachState"); }
bool CCLDevice::detachState(StateProc proc, bool wait) { CL_DETACH(m_stateCallbacks, "detachState"); }
bool CCLDevice::attachEvent(EventProc proc) { CL_ATTACH(m_eventCallbacks, "attachEvent"); }
bool CCLDevice::detachEvent(EventProc proc, bool wait) { CL_DETACH(m_eventCallbacks, "detachEvent"); }
bool CCLDevice::attachStreamEvent(StreamEventProc proc) { CL_ATTACH(m_streamEventCallbacks, "attachStreamEvent"); }
bool CCLDevice::detachStreamEvent(StreamEventProc proc, bool wait)
{
    CL_DETACH(m_streamEventCallbacks, "detachStreamEvent");
}

}  // namespace VQGenTL
}  // namespace Corvane
