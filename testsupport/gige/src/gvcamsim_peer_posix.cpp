/*
 * Runs the simulator's own ctl command through a shell to talk to it, and uses plain system calls
 * to probe packet sockets and send an empty UDP datagram. Each call opens and closes what it
 * needs, so no order is required.
 */
#include "gigetest/gvcamsim_peer.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace GvcamsimPeer {

bool canControl() { return present() && !env("GVCAMSIM").empty() && !env("GVCAMSIM_CTL").empty(); }

std::string ctl(std::string const& line)
{
    if (!canControl())
        return "";
    std::string command = "'" + env("GVCAMSIM") + "' ctl '" + env("GVCAMSIM_CTL") + "' '" + line + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    // "ok 12" comes back as "12"; a bare "ok" or any other answer is returned unchanged.
    if (out.compare(0, 3, "ok ") == 0)
        out = out.substr(3);
    return out;
}

bool mayOpenPacketSockets()
{
#if defined(__linux__)
    // Linux grants this socket only with CAP_NET_RAW, so opening one is the test itself.
    int const fd = socket(AF_PACKET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
#else
    return false;
#endif
}

int packetSockets()
{
    // Lists the packet sockets of this process's network namespace, one per line.
    FILE* f = std::fopen("/proc/net/packet", "r");
    if (!f)
        return -1;
    int lines = 0;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f))
        ++lines;
    std::fclose(f);
    // The first line names the columns.
    return lines > 0 ? lines - 1 : 0;
}

bool sendEmptyDatagram(char const* ip, std::uint16_t port)
{
    int const fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // For an empty datagram, sendto returns 0 on success and -1 on failure.
    bool sent = inet_pton(AF_INET, ip, &to.sin_addr) == 1 &&
                sendto(fd, "", 0, 0, reinterpret_cast<sockaddr const*>(&to), sizeof to) == 0;
    close(fd);
    return sent;
}

}  // namespace GvcamsimPeer
