// The network card a GigE Vision camera was found through, one object per
// camera key until the next discovery: two cameras on one card get two
// objects that read the same card.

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

// Hands out objects that describe the network card behind a GigE camera, cached by camera key in
// the same way as the camera settings objects. getInstance goes from the key to the SDK's camera
// and from there to its card, and wraps the card in a new object on a miss. That object holds the
// card weakly, so each getter must lock it again before reading. clearGigECaches empties both GigE
// caches, so one call is enough after a discovery.
struct SGigEInterfaceCache {
    std::mutex mutex;
    std::map<std::string, Memory::TSharedPtr<IGigEInterface>> objects;
};

SGigEInterfaceCache& interfaceCache()
{
    // Never deleted, so the mutex and map outlive every static object that might still reach them
    // at exit.
    static SGigEInterfaceCache* cache = new SGigEInterfaceCache;
    return *cache;
}

}  // namespace

namespace Detail {
// Defined in another source file and declared here by hand, so its name, namespace and parameters
// must match the definition or the link fails.
void clearGigECameraCache();

void clearGigECaches()
{
    // This call takes and releases the camera cache's mutex before the mutex below is taken, so
    // the two are not held together here.
    clearGigECameraCache();
    SGigEInterfaceCache& cache = interfaceCache();
    // The guard is declared later and so goes first: the old objects are released after the mutex
    // is free.
    std::map<std::string, Memory::TSharedPtr<IGigEInterface>> dropped;
    std::lock_guard<std::mutex> guard(cache.mutex);
    dropped.swap(cache.objects);
}
}  // namespace Detail

Memory::TSharedPtr<IGigEInterface> IGigEInterface::getInstance(Memory::TSharedPtr<ICamera> const& camera)
{
    // The null test comes first, so getType is not called on an empty pointer. A camera of another
    // bus gives an empty pointer too, with nothing logged here.
    if (!camera || camera->getType() != CInternalCamera::cameraGigE)
        return Memory::TSharedPtr<IGigEInterface>();
    SGigEInterfaceCache& cache = interfaceCache();
    // Lookup and insertion share one lock, which keeps it to one object per key when threads race.
    std::lock_guard<std::mutex> guard(cache.mutex);
    char const* key = camera->getKey();
    if (!key)
        return Memory::TSharedPtr<IGigEInterface>();
    auto found = cache.objects.find(key);
    if (found != cache.objects.end())
        return found->second;
    CInternalSystem* system = CInternalSystem::getInstance();
    Memory::TSharedPtr<CInternalCamera> internal = system->getCameraPtr(Vedov::CString(key));
    Memory::TSharedPtr<CInternalGigEInterfaceInfo> card;
    if (internal)
        card = system->getGigEInterfaceInfoByCamera(internal);
    Memory::TSharedPtr<IGigEInterface> object(new CGigeInterface(card));
    cache.objects[key] = object;
    return object;
}

CGigeInterface::~CGigeInterface() {}

// Each getter locks the card for the length of its read. A card that is gone is logged and gives
// an empty string; a read that fails gives an empty string with no log entry from here, so only
// the log separates the two.
#define KLSDK_GIGE_CARD_GETTER(name)                                                                                   \
    Vedov::CString CGigeInterface::name()                                                                              \
    {                                                                                                                  \
        Memory::TSharedPtr<CInternalGigEInterfaceInfo> card = m_info.lock();                                           \
        if (!card) {                                                                                                   \
            KLSDK_FAIL(logLevelError, 0x1000000B, "%s", "The camera could not be found...\n");                         \
            return Vedov::CString();                                                                                   \
        }                                                                                                              \
        Vedov::CString value;                                                                                          \
        if (card->name(value))                                                                                         \
            return value;                                                                                              \
        return Vedov::CString();                                                                                       \
    }

KLSDK_GIGE_CARD_GETTER(getDescription)
KLSDK_GIGE_CARD_GETTER(getIpAddress)
KLSDK_GIGE_CARD_GETTER(getSubnetMask)
KLSDK_GIGE_CARD_GETTER(getGateway)
KLSDK_GIGE_CARD_GETTER(getMacAddress)

}  // namespace GenIVoz
}  // namespace Corvane
