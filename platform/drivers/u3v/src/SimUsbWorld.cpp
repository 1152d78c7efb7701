/*
 * Simulates in memory the USB side that a U3V host sees: a driver that lists and opens cameras,
 * and a tree of host controllers, hubs and ports that answers descriptor queries. Camera handles
 * come from openDevice and live in m_handles under m_lock. Controller and hub handles come from
 * openPath and live in m_paths, which is used without that lock. Port queries go through port(),
 * which turns a hub handle and a port number into a port entry. makeCameraDevice prepares the
 * descriptor bytes and strings that those queries hand back.
 */
#include "platform/drivers/u3v/SimU3V.h"

#include <cstring>

namespace Corvane {
namespace SimU3V {

namespace {

// Each char becomes a 16-bit unit with a zero high byte, so "AB" gives 6, 3, 'A', 0, 'B', 0. The
// text must stay within 126 characters, because the total length (254 at that point) has to fit in
// byte 0.
std::vector<std::uint8_t> stringDescriptor(std::string const& text)
{
    std::vector<std::uint8_t> bytes(2 + 2 * text.size());
    bytes[0] = static_cast<std::uint8_t>(bytes.size());
    bytes[1] = 3;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
        bytes[3 + 2 * i] = 0;
    }
    return bytes;
}

}  // namespace

// The string numbers written into the descriptors must match the keys used in device->strings.
// With no languages given, no strings are stored at all.
std::shared_ptr<SSimUsbDevice> makeCameraDevice(SSimCameraIdentity const& id,
                                                std::vector<std::uint16_t> const& languages)
{
    auto device = std::make_shared<SSimUsbDevice>();
    std::uint8_t* d = device->deviceDescriptor;
    d[0] = 18;
    d[1] = 1;
    // Two-byte descriptor fields are stored low byte first, so 0x20, 0x03 reads as 0x0320.
    d[2] = 0x20;
    d[3] = 0x03;  // USB 3.2
    // This class triple tells the host that interfaces are grouped by an association descriptor,
    // which the configuration below therefore has to contain.
    d[4] = 0xEF;
    d[5] = 0x02;
    d[6] = 0x01;
    d[7] = 9;
    d[8] = 0x4B;
    d[9] = 0x5E;
    d[10] = 0x01;
    d[11] = 0x00;
    d[14] = 1;
    d[15] = 2;
    d[16] = 3;  // serial number string
    d[17] = 1;  // one configuration
    device->languages = languages;
    // Strings: 3 USB serial; 4.. the device-info strings.
    std::string const texts[] = {id.serial,  id.guid,         id.vendor,    id.model,   id.family,
                                 id.version, id.manufacturer, id.u3vSerial, id.userName};
    // The position in texts fixes the string number: serial is 3, guid 4, vendor 5, and so on to
    // userName at 11. The info block below uses these numbers, so reordering texts would make it
    // point at the wrong strings.
    for (std::size_t i = 0; i < 9; ++i)
        for (std::uint16_t language : languages)
            device->strings[{static_cast<std::uint8_t>(3 + i), language}] = texts[i];

    std::vector<std::uint8_t>& c = device->configuration;
    // Bytes 2 and 3 are the total length; they stay zero until all the blocks have been appended.
    c = {9, 2, 0, 0, 3, 1, 0, 0x80, id.maxPower};
    c.insert(c.end(), {8, 11, 0, 3, 0xEF, 5, 0, 0});    // interface association
    c.insert(c.end(), {9, 4, 0, 0, 1, 0xEF, 5, 0, 0});  // control interface
    std::uint8_t info[20] = {20, 0x24, 1};
    std::memcpy(info + 3, id.genCP, 4);
    std::memcpy(info + 7, id.u3v, 4);
    // In USB descriptors string number 0 means "no string", so an empty guid is announced as
    // absent. The user name is handled in the same way.
    info[11] = id.guid.empty() ? 0 : 4;
    info[12] = 5;
    info[13] = 6;
    info[14] = 7;
    info[15] = 8;
    info[16] = 9;
    info[17] = 10;
    info[18] = id.userName.empty() ? 0 : 11;
    info[19] = id.speedSupport;
    c.insert(c.end(), info, info + 20);
    c.insert(c.end(), {7, 5, 0x81, 3, 0x00, 0x04, 0});  // endpoint
    c.insert(c.end(), {6, 0x30, 0, 0, 0, 0});           // super-speed companion
    c.insert(c.end(), {9, 4, 2, 0, 1, 0xEF, 5, 2, 0});  // stream interface
    c.insert(c.end(), {7, 5, 0x82, 2, 0x00, 0x04, 0});
    // The blocks add up to 75 bytes, which gives 75 and 0 here. A new block must be appended
    // before this point, or the length would leave it out.
    c[2] = static_cast<std::uint8_t>(c.size());
    c[3] = static_cast<std::uint8_t>(c.size() >> 8);
    return device;
}

// The map and the caller share one hub object, so ports filled in through the returned pointer
// show up in later queries. Reusing a name replaces the map entry.
std::shared_ptr<SSimHub> CSimUsbWorld::addHub(std::string const& name, unsigned int ports)
{
    auto hub = std::make_shared<SSimHub>();
    hub->name = name;
    hub->ports.resize(ports);
    hubs[name] = hub;
    return hub;
}

// Searches by address and gives null for a camera that is not open. The lock covers just the
// search, so notify calls the sink without it and the sink may call back into functions that take
// m_lock.
U3VHandle CSimUsbWorld::handleOf(CSimCamera& camera)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto const& entry : m_handles)
        if (entry.second.get() == &camera)
            return entry.first;
    return nullptr;
}

