/*
 * Drives one device module over one serial port through the module's C functions. initCLProtocol
 * takes a port reference, loads the module and fills m_functions; probeDevice then obtains the
 * cookie that register, parameter and description calls pass along, so it or connectDevice must
 * succeed before them. Discovery probes and then reads fixed register blocks, and a download
 * raises the line rate for its duration. Calls on the line hold m_lock, which keeps a request and
 * its answer together when several threads share the adapter. deinitCLProtocol, also run by the
 * destructor, gives module and port back.
 */
#include "clkit/CLProtocolAdapter.h"

#include "clkit/ModuleLoader.h"
#include "GenTL/TLLog.h"

#include "CLProtocol/CLPort.h"
#include "GCBase/GCException.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace Corvane {
namespace VQGenTL {

namespace {

typedef Vedov::TLockGuard<Vedov::CMutex> CGuard;

// Also used as the result when a buffer cannot be allocated, so that case ends as a failed
// download.
int const kBufferTooSmall = CLProtocol::CL_ERR_BUFFER_TOO_SMALL;
// 2 MiB; a larger file costs a second call with the size the module reports.
std::uint32_t const kFirstDescriptionSize = 0x200000;
// The largest description a node map loads.
std::uint32_t const kMaxDescriptionSize = 64u << 20;

// What device modules log goes to the transport layer's log, one line each
// (never to the standard output of the program that uses the SDK).
void moduleLogger(int, char const* format, va_list args)
{
    char text[1024] = "";
    // vsnprintf gets 1023 bytes, so it writes at most 1022 characters and their zero. A
    // 2000-character message returns 2000, end becomes 1022, and the newline and zero land in
    // text[1022] and text[1023], the last two places.
    int const length = std::vsnprintf(text, sizeof text - 1, format, args);
    if (length >= 0) {
        std::size_t const end = std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 2);
        text[end] = '\n';
        text[end + 1] = '\0';
    }
    Detail::logLine(4, __FILE__, "moduleLogger", __LINE__, text);
}

std::string withoutTabs(std::string const& text)
{
    std::string out;
    for (char c : text)
        if (c != '\t')
            out += c;
    return out;
}

// The text up to the first zero byte, at most size bytes of it.
std::string textOf(char const* buffer, std::size_t size)
{
    // The size is tested before the byte, so a full buffer without a zero is not read past its
    // end.
    std::size_t n = 0;
    while (n < size && buffer[n])
        ++n;
    return std::string(buffer, n);
}

struct SIdentityBlock {
    std::uint64_t address;
    char const* key;
};

// The order here is the order in which discoveryDevice adds the entries to the info.
SIdentityBlock const kIdentity[] = {
    {0x0004, "Vendor"}, {0x0044, "Model"}, {0x00C4, "Version"}, {0x0104, "Manufacture Info"}, {0x0144, "Serial Number"},
};

}  // namespace

CCLProtocolAdapter::CCLProtocolAdapter()
    : m_functions(), m_module(nullptr), m_port(nullptr), m_timeout(1000), m_cookie(0)
{}

CCLProtocolAdapter::~CCLProtocolAdapter() { deinitCLProtocol(); }

// Fills one slot of m_functions or throws, which ends initCLProtocol: a module lacking a single
// listed function is refused.
template <class F>
void CCLProtocolAdapter::bind(F& slot, char const* name)
{
    void* address = Detail::moduleFunction(m_module, name);
    if (!address) {
        char text[256];
        std::snprintf(text, sizeof text, "Cannot find function '%s'", name);
        throw GenIVoz::RuntimeException(text, __FILE__, __LINE__);
    }
    static_assert(sizeof slot == sizeof address, "code and data addresses differ in size");
    // Copying the bytes avoids a cast from an object pointer to a function pointer, which C++
    // supports only conditionally.
    std::memcpy(&slot, &address, sizeof slot);
}

