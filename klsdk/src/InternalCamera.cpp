/*
 * Connects a camera, loads its feature description and keeps the table of open stream channels.
 * The CInternalCamera facade forwards to its Impl, which reaches the device through a weak pointer
 * locked for each call. A successful connect downloads the XML, builds a node map and starts a
 * task that fills the node table with relations between nodes. That task uses the Impl and its
 * table, so both have to outlive it, and the description is dropped only after waiting for it.
 * CStreamSourceManager is shared by all cameras and guards its table with one mutex.
 */
#include "klsdk/InternalCamera.h"
#include "klsdk/InternalCameraImpl.h"

#include "klsdk/GenProtocol.h"
#include "klsdk/GenValue.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/ParameterNode.h"
#include "klsdk/SdkLog.h"
#include "klsdk/SdkUtils.h"
#include "klsdk/SystemImpl.h"

#include "Component/ComponentHelper.h"
#include "GenApi/GenApi.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <cstdio>
#include <exception>
#include <set>
#include <vector>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;
using Detail::logLevelInfo;
using Detail::logLevelWarn;

namespace {

int const logLevelDebug = 6;
// The same value that the user set control reports when its camera is gone.
int const kCameraGone = 0x1000000B;
int const kNoDescription = 0x10000004;
int const kFileOpen = 0x10000003;
int const kLoadFailed = 0x10000007;
int const kException = 8;

// Appends to names without clearing it and skips empty pieces: "A\t\tB" adds A and B.
void splitNames(::GenIVoz::gcstring const& text, std::vector<std::string>& names)
{
    std::vector<std::string> pieces;
    splitString(text.c_str(), "\t", pieces);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].empty())
            names.push_back(pieces[i]);
    }
}

}  // namespace

// Declares device in the calling function, so the wrapper stays alive until that function returns.
// It cannot be the body of an unbraced if, since it expands to several statements.
#define KLSDK_NEED_CAMERA_DEVICE(device, result)                                                                       \
    Memory::TSharedPtr<CTLDeviceWrap> device = lockDevice();                                                           \
    if (!device) {                                                                                                     \
        KLSDK_FAIL(logLevelError, kCameraGone, "The camera could not be found...\n");                                  \
        return result;                                                                                                 \
    }

// ---- facade ----------------------------------------------------------------

CInternalCamera::CInternalCamera() {}
CInternalCamera::~CInternalCamera() {}

// The forwarding methods use m_impl without a check, so a camera has to be created through
// ImplAccess::newCamera, which fills it.
CInternalCamera::ECameraType CInternalCamera::getType() { return m_impl->getType(); }
bool CInternalCamera::connect(ECameraAccessPermission permission) { return m_impl->connect(permission); }
bool CInternalCamera::disConnect() { return m_impl->disConnect(); }
bool CInternalCamera::isConnected() { return m_impl->isConnected(); }
bool CInternalCamera::setHeartbeatIntervel(unsigned short value) { return m_impl->setHeartbeatIntervel(value); }
bool CInternalCamera::getHeartbeatIntervel(unsigned short& value) { return m_impl->getHeartbeatIntervel(value); }
bool CInternalCamera::setAnswerTimeout(unsigned short value) { return m_impl->setAnswerTimeout(value); }
bool CInternalCamera::getAnswerTimeout(unsigned short& value) { return m_impl->getAnswerTimeout(value); }
bool CInternalCamera::getDefXMLFilename(Vedov::CString& name) { return m_impl->getDefXMLFilename(name); }
Vedov::CString CInternalCamera::getName() { return m_impl->getName(); }
Vedov::CString CInternalCamera::getKey() { return m_impl->getKey(); }
int CInternalCamera::getInterfaceType() { return static_cast<int>(m_impl->getInterfaceType()); }
Vedov::CString CInternalCamera::getInterfaceName() { return m_impl->getInterfaceName(); }
bool CInternalCamera::downLoadGenIVozXML(char const* file) { return m_impl->downLoadGenIVozXML(file); }
bool CInternalCamera::forceIpAddress(char const* ip, char const* mask, char const* gateway)
{
    return m_impl->forceIpAddress(ip, mask, gateway);
}
void CInternalCamera::setPollingTimeUpdateParamSwitch(bool on) { m_impl->setPollingTimeUpdateParamSwitch(on); }
std::uint64_t CInternalCamera::readUserPrivateData(void* buffer, std::uint64_t size)
{
    return m_impl->readUserPrivateData(buffer, size);
}
std::uint64_t CInternalCamera::writeUserPrivateData(void const* buffer, std::uint64_t size)
{
    return m_impl->writeUserPrivateData(buffer, size);
}

