#include "gigetest/gvcamsim_peer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace GvcamsimPeer {

// Under Wine the simulator's control socket is a Unix socket out of reach;
// the counting checks run in the native build.
bool canControl() { return false; }
std::string ctl(std::string const&) { return ""; }
bool mayOpenPacketSockets() { return false; }
int packetSockets() { return -1; }

bool sendEmptyDatagram(char const* ip, std::uint16_t port)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    SOCKET const s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    bool sent = false;
    if (s != INVALID_SOCKET) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        sent = inet_pton(AF_INET, ip, &to.sin_addr) == 1 &&
               sendto(s, "", 0, 0, reinterpret_cast<sockaddr const*>(&to), sizeof to) == 0;
        closesocket(s);
    }
    WSACleanup();
    return sent;
}

}  // namespace GvcamsimPeer