// Returns false and logs when a step throws. What was acquired up to then stays in the members
// until deinitCLProtocol or the destructor runs: with a missing function, the port reference and
// the module are still held.
bool CCLProtocolAdapter::initCLProtocol(std::string const& portId, std::string const& moduleFileName)
{
    try {
        CLProtocol::ISerialAdapter* port = CLProtocol::CCLPort::GetPort(GenIVoz::gcstring(portId));
        if (!port) {
            char text[256];
            std::snprintf(text, sizeof text, "get port is NULL %s", portId.c_str());
            throw GenIVoz::DynamicCastException(text, __FILE__, __LINE__);
        }
        m_port = port;
        m_port->AddRef();
        m_module = Detail::loadModule(moduleFileName.c_str());
        if (!m_module) {
            char text[256];
            std::snprintf(text, sizeof text, "LoadLibrary error dllname %s", moduleFileName.c_str());
            throw GenIVoz::DynamicCastException(text, __FILE__, __LINE__);
        }
        bind(m_functions.clpInitLib, "clpInitLib");
        bind(m_functions.clpCloseLib, "clpCloseLib");
        bind(m_functions.clpGetShortDeviceIDTemplates, "clpGetShortDeviceIDTemplates");
        bind(m_functions.clpProbeDevice, "clpProbeDevice");
        bind(m_functions.clpGetXMLIDs, "clpGetXMLIDs");
        bind(m_functions.clpGetXMLDescription, "clpGetXMLDescription");
        bind(m_functions.clpReadRegister, "clpReadRegister");
        bind(m_functions.clpWriteRegister, "clpWriteRegister");
        bind(m_functions.clpContinueWriteRegister, "clpContinueWriteRegister");
        bind(m_functions.clpGetErrorText, "clpGetErrorText");
        bind(m_functions.clpDisconnect, "clpDisconnect");
        bind(m_functions.clpGetCLProtocolVersion, "clpGetCLProtocolVersion");
        bind(m_functions.clpGetParam, "clpGetParam");
        bind(m_functions.clpSetParam, "clpSetParam");
        bind(m_functions.clpIsParamSupported, "clpIsParamSupported");
        // Comes after the last bind, so a module refused for a missing function is not
        // initialised.
        m_functions.clpInitLib(&moduleLogger, 700);
        return true;
    } catch (GenIVoz::GenericException const& e) {
        GENTL_LOG(2, "CCLProtocolAdapter::initCLProtocol", "initCLProtocolAdapter error : %s\n", e.GetDescription());
        return false;
    }
}

// Can be called repeatedly, since each member is reset once released. It takes no lock, so no
// other thread may still be inside a call.
bool CCLProtocolAdapter::deinitCLProtocol()
{
    try {
        // The pointers go first because they lead into the module's code; afterwards the null
        // checks in the other methods turn calls into failures.
        m_functions = SFunctions();
        if (m_module) {
            Detail::freeModule(m_module);
            m_module = nullptr;
        }
        if (m_port) {
            m_port->Release();
            m_port = nullptr;
        }
        return true;
    } catch (GenIVoz::GenericException const& e) {
        GENTL_LOG(2, "CCLProtocolAdapter::deinitCLProtocol", "deinitCLProtocol error : '%s'", e.GetDescription());
        return false;
    }
}

// Finds or connects a device and stores the cookie for later calls. With useGivenId the caller's
// deviceId is the template and is left unchanged; otherwise the module supplies a template and
// deviceId receives the id it found.
bool CCLProtocolAdapter::probeDevice(std::string& deviceId, bool useGivenId)
{
    char const* const fn = "CCLProtocolAdapter::probeDevice";
    CGuard guard(m_lock);
    try {
        char deviceIdTemplate[256] = {};
        std::uint32_t size = sizeof deviceIdTemplate;
        if (useGivenId) {
            // Copies at most 255 bytes into a zeroed array, so the text ends in a zero even when a
            // longer id is cut.
            std::strncpy(deviceIdTemplate, deviceId.c_str(), sizeof deviceIdTemplate - 1);
        } else {
            int result = m_functions.clpGetShortDeviceIDTemplates
                             ? m_functions.clpGetShortDeviceIDTemplates(deviceIdTemplate, &size)
                             : -1;
            if (result != 0) {
                GENTL_LOG(4, fn, "clpGetShortDeviceIDTemplates failed  ret value %d\n", result);
                return false;
            }
            // A module that fills the whole buffer leaves no terminating zero.
            deviceIdTemplate[sizeof deviceIdTemplate - 1] = '\0';
        }
        char id[256] = {};
        size = sizeof id;
        GENTL_LOG(4, fn, "clpGetShortDeviceIDTemplates name %s\n", deviceIdTemplate);
        int result = m_functions.clpProbeDevice
                         ? m_functions.clpProbeDevice(m_port, deviceIdTemplate, id, &size, &m_cookie, m_timeout)
                         : -1;
        if (result != 0) {
            GENTL_LOG(4, fn, "clpProbeDevice failed return value %d\n", result);
            return false;
        }
        std::string probed = textOf(id, sizeof id);
        GENTL_LOG(4, fn, "get device id or connected success %s\n", probed.c_str());
        if (!useGivenId)
            deviceId = probed;
        return true;
    } catch (GenIVoz::GenericException const& e) {
        GENTL_LOG(2, fn, "connect ERROR : '%s'", e.GetDescription());
        return false;
    }
}