// ---- implementation --------------------------------------------------------

CInternalCamera::Impl::Impl(unsigned int type, Component::TComPtr<VQGenTL::ITLInterface> const& tlInterface,
                            Memory::TWeakPtr<CTLDeviceWrap> const& device, char const* userDefinedName)
    : m_type(type), m_tlInterface(tlInterface), m_device(device), m_xmlSize(0), m_xmlData(nullptr),
      m_nodeTable(new CGenProtocol(device)), m_userDefinedName(userDefinedName ? userDefinedName : "")
{}

CInternalCamera::Impl::~Impl()
{
    // Does the whole clean-up when the device is still there and disconnects. Otherwise it returns
    // early, and the lines below finish the part that concerns this object.
    disConnect();
    // A camera whose device went without a disconnect may still have its
    // task running over the node map.
    waitRelationTask();
    m_tlInterface = Component::TComPtr<VQGenTL::ITLInterface>();
    m_nodeMap.reset();
    m_nodeTable.reset();
}

Memory::TSharedPtr<CTLDeviceWrap> CInternalCamera::Impl::lockDevice() { return m_device.lock(); }

CInternalCamera::ECameraType CInternalCamera::Impl::getType() const
{
    // Types 0, 1 and 2 map to the three named kinds, so 1 gives cameraUsb3. A larger number is
    // passed through as it is instead of being turned into an error.
    static ECameraType const types[3] = {cameraGigE, cameraUsb3, cameraLink};
    return m_type < 3 ? types[m_type] : static_cast<ECameraType>(m_type);
}

// The future is not valid until a task has been started. Waiting does not use it up, so the
// destructor may wait again after disConnect has already done so.
void CInternalCamera::Impl::waitRelationTask()
{
    if (m_relationTask.valid())
        m_relationTask.wait();
}

void CInternalCamera::Impl::dropDescription()
{
    // The task writes to the node table and walks the map, so it has to end before either is
    // cleared. The table is given raw node pointers that belong to the map, hence it is emptied
    // before the map is released.
    waitRelationTask();
    m_nodeTable->clear();
    m_described = false;
    m_nodeMap.reset();
}

// The access permission is not used. On a device that is already connected the call returns true
// at once and keeps the description, node table and streams as they are.
bool CInternalCamera::Impl::connect(ECameraAccessPermission)
{
    KLSDK_NEED_CAMERA_DEVICE(device, false);
    if (device->isConnected())
        return true;
    // A device that lost its connection without disConnect can still have streams, nodes and
    // parameters from the earlier session. They are removed before a new session begins, because a
    // new node map will replace the old one.
    CStreamSourceManager::getInstance().releaseCameraStreams(m_device);
    dropDescription();
    CParameterManager::getInstance().removeCamera(device->getKey().c_str());
    if (!device->connect()) {
        KLSDK_LOG(logLevelError, "connect fail! \n");
        return false;
    }
    if (loadGenIVozXML(device))
        return true;
    KLSDK_FAIL(logLevelError, kNoDescription, "load xml fail, disconnecting...\n");
    // The device itself is connected by now, so a failed load has to be undone; this also drops
    // the partly set up node map.
    disConnect();
    return false;
}

bool CInternalCamera::Impl::disConnect()
{
    KLSDK_NEED_CAMERA_DEVICE(device, false);
    // Streams go first because their channels are closed through the device, which should still be
    // connected at that point.
    CStreamSourceManager::getInstance().releaseCameraStreams(m_device);
    // On failure the parameters and the description stay usable, but the streams have already been
    // released.
    if (!device->disConnect())
        return false;
    CParameterManager::getInstance().removeCamera(device->getKey().c_str());
    dropDescription();
    return true;
}