// True means that the sink was called; a camera that is not open, or an unset sink, gives false
// and sends nothing.
bool CSimUsbWorld::notify(CSimCamera& camera, std::uint32_t status, std::uint64_t value1, std::uint64_t value2,
                          std::uint32_t channel, std::uint32_t reserved)
{
    U3VHandle handle = handleOf(camera);
    if (!handle || !m_sink)
        return false;
    VQGenTL::SU3VNotification n;
    n.reserved = reserved;
    n.handle = reinterpret_cast<std::uint64_t>(handle);
    n.value1 = value1;
    n.value2 = value2;
    n.channel = channel;
    n.status = status;
    m_sink(n);
    return true;
}

bool CSimUsbWorld::deliverFrame(CSimCamera& camera)
{
    // When no frame comes out, a streaming camera reports its lost-frame count through notify,
    // while an idle one stays silent. Both cases return false.
    if (camera.produceFrame())
        return true;
    if (camera.streaming())
        notify(camera, 2, camera.lostFrames(), 0);
    return false;
}

bool CSimUsbWorld::listDevices(std::vector<VQGenTL::SU3VDriverDevice>& devices)
{
    // Entries keep the order of driverDevices, so a position in this list is the index that
    // openDevice expects.
    devices.clear();
    for (auto const& d : driverDevices) {
        VQGenTL::SU3VDriverDevice device;
        device.instanceId = d.instanceId;
        device.hasInterface = d.hasInterface;
        device.hasBusAddress = d.hasBusAddress;
        device.busAddress = d.busAddress;
        device.hasDriverKey = d.hasDriverKey;
        device.driverKey = d.driverKey;
        devices.push_back(device);
    }
    return true;
}

// Fails in two ways that callers must tell apart: null for a bad index or an entry without a
// camera, and the invalid-handle value when the camera refuses to open.
U3VHandle CSimUsbWorld::openDevice(std::size_t index)
{
    if (index >= driverDevices.size() || !driverDevices[index].camera)
        return nullptr;
    std::shared_ptr<CSimCamera> camera = driverDevices[index].camera;
    if (!camera->open())
        return VQGenTL::u3vInvalidHandle();
    // Each open gets a distinct handle value.
    U3VHandle handle = new char;
    std::lock_guard<std::mutex> guard(m_lock);
    m_handles[handle] = camera;
    return handle;
}

