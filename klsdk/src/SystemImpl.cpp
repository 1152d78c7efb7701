/*
 * Keeps a registry of network, USB and Camera Link interfaces and of the cameras found on them. A
 * search builds a transport object for an interface, reads its devices and writes records into the
 * "next" tables, while lookups read the "current" tables. swapLists, called once discovery has run
 * for the wanted types, adds what the search did not cover and exchanges the two sets. Objects
 * found in the current tables, or among cameras whose link was lost, are used again, so a
 * program's pointer goes on standing for the same hardware across searches. m_tableMutex guards
 * the exchange and peekCamera; the other lookups take no lock.
 */
#include "klsdk/SystemImpl.h"
#include "klsdk/InternalCameraImpl.h"

#include "klsdk/ImplAccess.h"
#include "klsdk/SdkLog.h"
#include "klsdk/SdkUtils.h"

#include "Component/ComponentHelper.h"

#include <cstdio>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;
using Detail::logLevelInfo;
using Detail::logLevelWarn;
using VQGenTL::CTLInfo;
using VQGenTL::ITLDevice;
using VQGenTL::ITLInterface;

namespace {

// The result of getMetaValue is dropped, so a caller cannot tell a missing field from an empty
// one. Code that must stop on a missing field, such as generateKey, calls getMetaValue itself.
std::string metaValue(CTLInfo const& info, char const* name)
{
    std::string value;
    info.getMetaValue(name, value);
    return value;
}

// The comparison runs on a local copy of the left side, so operator== is not called on the
// caller's const object.
bool sameInfo(CTLInfo const& a, CTLInfo const& b)
{
    CTLInfo left(a);
    return left == b;
}

// A null interface gives a default-constructed description instead of a failure, so callers can
// compare or look up the result without a test of their own.
CTLInfo interfaceRecord(Component::TComPtr<ITLInterface> const& tlInterface)
{
    CTLInfo info;
    if (tlInterface)
        tlInterface->getInformation(info);
    return info;
}

// Callers dynamic_cast the result to the factory they need. As dynamic_cast of a null pointer
// gives null, one test after the cast covers both an absent factory and one of another kind.
Component::IFactoryUnknown* factoryOf(char const* interfaceId, std::string const& classId)
{
    Component::IClient* client = nullptr;
    return Component::Detail::CComponentHelper::getComponentFactory(interfaceId, Component::ClassID(classId.c_str()),
                                                                    Vedov::CString(""), client);
}

// The registry hands every object out with a deleter that ends it here, on
// whichever thread lets go last; it needs nothing of the registry.
void destroyObject(void* object, int type)
{
    if (!object)
        return;
    // Deleting through void* is undefined, so the type value picks the cast back to the real
    // class. It must name the class the pointer was made from; a value outside these four deletes
    // nothing.
    switch (type) {
    case CInternalSystem::Impl::objectCamera: delete static_cast<CInternalCamera*>(object); break;
    case CInternalSystem::Impl::objectGigEInfo: delete static_cast<CInternalGigEInterfaceInfo*>(object); break;
    case CInternalSystem::Impl::objectUsbInfo: delete static_cast<CInternalUsbInterfaceInfo*>(object); break;
    case CInternalSystem::Impl::objectCLInfo: delete static_cast<CInternalCLInterfaceInfo*>(object); break;
    default: break;
    }
}

// Deleter for the shared pointers made below. The type value must match T, since destroyObject
// sees only a void* and trusts the number.
template <class T>
struct ReleaseObject {
    int type;
    void operator()(T* object) const { destroyObject(object, type); }
};

// Keeps the entries of the current table whose type no discovery covered,
// so that a request for one bus leaves the other buses as they were.
template <class Table, class Keep>
void carryOver(Table const& current, Table& next, Keep keep)
{
    for (typename Table::const_iterator it = current.begin(); it != current.end(); ++it) {
        // An entry already in next wins, because the running search wrote it and the one in
        // current is older.
        if (keep(it->second) && next.find(it->first) == next.end())
            next.insert(*it);
    }
}

}  // namespace

