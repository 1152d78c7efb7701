// The readiness wait on Windows: select with sets sized for 4096 sockets.

#ifndef FD_SETSIZE
#define FD_SETSIZE 4096
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>

#include "Multiplexer.h"

namespace Corvane {
namespace Netkit {
namespace Detail {

static_assert(FD_SETSIZE >= CFdSet::kCapacity, "descriptor sets must hold every registered socket");

struct SelectWork {
    fd_set sets[3];
};

SelectWork* selectWorkNew() { return new SelectWork; }

void selectWorkDelete(SelectWork* work) { delete work; }

int selectWait(SelectWork* work, CFdSet const& read, CFdSet const& write, CFdSet const& except,
               std::vector<ReadyFd>& ready)
{
    ready.clear();
    CFdSet const* sets[3] = {&read, &write, &except};
    for (int s = 0; s < 3; ++s) {
        fd_set& set = work->sets[s];
        set.fd_count = 0;
        for (int i = 0; i < sets[s]->Count(); ++i)
            set.fd_array[set.fd_count++] = static_cast<SOCKET>(sets[s]->Fds()[i]);
    }
    int rc = ::select(0, &work->sets[0], &work->sets[1], &work->sets[2], nullptr);
    if (rc == SOCKET_ERROR)
        return -1;
    // One entry per descriptor, in the order the sets were given.
    for (int s = 0; s < 3; ++s) {
        fd_set const& set = work->sets[s];
        for (u_int i = 0; i < set.fd_count; ++i) {
            int fd = static_cast<int>(set.fd_array[i]);
            ReadyFd* entry = nullptr;
            for (ReadyFd& r : ready)
                if (r.fd == fd)
                    entry = &r;
            if (entry == nullptr) {
                ready.push_back(ReadyFd{fd, false, false, false});
                entry = &ready.back();
            }
            if (s == 0)
                entry->read = true;
            else if (s == 1)
                entry->write = true;
            else
                entry->except = true;
        }
    }
    return static_cast<int>(ready.size());
}

bool readableNow(int fd)
{
    // Bytes waiting, asked without a readiness wait: a select of its own
    // beside the pool's running one left Wine's running wait unwoken.
    u_long waiting = 0;
    return ::ioctlsocket(static_cast<SOCKET>(fd), FIONREAD, &waiting) == 0 && waiting > 0;
}

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