// Reads the description into m_xmlData, parses it from memory and starts the relation task. On
// false the members may already be set; connect relies on disConnect to drop them.
bool CInternalCamera::Impl::loadGenIVozXML(Memory::TSharedPtr<CTLDeviceWrap> const& device)
{
    device->downLoadXML(&m_xmlData, m_xmlSize, m_defXmlFileName);
    std::vector<std::string> pieces;
    splitString(m_defXmlFileName.c_str(), ".", pieces);
    // Only the part after the last dot counts: "Device_1.2.zip" splits into "Device_1", "2" and
    // "zip" and is loaded as an archive. Other names are loaded as plain XML text.
    bool const zipped = !pieces.empty() && pieces.back() == "zip";
    if (!m_xmlData) {
        KLSDK_FAIL(logLevelError, kLoadFailed, "load device XML fail\n");
        return false;
    }
    try {
        // Straight from the downloaded bytes: no file, so no folder that
        // must be writable.
        Memory::TSharedPtr<GenApi::CNodeMapRef> nodeMap(new GenApi::CNodeMapRef("Device"));
        m_nodeMap = nodeMap;
        m_described = true;
        // Both loaders get the byte count, so the downloaded data needs no terminating null.
        if (zipped)
            nodeMap->_LoadXMLFromZIPData(m_xmlData, m_xmlSize);
        else
            nodeMap->_LoadXMLFromString(GenApi::gcstring(reinterpret_cast<char const*>(m_xmlData), m_xmlSize));
        if (!static_cast<GenApi::INodeMap*>(*nodeMap)) {
            KLSDK_FAIL(logLevelError, kLoadFailed, "load device XML fail\n");
            return false;
        }
        // The async policy starts the task on its own thread now, where a deferred one would run
        // inside the first wait. The node map is passed by value and so shared with the task, but
        // this is a raw pointer, which is why the destructor waits. Connect can return before the
        // relations are complete.
        m_relationTask = std::async(std::launch::async, &Impl::buildNodeRelations, this, nodeMap);
    } catch (std::exception const& e) {
        // Also catches the std::system_error that std::async throws when no thread can be started,
        // so that case fails the load too.
        KLSDK_FAIL(logLevelError, kException, "exception:%s\n", e.what());
        return false;
    }
    KLSDK_LOG(logLevelDebug, "load device XML success\n");
    return true;
}

// Runs on the task's thread and visits each node once, registering its invalidators, variables,
// chunk or event identifier and polling time in the node table.
void CInternalCamera::Impl::buildNodeRelations(Memory::TSharedPtr<GenApi::CNodeMapRef> nodeMap)
{
    try {
        GenApi::node_vector nodes;
        nodeMap->_GetNodes(nodes);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            GenApi::INode* node = nodes[i];
            ::GenIVoz::gcstring value, attribute;
            std::vector<std::string> names;
            if (node->GetProperty("pInvalidator", value, attribute))
                splitNames(value, names);
            for (std::size_t n = 0; n < names.size(); ++n) {
                // The pair is stored from cause to effect: if node X lists Y as its invalidator,
                // the call is addInvalidator(Y, X), so the table can go from Y to the nodes it
                // affects. Names that are not in the map are skipped.
                if (GenApi::INode* other = nodeMap->_GetNode(names[n].c_str()))
                    m_nodeTable->addInvalidator(other, node);
            }
            value = attribute = "";
            // splitNames appends, so without this the invalidators found above would be registered
            // as variables as well.
            names.clear();
            if (node->GetProperty("pVariable", value, attribute))
                splitNames(value, names);
            for (std::size_t n = 0; n < names.size(); ++n) {
                if (GenApi::INode* other = nodeMap->_GetNode(names[n].c_str()))
                    m_nodeTable->addVariable(other, node);
            }
            unsigned int id = 0xFFFFFFFFu;
            value = attribute = "";
            // The text is read as hexadecimal, with or without a 0x prefix: "9001" becomes 36865.
            // Text that does not parse adds nothing. The first argument of addIdNode separates the
            // two kinds, 1 for chunks and 0 for events.
            if (node->GetProperty("ChunkID", value, attribute) && value.length() != 0 &&
                std::sscanf(value.c_str(), "%x", &id) == 1)
                m_nodeTable->addIdNode(1, id, node);
            value = attribute = "";
            if (node->GetProperty("EventID", value, attribute) && value.length() != 0 &&
                std::sscanf(value.c_str(), "%x", &id) == 1)
                m_nodeTable->addIdNode(0, id, node);
            value = attribute = "";
            unsigned int milliseconds = 0;
            // The "-1" test has to stay ahead of the scan: %u accepts a minus sign and would turn
            // it into 4294967295 milliseconds.
            if (node->GetProperty("PollingTime", value, attribute) && value != "-1" &&
                std::sscanf(value.c_str(), "%u", &milliseconds) == 1) {
                // The features the polled node refers to, as its parameter
                // node names them; the task holds no reference to its camera,
                // whose last holder would then wait for the task on its own
                // thread.
                GenApi::INode* named = nodeMap->_GetNode(node->GetName());
                IGenValue* polledValue = named ? IGenValue::createGenValue(named, m_nodeTable.get()) : nullptr;
                if (polledValue) {
                    std::set<GenApi::INode*> referred;
                    polledValue->getReferenceParameter(referred, named);
                    for (std::set<GenApi::INode*>::iterator it = referred.begin(); it != referred.end(); ++it) {
                        // The interval is set on the referenced features and not on the polled
                        // node itself; nodes that are no features, or are invisible, are left out.
                        if ((*it)->IsFeature() && (*it)->GetVisibility() != GenApi::Invisible)
                            m_nodeTable->setPollingTime(*it, milliseconds);
                    }
                }
            }
        }
    } catch (std::exception const& e) {
        // The future is only waited for and its result is not fetched, so an exception leaving the
        // task would go unnoticed. Relations added before the exception stay in the table.
        KLSDK_LOG(logLevelError, "exception:%s\n", e.what());
    }
}

