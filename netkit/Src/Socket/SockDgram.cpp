/*
 * Implements UDP sockets over IPv4 and IPv6, including multicast. Open comes first: it creates the
 * socket, binds it and joins the group when the local address is a multicast one. SetRemote then
 * records a default destination and, for a single peer, also connects the socket; Send can instead
 * take a destination per call. The multicast loop and interface setters need the group that Open
 * recorded. Send, Recv and WriteV return a byte count, 0 when the call would block or was
 * interrupted, and -1 on error.
 */
#include "Netkit/Sock.h"

#include "SockPlatform.h"

#include <cstring>

namespace Corvane {
namespace Netkit {

using namespace Detail;

// Both addresses are heap objects owned by the socket and deleted by the destructor. The remote is
// the default destination for Send; the group is recorded by Open after a successful join.
// m_is_ipv4 follows the family of the last socket Open tried to create.
struct CSockDgram::Internal {
    CSockAddr* m_remote_addr = nullptr;
    CSockAddr* m_group_addr = nullptr;
    bool m_is_ipv4 = true;
};

namespace {
// The kind an address really has: a storage address counts by its text.
unsigned int effectiveKind(CSockAddr const* addr)
{
    unsigned int kind = addr->GetType();
    if (kind == SOCKADDR_TYPE_STORAGE)
        kind = static_cast<CSockAddrStorage const*>(addr)->GetInputType();
    return kind;
}

unsigned short portOf(CSockAddr const* addr)
{
    switch (addr->GetType()) {
    case SOCKADDR_TYPE_IPV4:
        return static_cast<CSockAddrIPv4 const*>(addr)->GetPort();
    case SOCKADDR_TYPE_IPV6:
        return static_cast<CSockAddrIPv6 const*>(addr)->GetPort();
    case SOCKADDR_TYPE_STORAGE:
        return static_cast<CSockAddrStorage const*>(addr)->GetPort();
    default:
        return 0;
    }
}

char* textOf(CSockAddr const* addr, char* buf, unsigned int len)
{
    // Emptied first so that an unknown kind still leaves a terminated string.
    buf[0] = '\0';
    switch (addr->GetType()) {
    case SOCKADDR_TYPE_IPV4:
        return static_cast<CSockAddrIPv4 const*>(addr)->GetIpStr(buf, len);
    case SOCKADDR_TYPE_IPV6:
        return static_cast<CSockAddrIPv6 const*>(addr)->GetIpStr(buf, len);
    case SOCKADDR_TYPE_STORAGE:
        return static_cast<CSockAddrStorage const*>(addr)->GetIpStr(buf, len);
    default:
        return nullptr;
    }
}

int setIntOption(int fd, int level, int option, int value)
{
    return ::setsockopt(fdOf(fd), level, option, reinterpret_cast<char const*>(&value), sizeof value);
}
} // namespace

CSockDgram::CSockDgram() : CSock(-1, SOCK_TYPE_DGRAM), m_internal(new Internal()) {}

// The base destructor runs after this body and closes the descriptor.
CSockDgram::~CSockDgram()
{
    delete m_internal->m_remote_addr;
    delete m_internal->m_group_addr;
    delete m_internal;
}

int CSockDgram::Open(CSockAddr const* local) { return Open(local, false); }

// A null local address gives an unbound IPv4 socket; together with reuse it is refused, since
// there is no address to reuse. Steps that fail after creation return -1 with the descriptor still
// held, so Close, the next Open or the destructor releases it.
int CSockDgram::Open(CSockAddr const* local, bool reuse)
{
    if (reuse && local == nullptr)
        return -1;
    bool ipv4 = local == nullptr || effectiveKind(local) == SOCKADDR_TYPE_IPV4;
    // Reopening replaces the old socket. Its remote and group go with it, because the connection
    // and the membership belonged to the closed descriptor.
    if (m_handle != -1) {
        sockClose(m_handle);
        m_handle = -1;
        delete m_internal->m_remote_addr;
        m_internal->m_remote_addr = nullptr;
        delete m_internal->m_group_addr;
        m_internal->m_group_addr = nullptr;
    }
    m_handle = sockCreate(ipv4 ? AF_INET : AF_INET6, SOCK_DGRAM, 0);
    m_internal->m_is_ipv4 = ipv4;
    if (m_handle == -1) {
        NETKIT_ERROR("CSockDgram", "create socket failed, %s\n.", LastSockErrorText().c_str());
        return -1;
    }
    // Applies the mode remembered by the base class, which is non-blocking unless SetBlockOpt
    // changed it.
    if (set_block_opt() != 0)
        return -1;
    // The buffer sizes are a tuning request: a refusal is logged and the socket is used with the
    // system's sizes.
    if (setIntOption(m_handle, SOL_SOCKET, SO_RCVBUF, 256000) != 0)
        NETKIT_ERROR("CSockDgram", "udp RCVBUF setsockopt failed! %s\n", LastSockErrorText().c_str());
    if (setIntOption(m_handle, SOL_SOCKET, SO_SNDBUF, 256000) != 0)
        NETKIT_ERROR("CSockDgram", "udp SNDBUF setsockopt failed! %s\n", LastSockErrorText().c_str());
    if (local == nullptr)
        return 0;

    bool multicast = false;
    // Keeps the address as the caller gave it. For multicast the bind address becomes the
    // wildcard, and the join below still needs the group.
    sockaddr_in6 localRaw;
    std::memset(&localRaw, 0, sizeof localRaw);
    char text[64];
    unsigned short port = portOf(local);
    int rc;
    if (ipv4) {
        CSockAddrIPv4 bindAddr(0u, 0);
        textOf(local, text, sizeof text);
        local->GetAddr(reinterpret_cast<sockaddr*>(&localRaw));
        unsigned int ip = ntohl(reinterpret_cast<sockaddr_in const*>(&localRaw)->sin_addr.s_addr);
        if (ip >= 0xE0000000u && ip <= 0xEFFFFFFFu) {
            bindAddr.SetIp(0u);
            multicast = true;
        } else {
            bindAddr.SetIp(text);
        }
        bindAddr.SetPort(port);
        // Must be set before bind to have an effect on it. With port 0 the system picks a free
        // port, so there is nothing to share.
        if (reuse && port != 0 && setIntOption(m_handle, SOL_SOCKET, SO_REUSEADDR, 1) != 0) {
            NETKIT_ERROR("CSockDgram", "set reuseaddr failed!, %s\n", LastSockErrorText().c_str());
            return -1;
        }
        sockaddr_in raw;
        bindAddr.GetAddr(reinterpret_cast<sockaddr*>(&raw));
        rc = ::bind(fdOf(m_handle), reinterpret_cast<sockaddr const*>(&raw), sizeof raw);
    } else {
        CSockAddrIPv6 bindAddr;
        textOf(local, text, sizeof text);
        local->GetAddr(reinterpret_cast<sockaddr*>(&localRaw));
        unsigned char const* bytes = reinterpret_cast<unsigned char const*>(&localRaw.sin6_addr);
        // A first byte of 0xFF marks IPv6 multicast, so ff02::1 binds to :: and is joined below,
        // while fe80::1 is bound directly.
        if (bytes[0] == 0xFF) {
            bindAddr.SetIp("::");
            multicast = true;
        } else {
            bindAddr.SetIp(text);
        }
        bindAddr.SetPort(port);
        if (reuse && port != 0 && setIntOption(m_handle, SOL_SOCKET, SO_REUSEADDR, 1) != 0) {
            NETKIT_ERROR("CSockDgram", "set reuseaddr failed!, %s\n", LastSockErrorText().c_str());
            return -1;
        }
        sockaddr_in6 raw;
        bindAddr.GetAddr(reinterpret_cast<sockaddr*>(&raw));
        rc = ::bind(fdOf(m_handle), reinterpret_cast<sockaddr const*>(&raw), sizeof raw);
    }
    if (rc != 0)
        return -1;
    if (multicast) {
        if (ipv4) {
            ip_mreq req;
            std::memset(&req, 0, sizeof req);
            req.imr_multiaddr = reinterpret_cast<sockaddr_in const*>(&localRaw)->sin_addr;
            // INADDR_ANY leaves the choice of interface to the system; SetMulticastIF can later
            // move the membership to a given one.
            req.imr_interface.s_addr = htonl(INADDR_ANY);
            if (::setsockopt(fdOf(m_handle), IPPROTO_IP, IP_ADD_MEMBERSHIP,
                             reinterpret_cast<char const*>(&req), sizeof req) != 0) {
                NETKIT_ERROR("CSockDgram", "IP_ADD_MEMBERSHIP failed, %s\n", LastSockErrorText().c_str());
                return -1;
            }
            // Recorded after the join has succeeded, because SetMulticastLoop and SetMulticastIF
            // take a non-null group as proof of membership.
            m_internal->m_group_addr = new CSockAddrIPv4(*reinterpret_cast<sockaddr_in const*>(&localRaw));
        } else {
            ipv6_mreq req;
            std::memset(&req, 0, sizeof req);
            std::memcpy(&req.ipv6mr_multiaddr, &localRaw.sin6_addr, 16);
            // Interface index 0 selects the system's default interface.
            req.ipv6mr_interface = 0;
            if (::setsockopt(fdOf(m_handle), IPPROTO_IPV6, IPV6_JOIN_GROUP,
                             reinterpret_cast<char const*>(&req), sizeof req) != 0) {
                NETKIT_ERROR("CSockDgram", "IPV6_JOIN_GROUP failed, %s\n", LastSockErrorText().c_str());
                return -1;
            }
            m_internal->m_group_addr = new CSockAddrIPv6(&localRaw);
        }
    }
    return 0;
}

// Replaces the default destination and prepares the socket for it: broadcast permission for
// broadcast addresses, connect for a single peer. The old remote is deleted before the new address
// is examined, so a call that fails on an unusable address leaves no default destination. A null
// argument returns earlier and keeps the old one.
int CSockDgram::SetRemote(CSockAddr const* remote)
{
    if (remote == nullptr) {
        NETKIT_ERROR("CSockDgram", "invalid remote addresst type!\n");
        return -1;
    }
    unsigned int kind = effectiveKind(remote);
    delete m_internal->m_remote_addr;
    m_internal->m_remote_addr = nullptr;
    sockaddr_in6 raw;
    std::memset(&raw, 0, sizeof raw);
    if (remote->GetAddr(reinterpret_cast<sockaddr*>(&raw)) == nullptr) {
        NETKIT_ERROR("CSockDgram", "invalid remote addresst type!\n");
        return -1;
    }
    bool groupOrBroadcast = false;
    if (kind == SOCKADDR_TYPE_IPV4) {
        sockaddr_in const& raw4 = *reinterpret_cast<sockaddr_in const*>(&raw);
        m_internal->m_remote_addr = new CSockAddrIPv4(raw4);
        unsigned int ip = ntohl(raw4.sin_addr.s_addr);
        // Only the limited broadcast and a subnet's .255 address reach many
        // hosts; every other destination is one peer.
        if (ip == 0xFFFFFFFFu || (ip & 0xFFu) == 0xFFu) {
            setIntOption(m_handle, SOL_SOCKET, SO_BROADCAST, 1);
            groupOrBroadcast = true;
        } else if (ip >= 0xE0000000u && ip < 0xF0000000u) {
            // Multicast needs no send permission; the flag is set here just to skip connect.
            groupOrBroadcast = true;
        }
    } else if (kind == SOCKADDR_TYPE_IPV6) {
        m_internal->m_remote_addr = new CSockAddrIPv6(&raw);
        if (reinterpret_cast<unsigned char const*>(&raw.sin6_addr)[0] == 0xFF)
            groupOrBroadcast = true;
    }
    if (m_internal->m_remote_addr == nullptr) {
        NETKIT_ERROR("CSockDgram", "CSockDgram::SetRemote error!\n");
        return -1;
    }
    // Connecting a UDP socket sends nothing; it fixes the peer and makes the system drop datagrams
    // from other sources. For a group or broadcast destination that would discard replies, since
    // these come from each host's own address.
    if (!groupOrBroadcast) {
        SockLen len = static_cast<SockLen>(m_internal->m_remote_addr->GetAddrLen());
        if (::connect(fdOf(m_handle), reinterpret_cast<sockaddr const*>(&raw), len) != 0) {
            int code = sockLastError();
            // On a non-blocking socket these codes do not mean failure, so the socket is kept. Any
            // other code closes it, and Open is needed before further use.
            if (!sockWouldBlock(code) && !sockInProgress(code)) {
                NETKIT_ERROR("CSockDgram", "connect faield! %s\n", LastSockErrorText().c_str());
                Close();
                return -1;
            }
        }
    }
    return 0;
}

// An explicit destination takes precedence over the one from SetRemote; with neither, the call
// fails before reaching the system. A result of 0 means nothing was sent and the caller may try
// again.
int CSockDgram::Send(char const* buf, unsigned int len, CSockAddr const* to)
{
    if (buf == nullptr || len == 0)
        return -1;
    if (to == nullptr)
        to = m_internal->m_remote_addr;
    if (to == nullptr || !to->IsValid())
        return -1;
    // Sized for the larger IPv6 form so either family fits. The length given to sendto comes from
    // the address object, so an IPv4 destination is passed with its own, shorter size.
    sockaddr_in6 raw;
    std::memset(&raw, 0, sizeof raw);
    if (to->GetAddr(reinterpret_cast<sockaddr*>(&raw)) == nullptr)
        return -1;
    auto n = ::sendto(fdOf(m_handle), buf, static_cast<IoLen>(len), kSendFlags,
                      reinterpret_cast<sockaddr const*>(&raw), static_cast<SockLen>(to->GetAddrLen()));
    if (n < 0) {
        int code = sockLastError();
        if (sockInterrupted(code) || sockWouldBlock(code))
            return 0;
        NETKIT_ERROR("CSockDgram", "send to failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return static_cast<int>(n);
}

// Reads one datagram and, if from is given, reports its sender there. A result of 0 can mean no
// data yet, an interrupted call or an empty datagram, and in all three cases from is left
// unchanged.
int CSockDgram::Recv(char* buf, unsigned int len, CSockAddr* from)
{
    if (buf == nullptr || len == 0)
        return -1;
    // Checked before reading, so a bad address object does not cost a datagram. It also lets the
    // default branch below treat the remaining kind as storage.
    if (from != nullptr && (from->GetType() < SOCKADDR_TYPE_IPV4 || from->GetType() > SOCKADDR_TYPE_STORAGE))
        return -1;
    sockaddr_in6 sender;
    std::memset(&sender, 0, sizeof sender);
    SockLen senderLen = sizeof sender;
    int n = sockRecvFrom(m_handle, buf, len, reinterpret_cast<sockaddr*>(&sender), &senderLen);
    if (n < 0) {
        int code = sockLastError();
        if (sockInterrupted(code) || sockWouldBlock(code))
            return 0;
        NETKIT_ERROR("CSockDgram", "recv from failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    if (n >= 1 && from != nullptr) {
        sockaddr const* sa = reinterpret_cast<sockaddr const*>(&sender);
        switch (from->GetType()) {
        case SOCKADDR_TYPE_IPV4:
            if (sa->sa_family == AF_INET) {
                sockaddr_in const* s4 = reinterpret_cast<sockaddr_in const*>(sa);
                CSockAddrIPv4* to = static_cast<CSockAddrIPv4*>(from);
                // Address and port arrive in network order and are converted because these setters
                // are given host order values.
                to->SetIp(static_cast<unsigned int>(ntohl(s4->sin_addr.s_addr)));
                to->SetPort(ntohs(s4->sin_port));
            } else {
                // The payload is still returned to the caller; the sender is merely not reported.
                NETKIT_ERROR("CSockDgram", "a ipv6 address can not put into CSockAddrIPv4!\n");
            }
            break;
        case SOCKADDR_TYPE_IPV6:
            static_cast<CSockAddrIPv6*>(from)->SetAddr(&sender);
            break;
        default:
            static_cast<CSockAddrStorage*>(from)->SetAddr(reinterpret_cast<sockaddr_in const*>(sa));
            break;
        }
    }
    return n;
}

// Gathers several buffers into one write. No destination is passed along, so the call relies on
// the peer fixed by connect in SetRemote, and a missing remote is refused up front.
int CSockDgram::WriteV(iovec const* iov, int count)
{
    if (iov == nullptr || m_internal->m_remote_addr == nullptr)
        return -1;
    int n = sockWriteV(m_handle, iov, count);
    if (n < 0) {
        int code = sockLastError();
        if (sockWouldBlock(code) || sockInterrupted(code))
            return 0;
        NETKIT_ERROR("CSockDgram", "send failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return n;
}

// Controls whether datagrams sent to a group are also delivered on the sending host. The recorded
// group's family selects the protocol level, and without a group the call returns -1.
int CSockDgram::SetMulticastLoop(bool on)
{
    CSockAddr* group = m_internal->m_group_addr;
    if (group == nullptr)
        return -1;
    int value = on ? 1 : 0;
    if (group->GetType() == SOCKADDR_TYPE_IPV4) {
        if (setIntOption(m_handle, IPPROTO_IP, IP_MULTICAST_LOOP, value) != 0) {
            NETKIT_ERROR("CSockDgram", "IP_MULTICAST_LOOP failed, %s\n", LastSockErrorText().c_str());
            return -1;
        }
    } else if (setIntOption(m_handle, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, value) != 0) {
        NETKIT_ERROR("CSockDgram", "IPV6_MULTICAST_LOOP failed, %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return 0;
}

// Limits how many router hops multicast datagrams may travel. The choice rests on the socket's
// family and not on a joined group, so a socket that just sends can use it too. The IPv4 option is
// passed as a single byte, the IPv6 one as an int.
int CSockDgram::SetMulticastTTL(unsigned char ttl)
{
    if (m_internal->m_is_ipv4) {
        if (::setsockopt(fdOf(m_handle), IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<char const*>(&ttl),
                         sizeof ttl) != 0) {
            NETKIT_ERROR("CSockDgram", "IP_MULTICAST_TTL failed, %s\n", LastSockErrorText().c_str());
            return -1;
        }
    } else if (setIntOption(m_handle, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, ttl) != 0) {
        NETKIT_ERROR("CSockDgram", "IP_MULTICAST_HOPS failed, %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return 0;
}

int CSockDgram::SetMulticastIF(char const* ifaddr)
{
    CSockAddr* group = m_internal->m_group_addr;
    if (ifaddr == nullptr || group == nullptr)
        return -1;
    // For an IPv6 group the text is not parsed: interface index 0 returns the choice to the
    // system.
    if (group->GetType() != SOCKADDR_TYPE_IPV4) {
        if (setIntOption(m_handle, IPPROTO_IPV6, IPV6_MULTICAST_IF, 0) != 0) {
            NETKIT_ERROR("CSockDgram", "IPV6_MULTICAST_IF faied, %s\n", LastSockErrorText().c_str());
            return -1;
        }
        return 0;
    }
    unsigned int parsed = inet_addr(ifaddr);
    if (parsed == INADDR_NONE) {
        NETKIT_ERROR("CSockDgram", "inet_addr failed,, %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return SetMulticastIF(static_cast<unsigned int>(ntohl(parsed)));
}

// Moves the group membership to the interface with this host-order IPv4 address and sends
// multicast through it as well. The joined group must be IPv4. The old membership is dropped
// before the new one is added, so a failed add leaves the socket without the one Open made.
int CSockDgram::SetMulticastIF(unsigned int ifaddr)
{
    CSockAddr* group = m_internal->m_group_addr;
    if (group == nullptr)
        return -1;
    sockaddr_in groupRaw;
    std::memset(&groupRaw, 0, sizeof groupRaw);
    group->GetAddr(reinterpret_cast<sockaddr*>(&groupRaw));
    ip_mreq req;
    std::memset(&req, 0, sizeof req);
    req.imr_multiaddr = groupRaw.sin_addr;
    // The drop has to name the same interface value that Open used for the join; its result is not
    // checked.
    req.imr_interface.s_addr = htonl(INADDR_ANY);
    ::setsockopt(fdOf(m_handle), IPPROTO_IP, IP_DROP_MEMBERSHIP, reinterpret_cast<char const*>(&req),
                 sizeof req);
    req.imr_interface.s_addr = htonl(ifaddr);
    if (::setsockopt(fdOf(m_handle), IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<char const*>(&req),
                     sizeof req) != 0) {
        NETKIT_ERROR("CSockDgram", "IP_ADD_MEMBERSHIP failed, %s\n", LastSockErrorText().c_str());
        return -1;
    }
    // Membership governs where group traffic is received; the outgoing interface is a separate
    // option and has to be set on its own.
    in_addr outgoing;
    outgoing.s_addr = htonl(ifaddr);
    if (::setsockopt(fdOf(m_handle), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<char const*>(&outgoing),
                     sizeof outgoing) != 0) {
        NETKIT_ERROR("CSockDgram", "IP_MULTICAST_IF failed, %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return 0;
}

} // namespace Netkit
} // namespace Corvane
