// The simulator's sockets and its single-threaded loop around a Camera.
#pragma once

#include "gvcamsim/Camera.h"

#include <string>
#include <vector>

namespace gvcamsim {

class Server : public Transport {
public:
    // Binds GVCP (0.0.0.0:gvcpPort), the stream, message and TFTP sockets and
    // the control socket (a Unix stream socket at controlPath, when given).
    Server(unsigned streamChannels, const std::string& iface, const std::string& controlPath, uint16_t gvcpPort = 3956);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Serves until the camera is told to quit or stopFlag becomes non-zero.
    void run(Camera& camera, volatile int* stopFlag);

    void setSourceIp(uint32_t ip) { sourceIp_ = ip; }

    void send(const Packet& packet) override;
    uint16_t streamSourcePort(unsigned channel) override;
    bool addAddress(uint32_t ip, uint32_t mask) override;
    uint64_t clockMs() override;

private:
    int openUdp(uint16_t port);
    void serveControlClient(size_t index, Camera& camera, uint64_t nowMs);

    std::string error_;
    std::string iface_;
    std::string controlPath_;
    unsigned ifindex_ = 0;
    uint32_t sourceIp_ = 0;
    int gvcpFd_ = -1, messageFd_ = -1, tftpFd_ = -1, controlFd_ = -1;
    std::vector<int> streamFds_;
    std::vector<int> streamPmtu_;  // the fragment setting each stream socket has, -1 unknown
    struct Client {
        int fd;
        std::string buffer;
    };
    std::vector<Client> clients_;
    Camera* camera_ = nullptr;
};

uint64_t monotonicMs();

}  // namespace gvcamsim