// A wrapper that is gone also gives false, but unlike a plain disconnected device it is reported
// as a failure.
bool CInternalCamera::Impl::isConnected()
{
    KLSDK_NEED_CAMERA_DEVICE(device, false);
    return device->isConnected();
}

bool CInternalCamera::Impl::setHeartbeatIntervel(unsigned short value)
{
    KLSDK_NEED_CAMERA_DEVICE(device, false);
    return device->setHeartbeatIntervel(value);
}

bool CInternalCamera::Impl::getHeartbeatIntervel(unsigned short& value)
{
    KLSDK_NEED_CAMERA_DEVICE(device, false);
    return device->getHeartbeatIntervel(value);
}

bool CInternalCamera::Impl::setAnswerTimeout(unsigned short value)
{
    KLSDK_NEED_CAMERA_DEVICE(device, false);
    return device->setAnswerTimeout(value);
}

bool CInternalCamera::Impl::getAnswerTimeout(unsigned short& value)
{
    KLSDK_NEED_CAMERA_DEVICE(device, false);
    return device->getAnswerTimeout(value);
}

bool CInternalCamera::Impl::getDefXMLFilename(Vedov::CString& name)
{
    // The name is filled in by the download during connect, and dropDescription does not clear it,
    // so it can still be read after a disconnect.
    if (m_defXmlFileName.empty()) {
        KLSDK_FAIL(logLevelError, kNoDescription, "m_defXmlFileName is empty.\n");
        return false;
    }
    name = m_defXmlFileName;
    return true;
}

Vedov::CString CInternalCamera::Impl::getName()
{
    // The name is stored in this object, yet it is only given out while the device wrapper exists.
    KLSDK_NEED_CAMERA_DEVICE(device, Vedov::CString());
    return m_userDefinedName;
}

Vedov::CString CInternalCamera::Impl::getKey()
{
    KLSDK_NEED_CAMERA_DEVICE(device, Vedov::CString());
    return device->getKey();
}

// Depends on the transport layer interface alone, so it still answers when the device wrapper is
// gone.
Vedov::CString CInternalCamera::Impl::getInterfaceName()
{
    if (!m_tlInterface)
        return Vedov::CString();
    return Vedov::CString(m_tlInterface->getName().c_str());
}

// Writes the bytes from the last download unchanged, so a zipped description is saved as a zip
// file. Binary mode matters for that: text mode would alter newline bytes on Windows.
bool CInternalCamera::Impl::downLoadGenIVozXML(char const* file)
{
    if (!m_xmlData || !file) {
        KLSDK_FAIL(logLevelWarn, kNoDescription, "should connect first before downloadXML or aFullFilename==NULL.\n");
        return false;
    }
    std::FILE* out = std::fopen(file, "wb");
    if (!out) {
        KLSDK_FAIL(logLevelWarn, kFileOpen, "open destFile %s fail.\n", file);
        return false;
    }
    std::size_t const written = std::fwrite(m_xmlData, 1, m_xmlSize, out);
    // Closing flushes the buffer and can fail on a full disk, so its result counts as well. The
    // file is closed before the byte count is judged, which means a short write does not leave it
    // open.
    bool const closed = std::fclose(out) == 0;
    return written == m_xmlSize && closed;
}

