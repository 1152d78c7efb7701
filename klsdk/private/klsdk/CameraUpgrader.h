#pragma once

// One camera's firmware upgrade: the command sequence that makes the camera
// ready, its status word and progress, its upgrade log, the upgrade file's
// folder and path, the TFTP transfer by which a GigE Vision camera fetches
// the file from the host, and the file push through the camera's file window
// for the other buses.

#include "klsdk/TftpSocket.h"

#include "Memory/SharedPtr.h"
#include "Netkit/SockAddr.h"
#include "Vedov/Thread.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace Corvane {
namespace GenIVoz {

struct SUpgradeProgress {
    std::uint32_t status;
    std::uint32_t progress;
};

// The public form of a status word: the low byte is the code, the high byte
// the camera's percentage.
SUpgradeProgress upgradeProgressOf(std::uint16_t statusWord);
// Codes 4, 5 and 9: the upgrade is under way.
bool isUpgradeBusy(std::uint16_t statusWord);

class CInternalCamera;
struct SConnectArg;

// How the upgrade password is folded from the camera's identifier: each of
// the sixteen bytes rotates the accumulator left by `rotate` bits and is
// XORed into its low byte. The values belong to the cameras' handshake, so
// they are settings, never part of the code that uses them.
struct SUpgradePasswordFold {
    std::uint32_t start;
    unsigned int rotate;
};

// The fold in force: the environment's "KLSDK_UPGRADE_FOLD_START" and
// "KLSDK_UPGRADE_FOLD_ROTATE" (decimal or 0x hex) where set, else the
// project's defaults.
SUpgradePasswordFold upgradePasswordFoldSetting();
std::uint32_t upgradePassword(unsigned char const identifier[16], SUpgradePasswordFold const& fold);

class CCameraUpgrader final : public CTftpSocket::ITransfer {
public:
    static unsigned int const kBlockSize = 512;

    // Upgrader of a camera. cameraIp: the GigE Vision camera's address, else
    // empty; serverIp: the address of the card the camera was found on, else
    // empty.
    CCameraUpgrader(Memory::TSharedPtr<CInternalCamera> const& camera, std::string const& cameraIp,
                    std::string const& serverIp, SUpgradePasswordFold const& fold);
    // A transfer without a camera behind it.
    CCameraUpgrader(std::string const& cameraIp, std::string const& serverIp);
    ~CCameraUpgrader();
    CCameraUpgrader(CCameraUpgrader const&) = delete;
    CCameraUpgrader& operator=(CCameraUpgrader const&) = delete;

    // A ".bin" file gives its folder and full path; anything else is taken
    // as the folder.
    void setUpgradeFile(char const* file);
    std::string fileDir() const { return m_fileDir; }
    std::string filePath() const { return m_filePath; }

    std::uint16_t status() const { return m_status; }
    std::string const& cameraIp() const { return m_cameraIp; }
    std::string log();
    bool polling() const { return m_polling; }

    // Connects the camera, proves the host to it, tells a GigE Vision camera
    // where the server is and gives the upgrade command; then starts the
    // file push and the progress polling. False when a step fails (the
    // status code says which).
    bool startUpgrade();
    // One read of the camera's progress register, while polling.
    void updateProgress();
    void onConnectionEvent(SConnectArg const& arg);
    // Waits for the file push of the last start to end.
    void waitFilePush();

    // A request datagram that arrived on the server socket from this camera.
    void onFileRequest(char const* data, unsigned int length, unsigned short port);

    void onDataPacket(char const* data, unsigned int length, char const* senderIp, unsigned short senderPort) override;
    void addLog(char const* format, ...) override;

private:
    class EventLink;

    void pushFile(Vedov::CThreadLite& thread);
    void fail(std::uint16_t code, char const* message, bool disconnect);
    void setCode(std::uint16_t code);
    void beginTransfer(std::string const& name);
    void sendBlock(unsigned int acknowledged);
    void endTransfer();

    // The destructor ends it before anything the push uses goes.
    Vedov::CThreadLite m_pushThread;
    Memory::TSharedPtr<CInternalCamera> m_camera;
    SUpgradePasswordFold m_fold;
    std::string m_cameraIp;
    std::string m_serverIp;
    Netkit::CSockAddrIPv4 m_remote;
    std::uint32_t m_block;
    char m_packet[4 + kBlockSize];
    int m_lastLength;
    bool m_sending;
    std::string m_fileDir;
    std::string m_filePath;
    std::FILE* m_file;
    // The caller, the progress loop, the push and the connection events all
    // change the status.
    std::atomic<std::uint16_t> m_status;
    std::atomic<bool> m_polling;
    // The connection events reach this upgrader through the link, which
    // outlives it in the event lists.
    std::shared_ptr<EventLink> m_link;
    // Network threads deliver requests and acknowledgements concurrently.
    std::mutex m_transferLock;
    std::mutex m_logLock;
    std::string m_log;
    // Last, so that it is the first to go: it waits until no network thread
    // can call into this upgrader any more.
    CTftpSocket m_socket;
};

}  // namespace GenIVoz
}  // namespace Corvane
