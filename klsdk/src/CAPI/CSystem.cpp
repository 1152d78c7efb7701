/*
 * Puts a C interface over the C++ camera system: callers hold records of function pointers, and
 * the camera entries reach their object through the record's priv. GENIVOZ_getSystemInstance hands
 * out the system record, whose discovery entry passes the listed cameras to CameraTable::update.
 * The table fills the camera records that discovery and getCamera hand out, and files the
 * CameraBody objects by camera key, so a camera found again keeps its body. Refused calls leave an
 * error code and text that GENIVOZ_getLastError reads back.
 */
#include "klsdk/CAPI/CameraRecords.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace Corvane {
namespace GenIVoz {
namespace Flat {

namespace {

// The system and camera records are never freed; their counts do nothing
// but refuse a null record.
std::int32_t noCount(GENIVOZ_Camera* thiz)
{
    // The answer only tells success from failure. It is no number of holders, so a caller must not
    // release until it reaches some value.
    if (!thiz) {
        GENIVOZ_MISUSE(kErrDeadObject, "thiz is null.");
        return -1;
    }
    return succeed();
}
std::int32_t noSystemCount(GENIVOZ_System* thiz)
{
    if (!thiz) {
        GENIVOZ_MISUSE(kErrDeadObject, "thiz is null.");
        return -1;
    }
    return succeed();
}

// The camera behind a record; logs and answers null when there is none.
ICamera* cameraOf(GENIVOZ_Camera* thiz, char const* function, int line, char const* noBody)
{
    if (!thiz) {
        refuseCall(kErrDeadObject, __FILE__, function, line, "thiz is null.");
        return nullptr;
    }
    CameraBody* body = static_cast<CameraBody*>(thiz->priv);
    // There is no camera when priv is null, as update() leaves it for a vanished camera, or when
    // the body holds an empty pointer. Both must be ruled out before get().
    if (!body || !*body) {
        refuseCall(0x1000000B, __FILE__, function, line, "%s", noBody);
        return nullptr;
    }
    // The body goes on owning the camera, so this plain pointer is good only as long as the body
    // exists.
    return body->get();
}

// A macro rather than a function, so that __func__ and __LINE__ name the entry point that was
// called and not a shared helper.
#define CAMERA_OF(thiz) cameraOf((thiz), __func__, __LINE__, "pCameraBody is null.")

std::int32_t getType(GENIVOZ_Camera* thiz)
{
    ICamera* camera = CAMERA_OF(thiz);
    return camera ? succeed(static_cast<std::int32_t>(camera->getType())) : -1;
}

char const* getName(GENIVOZ_Camera* thiz)
{
    ICamera* camera = CAMERA_OF(thiz);
    return camera ? succeed(camera->getName()) : nullptr;
}

char const* getKey(GENIVOZ_Camera* thiz)
{
    ICamera* camera = CAMERA_OF(thiz);
    return camera ? succeed(camera->getKey()) : nullptr;
}

std::int32_t connect(GENIVOZ_Camera* thiz, std::uint32_t accessPermission)
{
    // The record is resolved before the permission is looked at, so a null record is reported as
    // such even when the permission is bad too.
    ICamera* camera = cameraOf(thiz, __func__, __LINE__, "pCameraBody is nullptr.");
    if (!camera)
        return -1;
    // The camera would be asked for a control mode it has no name for.
    if (accessPermission > GENIVOZ_accessMonitor) {
        GENIVOZ_REFUSE("access permission %u is none of 0 (exclusive), 1 (control), 2 (monitor).", accessPermission);
        return -1;
    }
    return outcome(camera->connect(static_cast<CInternalCamera::ECameraAccessPermission>(accessPermission)));
}

std::int32_t disConnect(GENIVOZ_Camera* thiz)
{
    ICamera* camera = CAMERA_OF(thiz);
    // A null camera, already logged by cameraOf, gives false here, so the camera call is skipped
    // and outcome() still decides the answer.
    return outcome(camera && camera->disConnect());
}

std::int32_t isConnected(GENIVOZ_Camera* thiz)
{
    ICamera* camera = CAMERA_OF(thiz);
    // The answer is given directly, without outcome(), so finding the camera not connected is not
    // reported here as a failed call. The -1 therefore covers both a camera that is not connected
    // and a record with no camera behind it; cameraOf logs the second.
    return camera && camera->isConnected() ? 0 : -1;
}

char const* getInterfaceName(GENIVOZ_Camera* thiz)
{
    ICamera* camera = CAMERA_OF(thiz);
    return camera ? succeed(camera->getInterfaceName()) : nullptr;
}

std::int32_t getInterfaceType(GENIVOZ_Camera* thiz)
{
    ICamera* camera = CAMERA_OF(thiz);
    return camera ? succeed(static_cast<std::int32_t>(camera->getInterfaceType())) : -1;
}

std::int32_t downLoadGenIVozXML(GENIVOZ_Camera* thiz, char const* fileName)
{
    // The file name is judged only for a non-null record. A null record falls through to
    // CAMERA_OF, which reports it as a dead object instead of blaming the argument.
    if (thiz && !fileName) {
        GENIVOZ_MISUSE(kErrArgument, "input param is invalid. fileName is NULL.");
        return -1;
    }
    ICamera* camera = CAMERA_OF(thiz);
    return outcome(camera && camera->downLoadGenIVozXML(fileName));
}

void writeCameraRecord(GENIVOZ_Camera* record, CameraBody* body)
{
    // The slots are all written again on each update, so a record that was emptied or served
    // another camera is complete. The record only borrows the body; the table's m_keys owns it.
    record->priv = body;
    record->addRef = &noCount;
    record->release = &noCount;
    record->getType = &getType;
    record->getName = &getName;
    record->getKey = &getKey;
    record->connect = &connect;
    record->disConnect = &disConnect;
    record->isConnected = &isConnected;
    record->getInterfaceName = &getInterfaceName;
    record->getInterfaceType = &getInterfaceType;
    record->downLoadGenIVozXML = &downLoadGenIVozXML;
}

std::int32_t discovery(GENIVOZ_System* thiz, GENIVOZ_Camera** ppCameraList, std::uint32_t* pCameraCnt,
                       std::uint32_t interfaceType)
{
    if (!thiz) {
        GENIVOZ_MISUSE(kErrDeadObject, "thiz is null.");
        return -1;
    }
    if (!ppCameraList || !pCameraCnt) {
        GENIVOZ_MISUSE(kErrArgument, "input param is invalid. %s is NULL.",
                       !thiz           ? "thiz"
                       : !ppCameraList ? "ppCameraList"
                                       : "pCameraCnt");
        return -1;
    }
    CSystem* system = static_cast<CSystem*>(thiz->priv);
    Vedov::TVector<Memory::TSharedPtr<ICamera>> cameras;
    // The listing comes before the table is touched. If it fails, the earlier records and both
    // output arguments stay as they were.
    if (!system || !system->discovery(cameras, static_cast<CSystem::EInterfaceType>(interfaceType))) {
        GENIVOZ_FAIL("discovery device fail.\r\n");
        return -1;
    }
    CameraTable& table = cameraTable();
    std::uint32_t const count = table.update(cameras);
    *ppCameraList = table.records();
    *pCameraCnt = count;
    return succeed();
}

GENIVOZ_Camera* getCamera(GENIVOZ_System* thiz, char const* pCameraKey)
{
    if (!thiz) {
        GENIVOZ_MISUSE(kErrDeadObject, "thiz is null.");
        return nullptr;
    }
    if (!pCameraKey) {
        GENIVOZ_MISUSE(kErrArgument, "input param is invalid. pCameraKey is NULL.");
        return nullptr;
    }
    GENIVOZ_Camera* camera = cameraTable().find(pCameraKey);
    if (!camera) {
        GENIVOZ_MISUSE(0x1000000B, "no camera of key(%s) in the last discovery.", pCameraKey);
        return nullptr;
    }
    return succeed(camera);
}

char const* getVersion(GENIVOZ_System* thiz)
{
    if (!thiz) {
        GENIVOZ_MISUSE(kErrDeadObject, "thiz is null.");
        return nullptr;
    }
    return succeed(CSystem::getInstance().getVersion());
}

}  // namespace

CameraTable::CameraTable() : m_count(0), m_records() {}

CameraTable::~CameraTable()
{
    // The bodies are owned through m_keys, not through the records. update() files each body under
    // a single key, so each is deleted once even where two records share it.
    for (auto const& entry : m_keys)
        delete entry.second;
}

std::uint32_t CameraTable::count()
{
    CMutexGuard guard(m_mutex);
    return m_count;
}

std::uint32_t CameraTable::update(Vedov::TVector<Memory::TSharedPtr<ICamera>> const& cameras)
{
    // The array has room for kCapacity cameras: the rest of a longer list is
    // left out rather than written past its end.
    std::size_t const listed = cameras.size() < kCapacity ? cameras.size() : kCapacity;
    // The keys are copied before the lock is taken, so the getKey() calls on the new cameras run
    // without holding m_mutex.
    std::vector<std::string> keys(listed);
    for (std::size_t i = 0; i < listed; ++i) {
        char const* key = cameras[i] ? cameras[i]->getKey() : nullptr;
        keys[i] = key ? key : "";
    }

    CMutexGuard guard(m_mutex);
    std::map<std::string, CameraBody*> next;
    for (std::size_t i = 0; i < listed; ++i) {
        CameraBody* body = nullptr;
        // A key from the last discovery keeps its old body, and the camera object of the new
        // listing is dropped, so a record with that key goes on using the object it had. A key
        // that appears twice in a new list shares one body; a second body would be overwritten in
        // next and leak.
        auto known = m_keys.find(keys[i]);
        if (known != m_keys.end())
            body = known->second;
        else if (next.count(keys[i]))
            body = next[keys[i]];
        else
            body = new CameraBody(cameras[i]);
        next[keys[i]] = body;
        writeCameraRecord(&m_records[i], body);
    }
    // Records behind the new count that point at a vanished camera's body
    // are emptied before the body goes, so that they fail instead of
    // reaching freed memory.
    std::set<CameraBody*> kept;
    for (auto const& entry : next)
        kept.insert(entry.second);
    // With keys A, B, C before and only B now, next holds B's body and gone holds those of A and
    // C. Record 0 is rewritten to B, record 1 still points at B's kept body, and record 2 pointed
    // at C and is emptied below.
    std::set<CameraBody*> gone;
    for (auto const& entry : m_keys) {
        if (!kept.count(entry.second))
            gone.insert(entry.second);
    }
    // Records below listed were rewritten above with kept bodies, so only the rest of the array
    // can still point at a body in gone.
    for (std::uint32_t i = static_cast<std::uint32_t>(listed); i < kCapacity; ++i) {
        if (gone.count(static_cast<CameraBody*>(m_records[i].priv)))
            m_records[i].priv = nullptr;
    }
    for (CameraBody* body : gone)
        delete body;
    m_keys.swap(next);
    m_count = static_cast<std::uint32_t>(listed);
    return m_count;
}

GENIVOZ_Camera* CameraTable::find(char const* key)
{
    CMutexGuard guard(m_mutex);
    // Only the first m_count records belong to the last discovery; those behind may still name
    // older cameras. With duplicate keys the first record wins. The pointer returned leads into
    // the table's own array, so a later update() may give that record to another camera.
    for (std::uint32_t i = 0; i < m_count; ++i) {
        CameraBody* body = static_cast<CameraBody*>(m_records[i].priv);
        if (!body || !*body) {
            GENIVOZ_FAIL("camera is null.");
            continue;
        }
        char const* own = (*body)->getKey();
        if (own && std::strcmp(own, key) == 0)
            return &m_records[i];
    }
    return nullptr;
}

CameraTable& cameraTable()
{
    // Never destroyed: callers may hold camera records until the process ends.
    static CameraTable* const table = new CameraTable;
    return *table;
}

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane

using namespace Corvane::GenIVoz;

extern "C" GENIVOZ_API std::int32_t GENIVOZ_getSystemInstance(GENIVOZ_System** ppSystem)
{
    // One record serves the whole process. Each successful call writes the same values again and
    // hands out the same address, so the caller has nothing to free.
    static GENIVOZ_System record;
    if (!ppSystem) {
        GENIVOZ_MISUSE(Flat::kErrArgument, "ppSystem is null.");
        return -1;
    }
    record.priv = &CSystem::getInstance();
    record.addRef = &Flat::noSystemCount;
    record.release = &Flat::noSystemCount;
    record.discovery = &Flat::discovery;
    record.getCamera = &Flat::getCamera;
    record.getVersion = &Flat::getVersion;
    *ppSystem = &record;
    return Flat::succeed();
}

extern "C" GENIVOZ_API std::uint32_t GENIVOZ_getLastError(char* pText, std::uint32_t maxCount)
{
    int const code = Corvane::Vedov::getLastError();
    if (pText && maxCount > 0) {
        // The test for maxCount > 0 matters because maxCount - 1 would wrap to the largest value
        // at 0. The text is cut to fit: with maxCount 8 and a text of 20 characters, 7 are copied
        // and the eighth byte ends the string. The code is returned even when no text is wanted.
        char const* text = Corvane::Vedov::getErrMsg(code);
        std::size_t const length = std::min<std::size_t>(std::strlen(text), maxCount - 1);
        std::memcpy(pText, text, length);
        pText[length] = '\0';
    }
    return static_cast<std::uint32_t>(code);
}