// The entry leaves the map first, so a second close of the same handle finds nothing and returns.
// The local pointer keeps the camera alive for close(), which runs outside the lock. The handle's
// memory is freed last, so a new open cannot receive an address that is still a key.
void CSimUsbWorld::closeDevice(U3VHandle handle)
{
    std::shared_ptr<CSimCamera> camera;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_handles.find(handle);
        if (found == m_handles.end())
            return;
        camera = found->second;
        m_handles.erase(found);
    }
    camera->close();
    delete static_cast<char*>(handle);
}

bool CSimUsbWorld::ioControl(U3VHandle handle, std::uint32_t code, void const* in, std::uint32_t inLength, void* out,
                             std::uint32_t outLength, std::uint32_t& returned)
{
    // Holding a shared pointer keeps the camera alive if another thread closes the handle during
    // the request, and the lock is not held while the camera works.
    std::shared_ptr<CSimCamera> camera;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_handles.find(handle);
        if (found == m_handles.end())
            return false;
        camera = found->second;
    }
    return camera->ioControl(code, in, inLength, out, outLength, returned);
}

bool CSimUsbWorld::listHostControllers(std::vector<VQGenTL::SUsbHostController>& list)
{
    list.clear();
    for (auto const& controller : controllers)
        list.push_back(VQGenTL::SUsbHostController{controller.path, controller.driverKey, controller.description});
    return true;
}

U3VHandle CSimUsbWorld::openPath(std::string const& path)
{
    std::unique_ptr<SPathHandle> opened(new SPathHandle);
    // The handle stores a pointer into controllers, so that container must not move its elements
    // while the handle is open. A match that is not openable falls through to the hub lookup.
    for (auto const& controller : controllers)
        if (controller.path == path && controller.openable)
            opened->controller = &controller;
    if (!opened->controller) {
        // Hub paths are the hub name behind a four-character prefix, so "\\.\HUB1" looks up
        // "HUB1".
        if (path.compare(0, 4, "\\\\.\\") != 0)
            return nullptr;
        auto found = hubs.find(path.substr(4));
        if (found == hubs.end())
            return nullptr;
        opened->hub = found->second;
    }
    // The address has to be read before the move empties opened. It serves as the key, and the map
    // entry owns the object until closePath erases it.
    U3VHandle handle = opened.get();
    m_paths[handle] = std::move(opened);
    return handle;
}

void CSimUsbWorld::closePath(U3VHandle handle) { m_paths.erase(handle); }

// The name comes back without the prefix that openPath needs in front of it.
bool CSimUsbWorld::rootHubName(U3VHandle controller, std::string& name)
{
    auto found = m_paths.find(controller);
    if (found == m_paths.end() || !found->second->controller || !found->second->controller->rootHub)
        return false;
    name = found->second->controller->rootHub->name;
    return true;
}

// Port numbers start at 1: on a four-port hub 1 to 4 map to entries 0 to 3, while 0 and 5 give
// null. A controller handle also gives null, since its hub is unset.
SSimPort const* CSimUsbWorld::port(U3VHandle hub, unsigned int number)
{
    auto found = m_paths.find(hub);
    if (found == m_paths.end() || !found->second->hub)
        return nullptr;
    auto const& ports = found->second->hub->ports;
    if (number == 0 || number > ports.size())
        return nullptr;
    return &ports[number - 1];
}

bool CSimUsbWorld::portCount(U3VHandle hub, unsigned int& ports)
{
    auto found = m_paths.find(hub);
    if (found == m_paths.end() || !found->second->hub)
        return false;
    ports = static_cast<unsigned int>(found->second->hub->ports.size());
    return true;
}

bool CSimUsbWorld::connectionInfoV2(U3VHandle hub, unsigned int number, bool& superSpeed)
{
    SSimPort const* p = port(hub, number);
    if (!p)
        return false;
    // An empty port still succeeds and reports false; failure means that there is no such port.
    superSpeed = p->device && p->device->superSpeedOperating;
    return true;
}

