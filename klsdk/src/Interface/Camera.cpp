// The exported camera: a weak reference to the SDK's camera, locked for the
// length of each call so that a discovery on another thread cannot drop the
// camera under it.

#include "klsdk/Interface/ApiObjects.h"

#include "klsdk/SdkLog.h"

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;
using Detail::succeeded;

ICamera::~ICamera() {}

CCamera::~CCamera() {}

// Takes the same mutex as lockCamera, so a call running meanwhile sees either the old camera or
// the new one. A call that already holds the old camera finishes on it.
void CCamera::rebind(Memory::TSharedPtr<CInternalCamera> const& camera)
{
    std::lock_guard<std::mutex> guard(m_bindMutex);
    m_camera = camera;
}

// The mutex covers only the promotion to a shared pointer, not the camera call that follows, so a
// slow camera operation does not hold up rebind.
Memory::TSharedPtr<CInternalCamera> CCamera::lockCamera()
{
    std::lock_guard<std::mutex> guard(m_bindMutex);
    return m_camera.lock();
}

// Declares the local variable camera for the rest of the method and returns the given failure
// value when there is none, so it must stand as a statement of its own at the top of the body.
#define KLSDK_LOCK_CAMERA(failure)                                                                                     \
    Memory::TSharedPtr<CInternalCamera> camera = lockCamera();                                                         \
    if (!camera) {                                                                                                     \
        KLSDK_FAIL(logLevelError, Detail::kErrCameraGone, "%s", "The camera could not be found...\n");                 \
        return failure;                                                                                                \
    }

CInternalCamera::ECameraType CCamera::getType()
{
    // A gone camera answers the Camera Link code: callers tell it by the
    // last error.
    KLSDK_LOCK_CAMERA(CInternalCamera::cameraLink)
    succeeded(true);
    return camera->getType();
}

// The text is kept in a member so that the returned pointer outlives the call. The next getName on
// this object rewrites it, so a caller who needs the name longer must copy it.
char const* CCamera::getName()
{
    KLSDK_LOCK_CAMERA(nullptr)
    m_name = camera->getName();
    succeeded(true);
    return m_name.c_str();
}

char const* CCamera::getKey()
{
    KLSDK_LOCK_CAMERA(nullptr)
    m_key = camera->getKey();
    succeeded(true);
    return m_key.c_str();
}

bool CCamera::connect(CInternalCamera::ECameraAccessPermission permission)
{
    KLSDK_LOCK_CAMERA(false)
    return succeeded(camera->connect(permission));
}

// Unlike connect, this checks the state first: a camera that is not connected fails with
// kErrWrongState and is never asked to disconnect.
bool CCamera::disConnect()
{
    KLSDK_LOCK_CAMERA(false)
    if (!camera->isConnected()) {
        KLSDK_FAIL(logLevelError, Detail::kErrWrongState, "disConnect: the camera is not connected\n");
        return false;
    }
    return succeeded(camera->disConnect());
}

bool CCamera::isConnected()
{
    KLSDK_LOCK_CAMERA(false)
    return camera->isConnected();
}

char const* CCamera::getInterfaceName()
{
    KLSDK_LOCK_CAMERA(nullptr)
    m_interfaceName = camera->getInterfaceName();
    succeeded(true);
    return m_interfaceName.c_str();
}

int CCamera::getInterfaceType()
{
    KLSDK_LOCK_CAMERA(0)
    succeeded(true);
    return camera->getInterfaceType();
}

bool CCamera::downLoadGenIVozXML(char const* fileName)
{
    KLSDK_LOCK_CAMERA(false)
    return succeeded(camera->downLoadGenIVozXML(fileName));
}

// The camera's own result is handed back without a call to succeeded; a vanished camera gives 0.
Vedov::UInt64 CCamera::readUserPrivateData(void* buffer, Vedov::UInt64 length)
{
    KLSDK_LOCK_CAMERA(0)
    return camera->readUserPrivateData(buffer, length);
}

Vedov::UInt64 CCamera::writeUserPrivateData(void const* buffer, Vedov::UInt64 length)
{
    KLSDK_LOCK_CAMERA(0)
    return camera->writeUserPrivateData(buffer, length);
}

}  // namespace GenIVoz
}  // namespace Corvane