bool CInternalCamera::Impl::forceIpAddress(char const* ip, char const* mask, char const* gateway)
{
    KLSDK_NEED_CAMERA_DEVICE(device, false);
    return device->forceIpAddress(ip, mask, gateway);
}

void CInternalCamera::Impl::setPollingTimeUpdateParamSwitch(bool on) { m_nodeTable->setPollingSwitch(on); }

std::uint64_t CInternalCamera::Impl::readUserPrivateData(void* buffer, std::uint64_t size)
{
    // A camera that is gone yields 0, the same type of answer as a byte count, with the failure
    // reported separately.
    KLSDK_NEED_CAMERA_DEVICE(device, 0);
    return device->readUserPrivateData(buffer, size);
}

std::uint64_t CInternalCamera::Impl::writeUserPrivateData(void const* buffer, std::uint64_t size)
{
    KLSDK_NEED_CAMERA_DEVICE(device, 0);
    return device->writeUserPrivateData(buffer, size);
}

// ---- stream table ----------------------------------------------------------

CStreamSourceManager& CStreamSourceManager::getInstance()
{
    // Built on first use; since C++11 the language makes that initialisation run once even when
    // several threads arrive together.
    static CStreamSourceManager instance;
    return instance;
}

// Works in three stages: reserve the channel under the mutex, open the stream without it, then
// take the mutex again to publish the result. The stream argument is written only on success.
bool CStreamSourceManager::getTLStream(Memory::TSharedPtr<CInternalCamera> const& camera,
                                       Memory::TSharedPtr<CTLStreamWrap>& stream, unsigned short channel)
{
    Memory::TWeakPtr<CTLDeviceWrap> weak;
    // A null camera leaves weak empty and is refused below together with a lost device, so the
    // later uses of camera can rely on it being set.
    if (camera)
        weak = implOf(camera)->getTLDevice();
    Memory::TSharedPtr<CTLDeviceWrap> device = weak.lock();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!device || !device->isConnected()) {
            KLSDK_LOG(logLevelError, "The camera could not be found or is disconnected\n");
            if (device)
                m_cameras.erase(device.get());
            return false;
        }
        std::map<CTLDeviceWrap const*, SCameraStreams>::iterator entry = m_cameras.find(device.get());
        // An entry whose wrapper went belonged to an earlier wrapper at the same address.
        if (entry != m_cameras.end() && entry->second.device.expired()) {
            m_cameras.erase(entry);
            entry = m_cameras.end();
        }
        if (entry == m_cameras.end()) {
            SCameraStreams fresh;
            fresh.device = weak;
            entry = m_cameras.insert(std::make_pair(device.get(), fresh)).first;
        }
        // Tests for the key and not for the wrapper, so a channel that is still being opened
        // counts as taken. When two threads ask for channel 0 together, the second gets false.
        if (entry->second.channels.count(channel)) {
            KLSDK_LOG(logLevelError, "stream has been created!\n");
            KLSDK_FAIL(logLevelError, Detail::kErrWrongState,
                       "startGrabbing: stream channel(%u) of the camera is open already: another stream source of it "
                       "grabs\n",
                       static_cast<unsigned int>(channel));
            return false;
        }
        // Taken while it opens (an empty wrapper): the opening itself, the
        // packet size tried out with the camera, holds up no other camera's.
        entry->second.channels[channel] = Memory::TSharedPtr<CTLStreamWrap>();
    }
    std::string const classId = getClassIdByType(static_cast<int>(implOf(camera)->getInterfaceType()));
    Component::IClient* client = nullptr;
    VQGenTL::ITLStream::IFactory* factory =
        dynamic_cast<VQGenTL::ITLStream::IFactory*>(Component::Detail::CComponentHelper::getComponentFactory(
            VQGenTL::ITLStream::interfaceId(), Component::ClassID(classId.c_str()), Vedov::CString(""), client));
    Component::TComPtr<VQGenTL::ITLStream> tlStream;
    // Without a factory tlStream stays empty and is handled below with a failed create, so the
    // reservation is removed on both paths.
    if (factory)
        tlStream = Component::TComPtr<VQGenTL::ITLStream>(factory->create(channel), nullptr);
    bool opened = false;
    if (!tlStream) {
        KLSDK_LOG(logLevelError, "create TL stream failed\n");
    } else if (!device->openStreamChannel(tlStream, channel)) {
        device->closeStreamChannel(tlStream);
        KLSDK_LOG(logLevelError, "open TL stream failed\n");
    } else {
        opened = true;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    // Looked up again because the mutex was free during the opening: releaseCameraStreams may have
    // erased the entry, and the earlier iterator with it.
    std::map<CTLDeviceWrap const*, SCameraStreams>::iterator entry = m_cameras.find(device.get());
    // True while the reservation still stands, that is, the channel is present with an empty
    // wrapper. The count test has to precede the index operator, which would otherwise insert the
    // missing channel.
    bool const held =
        entry != m_cameras.end() && entry->second.channels.count(channel) && !entry->second.channels[channel];
    if (!opened || !held) {
        // Only a standing reservation is removed; if it is gone, the table is left alone. The
        // camera's entry goes too once its last channel has been removed.
        if (held) {
            entry->second.channels.erase(channel);
            if (entry->second.channels.empty())
                m_cameras.erase(entry);
        }
        if (opened) {
            // The camera's streams were released meanwhile (a disconnect).
            device->closeStreamChannel(tlStream);
            KLSDK_FAIL(logLevelError, Detail::kErrWrongState,
                       "startGrabbing: the camera was disconnected while its stream channel(%u) opened\n",
                       static_cast<unsigned int>(channel));
        }
        return false;
    }
    Memory::TSharedPtr<CTLStreamWrap> wrapper(new CTLStreamWrap(tlStream));
    entry->second.channels[channel] = wrapper;
    stream = wrapper;
    KLSDK_LOG(logLevelInfo, "TLStream create success\n");
    return true;
}