// Orders descriptions by their field values, position by position, for the tables keyed by a whole
// description. Field names are fetched but take no part. With values (A, 1) against (A, 2), the
// first position ties and the second decides, so the first description sorts lower.
bool CInternalSystem::Impl::InfoLess::operator()(CTLInfo const& a, CTLInfo const& b) const
{
    unsigned short const n = a.getCount() < b.getCount() ? a.getCount() : b.getCount();
    for (unsigned short i = 0; i < n; ++i) {
        std::string nameA, valueA, nameB, valueB;
        a.getMeta(i, nameA, valueA);
        b.getMeta(i, nameB, valueB);
        if (valueA != valueB)
            return valueA < valueB;
    }
    // Descriptions that agree on the positions they share count as equivalent, so as map keys they
    // stand for the same entry.
    return false;
}

// Each current/next pair starts on two different tables of its array. Later only the pointers
// trade places; the tables themselves stay where they are.
CInternalSystem::Impl::Impl()
    : m_gigeCurrent(&m_gigeTables[0]), m_gigeNext(&m_gigeTables[1]), m_usbCurrent(&m_usbTables[0]),
      m_usbNext(&m_usbTables[1]), m_clCurrent(&m_clTables[0]), m_clNext(&m_clTables[1]),
      m_cameraCurrent(&m_cameraTables[0]), m_cameraNext(&m_cameraTables[1]), m_deviceCurrent(&m_deviceTables[0]),
      m_deviceNext(&m_deviceTables[1])
{
    m_covered[0] = m_covered[1] = m_covered[2] = false;
}

CInternalSystem::Impl::~Impl() {}

std::string CInternalSystem::Impl::getInterfaceClassId(int type) { return getClassIdByType(type); }

void CInternalSystem::Impl::releaseObject(void* object, int type) { destroyObject(object, type); }

// Builds the key shared by the camera, device and lost-camera tables: vendor "Acme" with serial
// "001" gives "Acme:001". A successful key holds at least the colon, so an empty string can only
// mean that a field was missing, and callers test for that.
std::string CInternalSystem::Impl::generateKey(CTLInfo const& device)
{
    std::string vendor, serial;
    if (!device.getMetaValue("Vendor", vendor)) {
        KLSDK_LOG(logLevelError, "Get vendor info failed!");
        return std::string();
    }
    if (!device.getMetaValue("Serial Number", serial)) {
        KLSDK_LOG(logLevelError, "Get serial num failed!");
        return std::string();
    }
    return vendor + ":" + serial;
}

// An empty list is logged as a warning and returned as false, the same result as an invalid type,
// so the caller cannot tell the two apart except by the log.
bool CInternalSystem::Impl::findInterface(int type, std::vector<CTLInfo>& infos)
{
    switch (type) {
    case 0:
        if (getGigEInterfaceInfo(infos) == 0)
            KLSDK_LOG(logLevelWarn, "Here is no net interface, num is 0!");
        break;
    case 1:
        if (getUsbInterfaceInfo(infos) == 0)
            KLSDK_LOG(logLevelWarn, "Here is no usb interface, num is 0!");
        break;
    case 2:
        if (getCLInterfaceInfo(infos) == 0)
            KLSDK_LOG(logLevelWarn, "Here is no cameraLink interface, num is 0!");
        break;
    default: KLSDK_LOG(logLevelError, "Invalid interface type!"); return false;
    }
    return !infos.empty();
}

// Gives back an interface only after its device list has been read, so the caller can call
// getDeviceList straight away. On failure tlInterface is either left as passed in or reset to
// null.
bool CInternalSystem::Impl::createTLInterface(int type, CTLInfo const& info,
                                              Component::TComPtr<ITLInterface>& tlInterface)
{
    std::string const classId = getInterfaceClassId(type);
    ITLInterface::IFactory* factory =
        dynamic_cast<ITLInterface::IFactory*>(factoryOf(ITLInterface::interfaceId(), classId));
    ITLInterface* object = factory ? factory->create(info) : nullptr;
    if (!object) {
        KLSDK_LOG(logLevelError, "getComponentInstance<ITLInterface> failed! ClassID[%s]", classId.c_str());
        return false;
    }
    tlInterface = Component::TComPtr<ITLInterface>(object, nullptr);
    // Only network interfaces get the address check. It comes before discoveryDeviceList so that
    // no search is started on a card without a usable address.
    if (type == 0 && !checkNetInteface(info)) {
        KLSDK_LOG(logLevelInfo, "Net card is not valid, it maybe forbidden or no network wire!");
        tlInterface = Component::TComPtr<ITLInterface>();
        return false;
    }
    if (!tlInterface->discoveryDeviceList()) {
        tlInterface = Component::TComPtr<ITLInterface>();
        return false;
    }
    return true;
}

