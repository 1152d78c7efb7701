/*
 * Serves one upgrade file over TFTP and keeps one upgrader for each camera being upgraded.
 * startServer stores the file name, opens the socket and starts a progress thread; upgradeCamera
 * then files an upgrader under the camera's key and starts it. Requests reaching the socket come
 * back through dispatchRequest, which picks the upgrader by the sender's address, while the thread
 * refreshes progress. One mutex guards the map of upgraders, and stopServer empties it.
 */
#include "klsdk/InternalUpgradeManager.h"
#include "klsdk/InternalCameraImpl.h"

#include "klsdk/InterfaceInfo.h"
#include "klsdk/InternalCamera.h"
#include "klsdk/InternalSystem.h"
#include "klsdk/TftpSocket.h"

#include "Netkit/NetThread.h"
#include "Netkit/SockAddr.h"
#include "Vedov/Thread.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane {
namespace GenIVoz {

namespace {

// The progress register is read this often; the wait is cut into short
// naps so that stopping the server need not sit out a whole period.
int const kProgressPeriodMs = 2000;
// A period of 2000 ms is 100 naps of 20 ms, so a waiting thread notices a stop after about one
// nap.
int const kProgressNapMs = 20;

}  // namespace

// Also the callback target of its own server socket, which is given this object's address; a copy
// would not be the one the socket calls.
class CInternalUpgradeManager::Impl final : public CTftpSocket::IServer {
public:
    explicit Impl(CInternalSystem* system);
    ~Impl();
    Impl(Impl const&) = delete;
    Impl& operator=(Impl const&) = delete;

    bool startServer(char const* file);
    void stopServer();
    // Reads an atomic flag, so no lock is needed.
    bool isStart() const { return m_serverStarted; }
    bool upgradeCamera(Memory::TSharedPtr<CInternalCamera> const& camera);
    SUpgradeProgress getUpgradeProcess(Memory::TSharedPtr<CInternalCamera> const& camera);
    bool getUpgradeLog(Memory::TSharedPtr<CInternalCamera> const& camera, Vedov::CString& log);
    bool isIdle();

    void dispatchRequest(char const* data, unsigned int length, char const* senderIp,
                         unsigned short senderPort) override;

private:
    void progressLoop(Vedov::CThreadLite& thread);
    static std::string keyOf(Memory::TSharedPtr<CInternalCamera> const& camera);

    Vedov::CThreadLite m_progressThread;
    // Owns the upgraders through raw pointers, so whoever takes an entry out must delete it.
    // Guarded by m_mutex.
    std::map<std::string, CCameraUpgrader*> m_upgraders;
    std::mutex m_mutex;
    std::atomic<bool> m_serverStarted;
    std::string m_upgradeFile;
    // May be null; upgradeCamera then uses the process-wide system.
    CInternalSystem* m_system;
    // Whether this manager counts as a user of the network threads.
    bool m_poolHeld;
    Memory::TScopedPtr<CTftpSocket> m_server;
};

// The progress thread is only set up here and first runs in startServer. If the thread pool cannot
// be created, m_poolHeld stays false and the destructor does not give back a pool it never took.
CInternalUpgradeManager::Impl::Impl(CInternalSystem* system)
    : m_progressThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&Impl::progressLoop, this), "upgradeProgressThread",
                       64, 0, 0),
      m_serverStarted(false), m_system(system), m_poolHeld(false)
{
    // A socket joins the network threads when it is made: they come first.
    m_poolHeld = Netkit::CNetThread::CreateThreadPool(4, false) == 0;
    m_server.reset(new CTftpSocket(static_cast<CTftpSocket::IServer*>(this)));
}

// Teardown runs against the order of construction: thread and upgraders, then the socket, and the
// network threads last because the sockets belong to them. The leftover upgraders are deleted
// without the lock, which relies on the progress thread being over and the socket gone.
CInternalUpgradeManager::Impl::~Impl()
{
    if (m_serverStarted)
        stopServer();
    m_server.reset();
    // Upgraders made while the server never ran.
    for (auto& entry : m_upgraders)
        delete entry.second;
    m_upgraders.clear();
    if (m_poolHeld)
        Netkit::CNetThread::DestroyThreadPool();
}

bool CInternalUpgradeManager::Impl::startServer(char const* file)
{
    if (file == nullptr || m_serverStarted)
        return false;
    m_upgradeFile = file;
    Netkit::CSockAddrIPv4 local("0.0.0.0", 69);
    // A failed start keeps the network threads: the server socket and the
    // upgraders' sockets belong to them for the manager's whole life, and a
    // later start must find them.
    if (!m_server->open(&local))
        return false;
    m_serverStarted = true;
    m_progressThread.createThread();
    return true;
}

// The progress thread is ended first and without m_mutex held, because its loop takes that mutex
// and could otherwise never finish.
void CInternalUpgradeManager::Impl::stopServer()
{
    if (!m_progressThread.isThreadOver())
        m_progressThread.destroyThread();
    m_server->close();
    std::map<std::string, CCameraUpgrader*> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap moves ownership to the local map in one step. From here on, status queries and
        // file requests find no upgrader.
        gone.swap(m_upgraders);
    }
    // Outside the lock: an upgrader's end waits for its network callbacks.
    for (auto& entry : gone)
        delete entry.second;
    // Cleared last, so startServer keeps refusing until the old upgraders are gone.
    m_serverStarted = false;
}

