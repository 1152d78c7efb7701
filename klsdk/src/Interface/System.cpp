// The SDK's entry object: the camera objects of the last discovery by key,
// and the factories of the per-camera objects.

#include "klsdk/Interface/System.h"

#include "klsdk/Interface/ApiObjects.h"
#include "klsdk/InternalSystem.h"
#include "klsdk/SdkLog.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;
using Detail::logLevelWarn;

// Runs discoveries and remembers their camera objects by key, so that getCameraPtr can find them
// and older objects can be bound again. A successful discovery clears the GigE caches, drops the
// cameras of the searched bus, then wraps each camera found and rebinds earlier objects of the
// same key that are still alive. The factories build a new object on each call; those for streams
// and events first trace the camera's key back to the SDK's own camera. The mutex covers discovery
// and getCameraPtr, and discovery takes the cache mutexes while holding it.
struct CSystem::Impl {
    CInternalSystem* system = CInternalSystem::getInstance();
    // Reentrant, as the system lock always was: a caller's camera object may
    // go inside discovery and nothing may wait on the lock there.
    mutable std::recursive_mutex mutex;
    std::map<std::string, Memory::TSharedPtr<ICamera>> cameras;
    // Every camera object handed out that a program may still hold, by
    // key: a later search that finds the key again binds them to it.
    std::multimap<std::string, Memory::TWeakPtr<ICamera>> handedOut;
};

CSystem::CSystem() : m_impl(new Impl) {}

CSystem::~CSystem() { delete m_impl; }

CSystem& CSystem::getInstance()
{
    // Built on the first call, which the language makes happen once even when threads race, and
    // destroyed at exit.
    static CSystem instance;
    return instance;
}

bool CSystem::discovery(Vedov::TVector<Memory::TSharedPtr<ICamera>>& cameras, EInterfaceType type)
{
    if (!m_impl)
        return false;
    // A caller can cast any integer to the enum, and the value is later used as an index into the
    // messages, so it is checked before anything else is done with it.
    if (type < typeGigE || type > typeAll) {
        KLSDK_FAIL(logLevelError, Detail::kErrArgument,
                   "discovery: interface type %d is none of 0 (GigE), 1 (USB3), 2 (Camera Link), 3 (all)\n",
                   static_cast<int>(type));
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_impl->mutex);
    CInternalSystem::CameraList found;
    // A failed discovery changes nothing: the cameras found before stay.
    if (!m_impl->system->discovery(found, type)) {
        // Indexed by type: 0 gives the network card text and 3 the text for all buses. A new
        // interface type needs an entry here and a wider range check above.
        static char const* const where[] = {"no network card", "no USB host controller", "no Camera Link port",
                                            "no network card, USB host controller or Camera Link port"};
        KLSDK_FAIL(logLevelError, Detail::kErrNoInterface, "discovery: %s found to search for cameras\n", where[type]);
        return false;
    }
    // Done only after the search succeeded, and only when it covered GigE, so a USB3 search leaves
    // the GigE objects cached.
    if (type == typeGigE || type == typeAll)
        Detail::clearGigECaches();
    // Left until the search has succeeded, so a failed call does not touch the caller's list
    // either.
    cameras.clear();
    // A discovery of one bus keeps the cameras of the others.
    for (auto it = m_impl->cameras.begin(); it != m_impl->cameras.end();) {
        // A search for type 0 erases cameras of type 0 and keeps those of types 1 and 2; a search
        // for all erases everything. Empty pointers go in either case, and testing for them first
        // keeps getType off them.
        if (type == typeAll || !it->second || it->second->getType() == static_cast<int>(type))
            it = m_impl->cameras.erase(it);
        else
            ++it;
    }
    // Runs after the caller's list and the map have let go of their cameras, so objects held by
    // nothing else have already expired and their entries go now. Without this the multimap would
    // grow with each search.
    for (auto it = m_impl->handedOut.begin(); it != m_impl->handedOut.end();) {
        if (!it->second.lock())
            it = m_impl->handedOut.erase(it);
        else
            ++it;
    }
    for (Memory::TSharedPtr<CInternalCamera> const* internal = found.begin(); internal != found.end(); ++internal) {
        Memory::TSharedPtr<ICamera> camera(new CCamera(*internal));
        cameras.push_back(camera);
        char const* key = camera->getKey();
        // A camera without a key still reaches the caller's list, but getCameraPtr cannot find it
        // and later searches cannot rebind it.
        if (!key)
            continue;
        // If two cameras found have the same key, the later one replaces the earlier here, while
        // both stay in the caller's list.
        m_impl->cameras[key] = camera;
        auto held = m_impl->handedOut.equal_range(key);
        for (auto it = held.first; it != held.second; ++it) {
            // The cast holds because the entries of handedOut are added only in this function,
            // from objects created as CCamera. If a program still holds an object from the first
            // search, a second search that finds its key points that object at the new SDK camera,
            // so old and new objects then work on the same one.
            if (Memory::TSharedPtr<ICamera> old = it->second.lock())
                static_cast<CCamera*>(old.get())->rebind(*internal);
        }
        // Added after the loop so that the new object is not rebound to the camera it was just
        // built on. Older entries stay: with one object still held from before, the key now has
        // two.
        m_impl->handedOut.insert(std::make_pair(std::string(key), Memory::TWeakPtr<ICamera>(camera)));
    }
    return Detail::succeeded(true);
}