bool CSimUsbWorld::connectionInfoEx(U3VHandle hub, unsigned int number, VQGenTL::SUsbConnection& info)
{
    SSimPort const* p = port(hub, number);
    // A device can be set up to refuse this form; connectionInfo ignores that flag and still
    // answers, so a caller's fallback can be exercised.
    if (!p || (p->device && p->device->extendedFormFails))
        return false;
    info = VQGenTL::SUsbConnection();
    if (p->hub) {
        // A hub gets a minimal descriptor with just length, type and class 9 filled in, and it
        // takes precedence over a device on the same port.
        info.deviceIsHub = true;
        info.deviceDescriptor[0] = 18;
        info.deviceDescriptor[1] = 1;
        info.deviceDescriptor[4] = 9;
        info.speed = 2;
        return true;
    }
    if (p->device) {
        std::memcpy(info.deviceDescriptor, p->device->deviceDescriptor, 18);
        info.currentConfigurationValue = p->device->currentConfiguration;
        info.speed = p->device->speed;
    }
    return true;
}

bool CSimUsbWorld::connectionInfo(U3VHandle hub, unsigned int number, VQGenTL::SUsbConnection& info)
{
    SSimPort const* p = port(hub, number);
    if (!p)
        return false;
    info = VQGenTL::SUsbConnection();
    // Unlike the extended form, this one gives a hub no descriptor and reports the low-speed flag
    // instead of a speed value.
    info.deviceIsHub = p->hub != nullptr;
    if (p->device) {
        std::memcpy(info.deviceDescriptor, p->device->deviceDescriptor, 18);
        info.currentConfigurationValue = p->device->currentConfiguration;
        info.lowSpeed = p->device->lowSpeedFlag;
    }
    return true;
}

// The high byte of value is the descriptor type and the low byte its number: 0x0304 with index
// 0x0409 asks for string 4 in language 0x0409. On failure answer is left untouched.
bool CSimUsbWorld::descriptorRequest(U3VHandle hub, unsigned int number, std::uint16_t value, std::uint16_t index,
                                     std::uint16_t length, std::vector<std::uint8_t>& answer)
{
    SSimPort const* p = port(hub, number);
    if (!p || !p->device)
        return false;
    SSimUsbDevice const& device = *p->device;
    std::uint8_t type = static_cast<std::uint8_t>(value >> 8);
    std::uint8_t descriptorIndex = static_cast<std::uint8_t>(value);
    std::vector<std::uint8_t> whole;
    if (type == 2) {
        if (descriptorIndex != 0)
            return false;
        whole = device.configuration;
    } else if (type == 3 && descriptorIndex == 0) {
        // String 0 is the language table: two languages give a length of 6, the type 3, then both
        // ids low byte first.
        whole.push_back(static_cast<std::uint8_t>(2 + 2 * device.languages.size()));
        whole.push_back(3);
        for (std::uint16_t language : device.languages) {
            whole.push_back(static_cast<std::uint8_t>(language));
            whole.push_back(static_cast<std::uint8_t>(language >> 8));
        }
    } else if (type == 3) {
        auto found = device.strings.find({descriptorIndex, index});
        if (found == device.strings.end())
            return false;
        whole = stringDescriptor(found->second);
    } else {
        return false;
    }
    // Only the answer is cut; the length fields inside keep the full size. A caller can read 9
    // configuration bytes, find the total there and ask again for everything.
    if (whole.size() > length)
        whole.resize(length);
    answer = whole;
    return true;
}

bool CSimUsbWorld::hubName(U3VHandle hub, unsigned int number, std::string& name)
{
    SSimPort const* p = port(hub, number);
    if (!p || !p->hub)
        return false;
    name = p->hub->name;
    return true;
}

bool CSimUsbWorld::driverKeyName(U3VHandle hub, unsigned int number, std::string& key)
{
    SSimPort const* p = port(hub, number);
    // A device whose key is marked unreadable fails just as an empty port does.
    if (!p || !p->device || !p->device->driverKeyReadable)
        return false;
    key = p->device->driverKey;
    return true;
}

}  // namespace SimU3V
}  // namespace Corvane