std::string CInternalUpgradeManager::Impl::keyOf(Memory::TSharedPtr<CInternalCamera> const& camera)
{
    return camera ? std::string(camera->getKey().c_str()) : std::string();
}

// Allows one upgrade per camera for each run of the server. The entry stays after the upgrade ends
// or fails to start, so a second call for the same camera returns false until stopServer clears
// the map.
bool CInternalUpgradeManager::Impl::upgradeCamera(Memory::TSharedPtr<CInternalCamera> const& camera)
{
    if (!camera)
        return false;
    std::string const key = keyOf(camera);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_upgraders.count(key) != 0)
            return false;
    }
    std::string cameraIp;
    std::string serverIp;
    // For other camera types both addresses stay empty, and dispatchRequest passes over such
    // upgraders.
    if (camera->getType() == CInternalCamera::cameraGigE) {
        Vedov::CString text;
        if (CInternalGigECameraInfo(camera).getIpAddress(text))
            cameraIp = text.c_str();
        CInternalSystem* system = m_system != nullptr ? m_system : CInternalSystem::getInstance();
        Memory::TSharedPtr<CInternalGigEInterfaceInfo> card = system->getGigEInterfaceInfoByCamera(camera);
        if (card && card->getIpAddress(text))
            serverIp = text.c_str();
    }
    CCameraUpgrader* upgrader = new CCameraUpgrader(camera, cameraIp, serverIp, upgradePasswordFoldSetting());
    upgrader->setUpgradeFile(m_upgradeFile.c_str());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Another caller may have made one for this camera meanwhile.
        if (!m_upgraders.emplace(key, upgrader).second) {
            // On a duplicate key emplace leaves the existing entry alone and does not take the raw
            // pointer, so the spare is deleted here.
            delete upgrader;
            return false;
        }
    }
    // The upgrader stays in the map until the server stops, so the pointer
    // holds outside the lock.
    return upgrader->startUpgrade();
}

// A camera without an upgrader is reported as status 0. The status is read under the lock because
// stopServer may take the upgrader away.
SUpgradeProgress CInternalUpgradeManager::Impl::getUpgradeProcess(Memory::TSharedPtr<CInternalCamera> const& camera)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_upgraders.find(keyOf(camera));
    return upgradeProgressOf(it == m_upgraders.end() ? 0 : it->second->status());
}

// Leaves log untouched when it returns false.
bool CInternalUpgradeManager::Impl::getUpgradeLog(Memory::TSharedPtr<CInternalCamera> const& camera,
                                                  Vedov::CString& log)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_upgraders.find(keyOf(camera));
    if (it == m_upgraders.end())
        return false;
    log = it->second->log().c_str();
    return true;
}

// An empty map counts as idle, so this is true before the first upgrade and after stopServer.
bool CInternalUpgradeManager::Impl::isIdle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto const& entry : m_upgraders) {
        if (isUpgradeBusy(entry.second->status()))
            return false;
    }
    return true;
}

// Runs onFileRequest with m_mutex held, so an upgrader must not call back into the manager from
// there. The sender's port is passed along because a TFTP client picks its own. Requests from
// unknown addresses are dropped.
void CInternalUpgradeManager::Impl::dispatchRequest(char const* data, unsigned int length, char const* senderIp,
                                                    unsigned short senderPort)
{
    if (senderIp == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto const& entry : m_upgraders) {
        if (!entry.second->cameraIp().empty() && entry.second->cameraIp() == senderIp) {
            entry.second->onFileRequest(data, length, senderPort);
            return;
        }
    }
}

// The lock covers just the round of updates and is free during the wait, so other calls are held
// up only while upgraders are being polled.
void CInternalUpgradeManager::Impl::progressLoop(Vedov::CThreadLite& thread)
{
    while (thread.looping()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto const& entry : m_upgraders)
                entry.second->updateProgress();
        }
        for (int waited = 0; waited < kProgressPeriodMs && thread.looping(); waited += kProgressNapMs)
            Vedov::CThread::sleep(kProgressNapMs);
    }
}

// Passing null puts off the choice of system until upgradeCamera needs it, so making a manager
// does not start the transport stack.
CInternalUpgradeManager::CInternalUpgradeManager() : m_impl(new Impl(nullptr)) {}

CInternalUpgradeManager::CInternalUpgradeManager(CInternalSystem* system) : m_impl(new Impl(system)) {}

CInternalUpgradeManager::~CInternalUpgradeManager() {}

bool CInternalUpgradeManager::startServer(char const* file) { return m_impl->startServer(file); }

void CInternalUpgradeManager::stopServer() { m_impl->stopServer(); }

bool CInternalUpgradeManager::isStart() { return m_impl->isStart(); }

bool CInternalUpgradeManager::upgradeCamera(Memory::TSharedPtr<CInternalCamera> const& camera)
{
    return m_impl->upgradeCamera(camera);
}

SUpgradeProgress CInternalUpgradeManager::getUpgradeProcess(Memory::TSharedPtr<CInternalCamera> const& camera)
{
    return m_impl->getUpgradeProcess(camera);
}

bool CInternalUpgradeManager::getUpgradeLog(Memory::TSharedPtr<CInternalCamera> const& camera, Vedov::CString& log)
{
    return m_impl->getUpgradeLog(camera, log);
}

bool CInternalUpgradeManager::isIdle() { return m_impl->isIdle(); }

}  // namespace GenIVoz
}  // namespace Corvane
