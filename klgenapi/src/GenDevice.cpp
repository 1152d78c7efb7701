/*
 * Carries a camera from its transport record to a connected device with readable parameters and
 * event delivery. Connecting opens the transport, downloads the description from camera memory,
 * builds the node map and leaves a one-shot timer call to collect the relations between nodes.
 * Parameter look-ups wait for that scan, then share m_valueLock with whatever else reads or
 * replaces the node map. Transport callbacks and the update thread pass messages, stream events
 * and parameter changes to the registered sinks. Teardown runs in the reverse direction: callbacks
 * and the scan have to stop before the parameters go, and the node map goes after the objects that
 * point into it.
 */
#include "klgenapi/GenDevice.h"

#include "klgenapi/CAPIAdapter/Adapter.h"
#include "klgenapi/GenError.h"
#include "klgenapi/GenHost.h"
#include "klgenapi/GenInterface.h"
#include "klgenapi/GenParameter.h"
#include "klgenapi/GenStream.h"
#include "klgenapi/GenSystem.h"
#include "klgenapi/GenUtils.h"
#include "klgenapi/GenValue.h"

#include "GenApi/GenApi.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Time.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <set>
#include <utility>
#include <vector>

namespace KLGenApi {

using namespace Detail;
using Corvane::Component::ClassID;
using Corvane::Component::IClient;
using Corvane::Component::IFactoryUnknown;
using Corvane::Component::TComPtr;
using Corvane::Component::Detail::CComponentHelper;
using Corvane::Vedov::CMutexGuard;
using Corvane::Vedov::UInt64;
using Corvane::VQGenTL::CTLInfo;
using Corvane::VQGenTL::ITLDevice;
using Corvane::VQGenTL::ITLStream;

namespace {

// A multiple of four (133 * 4), so a full piece needs no rounding in readDeviceMemory; only a
// shorter last piece does.
uint32 const kMemoryPiece = 532;
unsigned int const kQueueEntries = 1024;
int const kErrProtocol = 0x10000007;
int const kErrXml = 0x10000004;

// Copies the pairs by index until getMeta refuses one, so the order is kept and an empty record
// gives an empty result.
CTLInfo toTransportInfo(CGenInfo const& info)
{
    CTLInfo record;
    CGenString name, value;
    for (unsigned short i = 0; info.getMeta(i, name, value); ++i)
        record.addMeta(name.c_str(), value.c_str());
    return record;
}

// Value-lock holds of this thread, and whether it runs a relation scan.
thread_local int t_valueDepth = 0;
thread_local bool t_scanning = false;

}  // namespace

// Waits until no relation scan is pending, then takes the value lock. Two cases skip the wait
// because it could not end: a thread that already holds the lock would keep the scan from getting
// it, and the scan's own thread would wait for a flag that it clears itself at its end.
CGenDevice::CValueAccess::CValueAccess(CGenDevice* device) : m_device(device)
{
    if (t_valueDepth == 0 && !t_scanning) {
        for (;;) {
            {
                // The state lock is held just for the look at the flag and not during the sleep,
                // since the scan needs the same lock to clear the flag.
                CMutexGuard guard(m_device->m_scanStateLock);
                if (!m_device->m_scanPending)
                    break;
            }
            Corvane::Vedov::CThread::sleep(2);
        }
    }
    // Holds nest on one thread, for example onMessageEvent around parseRawDataParameter, so this
    // mutex has to be re-entrant.
    m_device->m_valueLock.enter();
    ++t_valueDepth;
}

CGenDevice::CValueAccess::~CValueAccess()
{
    --t_valueDepth;
    m_device->m_valueLock.leave();
}

// ---------------------------------------------------------------------------
// Creation and lifetime

IGenDevice* IGenDevice::createDevice(CGenInfo const& info)
{
    // A record without the card's name is refused quietly: the record's
    // own look-up failures are not this call's.
    int const lastError = Corvane::Vedov::getLastError();
    // Copied up front, before the look-ups that can refuse the record; the last error was saved
    // ahead of this because the copy ends with a getMeta that fails.
    CTLInfo const record = toTransportInfo(info);
    CGenString interfaceName;
    if (!info.getMetaValue("Interface Name", interfaceName)) {
        Corvane::Vedov::setLastError(lastError);
        return nullptr;
    }
    // The cast also gives null for a null interface, so an unknown name and an interface of
    // another class end in the same error.
    CGenInterface* iface = dynamic_cast<CGenInterface*>(CGenSystem::getInstance()->getInterface(interfaceName));
    if (!iface) {
        KLGEN_FAIL(reportError, 0x10000008, "dynamic cast a interface to CGenInterface error.");
        return nullptr;
    }
    IClient* client = nullptr;
    // The class ID follows the interface's type, so the device component is made for the same
    // transport as the interface it hangs on.
    IFactoryUnknown* factory = CComponentHelper::getComponentFactory(
        "VQGenTL::Device", ClassID(transportClassId(iface->getType())), Corvane::Vedov::CString(), client);
    ITLDevice::IFactory* deviceFactory = dynamic_cast<ITLDevice::IFactory*>(factory);
    // A missing factory, a factory of another kind and a failed create all arrive at the single
    // null test that follows.
    ITLDevice* created = deviceFactory ? deviceFactory->create(record, iface->transport()) : nullptr;
    if (!created) {
        KLGEN_FAIL(reportError, kErrProtocol, "create TLDevice component fail.");
        return nullptr;
    }
    // The caller owns the result and gives it back through destroyDevice.
    return new CGenDevice(TComPtr<ITLDevice>(created, client), iface);
}

// Takes the address of the caller's pointer so that it can be set to null. A second call with the
// same variable then ends in the error instead of a second delete; other copies of the pointer are
// not reset.
bool IGenDevice::destroyDevice(IGenDevice** device)
{
    if (!device || !*device) {
        KLGEN_FAIL(reportError, 0x1000000C, "destroyDevice: the device is null: destroyed already, or never made\n");
        return false;
    }
    delete *device;
    *device = nullptr;
    return true;
}

// Stores what it needs of the interface as plain values, with type 0 when there is none;
// m_hasInterface is what createStreamChannel asks. The update thread is set up here but started by
// registerEventSink, and no connection is made yet.
CGenDevice::CGenDevice(TComPtr<ITLDevice> const& device, CGenInterface* iface)
    : m_hasInterface(iface != nullptr), m_interfaceType(iface ? iface->getType() : 0),
      m_interfaceTransport(iface ? iface->transport() : TComPtr<Corvane::VQGenTL::ITLInterface>()), m_xmlSize(0),
      m_xmlData(nullptr), m_nodeMap(nullptr), m_relationTimer("invalidatorTimer"),
      m_paramThread(Corvane::Vedov::TFunction1<void, Corvane::Vedov::CThreadLite&>(&CGenDevice::paramUpdateProc, this),
                    "ParamUpdate", 64, 0, 0),
      m_queue(kQueueEntries, 1), m_pProtocol(new CGenProtocol(device)), m_scanPending(false)
{
    // Stream lock first, notify lock second: registerEventSink and unregisterEventSink take them
    // in the same order, and another order elsewhere could deadlock.
    CMutexGuard streamGuard(m_streamEventLock);
    CMutexGuard notifyGuard(m_notifyLock);
    m_sinks.clear();
    // However it was made, the flat calls take it, though a destroyed
    // device had its address.
    Flat::handleMade(static_cast<IGenDevice*>(this));
}

// The order matters. Callbacks are detached and the update thread is ended while the protocol
// object still exists, because both use it; then the link and the scan are stopped, and only after
// that are the parameters, the node map and the protocol deleted. The steps below repeat what
// dropDescription does, which is harmless after it and needed when the disconnect did not succeed.
CGenDevice::~CGenDevice()
{
    // No transport callback may reach a device whose destruction has begun.
    if (m_pProtocol) {
        TComPtr<ITLDevice> const device = m_pProtocol->getDevice();
        if (device.get()) {
            device->detachState(stateProc(), true);
            device->detachEvent(eventProc(), true);
            device->detachStreamEvent(streamEventProc(), true);
        }
    }
    // paramUpdateProc reads m_pProtocol and m_queue, so it must have ended before either is torn
    // down.
    if (!m_paramThread.isThreadOver())
        m_paramThread.destroyThread();
    // Quietly: a device never connected is no misuse to report here.
    if (m_pProtocol && m_pProtocol->getDevice()->disConnect())
        dropDescription();
    // The scan walks the node map and writes to the protocol object, both deleted below.
    waitForScan();
    freeDescription();
    clearParameters();
    // Pointers that callers kept from getParameter were still valid objects up to here; after this
    // loop they dangle.
    for (IGenParameter* parameter : m_retired)
        delete parameter;
    m_retired.clear();
    delete m_nodeMap;
    m_nodeMap = nullptr;
    delete m_pProtocol;
    m_pProtocol = nullptr;
    // The queue carries bare pointers, so vectors that nobody fetched have to be freed one by one.
    CGenVector<CGenString>* left = nullptr;
    while (m_queue.getMessage(&left, false, true))
        delete left;
}

// Builds a new callback from the same method and object at each call, so that attaching and
// detaching name the same pair without a stored copy. eventProc and streamEventProc work alike.
Corvane::VQGenTL::ITLDevice::StateProc CGenDevice::stateProc()
{
    return Corvane::VQGenTL::ITLDevice::StateProc(&CGenDevice::onDeviceState, this);
}

Corvane::VQGenTL::ITLDevice::EventProc CGenDevice::eventProc()
{
    return Corvane::VQGenTL::ITLDevice::EventProc(&CGenDevice::onMessageEvent, this);
}

Corvane::VQGenTL::ITLDevice::StreamEventProc CGenDevice::streamEventProc()
{
    return Corvane::VQGenTL::ITLDevice::StreamEventProc(&CGenDevice::onStreamEvent, this);
}

// ---------------------------------------------------------------------------
// Forwarded operations

CGenString CGenDevice::getName()
{
    // Answers an empty name, without reporting an error, when there is no protocol object.
    if (!m_pProtocol)
        return CGenString();
    return CGenString(m_pProtocol->getDevice()->getName().c_str());
}

// Collects into a fresh record and assigns it at the end: entries that the caller's record held
// before do not mix with the new ones, and a refused call leaves it untouched.
bool CGenDevice::getInformation(CGenInfo& info)
{
    if (!m_pProtocol) {
        KLGEN_FAIL(reportError, 0x1000000C, "getInformation: the device is being destroyed\n");
        return false;
    }
    CTLInfo record;
    m_pProtocol->getDevice()->getInformation(record);
    CGenInfo copy;
    std::string name, value;
    for (unsigned short i = 0; record.getMeta(i, name, value); ++i)
        copy.addMeta(name.c_str(), value.c_str());
    info = copy;
    return true;
}

// Asks for the protocol object but not for a connection, so it can be used before connect.
bool CGenDevice::forceIpAddress(char const* ip, char const* mask, char const* gateway)
{
    if (!m_pProtocol) {
        KLGEN_FAIL(reportError, 0x1000000C, "forceIpAddress: the device is being destroyed\n");
        return false;
    }
    return m_pProtocol->getDevice()->forceIpAddress(ip, mask, gateway);
}

// Returns false from the function that uses it, so it fits only functions returning bool, and it
// has to stand before the first use of m_pProtocol.
#define KLGEN_NEED_PROTOCOL()                                                                                          \
    if (!m_pProtocol) {                                                                                                \
        KLGEN_FAIL(reportError, 0x1000000C, "the device is being destroyed\n");                                        \
        return false;                                                                                                  \
    }

// Also false when the protocol object is gone. Callers that test this first, such as
// openMessageChannel, may therefore use m_pProtocol without a test of their own.
bool CGenDevice::isConnected()
{
    KLGEN_NEED_PROTOCOL();
    return m_pProtocol->getDevice()->isConnected();
}

bool CGenDevice::setHeartbeatIntervel(unsigned short milliseconds)
{
    KLGEN_NEED_PROTOCOL();
    return m_pProtocol->getDevice()->setHeartbeatIntervel(milliseconds);
}

// The value goes through a local, so the caller's variable changes only on success. A null pointer
// is accepted; the call then just tells whether the value could be read.
bool CGenDevice::getHeartbeatIntervel(unsigned short* milliseconds)
{
    KLGEN_NEED_PROTOCOL();
    unsigned short value = 0;
    if (!m_pProtocol->getDevice()->getHeartbeatIntervel(value))
        return false;
    if (milliseconds)
        *milliseconds = value;
    return true;
}

bool CGenDevice::setAnswerTimeout(unsigned short milliseconds)
{
    KLGEN_NEED_PROTOCOL();
    return m_pProtocol->getDevice()->setAnswerTimeout(milliseconds);
}

// Same contract as getHeartbeatIntervel: written on success only, null allowed.
bool CGenDevice::getAnswerTimeout(unsigned short* milliseconds)
{
    KLGEN_NEED_PROTOCOL();
    unsigned short value = 0;
    if (!m_pProtocol->getDevice()->getAnswerTimeout(value))
        return false;
    if (milliseconds)
        *milliseconds = value;
    return true;
}

bool CGenDevice::openMessageChannel(unsigned short channel)
{
    if (!isConnected()) {
        KLGEN_FAIL(reportError, 0x2000000B, "Device is disconnected.\n");
        return false;
    }
    return m_pProtocol->getDevice()->openMessageChannel(channel);
}

bool CGenDevice::closeMessageChannel(unsigned short channel)
{
    if (!isConnected()) {
        KLGEN_FAIL(reportError, 0x2000000B, "Device is disconnected.\n");
        return false;
    }
    return m_pProtocol->getDevice()->closeMessageChannel(channel);
}

// ---------------------------------------------------------------------------
// Stream channels

IGenStream* CGenDevice::createStreamChannel(unsigned short channel)
{
    // Each channel number has at most one stream in m_streams; asking again for an open channel
    // returns the stream already there.
    if (!m_pProtocol || !isConnected()) {
        KLGEN_FAIL(reportError, 0x1000000D, "createStreamChannel(%u): the device is not connected\n",
                   static_cast<unsigned int>(channel));
        return nullptr;
    }
    {
        // The lock covers the look-up alone and is not held while the component is created and
        // opened. Two callers can thus both find nothing here, and the insert at the end decides
        // between them.
        CMutexGuard guard(m_streamLock);
        auto const open = m_streams.find(channel);
        if (open != m_streams.end())
            return open->second;
    }
    // A device without an interface gets no factory and leaves through the creation error below.
    IClient* client = nullptr;
    IFactoryUnknown* const factory =
        m_hasInterface
            ? CComponentHelper::getComponentFactory("VQGenTL::Stream", ClassID(transportClassId(m_interfaceType)),
                                                    Corvane::Vedov::CString(), client)
            : nullptr;
    ITLStream::IFactory* const streamFactory = dynamic_cast<ITLStream::IFactory*>(factory);
    ITLStream* const created = streamFactory ? streamFactory->create(channel) : nullptr;
    if (!created) {
        // No smart pointer has taken the client yet, so it is released by hand. Once component is
        // built from both pointers, the later returns leave that to it.
        CComponentHelper::release(client);
        KLGEN_FAIL(reportError, kErrProtocol, "create component object fail for TLStream.\n");
        return nullptr;
    }
    TComPtr<ITLStream> component(created, client);
    if (!m_pProtocol->getDevice()->openStreamChannel(component, channel))
        return nullptr;
    // The nothrow form turns a failed allocation of the object into a null that can be reported.
    CGenStream* const stream = new (std::nothrow) CGenStream(channel, this, component);
    if (!stream) {
        KLGEN_FAIL(reportError, 7, "alloc memory fail for CGenStream object.\n");
        return nullptr;
    }
    CMutexGuard guard(m_streamLock);
    // Two callers that raced for one channel: the first entry stays.
    auto const entered = m_streams.insert(std::make_pair(channel, static_cast<IGenStream*>(stream)));
    // insert leaves the map as it is when the channel exists: second is false and first points at
    // the earlier entry, which both callers then get.
    if (!entered.second) {
        delete stream;
        return entered.first->second;
    }
    return stream;
}

// Closes the transport channel first and deletes the stream only when that worked. After a failure
// the stream stays in the map and the caller's pointer stays valid, so the call can be repeated.
bool CGenDevice::destroyStreamChannel(IGenStream** stream)
{
    if (!stream || !*stream) {
        KLGEN_FAIL(reportError, 0x1000000C,
                   "destroyStreamChannel: the stream is null: destroyed already, or never "
                   "made\n");
        return false;
    }
    if (!m_pProtocol) {
        KLGEN_FAIL(reportError, 0x1000000C, "destroyStreamChannel: the device is being destroyed\n");
        return false;
    }
    // A stream of another class, or one that has no transport stream, yields an empty pointer and
    // is refused before anything is closed.
    CGenStream* const inner = dynamic_cast<CGenStream*>(*stream);
    TComPtr<ITLStream> const transport = inner ? inner->transportStream() : TComPtr<ITLStream>();
    if (!transport.get()) {
        KLGEN_FAIL(reportError, 0x10000004, "destroyStreamChannel: the stream is none of this library's\n");
        return false;
    }
    // Cleared so that a zero after a failed close means the transport gave no reason; the general
    // error is reported only then, and a code of the transport's own is kept.
    Corvane::Vedov::setLastError(0);
    if (!m_pProtocol->getDevice()->closeStreamChannel(transport)) {
        if (Corvane::Vedov::getLastError() == 0)
            KLGEN_FAIL(reportError, 0x1000000D, "destroyStreamChannel: the transport could not close the channel\n");
        return false;
    }
    {
        CMutexGuard guard(m_streamLock);
        for (auto it = m_streams.begin(); it != m_streams.end(); ++it) {
            // The entry is found by its pointer, not by its channel. Erasing invalidates the
            // iterator, so the loop has to stop at once.
            if (it->second == *stream) {
                delete it->second;
                m_streams.erase(it);
                break;
            }
        }
    }
    *stream = nullptr;
    return true;
}

// ---------------------------------------------------------------------------
// Connection

bool CGenDevice::connect()
{
    // Connecting twice is no error: an open link keeps its description and its parameters.
    if (isConnected())
        return true;
    // When the transport cannot connect, nothing of the old state has been touched yet.
    if (!m_pProtocol || !m_pProtocol->getDevice()->connect())
        return false;
    // A link that dropped left the last connection's description behind,
    // with parameters and value objects that point into its node map: they
    // go before the camera's description is loaded again.
    dropDescription();
    if (!loadGenIVozXML()) {
        KLGEN_FAIL(reportError, kErrXml, "load xml fail, disconnecting...\n");
        // The failure to load stays the caller's answer.
        int const code = Corvane::Vedov::getLastError();
        // A successful disConnect sets the last error to 0, which is why the code was fetched
        // first and is put back afterwards.
        disConnect();
        Corvane::Vedov::setLastError(code);
        return false;
    }
    Corvane::Vedov::setLastError(0);
    return true;
}

// After a link has dropped, isConnected is false but m_nodeMap is still set. The call is then let
// through to clean up; it is refused only when there is neither a link nor a node map.
bool CGenDevice::disConnect()
{
    if (m_pProtocol && !isConnected() && !m_nodeMap) {
        KLGEN_FAIL(reportError, 0x1000000D, "disConnect: the device is not connected\n");
        return false;
    }
    // If the transport does not disconnect, the description and the parameters stay usable.
    if (!m_pProtocol || !m_pProtocol->getDevice()->disConnect())
        return false;
    dropDescription();
    Corvane::Vedov::setLastError(0);
    return true;
}

// Removes what belongs to one connection: the downloaded bytes, the parameters, the protocol's
// tables and the node map. The callers have tested m_pProtocol, which is used here without a
// check.
void CGenDevice::dropDescription()
{
    // Must come before the value lock is taken. The scan needs that lock, so waiting for it with
    // the lock held would not end.
    waitForScan();
    CMutexGuard guard(m_valueLock);
    freeDescription();
    clearParameters();
    // The value objects and relation tables point into the node map.
    m_pProtocol->reset();
    delete m_nodeMap;
    m_nodeMap = nullptr;
}

// The null left behind also tells downLoadGenIVozXML that there is nothing to save.
void CGenDevice::freeDescription()
{
    delete[] m_xmlData;
    m_xmlData = nullptr;
}

// Detaches the parameters and moves them to m_retired instead of deleting them. After a reconnect
// getParameter makes new objects, so a pointer from the earlier connection does not come back to
// life.
void CGenDevice::clearParameters()
{
    CMutexGuard guard(m_valueLock);
    // A caller may still hold a parameter: it stays, refusing every call,
    // until the device goes.
    for (auto& entry : m_params) {
        if (CGenParameter* parameter = dynamic_cast<CGenParameter*>(entry.second))
            parameter->detach();
        m_retired.push_back(entry.second);
    }
    m_params.clear();
}

// On return no scan is pending or running. It must not be called with m_valueLock held, and it
// lets go of the state lock before it waits, because the scan takes both.
void CGenDevice::waitForScan()
{
    {
        CMutexGuard guard(m_scanStateLock);
        if (!m_scanPending)
            return;
    }
    // Drops a scan not yet dispatched and waits for one that runs: a
    // one-shot timer skips a call that falls due while its last one still
    // runs, so the next connection's scan must not start before this one
    // has returned.
    m_relationTimer.stopAndWait();
    // A scan that was dropped never reaches its own end, so the flag is cleared here; otherwise
    // the next CValueAccess would wait for good.
    CMutexGuard guard(m_scanStateLock);
    m_scanPending = false;
}

// ---------------------------------------------------------------------------
// The description

bool CGenDevice::readDeviceMemory(uint32 address, uint32 length, uint8* buffer)
{
    if (!m_pProtocol)
        return false;
    TComPtr<ITLDevice> const device = m_pProtocol->getDevice();
    // Reads by way of a local block, in pieces of at most 532 bytes. Since the last piece is
    // rounded up, the copy can run up to three bytes past length, and the caller's buffer has to
    // have room for them.
    unsigned char scratch[kMemoryPiece];
    std::memset(scratch, 0, sizeof scratch);
    uint32 offset = 0;
    do {
        uint32 const remainder = length - offset;
        // A last piece is rounded up to a multiple of four. For a length of 1001 the pieces are
        // 532 and then 469 rounded to 472, so 1004 bytes are copied.
        uint32 const piece = remainder >= kMemoryPiece ? kMemoryPiece : (remainder + 3u) & ~3u;
        // Goes in as the number of bytes wanted and comes back as the number delivered.
        unsigned int reported = piece;
        if (!device->readMemory(scratch, address + offset, reported))
            return false;
        // A camera that claims more than was asked for gets no more room.
        uint32 const taken = reported < piece ? reported : piece;
        // Without this a camera that delivers nothing would keep the loop at the same offset
        // forever. A length of 0 asks for an empty piece and counts as success.
        if (taken == 0)
            return piece == 0;
        std::memcpy(buffer + offset, scratch, taken);
        // Advances by what arrived, so a short answer is continued: 500 bytes out of 532 make the
        // next read start at offset 500.
        offset += taken;
    } while (offset < length);
    return true;
}

// Reads the URL from the camera, takes file name, address and length from it, downloads the
// description, loads it into a new node map and starts the relation scan. On failure it cleans up
// only in part; connect then calls disConnect for the rest.
bool CGenDevice::loadGenIVozXML()
{
    // One byte more than is read, so that a URL that fills all 512 bytes
    // still ends.
    char url[513];
    char fileName[512];
    std::memset(url, 0, sizeof url);
    std::memset(fileName, 0, sizeof fileName);
    unsigned int const type = m_interfaceType;
    if (!readDeviceMemory(getXmlUrlAddress(static_cast<int>(type)), 512, reinterpret_cast<uint8*>(url)))
        return false;
    unsigned int start = 0, length = 0;
    // Skips the first five characters and needs three fields, the last two in hex.
    // "Local:cam.zip;10000;2F00" gives the name cam.zip, the address 0x10000 and a length of
    // 0x2F00, which is 12032 bytes. The width 511 leaves room in fileName for the closing zero.
    if (std::sscanf(url + 5, ":%511[^;];%x;%x", fileName, &start, &length) != 3) {
        KLGEN_FAIL(reportError, kErrXml, "unknown URL found:%s\n", url);
        return false;
    }
    // Stored before the download, so getDefXMLFilename can answer even when a later step fails.
    m_defXmlFileName = fileName;
    std::vector<std::string> pieces;
    splitString(fileName, ".", pieces);
    // Only the part after the last dot decides: cam.v2.zip is loaded as a zip archive, cam.xml as
    // text.
    bool const zipped = !pieces.empty() && pieces.back() == "zip";

    freeDescription();
    // The buffer has 4 spare bytes for the last piece's rounding; a length
    // that leaves no room for them is no description.
    if (length > 0xFFFFFFFFu - 4u || !(m_xmlData = new (std::nothrow) uint8[length + 4u])) {
        KLGEN_FAIL(reportError, 7, "Error allocating memory\n");
        return false;
    }
    std::memset(m_xmlData, 0, length + 4u);
    // The exact length without the spare bytes, so the loaders and the saved file see no padding.
    m_xmlSize = length;
    if (!readDeviceMemory(start, length, m_xmlData)) {
        // A partly read description is not kept, since a set m_xmlData counts as complete
        // elsewhere.
        freeDescription();
        return false;
    }

    // Straight from the downloaded bytes: no file, so no folder that must
    // be writable.
    bool loaded = true;
    {
        // Parameters and raw data updates work on the node map under this lock, so it may be
        // replaced only while the lock is held.
        CMutexGuard guard(m_valueLock);
        delete m_nodeMap;
        m_nodeMap = new GenApi::CNodeMapRef("Device");
        try {
            if (zipped)
                m_nodeMap->_LoadXMLFromZIPData(m_xmlData, length);
            else
                m_nodeMap->_LoadXMLFromString(GenApi::gcstring(reinterpret_cast<char const*>(m_xmlData), length));
        } catch (std::exception const& e) {
            // A description the parser rejects must not throw out of connect; it becomes a failed
            // load, reported once the lock is released.
            KLGEN_FAIL(reportError, 8, "exception:%s\n", e.what());
            loaded = false;
        }
    }
    if (!loaded)
        return false;
    if (!static_cast<GenApi::INodeMap*>(*m_nodeMap)) {
        KLGEN_FAIL(reportError, kErrProtocol, "load device XML fail\n");
        return false;
    }
    if (!m_relationTimer.isStarted()) {
        {
            CMutexGuard guard(m_scanStateLock);
            // Set before the timer starts. Set afterwards, it could overtake a scan that had
            // already finished and cleared it, and value accesses would then wait for a scan that
            // is over.
            m_scanPending = true;
        }
        if (!m_relationTimer.start(
                Corvane::Vedov::TFunction1<void, unsigned long>(&CGenDevice::buildNodeRelations, this), 0, 0, 0,
                60000)) {
            // No scan will come to clear the flag, so it is taken back here.
            CMutexGuard guard(m_scanStateLock);
            m_scanPending = false;
        }
    }
    KLGEN_LOG(reportDebug, "load device XML success\n");
    return true;
}

// Runs on the timer's call and holds the value lock for the whole walk. A first pass over the
// nodes enters invalidators, variables and chunk and event IDs into the protocol object and
// collects polled nodes; a second pass spreads their polling times to the features they depend on.
void CGenDevice::buildNodeRelations(unsigned long)
{
    // Lets a CValueAccess made on this thread during the scan pass without waiting for the flag
    // cleared at the end.
    t_scanning = true;
    {
        CMutexGuard guard(m_valueLock);
        // Without a node map the list stays empty and both passes do nothing, but the pending flag
        // is still cleared.
        GenApi::INodeMap* map = m_nodeMap ? static_cast<GenApi::INodeMap*>(*m_nodeMap) : nullptr;
        GenApi::node_vector nodes;
        if (map)
            map->GetNodes(nodes);
        std::vector<std::pair<GenApi::INode*, uint32>> polling;
        for (GenApi::INode* node : nodes) {
            try {
                GenIVoz::gcstring value, attribute;
                for (char const* property : {"pInvalidator", "pVariable"}) {
                    if (!node->GetProperty(property, value, attribute))
                        continue;
                    std::vector<std::string> names;
                    // The property holds node names separated by tabs. If Gain names "GainAuto"
                    // and "GainSelector" as invalidators, two entries follow, each with the named
                    // node first and Gain second.
                    splitString(value.str(), "\t", names);
                    for (std::string const& name : names) {
                        GenApi::INode* other = map->GetNode(name.c_str());
                        // A name the map does not know is skipped, and the rest of the list still
                        // counts.
                        if (!other)
                            continue;
                        if (property[1] == 'I')
                            m_pProtocol->addInvalidator(other, node);
                        else
                            m_pProtocol->addVariable(other, node);
                    }
                }
                for (char const* property : {"ChunkID", "EventID"}) {
                    if (!node->GetProperty(property, value, attribute) || value.str().empty())
                        continue;
                    // IDs are hex text, so "9001" is entered as 0x9001. Text that does not parse
                    // is entered under 0xFFFFFFFF.
                    unsigned int id = 0xFFFFFFFFu;
                    if (std::sscanf(value.c_str(), "%x", &id) != 1)
                        id = 0xFFFFFFFFu;
                    m_pProtocol->addIdNode(property[0] == 'C' ? CGenProtocol::idChunk : CGenProtocol::idEvent, id,
                                           node);
                }
                if (node->GetProperty("PollingTime", value, attribute) && value.str() != "-1") {
                    // A period that is not a number counts as none.
                    unsigned long period = 0;
                    char extra = 0;
                    // The %c catches trailing text: "500" converts one field and is taken, "500ms"
                    // converts two and is refused. The digit test comes first because %lu alone
                    // would accept a sign or leading blanks.
                    if (!std::isdigit(static_cast<unsigned char>(value.c_str()[0])) ||
                        std::sscanf(value.c_str(), "%lu%c", &period, &extra) != 1)
                        continue;
                    if (GenApi::INode* self = map->GetNode(node->GetName(false)))
                        polling.push_back(std::make_pair(self, static_cast<uint32>(period)));
                }
            } catch (std::exception const& e) {
                // One faulty node costs only its own remaining entries; the walk goes on with the
                // next.
                KLGEN_LOG(reportError, "exception:%s\n", e.what());
            }
        }
        // A node polled through several others takes the period of the last
        // of them in the description. Walking them from the last, each node
        // is visited once, however many polled nodes share it.
        std::set<GenApi::INode*> reached;
        std::vector<GenApi::INode*> added;
        // Say A with period 1000 stands before B with 200 and both lead to the same feature. B is
        // walked first and sets 200; the feature is then in reached, so A's walk does not list it
        // again.
        for (auto it = polling.rbegin(); it != polling.rend(); ++it) {
            try {
                IGenValue* value = IGenValue::createGenValue(it->first, m_pProtocol);
                if (!value)
                    continue;
                // reached is kept across the walks while added starts empty, so added holds just
                // the nodes new to this entry.
                added.clear();
                value->getReferenceParameter(reached, nullptr, &added);
                for (GenApi::INode* polled : added) {
                    // getParameter serves features only, and these nodes are the ones whose names
                    // are later announced as polled.
                    if (polled->IsFeature() && polled->GetVisibility() != GenApi::Invisible)
                        m_pProtocol->setPollingTime(polled, it->second);
                }
            } catch (std::exception const& e) {
                KLGEN_LOG(reportError, "exception:%s\n", e.what());
            }
        }
    }
    // The value lock has been released by now, and the pending flag is cleared last: waitForScan
    // and CValueAccess take a cleared flag to mean that the tables are complete.
    t_scanning = false;
    CMutexGuard guard(m_scanStateLock);
    m_scanPending = false;
}

bool CGenDevice::getDefXMLFilename(CGenString& name)
{
    // Empty until a connect has read and parsed the camera's URL.
    if (m_defXmlFileName.empty()) {
        KLGEN_FAIL(reportError, kErrXml, "m_defXmlFileName is empty.\n");
        return false;
    }
    name = m_defXmlFileName.c_str();
    return true;
}

// Writes the bytes as the camera sent them, so a zipped description is saved zipped;
// getDefXMLFilename gives the name with the matching ending. It works only while a description is
// held, which ends with disConnect.
bool CGenDevice::downLoadGenIVozXML(char const* fullFileName)
{
    if (!m_xmlData || !fullFileName) {
        KLGEN_FAIL(reportWarn, kErrXml, "should connect first before downloadXML or aFullFilename==NULL.\n");
        return false;
    }
    std::FILE* out = std::fopen(fullFileName, "wb");
    if (!out) {
        KLGEN_FAIL(reportWarn, 0x10000003, "open destFile %s fail.\n", fullFileName);
        return false;
    }
    std::fwrite(m_xmlData, 1, m_xmlSize, out);
    std::fclose(out);
    return true;
}

// The device owns the result. Within one connection the same name gives the same pointer; a
// disconnect detaches it, and the caller must not delete it.
IGenParameter* CGenDevice::getParameter(char const* name)
{
    if (!name) {
        KLGEN_FAIL(reportError, 0x10000004, "getParameter: the name is null\n");
        return nullptr;
    }
    if (!isConnected()) {
        KLGEN_FAIL(reportError, 0x1000000D, "getParameter(%.200s): the device is not connected\n", name);
        return nullptr;
    }
    // Waits for the relation scan, so a parameter is not handed out while the relation tables are
    // half filled.
    CValueAccess access(this);
    auto const cached = m_params.find(name);
    if (cached != m_params.end())
        return cached->second;
    GenApi::INodeMap* map = m_nodeMap ? static_cast<GenApi::INodeMap*>(*m_nodeMap) : nullptr;
    GenApi::INode* node = map ? map->GetNode(name) : nullptr;
    // Nodes that exist but are not features are refused with the same error as unknown names.
    if (!node || !node->IsFeature()) {
        KLGEN_FAIL(reportError, 0x10000007, "getParameter(%.200s): it is not in the camera's description\n", name);
        return nullptr;
    }
    CGenParameter* parameter = new CGenParameter(node, this);
    m_params[name] = parameter;
    return parameter;
}

// ---------------------------------------------------------------------------
// Events

bool CGenDevice::registerEventSink(IGenEventSink* sink)
{
    // A sink can be registered once. Its event mask is not looked at here but at each delivery, so
    // the callbacks are attached whatever the sink wants.
    if (!sink) {
        KLGEN_FAIL(reportError, 0x10000004, "registerEventSink: the event sink is null\n");
        return false;
    }
    {
        // Stream events walk m_sinks under the first lock, the other events under the second, so a
        // change to the list needs both, in this order.
        CMutexGuard streamGuard(m_streamEventLock);
        CMutexGuard notifyGuard(m_notifyLock);
        for (IGenEventSink* registered : m_sinks) {
            if (registered == sink) {
                KLGEN_FAIL(reportError, 0x1000000D, "registerEventSink: the event sink is registered already\n");
                return false;
            }
        }
        m_sinks.push_back(sink);
    }
    // Attached outside both locks, which the callbacks take themselves. The results only decide
    // what is logged; the registration stands either way.
    TComPtr<ITLDevice> const device = m_pProtocol->getDevice();
    if (device->attachState(stateProc()))
        KLGEN_LOG(reportDebug, "Success to attach disconnect notify.\n");
    if (device->attachEvent(eventProc()))
        KLGEN_LOG(reportDebug, "Success to attach message notify.\n");
    if (device->attachStreamEvent(streamEventProc()))
        KLGEN_LOG(reportDebug, "Success to attach Stream notify.\n");
    if (!m_paramThread.looping())
        m_paramThread.createThread();
    return true;
}

// Removes the sink and then switches off what it alone had asked for. If it wanted messages and
// stream events and a remaining sink still wants stream events, only the message callback is
// detached. The state callback stays attached until the device is destroyed.
bool CGenDevice::unregisterEventSink(IGenEventSink* sink)
{
    unsigned char removedMask = 0;
    bool wantMessage = false, wantStream = false, wantUpdate = false;
    {
        CMutexGuard streamGuard(m_streamEventLock);
        CMutexGuard notifyGuard(m_notifyLock);
        if (m_sinks.empty()) {
            KLGEN_FAIL(reportError, 0x1000000D, "unregisterEventSink: no event sink is registered\n");
            return false;
        }
        // Compares pointers only, so an unknown sink is refused without being called.
        auto it = m_sinks.begin();
        while (it != m_sinks.end() && *it != sink)
            ++it;
        if (it == m_sinks.end()) {
            KLGEN_FAIL(reportError, 0x1000000D, "unregisterEventSink: the event sink is not registered\n");
            return false;
        }
        // Asked before the erase and under the locks, while the sink is still registered.
        removedMask = sink->getEventMask();
        m_sinks.erase(it);
        for (IGenEventSink* other : m_sinks) {
            unsigned char const mask = other->getEventMask();
            wantMessage = wantMessage || (mask & eventMessage);
            wantStream = wantStream || (mask & (eventStreamType4 | eventStreamAll));
            wantUpdate = wantUpdate || (mask & eventParamUpdate);
        }
    }
    // The locks are released by now: the callbacks and the update thread take them to reach the
    // sinks.
    TComPtr<ITLDevice> const device = m_pProtocol->getDevice();
    if (!wantMessage && (removedMask & eventMessage) && device->detachEvent(eventProc(), true))
        KLGEN_LOG(reportDebug, "detach message notify Success.\n");
    if (!wantStream && (removedMask & (eventStreamType4 | eventStreamAll)) &&
        device->detachStreamEvent(streamEventProc(), true))
        KLGEN_LOG(reportDebug, "detach Stream notify success.\n");
    if (!wantUpdate && (removedMask & eventParamUpdate) && m_paramThread.looping())
        m_paramThread.destroyThread();
    return true;
}

// Passes on two states and ignores other texts. As in the other notifying methods, the sinks are
// called with the lock held and the list being walked, so a sink must not register or unregister
// from inside the call.
void CGenDevice::onDeviceState(std::string const& state)
{
    bool const connected = state == "connected";
    if (!connected && state != "disconnected")
        return;
    CMutexGuard guard(m_notifyLock);
    for (IGenEventSink* sink : m_sinks) {
        if (connected)
            sink->notifyConnected();
        else
            sink->notifyDisconnected();
    }
}

void CGenDevice::onMessageEvent(unsigned int size, unsigned short eventId, unsigned short channel, UInt64 timestamp,
                                char const* data)
{
    CGenVector<CGenString> names;
    CGenInfo info;
    {
        // Held over both the update and the reading, so the values belong to this message and not
        // to one that arrives in between. It is released before the sinks are called.
        CValueAccess access(this);
        parseRawDataParameter(CGenProtocol::idEvent, eventId, reinterpret_cast<uint8 const*>(data), size, names);
        for (unsigned int i = 0; i < names.size(); ++i) {
            IGenParameter* parameter = getParameter(names[i].c_str());
            int64 value = 0;
            // A value that cannot be read is left out rather than shown as 0.
            if (!parameter || !parameter->getIntValue(value))
                continue;
            // The value is printed as unsigned: -1 becomes 18446744073709551615, and those 20
            // digits fit easily.
            char text[32];
            std::snprintf(text, sizeof text, "%" PRIu64, static_cast<uint64>(value));
            info.addMeta(names[i], text);
        }
    }
    CMutexGuard guard(m_notifyLock);
    for (IGenEventSink* sink : m_sinks) {
        unsigned char const mask = sink->getEventMask();
        // Sinks without the message bit are passed over completely, so the parameter update below
        // reaches those that take both.
        if (!(mask & eventMessage))
            continue;
        sink->notifyMessageEvent(eventId, channel, timestamp, info);
        if (mask & eventParamUpdate)
            sink->notifyParamUpdate(names, false);
    }
}

// Uses a lock of its own, so a sink busy with a message or a parameter update does not hold up
// stream events.
void CGenDevice::onStreamEvent(unsigned int channel, Corvane::EStackEventType type,
                               Corvane::EStackStreamEventStatus status, UInt64 blockId, UInt64 timestamp)
{
    CMutexGuard guard(m_streamEventLock);
    for (IGenEventSink* sink : m_sinks) {
        unsigned char const mask = sink->getEventMask();
        // eventStreamAll takes every type; eventStreamType4 alone lets through only
        // stackEventStreamError.
        if ((mask & eventStreamAll) || ((mask & eventStreamType4) && type == Corvane::stackEventStreamError))
            sink->notifyStreamEvent(channel, status, blockId, timestamp);
    }
}

// Finds the node entered for this ID by the relation scan, feeds the raw bytes to the nodes that
// refer to it and adds the names of the parameters concerned to names. Before the scan, or for an
// ID the description lacks, there is no such node and the call fails.
bool CGenDevice::parseRawDataParameter(int kind, uint32 id, uint8 const* data, uint32 length,
                                       CGenVector<CGenString>& names)
{
    CValueAccess access(this);
    GenApi::INode* port = (kind == CGenProtocol::idEvent || kind == CGenProtocol::idChunk) && m_pProtocol
                              ? m_pProtocol->findIdNode(kind, id)
                              : nullptr;
    if (!port) {
        KLGEN_FAIL(reportError, kErrProtocol, "pPort is NULL, aID=%d.\n", static_cast<int>(id));
        return false;
    }
    GenApi::node_vector users;
    port->GetParents(users);
    for (GenApi::INode* node : users) {
        IGenValue::updateValueByRawData(node, m_pProtocol, data, length);
        // Lives for this step only and is not entered in m_params; it serves to collect the names.
        CGenParameter temporary(node, this);
        temporary.getReferenceParameter(&names);
    }
    return true;
}

// Updates the chunk's nodes at once but leaves the notice to the update thread. The caller keeps
// names, so a heap copy goes into the queue.
bool CGenDevice::onChunkData(uint32 length, uint32 id, uint8 const* data, CGenVector<CGenString>& names)
{
    parseRawDataParameter(CGenProtocol::idChunk, id, data, length, names);
    CGenVector<CGenString>* copy = new (std::nothrow) CGenVector<CGenString>(names);
    return copy && queueParamUpdate(copy);
}

// Takes over the vector in either case: queued, it is deleted by its receiver, and refused, it is
// deleted here. The caller must not use it afterwards.
bool CGenDevice::queueParamUpdate(CGenVector<CGenString>* names)
{
    if (m_queue.putMessage(names, 0))
        return true;
    delete names;
    return false;
}

// Hands over names without values; polled tells a sink whether a period ran out or the camera's
// data changed something.
void CGenDevice::notifyUpdate(CGenVector<CGenString>& names, bool polled)
{
    CMutexGuard guard(m_notifyLock);
    for (IGenEventSink* sink : m_sinks) {
        if (sink->getEventMask() & eventParamUpdate)
            sink->notifyParamUpdate(names, polled);
    }
}

// Body of the update thread. While connected, each round delivers one queued update and then
// announces the parameters whose polling period has run out.
void CGenDevice::paramUpdateProc(Corvane::Vedov::CThreadLite& thread)
{
    std::vector<SPollingEntry> polling;
    while (thread.looping()) {
        if (!isConnected()) {
            Corvane::Vedov::CThread::sleep(500);
            continue;
        }
        CGenVector<CGenString>* names = nullptr;
        if (m_queue.getMessage(&names, true, true) && names) {
            notifyUpdate(*names, false);
            // The receiver frees the vector that onChunkData allocated.
            delete names;
        }
        // The list is fetched when it is empty and then kept, because its entries also carry the
        // time of their last announcement.
        if (polling.empty()) {
            bool scanning = false;
            {
                CMutexGuard guard(m_scanStateLock);
                scanning = m_scanPending;
            }
            // The flag is tested first because CValueAccess would block until the scan ends, and
            // queued updates would wait with it.
            if (!scanning) {
                CValueAccess access(this);
                m_pProtocol->getPollingList(polling);
            }
        }
        UInt64 const now = Corvane::Vedov::CTime::getCurrentMilliSecond();
        CGenVector<CGenString> due;
        for (SPollingEntry& entry : polling) {
            // The next period counts from the actual announcement. With a period of 1000 and a
            // last time of 5000, a round at 6300 announces the entry, and it is due again at 7300,
            // not 7000.
            if (now - entry.lastPollTime >= entry.pollingTime) {
                due.push_back(entry.name.c_str());
                entry.lastPollTime = now;
            }
        }
        // Names that fall due in the same round go out in one call.
        if (!due.empty())
            notifyUpdate(due, true);
    }
}

}  // namespace KLGenApi
