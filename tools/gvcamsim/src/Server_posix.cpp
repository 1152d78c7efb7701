/*
 * Connects a simulated camera to real sockets and real time. The constructor opens the UDP sockets
 * and the optional Unix control socket, and records any failure in error_. run then loops on one
 * thread: it ticks the Camera, polls until the next deadline, and hands over datagrams and text
 * commands. Packets go the other way through send, which picks the socket from the packet's route.
 * Times given to the camera are monotonic milliseconds, and kernel arrival stamps are converted to
 * that clock.
 */
#include "gvcamsim/Server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace gvcamsim {

// Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345. Setting the wall clock does
// not move this clock, so deadlines computed from it stay valid.
uint64_t monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Returns a bound descriptor that the caller owns, or -1 with nothing left open. Port 0 lets the
// kernel choose a free port, which streamSourcePort can read back later.
int Server::openUdp(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    int big = 4 << 20;
    // A request for 4194304 bytes that the kernel may cut to its own limit. The result is not
    // checked because a smaller buffer still works; send retries when it runs full.
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

Server::Server(unsigned streamChannels, const std::string& iface, const std::string& controlPath, uint16_t gvcpPort)
    : iface_(iface), controlPath_(controlPath)
{
    if (!iface_.empty()) {
        // Index 0 is never a real interface, so it serves as the failure value.
        ifindex_ = if_nametoindex(iface_.c_str());
        if (ifindex_ == 0) {
            error_ = "no interface " + iface_;
            return;
        }
    }
    gvcpFd_ = openUdp(gvcpPort);
    // Requests carry when they reached the socket: a simulator kept from
    // running by a busy machine knows how late it answers them.
    int one = 1;
    if (gvcpFd_ >= 0)
        setsockopt(gvcpFd_, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    messageFd_ = openUdp(0);
    tftpFd_ = openUdp(0);
    // A failed open is stored as -1 rather than skipped, so that the position in streamFds_ stays
    // equal to the channel number.
    for (unsigned i = 0; i < streamChannels; ++i)
        streamFds_.push_back(openUdp(0));
    if (gvcpFd_ < 0 || messageFd_ < 0 || tftpFd_ < 0) {
        error_ = std::string("cannot bind the UDP sockets: ") + std::strerror(errno);
        return;
    }
    for (int fd : streamFds_)
        if (fd < 0)
            error_ = "cannot bind a stream socket";
    if (!controlPath_.empty()) {
        controlFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un u{};
        u.sun_family = AF_UNIX;
        // A path exactly as long as sun_path is refused too, because the copy below also needs
        // room for the terminating zero.
        if (controlPath_.size() >= sizeof u.sun_path) {
            error_ = "control path too long";
            return;
        }
        std::strcpy(u.sun_path, controlPath_.c_str());
        // A socket file left by an earlier run would make bind fail with "address in use".
        unlink(controlPath_.c_str());
        if (controlFd_ < 0 || bind(controlFd_, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0 ||
            listen(controlFd_, 8) != 0) {
            error_ = "cannot open the control socket " + controlPath_;
        }
    }
}

Server::~Server()
{
    for (int fd : {gvcpFd_, messageFd_, tftpFd_, controlFd_})
        if (fd >= 0)
            close(fd);
    for (int fd : streamFds_)
        if (fd >= 0)
            close(fd);
    for (auto& c : clients_)
        close(c.fd);
    // Closing a Unix socket leaves its name in the file system, so the path is removed separately.
    if (controlFd_ >= 0)
        unlink(controlPath_.c_str());
}

uint64_t Server::clockMs() { return monotonicMs(); }

// When a datagram received with its kernel time stamp (the realtime clock)
// reached the socket, on the monotonic clock of nowMs (0: no stamp).
static uint64_t arrivalMs(const msghdr& m, uint64_t nowMs)
{
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&m), c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS)
            continue;
        timespec stamp{}, real{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        clock_gettime(CLOCK_REALTIME, &real);
        // The seconds are subtracted before scaling, and a negative nanosecond part corrects
        // itself. With the stamp at 10.998 s and the clock at 11.003 s this is 1000000000 -
        // 995000000 = 5000000 ns, so 5 ms ago; with nowMs 70000 the arrival is 69995.
        const int64_t agoNs = (static_cast<int64_t>(real.tv_sec) - stamp.tv_sec) * 1000000000 +
                              (static_cast<int64_t>(real.tv_nsec) - stamp.tv_nsec);
        // A realtime clock set back after the stamp gives a negative age, which counts as just
        // arrived.
        const uint64_t agoMs = agoNs > 0 ? static_cast<uint64_t>(agoNs) / 1000000u : 0u;
        return agoMs < nowMs ? nowMs - agoMs : 0;
    }
    return 0;
}

// Asks the kernel for the bound port, since stream sockets are opened on port 0. Returns 0 for an
// unknown channel or one whose socket did not open.
uint16_t Server::streamSourcePort(unsigned channel)
{
    if (channel >= streamFds_.size() || streamFds_[channel] < 0)
        return 0;
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(streamFds_[channel], reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

void Server::send(const Packet& p)
{
    int fd = gvcpFd_;
    switch (p.via) {
    case Via::Control: fd = gvcpFd_; break;
    case Via::Message: fd = messageFd_; break;
    case Via::Tftp: fd = tftpFd_; break;
    case Via::Stream: fd = p.channel < streamFds_.size() ? streamFds_[p.channel] : -1; break;
    }
    if (fd < 0)
        return;
    if (p.via == Via::Stream) {
        int pmtu = p.dontFragment ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
        // -1 matches neither mode, so the first packet of each channel sets the option. After that
        // the system call is made only when dontFragment changes. Indexing by channel is in range
        // here because a channel past the end got fd -1 and returned above.
        if (streamPmtu_.size() < streamFds_.size())
            streamPmtu_.assign(streamFds_.size(), -1);
        if (streamPmtu_[p.channel] != pmtu) {
            setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu);
            streamPmtu_[p.channel] = pmtu;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(p.to.port);
    to.sin_addr.s_addr = htonl(p.to.ip);
    iovec iov{const_cast<uint8_t*>(p.data.data()), p.data.size()};
    // Every datagram leaves from the camera's current address, also after
    // a forced address joined the interface.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr m{};
    m.msg_name = &to;
    m.msg_namelen = sizeof to;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // A broadcast names its interface explicitly; index 0 leaves the choice to the routing table.
    info.ipi_ifindex = static_cast<int>(p.broadcast ? ifindex_ : 0);
    // camera_ is set only while run is active, so the address is read anew for each packet then,
    // and sourceIp_ is used otherwise.
    info.ipi_spec_dst.s_addr = htonl(camera_ ? camera_->ip() : sourceIp_);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    // Only a full queue is retried, up to 50 times with 1 ms pauses. After that, or on any other
    // error, the packet is dropped without notice, as UDP allows.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (sendmsg(fd, &m, 0) >= 0)
            return;
        if (errno != ENOBUFS && errno != EAGAIN)
            return;
        usleep(1000);  // a burst filled the device queue
    }
}

bool Server::addAddress(uint32_t ip, uint32_t mask)
{
    if (iface_.empty())
        return false;
    int prefix = 0;
    while (prefix < 32 && (mask & (0x80000000u >> prefix)))
        ++prefix;
    std::string addr = ipText(ip) + "/" + std::to_string(prefix);
    const char* argv[] = {"ip", "addr", "add", addr.c_str(), "dev", iface_.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An address the interface already has is fine.
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2);
}

// Reads once from a client that poll reported and answers each complete line with one reply line.
// End of stream or an error removes the client, which shifts the indexes of those after it.
void Server::serveControlClient(size_t index, Camera& camera, uint64_t nowMs)
{
    char buf[4096];
    ssize_t n = read(clients_[index].fd, buf, sizeof buf);
    if (n <= 0) {
        close(clients_[index].fd);
        clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }
    std::string& b = clients_[index].buffer;
    b.append(buf, static_cast<size_t>(n));
    size_t eol;
    // A stream keeps no message borders, so the unfinished tail waits in the buffer. Reads of "ab"
    // and then "c\nde" run the command "abc" and keep "de".
    while ((eol = b.find('\n')) != std::string::npos) {
        std::string line = b.substr(0, eol);
        b.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string reply = camera.command(line, nowMs) + "\n";
        ssize_t w = write(clients_[index].fd, reply.data(), reply.size());
        (void)w;
    }
}

void Server::run(Camera& camera, volatile int* stopFlag)
{
    camera_ = &camera;
    std::vector<uint8_t> buf(65536);
    while (!camera.quitRequested() && !(stopFlag && *stopFlag)) {
        uint64_t now = monotonicMs();
        uint64_t next = camera.tick(now);
        // The tick may have taken time itself, so the wait is measured from a new reading.
        now = monotonicMs();
        // Waits are capped at 200 ms so that the stop flag is seen soon even when nothing is due:
        // a deadline 12 ms away waits 12, one 1500 ms away waits 200. A deadline already past must
        // give 0, since the unsigned subtraction would wrap.
        int timeout = next == UINT64_MAX ? 200
                      : next <= now      ? 0
                                         : static_cast<int>(std::min<uint64_t>(next - now, 200));

        std::vector<pollfd> fds;
        fds.push_back({gvcpFd_, POLLIN, 0});
        fds.push_back({messageFd_, POLLIN, 0});
        fds.push_back({tftpFd_, POLLIN, 0});
        // poll ignores negative descriptors and reports no events for them, so a stream socket
        // that failed to open does no harm here.
        for (int fd : streamFds_)
            fds.push_back({fd, POLLIN, 0});
        const size_t firstControl = fds.size();
        if (controlFd_ >= 0)
            fds.push_back({controlFd_, POLLIN, 0});
        const size_t firstClient = fds.size();
        for (auto& c : clients_)
            fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            // A signal goes back to the loop condition, so a handler that sets the stop flag ends
            // the loop at once.
            if (errno == EINTR)
                continue;
            break;
        }
        now = monotonicMs();
        for (size_t i = 0; i < firstControl; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            // Everything waiting is taken (up to a bound), as a camera's own
            // stack would: one datagram a turn lets requests pile up behind
            // a busy or starved simulator, so that answers come late, and
            // then not at all once the socket overflows.
            for (int taken = 0; taken < 256; ++taken) {
                sockaddr_in from{};
                iovec iov{buf.data(), buf.size()};
                alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
                msghdr m{};
                m.msg_name = &from;
                m.msg_namelen = sizeof from;
                m.msg_iov = &iov;
                m.msg_iovlen = 1;
                m.msg_control = control;
                m.msg_controllen = sizeof control;
                // The sockets are blocking, so MSG_DONTWAIT is what ends this loop once the queue
                // is empty. A result of 0 is a valid empty datagram and is passed on.
                ssize_t n = recvmsg(fds[i].fd, &m, MSG_DONTWAIT);
                if (n < 0)
                    break;
                Endpoint e{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
                // The arrival time needs a fresh monotonic reading, because arrivalMs reads the
                // realtime clock at that same moment. Using now would count the time spent on
                // earlier datagrams as extra age.
                if (fds[i].fd == gvcpFd_)
                    camera.onGvcp(buf.data(), static_cast<size_t>(n), e, now, arrivalMs(m, monotonicMs()));
                else if (fds[i].fd == messageFd_)
                    camera.onMessageChannel(buf.data(), static_cast<size_t>(n), e, now);
                else if (fds[i].fd == tftpFd_)
                    camera.onTftp(buf.data(), static_cast<size_t>(n), e, now);
                // Datagrams to a stream socket (the host's firewall opener) need no answer.
            }
        }
        // Goes from last to first because serving a client may erase it. Only clients already
        // visited shift then, so i - firstClient still names the right one.
        for (size_t i = fds.size(); i-- > firstClient;) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                serveControlClient(i - firstClient, camera, now);
        }
        if (controlFd_ >= 0 && (fds[firstControl].revents & POLLIN)) {
            // A new client is first polled in the next turn, when fds is built again.
            int c = accept4(controlFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                clients_.push_back(Client{c, std::string()});
        }
    }
    // The camera belongs to the caller and may be gone after run returns, so send must not reach
    // it any more.
    camera_ = nullptr;
}

}  // namespace gvcamsim
