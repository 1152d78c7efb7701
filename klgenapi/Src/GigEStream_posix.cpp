/*
 * Receives a stream's datagrams, with the sender's address and port in host byte order. A receive
 * loop calls receivePathNext repeatedly: a positive result is a byte count, 0 means try again, -1
 * means stop. The socket may be attached after the loop has started. receivePathDestroy must wait
 * until the loop has left, as it frees the record at once.
 */
#include "GigEStream.h"

#include "SockPlatform.h"

#include <atomic>
#include <cstring>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

// Waits in short slices so that a wake is seen within one of them.
struct ReceivePath {
    std::atomic<int> socket{-1};
    // Never reset, so a woken path stays finished.
    std::atomic<bool> woken{false};
};

ReceivePath* receivePathCreate() { return new ReceivePath; }

bool receivePathAttach(ReceivePath* path, int socket)
{
    path->socket = socket;
    return true;
}

int receivePathNext(ReceivePath* path, unsigned char* buffer, unsigned int length, unsigned int* fromIp,
                    unsigned short* fromPort)
{
    if (!path || path->woken)
        return -1;
    int const fd = path->socket;
    // The pause keeps the caller's loop from spinning while there is no socket.
    if (fd < 0 || length == 0) {
        Vedov::CThread::sleep(10);
        return 0;
    }
    bool ready = false, exception = false;
    int const rc = Netkit::Detail::sockWait(fd, false, 100000, ready, exception);
    if (path->woken)
        return -1;
    if (rc < 0) {
        Vedov::CThread::sleep(10);
        return 0;
    }
    if (rc == 0 || !ready)
        return 0;
    Netkit::Detail::RawAddr from = {};
    int const received = Netkit::Detail::sockRecvFrom(fd, reinterpret_cast<char*>(buffer), length, &from);
    if (received <= 0 || from.sa_family != Netkit::Detail::familyIPv4())
        return 0;
    Netkit::Detail::RawAddr4 v4;
    std::memcpy(&v4, &from, sizeof v4);
    // Shifting single bytes works on either byte order: port bytes 0x04 0xD2 give 1234.
    unsigned char const* const ip = reinterpret_cast<unsigned char const*>(&v4.sin_addr.s_addr);
    unsigned char const* const port = reinterpret_cast<unsigned char const*>(&v4.sin_port);
    *fromIp = (static_cast<unsigned int>(ip[0]) << 24) | (static_cast<unsigned int>(ip[1]) << 16) |
              (static_cast<unsigned int>(ip[2]) << 8) | ip[3];
    *fromPort = static_cast<unsigned short>((port[0] << 8) | port[1]);
    return received;
}

void receivePathWake(ReceivePath* path) { path->woken = true; }

void receivePathDestroy(ReceivePath* path) { delete path; }

} // namespace Detail
} // namespace VQGenTL
} // namespace Corvane