// Finds only what the map holds: cameras of the last search, plus those of buses that search did
// not cover. A null key and an unknown key both give an empty pointer, with different errors in
// the log.
Memory::TSharedPtr<ICamera> CSystem::getCameraPtr(char const* cameraKey) const
{
    std::lock_guard<std::recursive_mutex> guard(m_impl->mutex);
    if (!cameraKey) {
        KLSDK_FAIL(logLevelWarn, Detail::kErrArgument, "getCameraPtr: the camera key is null\n");
        return Memory::TSharedPtr<ICamera>();
    }
    auto found = m_impl->cameras.find(cameraKey);
    if (found == m_impl->cameras.end()) {
        KLSDK_FAIL(logLevelWarn, Detail::kErrCameraGone, "getCameraPtr: no camera of key(%s) in the last discovery\n",
                   cameraKey);
        return Memory::TSharedPtr<ICamera>();
    }
    return Detail::succeededWith(found->second);
}

namespace {

// The SDK's camera behind a camera object, or an empty pointer with the
// reason logged: an empty object or a key the SDK no longer holds has no
// camera to build on.
Memory::TSharedPtr<CInternalCamera> internalCamera(CInternalSystem* system, Memory::TSharedPtr<ICamera> const& camera,
                                                   char const* call)
{
    if (!camera) {
        KLSDK_FAIL(logLevelError, Detail::kErrArgument, "%s: the camera is null\n", call);
        return Memory::TSharedPtr<CInternalCamera>();
    }
    char const* key = camera->getKey();
    if (!key) {
        KLSDK_FAIL(logLevelError, Detail::kErrCameraGone, "%s: the camera could not be found\n", call);
        return Memory::TSharedPtr<CInternalCamera>();
    }
    // The lookup goes by key, not through the camera object, so the result is the camera the SDK
    // holds under that key now.
    Memory::TSharedPtr<CInternalCamera> internal = system->getCameraPtr(Vedov::CString(key));
    if (!internal)
        KLSDK_FAIL(logLevelError, Detail::kErrCameraGone, "%s: the camera %s could not be found\n", call, key);
    else
        Detail::succeeded(true);
    return internal;
}

}  // namespace

Memory::TSharedPtr<IStreamSource> CSystem::createStreamSource(Memory::TSharedPtr<ICamera> const& camera,
                                                              unsigned short channel)
{
    Memory::TSharedPtr<CInternalCamera> internal = internalCamera(m_impl->system, camera, "createStreamSource");
    // The reason is already logged by internalCamera, so the caller gets just an empty pointer,
    // and no source is built on a missing camera.
    if (!internal)
        return Memory::TSharedPtr<IStreamSource>();
    Memory::TSharedPtr<CInternalStreamSource> source(new CInternalStreamSource(internal, channel));
    return Memory::TSharedPtr<IStreamSource>(new CStreamSource(source));
}

Memory::TSharedPtr<IEventSubscribe> CSystem::createEventSubscribe(Memory::TSharedPtr<ICamera> const& camera)
{
    Memory::TSharedPtr<CInternalCamera> internal = internalCamera(m_impl->system, camera, "createEventSubscribe");
    if (!internal)
        return Memory::TSharedPtr<IEventSubscribe>();
    // Built only once the SDK's camera is known; the exported object then wraps this manager, as
    // with stream sources.
    Memory::TSharedPtr<CInternalEventManager> manager(new CInternalEventManager(internal));
    return Memory::TSharedPtr<IEventSubscribe>(new CEventSubscribe(manager));
}

// The control factories from here on hand the camera object straight to the control's constructor.
// They do not look up the SDK's camera or log anything themselves, so unlike the two factories
// above they return an object whatever the camera is.
Memory::TSharedPtr<IAcquisitionControl> CSystem::createAcquisitionControl(Memory::TSharedPtr<ICamera> const& camera)
{
    return Memory::TSharedPtr<IAcquisitionControl>(new CAcquisitionControl(camera));
}

Memory::TSharedPtr<IAnalogControl> CSystem::createAnalogControl(Memory::TSharedPtr<ICamera> const& camera)
{
    return Memory::TSharedPtr<IAnalogControl>(new CAnalogControl(camera));
}

Memory::TSharedPtr<IISPControl> CSystem::createISPControl(Memory::TSharedPtr<ICamera> const& camera)
{
    return Memory::TSharedPtr<IISPControl>(new CISPControl(camera));
}

Memory::TSharedPtr<IImageFormatControl> CSystem::createImageFormatControl(Memory::TSharedPtr<ICamera> const& camera)
{
    return Memory::TSharedPtr<IImageFormatControl>(new CImageFormatControl(camera));
}

Memory::TSharedPtr<IUserSetControl> CSystem::createUserSetControl(Memory::TSharedPtr<ICamera> const& camera)
{
    return Memory::TSharedPtr<IUserSetControl>(new CUserSetControl(camera));
}

Memory::TSharedPtr<IDeviceControl> CSystem::createDeviceControl(Memory::TSharedPtr<ICamera> const& camera)
{
    return Memory::TSharedPtr<IDeviceControl>(new CDeviceControl(camera));
}

Memory::TSharedPtr<ITransportLayerControl>
CSystem::createTransportLayerControl(Memory::TSharedPtr<ICamera> const& camera)
{
    return Memory::TSharedPtr<ITransportLayerControl>(new CTransportLayerControl(camera));
}

char const* CSystem::getVersion() const
{
    // Static so that the returned pointer stays valid after the call; each call writes to the same
    // 40 bytes.
    static char version[40] = {};
    if (!m_impl)
        return nullptr;
    // Kept in a named local so that the characters behind c_str live until the copy is done.
    Vedov::CString const text = m_impl->system->getVersion();
    // Copies at most 39 characters, so the last byte stays zero and ends the string: a text of 50
    // characters is cut to its first 39. For a shorter text strncpy fills the rest with zeros, so
    // nothing of an earlier copy remains.
    std::strncpy(version, text.c_str(), sizeof version - 1);
    return version;
}

}  // namespace GenIVoz
}  // namespace Corvane