bool CCLProtocolAdapter::connectDevice(std::string const& deviceId)
{
    std::string id = deviceId;
    return probeDevice(id, true);
}

// Probes first, because the reads need the cookie, and adds nothing to info when the probe fails.
bool CCLProtocolAdapter::discoveryDevice(CTLInfo& info)
{
    std::string id;
    if (!probeDevice(id, false))
        return false;
    for (auto const& block : kIdentity) {
        // A fresh zeroed buffer for each block: the read's result is not checked, so a read that
        // fails without writing gives an empty value.
        char buffer[64] = {};
        {
            CGuard guard(m_lock);
            if (m_functions.clpReadRegister)
                m_functions.clpReadRegister(m_port, m_cookie, static_cast<std::int64_t>(block.address), buffer,
                                            sizeof buffer, m_timeout);
        }
        std::string value = textOf(buffer, sizeof buffer);
        info.addMeta(block.key, value);
        GENTL_LOG(4, "CCLProtocolAdapter::discoveryDevice", "get %s value %s\n", block.key, value.c_str());
    }
    info.addMeta("Device ID", withoutTabs(id));
    return true;
}

// Stores the current rate in savedRate before changing anything, so the caller can put it back.
// getXMLDescription calls this with m_lock already held, so the mutex must let its owner lock it
// again.
bool CCLProtocolAdapter::setMaxBaudrate(std::uint32_t& savedRate)
{
    char const* const fn = "CCLProtocolAdapter::setMaxBaudrate";
    CGuard guard(m_lock);
    if (!m_functions.clpGetParam || !m_functions.clpSetParam)
        return false;
    int result = m_functions.clpGetParam(m_port, CLProtocol::CLP_DEVICE_BAUDERATE, m_cookie,
                                         reinterpret_cast<char*>(&savedRate), 4, m_timeout);
    if (result != 0) {
        GENTL_LOG(2, fn, "get CLP_DEVICE_BAUDERATE param error ret %d\n", result);
        return false;
    }
    std::uint32_t supported = 0;
    result = m_functions.clpGetParam(m_port, CLProtocol::CLP_DEVICE_SUPPORTED_BAUDERATES, m_cookie,
                                     reinterpret_cast<char*>(&supported), 4, m_timeout);
    if (result != 0) {
        GENTL_LOG(2, fn, "get CLP_DEVICE_SUPPORTED_BAUDERATES param error ret %d\n", result);
        return false;
    }
    std::uint32_t candidate = 0;
    // Rates are single bits, tried from 128 down to 1: a supported mask of 0x1F fails at 128, 64
    // and 32 and picks 16.
    for (std::uint32_t rate = 128; rate != 0 && !candidate; rate >>= 1)
        if (supported & rate)
            candidate = rate;
    // No bit from 1 to 128 is set: the rate stays and the download goes on at it.
    if (!candidate)
        return true;
    result = m_functions.clpSetParam(m_port, CLProtocol::CLP_DEVICE_BAUDERATE, m_cookie,
                                     reinterpret_cast<char const*>(&candidate), 4, m_timeout);
    if (result != 0) {
        GENTL_LOG(2, fn, "set CLP_DEVICE_BAUDERATE param value %d error ret %d\n", static_cast<int>(candidate), result);
        return false;
    }
    return true;
}

