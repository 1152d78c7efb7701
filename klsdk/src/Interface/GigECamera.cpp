// A GigE Vision camera's network settings, one object per camera key until
// the next discovery.

#include "klsdk/Interface/ApiObjects.h"

#include "klsdk/InternalSystem.h"
#include "klsdk/SdkLog.h"

#include <map>
#include <mutex>
#include <string>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;

namespace {

// Hands out objects that read a GigE camera's network settings and can force new ones on it.
// getInstance looks the camera's key up under the mutex and builds an object when there is none
// yet, so repeated calls for one key share it. clearGigECameraCache empties the map; the next
// request then builds anew, while objects callers still hold live on through their own counts. The
// getters read through m_info, and forceIpAddress locks a weak pointer to the camera at each call.
struct SGigECameraCache {
    std::mutex mutex;
    std::map<std::string, Memory::TSharedPtr<IGigECamera>> objects;
};

SGigECameraCache& cameraCache()
{
    // Allocated once and never deleted, so the cache can still be used by code that runs while
    // static objects are destroyed at exit.
    static SGigECameraCache* cache = new SGigECameraCache;
    return *cache;
}

}  // namespace

namespace Detail {
void clearGigECameraCache()
{
    SGigECameraCache& cache = cameraCache();
    // Declared before the guard so that it is destroyed after it: the old objects lose their
    // references with the mutex already released. Otherwise a destructor that came back to this
    // cache would lock a mutex its own thread holds.
    std::map<std::string, Memory::TSharedPtr<IGigECamera>> dropped;
    std::lock_guard<std::mutex> guard(cache.mutex);
    dropped.swap(cache.objects);
}
}  // namespace Detail

Memory::TSharedPtr<IGigECamera> IGigECamera::getInstance(Memory::TSharedPtr<ICamera> const& camera)
{
    if (!camera || camera->getType() != CInternalCamera::cameraGigE)
        return Memory::TSharedPtr<IGigECamera>();
    SGigECameraCache& cache = cameraCache();
    // Held from the lookup to the insertion, so two threads asking for the same new key cannot
    // each build an object.
    std::lock_guard<std::mutex> guard(cache.mutex);
    char const* key = camera->getKey();
    // The map search below builds a std::string from the key, which is undefined for a null
    // pointer.
    if (!key)
        return Memory::TSharedPtr<IGigECamera>();
    auto found = cache.objects.find(key);
    if (found != cache.objects.end())
        return found->second;
    Memory::TSharedPtr<CInternalCamera> internal = CInternalSystem::getInstance()->getCameraPtr(Vedov::CString(key));
    if (!internal)
        return Memory::TSharedPtr<IGigECamera>();
    Memory::TSharedPtr<IGigECamera> object(new CGigECamera(internal));
    cache.objects[key] = object;
    return object;
}

CGigECamera::CGigECamera(Memory::TSharedPtr<CInternalCamera> const& camera)
    : m_camera(camera), m_info(new CInternalGigECameraInfo(camera))
{}

CGigECamera::~CGigECamera() {}

// The one name serves as both the method defined here and the m_info method it calls. A failed
// read returns a fresh empty string, so nothing half written to value gets out; the caller cannot
// tell failure from an empty setting.
#define KLSDK_GIGE_CAMERA_GETTER(name)                                                                                 \
    Vedov::CString CGigECamera::name()                                                                                 \
    {                                                                                                                  \
        Vedov::CString value;                                                                                          \
        if (m_info->name(value))                                                                                       \
            return value;                                                                                              \
        return Vedov::CString();                                                                                       \
    }

KLSDK_GIGE_CAMERA_GETTER(getIpAddress)
KLSDK_GIGE_CAMERA_GETTER(getSubnetMask)
KLSDK_GIGE_CAMERA_GETTER(getGateway)
KLSDK_GIGE_CAMERA_GETTER(getMacAddress)

bool CGigECamera::forceIpAddress(char const* ip, char const* mask, char const* gateway)
{
    // The lock keeps the camera alive until the call returns, even if its other owners drop it
    // meanwhile.
    Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock();
    if (!camera) {
        KLSDK_FAIL(logLevelError, 0x1000000B, "%s", "The camera could not be found...\n");
        return false;
    }
    return camera->forceIpAddress(ip, mask, gateway);
}

}  // namespace GenIVoz
}  // namespace Corvane