// A card passes if its address text parses as four numbers that are not all zero. It reads only
// the description and sends nothing to the card.
bool CInternalSystem::Impl::checkNetInteface(CTLInfo const& info)
{
    std::string const mac = metaValue(info, "MAC");
    std::string ip;
    if (!info.getMetaValue("IP Address", ip)) {
        KLSDK_LOG(logLevelError, "Get network card ip addr failed, no ip information! MAC[%s]", mac.c_str());
        return false;
    }
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(ip.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) {
        KLSDK_LOG(logLevelError, "Convert network card  ip-str to ip-int failed! IP[%s]-MAC[%s]", ip.c_str(),
                  mac.c_str());
        return false;
    }
    unsigned int const address = (a << 24) | (b << 16) | (c << 8) | d;
    return address != 0;
}

// Looks for a record in the current table and puts it, or a new one, into the next table, so an
// unchanged interface keeps its object across searches. A record used again also keeps the
// interface object it was built with; the new tlInterface goes only into a new record. The results
// of the add calls are dropped, so a duplicate does not stop the search.
bool CInternalSystem::Impl::updateInterfaceInfo(int type, CTLInfo const& info,
                                                Component::TComPtr<ITLInterface> const& tlInterface)
{
    if (type == 0) {
        GigEInfoPtr record;
        if (!queryGigEInterfaceInfo(info, record))
            record = GigEInfoPtr(new CInternalGigEInterfaceInfo(new InterfaceInfoImpl(tlInterface)),
                                 ReleaseObject<CInternalGigEInterfaceInfo>{objectGigEInfo});
        addGigEInterfaceInfo(info, record);
    } else if (type == 1) {
        UsbInfoPtr record;
        if (!queryUsbInterfaceInfo(info, record))
            record = UsbInfoPtr(new CInternalUsbInterfaceInfo(new InterfaceInfoImpl(tlInterface)),
                                ReleaseObject<CInternalUsbInterfaceInfo>{objectUsbInfo});
        addUsbInterfaceInfo(info, record);
    } else if (type == 2) {
        CLInfoPtr record;
        if (!queryCLInterfaceInfo(info, record))
            record = CLInfoPtr(new CInternalCLInterfaceInfo(new InterfaceInfoImpl(tlInterface)),
                               ReleaseObject<CInternalCLInterfaceInfo>{objectCLInfo});
        addCLInterfaceInfo(info, record);
    }
    return true;
}

// Network interfaces are keyed by MAC alone, so the stored description has to be compared as well.
bool CInternalSystem::Impl::queryGigEInterfaceInfo(CTLInfo const& info, GigEInfoPtr& record)
{
    std::string mac;
    if (!info.getMetaValue("MAC", mac)) {
        KLSDK_LOG(logLevelError, "Get mac addr failed, can't query gige interface info!");
        return false;
    }
    GigETable::iterator it = m_gigeCurrent->find(mac);
    if (it == m_gigeCurrent->end())
        return false;
    // Same card, changed description, for example a new IP address: the old record is not handed
    // out, and updateInterfaceInfo then makes a fresh one.
    if (!sameInfo(it->second.first, info)) {
        KLSDK_LOG(logLevelInfo, "Run here meaning network card info modified by someone!");
        return false;
    }
    record = it->second.second;
    return true;
}

// Writes to the next table only, so lookups do not see the record until swapLists. The first entry
// for a MAC stays and a second is refused.
bool CInternalSystem::Impl::addGigEInterfaceInfo(CTLInfo const& info, GigEInfoPtr const& record)
{
    std::string mac;
    if (!info.getMetaValue("MAC", mac)) {
        KLSDK_LOG(logLevelError, "Get mac addr failed, can't add gige interface info!");
        return false;
    }
    if (m_gigeNext->find(mac) != m_gigeNext->end()) {
        KLSDK_LOG(logLevelInfo, "Add gige interface info failed, already exist! MAC[%s]", mac.c_str());
        return false;
    }
    m_gigeNext->insert(std::make_pair(mac, std::make_pair(info, record)));
    return true;
}