// On success the caller owns file.data and frees it with delete[]; on failure file is untouched.
bool CCLProtocolAdapter::getXMLDescription(SXmlFileInfo& file)
{
    char const* const fn = "CCLProtocolAdapter::getXMLDescription";
    CGuard guard(m_lock);
    if (!m_functions.clpGetXMLDescription || !m_functions.clpGetXMLIDs || !m_functions.clpGetParam ||
        !m_functions.clpSetParam)
        return false;
    char ids[256] = {};
    std::uint32_t size = sizeof ids;
    int result = m_functions.clpGetXMLIDs(m_port, m_cookie, ids, &size, m_timeout);
    if (result != 0) {
        GENTL_LOG(2, fn, "get xml IDs error ret %d\n", result);
        return false;
    }
    std::string xmlId = withoutTabs(textOf(ids, sizeof ids));
    std::uint32_t savedRate = 0;
    if (!setMaxBaudrate(savedRate))
        return false;

    std::uint32_t allocated = kFirstDescriptionSize;
    size = allocated;
    unsigned char* buffer = new (std::nothrow) unsigned char[allocated];
    GENTL_LOG(4, fn, "start download xml file\n");
    result = buffer ? m_functions.clpGetXMLDescription(m_port, m_cookie, xmlId.c_str(), reinterpret_cast<char*>(buffer),
                                                       &size, m_timeout)
                    : kBufferTooSmall;
    if (result == kBufferTooSmall && buffer && size > kMaxDescriptionSize) {
        // More than any node map holds: the module's size is not memory to set aside.
        GENTL_LOG(2, fn, "xml file size %u too large\n", static_cast<unsigned int>(size));
        result = -1;
    } else if (result == kBufferTooSmall && buffer) {
        // The first call left the needed size in size. For a file of 2109498 bytes with its zero,
        // the second buffer has exactly that size; there is no third try.
        delete[] buffer;
        allocated = size;
        buffer = new (std::nothrow) unsigned char[allocated];
        result = buffer ? m_functions.clpGetXMLDescription(m_port, m_cookie, xmlId.c_str(),
                                                           reinterpret_cast<char*>(buffer), &size, m_timeout)
                        : kBufferTooSmall;
    }
    GENTL_LOG(4, fn, "finish download xml file\n");
    // Runs whether the download worked or not, so the line goes back to savedRate. A failure here
    // is only logged and does not spoil a downloaded file.
    int restored = m_functions.clpSetParam(m_port, CLProtocol::CLP_DEVICE_BAUDERATE, m_cookie,
                                           reinterpret_cast<char const*>(&savedRate), 4, m_timeout);
    if (restored != 0)
        GENTL_LOG(2, fn, "set CLP_DEVICE_BAUDERATE param value %d error ret %d\n", static_cast<int>(savedRate),
                  restored);
    if (result != 0) {
        delete[] buffer;
        return false;
    }
    // The reported size counts the file's terminating zero: a module that
    // reports nothing, or more than it was given room for, gave no file.
    if (size == 0 || size > allocated) {
        GENTL_LOG(2, fn, "xml file size %u invalid\n", static_cast<unsigned int>(size));
        delete[] buffer;
        return false;
    }
    file.name = xmlId + ".xml";
    // Leaves out the terminating zero: a reported 23 gives 22.
    file.size = size - 1;
    file.data = buffer;
    return true;
}

// Returns the module's own code, or -1 when the function is not bound.
int CCLProtocolAdapter::readRegister(std::uint64_t address, void* buffer, std::uint32_t size)
{
    CGuard guard(m_lock);
    if (!m_functions.clpReadRegister)
        return -1;
    return m_functions.clpReadRegister(m_port, m_cookie, static_cast<std::int64_t>(address), static_cast<char*>(buffer),
                                       size, m_timeout);
}

int CCLProtocolAdapter::writeRegister(std::uint64_t address, void const* buffer, std::uint32_t size)
{
    CGuard guard(m_lock);
    if (!m_functions.clpWriteRegister)
        return -1;
    return m_functions.clpWriteRegister(m_port, m_cookie, static_cast<std::int64_t>(address),
                                        static_cast<char const*>(buffer), size, m_timeout);
}

// Waits for a call in progress, which holds the lock while it uses m_timeout; the new value
// applies from the next call.
void CCLProtocolAdapter::setTimeout(std::uint32_t milliseconds)
{
    CGuard guard(m_lock);
    m_timeout = milliseconds;
}

}  // namespace VQGenTL
}  // namespace Corvane
