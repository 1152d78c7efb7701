// Socket options by their platform names, and the two calls that set and
// read them: included by exactly one file of each build, its platform's
// socket file, after that file's own socket headers (both platforms spell
// the names alike). The file supplies rawSetOption and rawGetOption.
#pragma once

#include "Netkit/SockPlatform.h"

namespace Corvane {
namespace Netkit {
namespace Detail {

int rawSetOption(int fd, int level, int name, int value);
int rawGetOption(int fd, int level, int name, int& value);

namespace {
bool optionOf(SockOption option, int& level, int& name)
{
    switch (option) {
    case kRecvBuf:
        level = SOL_SOCKET;
        name = SO_RCVBUF;
        return true;
    case kSendBuf:
        level = SOL_SOCKET;
        name = SO_SNDBUF;
        return true;
    case kReuseAddr:
        level = SOL_SOCKET;
        name = SO_REUSEADDR;
        return true;
    case kBroadcast:
        level = SOL_SOCKET;
        name = SO_BROADCAST;
        return true;
    case kKeepAlive:
        level = SOL_SOCKET;
        name = SO_KEEPALIVE;
        return true;
    case kNoDelay:
        level = IPPROTO_TCP;
        name = TCP_NODELAY;
        return true;
    case kPendingError:
        level = SOL_SOCKET;
        name = SO_ERROR;
        return true;
    case kMulticastLoop4:
        level = IPPROTO_IP;
        name = IP_MULTICAST_LOOP;
        return true;
    case kMulticastLoop6:
        level = IPPROTO_IPV6;
        name = IPV6_MULTICAST_LOOP;
        return true;
    case kMulticastHops6:
        level = IPPROTO_IPV6;
        name = IPV6_MULTICAST_HOPS;
        return true;
    case kMulticastIf6:
        level = IPPROTO_IPV6;
        name = IPV6_MULTICAST_IF;
        return true;
    }
    return false;
}
}  // namespace

int sockSetInt(int fd, SockOption option, int value)
{
    int level = 0;
    int name = 0;
    if (!optionOf(option, level, name))
        return -1;
    return rawSetOption(fd, level, name, value);
}

int sockGetInt(int fd, SockOption option, int& value)
{
    int level = 0;
    int name = 0;
    value = 0;
    if (!optionOf(option, level, name))
        return -1;
    return rawGetOption(fd, level, name, value);
}

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