// The whole description is the key here, so a changed field value simply finds nothing and no
// separate comparison is needed, unlike the lookup by MAC.
bool CInternalSystem::Impl::queryUsbInterfaceInfo(CTLInfo const& info, UsbInfoPtr& record)
{
    UsbTable::iterator it = m_usbCurrent->find(info);
    if (it == m_usbCurrent->end())
        return false;
    record = it->second;
    return true;
}

// map::insert leaves an existing entry untouched and reports false in second, so the first record
// for a description is kept.
bool CInternalSystem::Impl::addUsbInterfaceInfo(CTLInfo const& info, UsbInfoPtr const& record)
{
    if (!m_usbNext->insert(std::make_pair(info, record)).second) {
        KLSDK_LOG(logLevelError, "Add usb interface info failed, already exist!");
        return false;
    }
    return true;
}

bool CInternalSystem::Impl::queryCLInterfaceInfo(CTLInfo const& info, CLInfoPtr& record)
{
    CLTable::iterator it = m_clCurrent->find(info);
    if (it == m_clCurrent->end())
        return false;
    record = it->second;
    return true;
}

bool CInternalSystem::Impl::addCLInterfaceInfo(CTLInfo const& info, CLInfoPtr const& record)
{
    if (!m_clNext->insert(std::make_pair(info, record)).second) {
        KLSDK_LOG(logLevelWarn, "Add cameralink interface info failed, already exist!");
        return false;
    }
    return true;
}

// Finds the objects a device already has from the last search. The outputs are set only after both
// tables have matched, so on false they are untouched and updateCameraList can go on to comeBack.
bool CInternalSystem::Impl::queryDevice(CTLInfo const& device, CameraPtr& camera, DevicePtr& wrapper)
{
    std::string const key = generateKey(device);
    if (key.empty()) {
        KLSDK_LOG(logLevelError, "Generate camera key failed!");
        return false;
    }
    DeviceTable::iterator dev = m_deviceCurrent->find(key);
    if (dev == m_deviceCurrent->end())
        return false;
    CTLInfo present;
    dev->second->getInformation(present);
    // A changed description alone does not retire the objects: while the device is connected, the
    // program's camera must stay the registered one. Only a changed and unconnected device is made
    // anew.
    if (!sameInfo(present, device) && !dev->second->isConnected())
        return false;
    CameraTable::iterator cam = m_cameraCurrent->find(key);
    if (cam == m_cameraCurrent->end())
        return false;
    wrapper = dev->second;
    camera = cam->second;
    return true;
}

// Gives a camera that dropped out of the tables while its link was lost the same objects as
// before, provided its description is unchanged. An empty key finds nothing, as m_gone takes its
// keys from the camera table, which holds no empty ones.
bool CInternalSystem::Impl::comeBack(CTLInfo const& device, CameraPtr& camera, DevicePtr& wrapper)
{
    std::map<std::string, Gone>::iterator gone = m_gone.find(generateKey(device));
    if (gone == m_gone.end())
        return false;
    CTLInfo present;
    gone->second.device->getInformation(present);
    if (!sameInfo(present, device))
        return false;
    wrapper = gone->second.device;
    camera = gone->second.camera;
    // The pointers are copied out before this, because erasing the entry drops its own references,
    // which may be the last ones.
    m_gone.erase(gone);
    return true;
}

// Both duplicate tests come before either insert, so a key is put into both next tables or into
// neither. A device seen again through a second interface is refused here and the first one stays.
bool CInternalSystem::Impl::addDevice(CTLInfo const& device, CameraPtr const& camera, DevicePtr const& wrapper)
{
    std::string const key = generateKey(device);
    if (key.empty()) {
        KLSDK_LOG(logLevelError, "Generate camera key failed!");
        return false;
    }
    if (m_deviceNext->find(key) != m_deviceNext->end()) {
        KLSDK_LOG(logLevelError, "Add TLDevice failed, already exist! CameraKey[%s]", key.c_str());
        return false;
    }
    if (m_cameraNext->find(key) != m_cameraNext->end()) {
        KLSDK_LOG(logLevelError, "Add camera failed, already exist! CameraKey[%s]", key.c_str());
        return false;
    }
    m_deviceNext->insert(std::make_pair(key, wrapper));
    m_cameraNext->insert(std::make_pair(key, camera));
    return true;
}

