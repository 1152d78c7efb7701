#include "GigEStream.h"

#include "SockPlatform.h"

#include <atomic>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

// Waits in short slices so that a wake is seen within one of them.
struct ReceivePath {
    std::atomic<int> socket{-1};
    std::atomic<bool> woken{false};
};

ReceivePath* receivePathCreate() { return new ReceivePath; }

bool receivePathAttach(ReceivePath* path, int socket)
{
    path->socket = socket;
    return true;
}

int receivePathNext(ReceivePath* path, unsigned char* buffer, unsigned int length)
{
    if (!path || path->woken)
        return -1;
    int const fd = path->socket;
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
    int const received = Netkit::Detail::sockRecvFrom(fd, reinterpret_cast<char*>(buffer), length, nullptr);
    return received > 0 ? received : 0;
}

void receivePathWake(ReceivePath* path) { path->woken = true; }

void receivePathDestroy(ReceivePath* path) { delete path; }

} // namespace Detail
} // namespace VQGenTL
} // namespace Corvane
