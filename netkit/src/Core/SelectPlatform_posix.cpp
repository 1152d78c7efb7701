// The readiness wait on POSIX systems: poll, which has no limit on the
// descriptor value (an fd_set cannot hold descriptors from 1024 on).

#include "Multiplexer.h"

#include <cerrno>
#include <poll.h>
#include <unordered_map>

namespace Corvane {
namespace Netkit {
namespace Detail {

struct SelectWork {
    std::vector<pollfd> fds;
    std::unordered_map<int, std::size_t> slot;
};

SelectWork* selectWorkNew() { return new SelectWork; }

void selectWorkDelete(SelectWork* work) { delete work; }

int selectWait(SelectWork* work, CFdSet const& read, CFdSet const& write, CFdSet const& except,
               std::vector<ReadyFd>& ready)
{
    ready.clear();
    work->fds.clear();
    work->slot.clear();
    CFdSet const* sets[3] = {&read, &write, &except};
    short const wanted[3] = {POLLIN, POLLOUT, POLLPRI};
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < sets[s]->Count(); ++i) {
            int fd = sets[s]->Fds()[i];
            auto it = work->slot.find(fd);
            if (it == work->slot.end()) {
                work->slot.emplace(fd, work->fds.size());
                work->fds.push_back(pollfd{fd, wanted[s], 0});
            } else {
                work->fds[it->second].events = static_cast<short>(work->fds[it->second].events | wanted[s]);
            }
        }
    }
    int rc;
    do
        rc = ::poll(work->fds.data(), static_cast<nfds_t>(work->fds.size()), -1);
    while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return -1;
    for (pollfd const& p : work->fds) {
        if (p.revents == 0)
            continue;
        ReadyFd r{p.fd, false, false, false};
        // Errors and hang-ups show as readiness of what the socket waits
        // for, as select reports them: the next call on it tells what
        // happened.
        short trouble = static_cast<short>(POLLERR | POLLHUP | POLLNVAL);
        bool bad = (p.revents & trouble) != 0;
        r.read = (p.events & POLLIN) != 0 && ((p.revents & POLLIN) != 0 || bad);
        r.write = (p.events & POLLOUT) != 0 && ((p.revents & POLLOUT) != 0 || bad);
        r.except = (p.events & POLLPRI) != 0 && ((p.revents & POLLPRI) != 0 || (bad && !r.read && !r.write));
        if (r.read || r.write || r.except)
            ready.push_back(r);
    }
    return static_cast<int>(ready.size());
}

bool readableNow(int fd)
{
    pollfd p{fd, POLLIN, 0};
    int rc;
    do
        rc = ::poll(&p, 1, 0);
    while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