// Tries the current tables, then the lost cameras, and only then creates objects. The result is
// that of addDevice, so a duplicate key returns false even though camera has been set; the caller
// must go by the return value.
bool CInternalSystem::Impl::updateCameraList(CTLInfo const& device, int type,
                                             Component::TComPtr<ITLInterface> const& tlInterface, CameraPtr& camera)
{
    DevicePtr wrapper;
    if (!queryDevice(device, camera, wrapper) && !comeBack(device, camera, wrapper)) {
        ITLDevice::IFactory* factory =
            dynamic_cast<ITLDevice::IFactory*>(factoryOf(ITLDevice::interfaceId(), getInterfaceClassId(type)));
        Component::TComPtr<ITLDevice> tlDevice;
        if (factory)
            tlDevice = Component::TComPtr<ITLDevice>(factory->create(device, tlInterface), nullptr);
        std::string name;
        if (!device.getMetaValue("User Defined Name", name))
            KLSDK_LOG(logLevelError, "Get DeviceUserID info failed!");
        wrapper = DevicePtr(new CTLDeviceWrap(tlDevice));
        // The camera gets only a weak pointer to its wrapper. The strong reference sits in the
        // device table, or in m_gone for a lost camera, so the two objects have to be stored and
        // moved together.
        CInternalCamera::Impl* impl = new CInternalCamera::Impl(static_cast<unsigned int>(type), tlInterface,
                                                                Memory::TWeakPtr<CTLDeviceWrap>(wrapper), name.c_str());
        camera = CameraPtr(ImplAccess::newCamera(impl), ReleaseObject<CInternalCamera>{objectCamera});
    }
    return addDevice(device, camera, wrapper);
}

// Searches one interface type and appends what it finds to cameras. It can run for several types
// before a single swapLists, since results gather in the next tables. False means that no
// interface was found; interfaces without devices still give true.
bool CInternalSystem::Impl::discovery(int type, CameraList& cameras)
{
    std::vector<CTLInfo> infos;
    // Marked before the search, so that a type with no interfaces left still counts as covered.
    // Otherwise swapLists would carry its old entries over and unplugged hardware would stay
    // listed.
    if (type >= 0 && type <= 2)
        m_covered[type] = true;
    if (!findInterface(type, infos)) {
        KLSDK_LOG(logLevelWarn, "Can't find any interface!");
        return false;
    }
    for (std::size_t i = 0; i < infos.size(); ++i) {
        Component::TComPtr<ITLInterface> tlInterface;
        if (!createTLInterface(type, infos[i], tlInterface))
            continue;
        updateInterfaceInfo(type, infos[i], tlInterface);
        std::vector<CTLInfo> devices;
        tlInterface->getDeviceList(devices);
        std::map<std::string, CameraPtr> bySerial;
        for (std::size_t d = 0; d < devices.size(); ++d) {
            CameraPtr camera;
            if (!updateCameraList(devices[d], type, tlInterface, camera))
                continue;
            // bySerial sorts the cameras of one interface by serial number. A serial can repeat
            // under another vendor, and such a camera goes to the output at once rather than being
            // lost. Serials B, A, A come out as the second A, then the first A, then B.
            if (!bySerial.insert(std::make_pair(metaValue(devices[d], "Serial Number"), camera)).second)
                cameras.push_back(camera);
        }
        for (std::map<std::string, CameraPtr>::iterator it = bySerial.begin(); it != bySerial.end(); ++it)
            cameras.push_back(it->second);
    }
    return true;
}