// Finds the stream by wrapper identity across all cameras. One that releaseCameraStreams has
// already removed is not found, and the call then does nothing.
void CStreamSourceManager::releaseTLStream(Memory::TSharedPtr<CTLStreamWrap> stream)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A reserved channel holds an empty wrapper, so a null stream would match it in the search
    // below and erase another caller's reservation.
    if (!stream)
        return;
    for (std::map<CTLDeviceWrap const*, SCameraStreams>::iterator it = m_cameras.begin(); it != m_cameras.end(); ++it) {
        std::map<unsigned short, Memory::TSharedPtr<CTLStreamWrap>>& channels = it->second.channels;
        for (std::map<unsigned short, Memory::TSharedPtr<CTLStreamWrap>>::iterator ch = channels.begin();
             ch != channels.end(); ++ch) {
            if (ch->second.get() != stream.get())
                continue;
            // When the device wrapper is gone there is nothing left to close the channel through,
            // so only the table entry is removed.
            if (Memory::TSharedPtr<CTLDeviceWrap> device = it->second.device.lock())
                device->closeStreamChannel(stream->getStream());
            channels.erase(ch);
            // The erase has invalidated ch, so the loop must not continue.
            return;
        }
    }
}

void CStreamSourceManager::releaseCameraStreams(Memory::TWeakPtr<CTLDeviceWrap> const& weak)
{
    // Runs before the guard is taken, and for a lost device too. The mutex is not recursive, so it
    // must not be held here if anything reached from this call locks it.
    m_retirement.finish();
    std::lock_guard<std::mutex> guard(m_mutex);
    Memory::TSharedPtr<CTLDeviceWrap> device = weak.lock();
    if (!device)
        return;
    std::map<CTLDeviceWrap const*, SCameraStreams>::iterator entry = m_cameras.find(device.get());
    if (entry == m_cameras.end())
        return;
    std::map<unsigned short, Memory::TSharedPtr<CTLStreamWrap>>& channels = entry->second.channels;
    for (std::map<unsigned short, Memory::TSharedPtr<CTLStreamWrap>>::iterator ch = channels.begin();
         ch != channels.end(); ++ch)
        if (ch->second)  // one still opening closes itself
            device->closeStreamChannel(ch->second->getStream());
    // Erasing the entry also cancels reservations: a getTLStream that is still opening then finds
    // held false, closes its own stream and returns false.
    m_cameras.erase(entry);
}

// The camera takes over impl, and the caller becomes the owner of the returned camera.
CInternalCamera* ImplAccess::newCamera(CInternalCamera::Impl* impl)
{
    CInternalCamera* camera = new CInternalCamera;
    camera->m_impl.reset(impl);
    return camera;
}

// Hands over ownership in the same way as newCamera, for the system object.
CInternalSystem* ImplAccess::newSystem(CInternalSystem::Impl* impl)
{
    CInternalSystem* system = new CInternalSystem;
    system->m_impl.reset(impl);
    return system;
}

}  // namespace GenIVoz
}  // namespace Corvane
