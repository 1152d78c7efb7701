/*
 * Implements a datagram socket that talks to one peer, a broadcast address or a multicast group.
 * Open creates the socket, binds it and joins a group if the local address is one; SetRemote then
 * fixes the default destination and connects to it when it is a single host. Send, Recv and WriteV
 * return a byte count, 0 when the call should be tried again and -1 on failure. The remote and
 * group addresses are private copies, which Open drops when it reopens the socket. The multicast
 * loop and interface setters need the group that Open joined.
 */
#include "Netkit/Sock.h"

#include "Netkit/SockPlatform.h"

#include <cstring>

namespace Corvane {
namespace Netkit {

using namespace Detail;

struct CSockDgram::Internal {
    // Owned copy, built by SetRemote; WriteV refuses to run without it.
    CSockAddr* m_remote_addr = nullptr;
    // Owned; set just after Open has joined a group, so null tells the multicast setters that
    // there is none.
    CSockAddr* m_group_addr = nullptr;
    bool m_is_ipv4 = true;
};

namespace {
// The kind an address really has: a storage address counts by its text.
unsigned int effectiveKind(CSockAddr const* addr)
{
    unsigned int kind = addr->GetType();
    // A storage object that is not valid yields 0 here, which SetRemote turns into an error.
    if (kind == SOCKADDR_TYPE_STORAGE)
        kind = static_cast<CSockAddrStorage const*>(addr)->GetInputType();
    return kind;
}

unsigned short portOf(CSockAddr const* addr)
{
    switch (addr->GetType()) {
    case SOCKADDR_TYPE_IPV4: return static_cast<CSockAddrIPv4 const*>(addr)->GetPort();
    case SOCKADDR_TYPE_IPV6: return static_cast<CSockAddrIPv6 const*>(addr)->GetPort();
    case SOCKADDR_TYPE_STORAGE: return static_cast<CSockAddrStorage const*>(addr)->GetPort();
    default: return 0;
    }
}

char* textOf(CSockAddr const* addr, char* buf, unsigned int len)
{
    buf[0] = '\0';
    switch (addr->GetType()) {
    case SOCKADDR_TYPE_IPV4: return static_cast<CSockAddrIPv4 const*>(addr)->GetIpStr(buf, len);
    case SOCKADDR_TYPE_IPV6: return static_cast<CSockAddrIPv6 const*>(addr)->GetIpStr(buf, len);
    case SOCKADDR_TYPE_STORAGE: return static_cast<CSockAddrStorage const*>(addr)->GetIpStr(buf, len);
    default: return nullptr;
    }
}

}  // namespace

CSockDgram::CSockDgram() : CSock(-1, SOCK_TYPE_DGRAM), m_internal(new Internal()) {}

// The base destructor closes the handle after this body has run.
CSockDgram::~CSockDgram()
{
    delete m_internal->m_remote_addr;
    delete m_internal->m_group_addr;
    delete m_internal;
}

int CSockDgram::Open(CSockAddr const* local) { return Open(local, false); }

// A null local gives an unbound IPv4 socket, and is refused with reuse because there is no port to
// share. Reopening first closes the old handle and forgets the remote and the group. A failure
// after the socket has been created leaves the handle set; Close, the next Open or the destructor
// releases it.
int CSockDgram::Open(CSockAddr const* local, bool reuse)
{
    if (reuse && local == nullptr)
        return -1;
    bool ipv4 = local == nullptr || effectiveKind(local) == SOCKADDR_TYPE_IPV4;
    if (m_handle != -1) {
        sockClose(m_handle);
        m_handle = -1;
        delete m_internal->m_remote_addr;
        m_internal->m_remote_addr = nullptr;
        delete m_internal->m_group_addr;
        m_internal->m_group_addr = nullptr;
    }
    m_handle = sockCreate(ipv4 ? familyIPv4() : familyIPv6(), kDatagramSocket);
    m_internal->m_is_ipv4 = ipv4;
    if (m_handle == -1) {
        NETKIT_ERROR("CSockDgram", "create socket failed, %s\n.", LastSockErrorText().c_str());
        return -1;
    }
    if (set_block_opt() != 0)
        return -1;
    // A refused buffer size is just logged, as the socket still works with the system's own size.
    if (sockSetInt(m_handle, kRecvBuf, 256000) != 0)
        NETKIT_ERROR("CSockDgram", "udp RCVBUF setsockopt failed! %s\n", LastSockErrorText().c_str());
    if (sockSetInt(m_handle, kSendBuf, 256000) != 0)
        NETKIT_ERROR("CSockDgram", "udp SNDBUF setsockopt failed! %s\n", LastSockErrorText().c_str());
    if (local == nullptr)
        return 0;

    bool multicast = false;
    // Sized for IPv6, the larger of the two, so it can take either family's structure.
    RawAddr6 localRaw;
    std::memset(&localRaw, 0, sizeof localRaw);
    char text[64];
    unsigned short port = portOf(local);
    int rc;
    if (ipv4) {
        CSockAddrIPv4 bindAddr(0u, 0);
        textOf(local, text, sizeof text);
        local->GetAddr(reinterpret_cast<sockaddr*>(&localRaw));
        unsigned int ip = netToHost32(reinterpret_cast<RawAddr4 const*>(&localRaw)->sin_addr.s_addr);
        if (ip >= 0xE0000000u && ip <= 0xEFFFFFFFu) {
            // A group is not an address of this host, so the socket binds to the wildcard with the
            // group's port and joins the group further down.
            bindAddr.SetIp(0u);
            multicast = true;
        } else {
            bindAddr.SetIp(text);
        }
        bindAddr.SetPort(port);
        // Must come before the bind to have an effect. Port 0 asks the system for a free port, so
        // there is nothing to share.
        if (reuse && port != 0 && sockSetInt(m_handle, kReuseAddr, 1) != 0) {
            NETKIT_ERROR("CSockDgram", "set reuseaddr failed!, %s\n", LastSockErrorText().c_str());
            return -1;
        }
        RawAddr4 raw;
        bindAddr.GetAddr(reinterpret_cast<sockaddr*>(&raw));
        // The -1 sends a group straight to the plain bind; for other addresses that bind runs only
        // if sockBindCard4 fails.
        rc = multicast ? -1 : sockBindCard4(m_handle, &raw);
        if (rc != 0)
            rc = sockBind(m_handle, &raw, sizeof raw);
    } else {
        CSockAddrIPv6 bindAddr;
        textOf(local, text, sizeof text);
        local->GetAddr(reinterpret_cast<sockaddr*>(&localRaw));
        unsigned char const* bytes = localRaw.sin6_addr.s6_addr;
        // IPv6 multicast addresses start with 0xFF, as in ff02::1.
        if (bytes[0] == 0xFF) {
            bindAddr.SetIp("::");
            multicast = true;
        } else {
            bindAddr.SetIp(text);
        }
        bindAddr.SetPort(port);
        if (reuse && port != 0 && sockSetInt(m_handle, kReuseAddr, 1) != 0) {
            NETKIT_ERROR("CSockDgram", "set reuseaddr failed!, %s\n", LastSockErrorText().c_str());
            return -1;
        }
        RawAddr6 raw;
        bindAddr.GetAddr(reinterpret_cast<sockaddr*>(&raw));
        rc = sockBind(m_handle, &raw, sizeof raw);
    }
    if (rc != 0)
        return -1;
    if (multicast) {
        if (ipv4) {
            // Already in network order; interface 0 leaves the choice to the system until
            // SetMulticastIF names one.
            std::uint32_t group = reinterpret_cast<RawAddr4 const*>(&localRaw)->sin_addr.s_addr;
            if (sockMembership4(m_handle, true, group, 0) != 0) {
                NETKIT_ERROR("CSockDgram", "IP_ADD_MEMBERSHIP failed, %s\n", LastSockErrorText().c_str());
                return -1;
            }
            m_internal->m_group_addr = new CSockAddrIPv4(*reinterpret_cast<sockaddr_in const*>(&localRaw));
        } else {
            if (sockJoin6(m_handle, localRaw.sin6_addr.s6_addr) != 0) {
                NETKIT_ERROR("CSockDgram", "IPV6_JOIN_GROUP failed, %s\n", LastSockErrorText().c_str());
                return -1;
            }
            m_internal->m_group_addr = new CSockAddrIPv6(reinterpret_cast<sockaddr_in6 const*>(&localRaw));
        }
    }
    return 0;
}

// Replaces the default destination. The old one is deleted early, so a failed call does not bring
// it back. A single peer is connected, which lets WriteV send without an address and makes the
// system drop datagrams from others. Group and broadcast destinations are not connected here,
// because answers come from each host's own address.
int CSockDgram::SetRemote(CSockAddr const* remote)
{
    if (remote == nullptr) {
        NETKIT_ERROR("CSockDgram", "invalid remote addresst type!\n");
        return -1;
    }
    unsigned int kind = effectiveKind(remote);
    delete m_internal->m_remote_addr;
    m_internal->m_remote_addr = nullptr;
    RawAddr6 raw;
    std::memset(&raw, 0, sizeof raw);
    if (remote->GetAddr(reinterpret_cast<sockaddr*>(&raw)) == nullptr) {
        NETKIT_ERROR("CSockDgram", "invalid remote addresst type!\n");
        return -1;
    }
    bool groupOrBroadcast = false;
    if (kind == SOCKADDR_TYPE_IPV4) {
        RawAddr4 const& raw4 = *reinterpret_cast<RawAddr4 const*>(&raw);
        m_internal->m_remote_addr = new CSockAddrIPv4(*reinterpret_cast<sockaddr_in const*>(&raw4));
        unsigned int ip = netToHost32(raw4.sin_addr.s_addr);
        // Only the limited broadcast and a subnet's .255 address reach many
        // hosts; every other destination is one peer.
        if (ip == 0xFFFFFFFFu || (ip & 0xFFu) == 0xFFu) {
            sockSetInt(m_handle, kBroadcast, 1);
            groupOrBroadcast = true;
        } else if (ip >= 0xE0000000u && ip < 0xF0000000u) {
            groupOrBroadcast = true;
        }
    } else if (kind == SOCKADDR_TYPE_IPV6) {
        m_internal->m_remote_addr = new CSockAddrIPv6(reinterpret_cast<sockaddr_in6 const*>(&raw));
        if (raw.sin6_addr.s6_addr[0] == 0xFF)
            groupOrBroadcast = true;
    }
    if (m_internal->m_remote_addr == nullptr) {
        NETKIT_ERROR("CSockDgram", "CSockDgram::SetRemote error!\n");
        return -1;
    }
    if (!groupOrBroadcast) {
        // The stored copy supplies the length, so an IPv4 peer passes just the leading part of raw
        // that it fills.
        if (sockConnect(m_handle, &raw, m_internal->m_remote_addr->GetAddrLen()) != 0) {
            int code = sockLastError();
            // On a non-blocking socket these codes mean that the connect is still under way, not
            // that it failed.
            if (!sockWouldBlock(code) && !sockInProgress(code)) {
                NETKIT_ERROR("CSockDgram", "connect faield! %s\n", LastSockErrorText().c_str());
                Close();
                return -1;
            }
        }
    }
    return 0;
}

// A given to replaces the stored remote for this call only. The destination must pass IsValid,
// which for IPv6 and storage addresses rules out port 0.
int CSockDgram::Send(char const* buf, unsigned int len, CSockAddr const* to)
{
    if (buf == nullptr || len == 0)
        return -1;
    if (to == nullptr)
        to = m_internal->m_remote_addr;
    if (to == nullptr || !to->IsValid())
        return -1;
    RawAddr raw;
    std::memset(&raw, 0, sizeof raw);
    if (to->GetAddr(reinterpret_cast<sockaddr*>(&raw)) == nullptr)
        return -1;
    long long n = sockSendTo(m_handle, buf, len, &raw, to->GetAddrLen());
    if (n < 0) {
        int code = sockLastError();
        // Nothing was sent, but a later try can succeed, so this is 0 and not an error.
        if (sockInterrupted(code) || sockWouldBlock(code))
            return 0;
        NETKIT_ERROR("CSockDgram", "send to failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return static_cast<int>(n);
}

// Fills from, if given, with the sender. 0 means no data yet or an interrupted call, but also an
// empty datagram, and from is then left as it was.
int CSockDgram::Recv(char* buf, unsigned int len, CSockAddr* from)
{
    if (buf == nullptr || len == 0)
        return -1;
    // Checked before the receive, so a bad from does not cost a datagram; it also lets the default
    // case below cast to CSockAddrStorage.
    if (from != nullptr && (from->GetType() < SOCKADDR_TYPE_IPV4 || from->GetType() > SOCKADDR_TYPE_STORAGE))
        return -1;
    RawAddr sender;
    std::memset(&sender, 0, sizeof sender);
    int n = sockRecvFrom(m_handle, buf, len, &sender);
    if (n < 0) {
        int code = sockLastError();
        if (sockInterrupted(code) || sockWouldBlock(code))
            return 0;
        NETKIT_ERROR("CSockDgram", "recv from failed! %s\n", LastSockErrorText().c_str());
        // Writing the log line may change the thread's error; the caller
        // reads the receive's own.
        sockSetLastError(code);
        return -1;
    }
    if (n >= 1 && from != nullptr) {
        switch (from->GetType()) {
        case SOCKADDR_TYPE_IPV4:
            if (sender.sa_family == familyIPv4()) {
                RawAddr4 const* s4 = reinterpret_cast<RawAddr4 const*>(&sender);
                CSockAddrIPv4* to = static_cast<CSockAddrIPv4*>(from);
                to->SetIp(static_cast<unsigned int>(netToHost32(s4->sin_addr.s_addr)));
                to->SetPort(netToHost16(s4->sin_port));
            } else {
                NETKIT_ERROR("CSockDgram", "a ipv6 address can not put into CSockAddrIPv4!\n");
            }
            break;
        case SOCKADDR_TYPE_IPV6:
            // SetAddr refuses an IPv4 sender; from then keeps its old value while the datagram is
            // still returned.
            static_cast<CSockAddrIPv6*>(from)->SetAddr(reinterpret_cast<sockaddr_in6 const*>(&sender));
            break;
        default: static_cast<CSockAddrStorage*>(from)->SetAddr(reinterpret_cast<sockaddr_in const*>(&sender)); break;
        }
    }
    return n;
}

// Passes no address, so it relies on the connection made by SetRemote.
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

int CSockDgram::SetMulticastLoop(bool on)
{
    CSockAddr* group = m_internal->m_group_addr;
    if (group == nullptr)
        return -1;
    int value = on ? 1 : 0;
    if (group->GetType() == SOCKADDR_TYPE_IPV4) {
        if (sockSetInt(m_handle, kMulticastLoop4, value) != 0) {
            NETKIT_ERROR("CSockDgram", "IP_MULTICAST_LOOP failed, %s\n", LastSockErrorText().c_str());
            return -1;
        }
    } else if (sockSetInt(m_handle, kMulticastLoop6, value) != 0) {
        NETKIT_ERROR("CSockDgram", "IPV6_MULTICAST_LOOP failed, %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return 0;
}

// Goes by the socket's family and needs no joined group, so a socket that just sends to a group
// can use it.
int CSockDgram::SetMulticastTTL(unsigned char ttl)
{
    if (m_internal->m_is_ipv4) {
        if (sockSetMulticastTtl4(m_handle, ttl) != 0) {
            NETKIT_ERROR("CSockDgram", "IP_MULTICAST_TTL failed, %s\n", LastSockErrorText().c_str());
            return -1;
        }
    } else if (sockSetInt(m_handle, kMulticastHops6, ttl) != 0) {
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
    // For an IPv6 group the text is not read: index 0 leaves the interface to the system.
    if (group->GetType() != SOCKADDR_TYPE_IPV4) {
        if (sockSetInt(m_handle, kMulticastIf6, 0) != 0) {
            NETKIT_ERROR("CSockDgram", "IPV6_MULTICAST_IF faied, %s\n", LastSockErrorText().c_str());
            return -1;
        }
        return 0;
    }
    std::uint32_t parsed = inetAddr(ifaddr);
    if (parsed == kNoAddress) {
        NETKIT_ERROR("CSockDgram", "inet_addr failed,, %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return SetMulticastIF(static_cast<unsigned int>(netToHost32(parsed)));
}

// The membership decides where group datagrams are received and IP_MULTICAST_IF where they are
// sent from, so both are set to the interface. Open joined with interface 0, so that membership is
// dropped first; the result of the drop is ignored and the new join decides.
int CSockDgram::SetMulticastIF(unsigned int ifaddr)
{
    CSockAddr* group = m_internal->m_group_addr;
    if (group == nullptr)
        return -1;
    RawAddr4 groupRaw;
    std::memset(&groupRaw, 0, sizeof groupRaw);
    group->GetAddr(reinterpret_cast<sockaddr*>(&groupRaw));
    sockMembership4(m_handle, false, groupRaw.sin_addr.s_addr, 0);
    if (sockMembership4(m_handle, true, groupRaw.sin_addr.s_addr, hostToNet32(ifaddr)) != 0) {
        NETKIT_ERROR("CSockDgram", "IP_ADD_MEMBERSHIP failed, %s\n", LastSockErrorText().c_str());
        return -1;
    }
    if (sockSetMulticastIf4(m_handle, hostToNet32(ifaddr)) != 0) {
        NETKIT_ERROR("CSockDgram", "IP_MULTICAST_IF failed, %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return 0;
}

}  // namespace Netkit
}  // namespace Corvane