// Completes the next tables and makes them current. The order matters: carried entries go in
// first, then cameras missing from next are checked for a lost link, and only then are the old
// tables cleared, since both earlier steps read them.
void CInternalSystem::Impl::swapLists()
{
    bool const covered0 = m_covered[0], covered1 = m_covered[1], covered2 = m_covered[2];
    bool const coveredType[3] = {covered0, covered1, covered2};
    if (!covered0)
        carryOver(*m_gigeCurrent, *m_gigeNext, [](std::pair<CTLInfo, GigEInfoPtr> const&) { return true; });
    if (!covered1)
        carryOver(*m_usbCurrent, *m_usbNext, [](UsbInfoPtr const&) { return true; });
    if (!covered2)
        carryOver(*m_clCurrent, *m_clNext, [](CLInfoPtr const&) { return true; });
    // Picks cameras whose type was not searched. After a search for type 1 alone, cameras of types
    // 0 and 2 stay and those of type 1 depend on the search. Types above 2 are kept, which also
    // keeps the array index in range.
    auto uncovered = [&coveredType](CameraPtr const& camera) {
        unsigned int const type = implOf(camera)->getInterfaceType();
        return type > 2 || !coveredType[type];
    };
    CameraTable kept;
    // The cameras go through a separate table instead of straight into next, because each one may
    // move only together with its device wrapper.
    carryOver(*m_cameraCurrent, kept, uncovered);
    for (CameraTable::iterator it = kept.begin(); it != kept.end(); ++it) {
        DeviceTable::iterator dev = m_deviceCurrent->find(it->first);
        if (dev == m_deviceCurrent->end() || m_deviceNext->count(it->first) || m_cameraNext->count(it->first))
            continue;
        m_deviceNext->insert(*dev);
        m_cameraNext->insert(*it);
    }

    // A camera still holds its description after a lost link, until the
    // program disconnects it or connects it again.
    auto lost = [](CameraPtr const& camera, DevicePtr const& device) {
        return camera && device && implOf(camera)->holdsDescription() && !device->isConnected();
    };
    // Cameras that the search did not find again are set aside here if they are lost. This has to
    // precede the clearing below, which drops the tables' references to them.
    for (CameraTable::iterator it = m_cameraCurrent->begin(); it != m_cameraCurrent->end(); ++it) {
        DeviceTable::iterator dev = m_deviceCurrent->find(it->first);
        if (dev != m_deviceCurrent->end() && !m_cameraNext->count(it->first) && lost(it->second, dev->second))
            m_gone[it->first] = Gone{dev->second, it->second};
    }
    // Drops entries that have become useless: the key is registered again, or the camera has been
    // connected or has given up its description. erase returns the following iterator, so the loop
    // advances only when nothing is removed.
    for (std::map<std::string, Gone>::iterator it = m_gone.begin(); it != m_gone.end();) {
        if (m_cameraNext->count(it->first) || !lost(it->second.camera, it->second.device))
            it = m_gone.erase(it);
        else
            ++it;
    }

    // The work above does not need the lock, as it changes only the next tables and m_gone, which
    // peekCamera does not read. From here the current tables change.
    std::lock_guard<std::mutex> guard(m_tableMutex);
    // Clearing before the swap leaves the new next table empty for the coming search. It may drop
    // last references and so run destructors with the mutex held; they must not call peekCamera,
    // as std::mutex cannot be locked twice by one thread.
    m_gigeCurrent->clear();
    std::swap(m_gigeCurrent, m_gigeNext);
    m_usbCurrent->clear();
    std::swap(m_usbCurrent, m_usbNext);
    m_clCurrent->clear();
    std::swap(m_clCurrent, m_clNext);
    // Cameras are cleared before devices, so a camera destroyed here can still reach its wrapper
    // through the weak pointer.
    m_cameraCurrent->clear();
    std::swap(m_cameraCurrent, m_cameraNext);
    m_deviceCurrent->clear();
    std::swap(m_deviceCurrent, m_deviceNext);
    // Coverage belongs to one round. A flag left set would make the next swapLists drop the
    // entries of a type that was not searched.
    m_covered[0] = m_covered[1] = m_covered[2] = false;
}

// Needs the device as well as the camera, and logs which one is missing. It reads without
// m_tableMutex, so it must not run at the same time as swapLists.
bool CInternalSystem::Impl::getCamera(std::string const& key, CameraPtr& camera)
{
    if (m_deviceCurrent->find(key) == m_deviceCurrent->end()) {
        KLSDK_LOG(logLevelInfo, "Get camera failed, TLDevice already not exist! CameraKey[%s]", key.c_str());
        return false;
    }
    CameraTable::iterator it = m_cameraCurrent->find(key);
    if (it == m_cameraCurrent->end()) {
        KLSDK_LOG(logLevelInfo, "Get camera failed, camera already not exist! CameraKey[%s]", key.c_str());
        return false;
    }
    camera = it->second;
    return true;
}

