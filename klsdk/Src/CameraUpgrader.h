#pragma once

// One camera's firmware upgrade: its status word, its upgrade log, the
// upgrade file's folder and path, and the TFTP transfer by which a GigE
// Vision camera fetches the file from the host.

#include "TftpSocket.h"

#include "Netkit/SockAddr.h"

#include <cstdint>
#include <cstdio>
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

class CCameraUpgrader final : public CTftpSocket::ITransfer {
public:
    static unsigned int const kBlockSize = 512;

    // cameraIp: the GigE Vision camera's address, else empty; serverIp: the
    // address of the card the camera was found on, else empty.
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

    // A request datagram that arrived on the server socket from this camera.
    void onFileRequest(char const* data, unsigned int length, unsigned short port);

    void onDataPacket(char const* data, unsigned int length, char const* senderIp,
                      unsigned short senderPort) override;
    void addLog(char const* format, ...) override;

private:
    void beginTransfer(std::string const& name);
    void sendBlock(unsigned int acknowledged);
    void endTransfer();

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
    std::uint16_t m_status;
    // Network threads deliver requests and acknowledgements concurrently.
    std::mutex m_transferLock;
    std::mutex m_logLock;
    std::string m_log;
    // Last, so that it is the first to go: it waits until no network thread
    // can call into this upgrader any more.
    CTftpSocket m_socket;
};

} // namespace GenIVoz
} // namespace Corvane