// The locked and silent form of getCamera, usable while another thread is in swapLists. The shared
// pointer is copied under the lock, so the camera outlives a later clearing of the table.
bool CInternalSystem::Impl::peekCamera(std::string const& key, CameraPtr& camera)
{
    std::lock_guard<std::mutex> guard(m_tableMutex);
    CameraTable::iterator it = m_cameraCurrent->find(key);
    if (it == m_cameraCurrent->end() || m_deviceCurrent->find(key) == m_deviceCurrent->end())
        return false;
    camera = it->second;
    return true;
}

namespace {
// Serves the overloads for both record types. A null record, or one without an implementation,
// gives false and leaves out as it was.
template <class Record, class Table>
bool camerasOn(Record const& record, Table const& cameras, Vedov::TVector<Memory::TSharedPtr<CInternalCamera>>& out)
{
    if (!record || !record->getImpl())
        return false;
    CTLInfo const wanted = interfaceRecord(record->getImpl()->getTLInterface());
    for (typename Table::const_iterator it = cameras.begin(); it != cameras.end(); ++it) {
        // Compares descriptions, not pointers: each search creates new interface objects, while
        // cameras and records used again keep older ones, so the same interface can be present as
        // several objects.
        if (sameInfo(interfaceRecord(implOf(it->second)->getTLInterface()), wanted))
            out.push_back(it->second);
    }
    // Tests the whole list, so entries that were in out before the call also make this true. Pass
    // an empty list to learn whether this interface has cameras.
    return out.size() != 0;
}
}  // namespace

bool CInternalSystem::Impl::getCameraListByInterface(GigEInfoPtr const& info, CameraList& cameras)
{
    return camerasOn(info, *m_cameraCurrent, cameras);
}

bool CInternalSystem::Impl::getCameraListByInterface(UsbInfoPtr const& info, CameraList& cameras)
{
    return camerasOn(info, *m_cameraCurrent, cameras);
}

// Goes from the camera's interface description back to the record in the current table. The result
// is null for a null camera, an unknown MAC, or a card whose description has changed since the
// camera's interface object was made.
CInternalSystem::Impl::GigEInfoPtr CInternalSystem::Impl::getGigEInterfaceInfoByCamera(CameraPtr const& camera)
{
    GigEInfoPtr record;
    if (camera)
        queryGigEInterfaceInfo(interfaceRecord(implOf(camera)->getTLInterface()), record);
    return record;
}

CInternalSystem::Impl::UsbInfoPtr CInternalSystem::Impl::getUsbInterfaceInfoByCamera(CameraPtr const& camera)
{
    UsbInfoPtr record;
    if (camera)
        queryUsbInterfaceInfo(interfaceRecord(implOf(camera)->getTLInterface()), record);
    return record;
}

// The lookup uses the whole description, so the result is null once the registered interface
// differs in a field value.
CInternalSystem::Impl::CLInfoPtr CInternalSystem::Impl::getCLInterfaceInfoByCamera(CameraPtr const& camera)
{
    CLInfoPtr record;
    if (camera)
        queryCLInterfaceInfo(interfaceRecord(implOf(camera)->getTLInterface()), record);
    return record;
}

// Appends to list in the order of the MAC text. True is returned for an empty table too, so
// callers must look at the size.
bool CInternalSystem::Impl::getGigEInterfaceInfoList(Vedov::TVector<GigEInfoPtr>& list)
{
    for (GigETable::iterator it = m_gigeCurrent->begin(); it != m_gigeCurrent->end(); ++it)
        list.push_back(it->second.second);
    return true;
}

bool CInternalSystem::Impl::getUsbInterfaceInfoList(Vedov::TVector<UsbInfoPtr>& list)
{
    for (UsbTable::iterator it = m_usbCurrent->begin(); it != m_usbCurrent->end(); ++it)
        list.push_back(it->second);
    return true;
}

// Appends in the order set by InfoLess, and an empty table is again reported as true.
bool CInternalSystem::Impl::getCLInterfaceInfoList(Vedov::TVector<CLInfoPtr>& list)
{
    for (CLTable::iterator it = m_clCurrent->begin(); it != m_clCurrent->end(); ++it)
        list.push_back(it->second);
    return true;
}

}  // namespace GenIVoz
}  // namespace Corvane
