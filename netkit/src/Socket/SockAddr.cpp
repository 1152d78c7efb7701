/*
 * Holds socket addresses in three forms: IPv4, IPv6, and a storage form that takes either and
 * keeps the text it was given. Ports and integer IPv4 addresses are in host order at the interface
 * and in network order inside the raw structures. Texts that are not plain dotted quads go through
 * CGetHostByName, so setting an address from a host name can wait on the name service. Each object
 * owns a heap-allocated Internal, which copies duplicate rather than share. The storage form
 * resolves its text through temporary IPv4 and IPv6 objects.
 */
#include "Netkit/SockAddr.h"

#include "GetHostByName.h"
#include "Netkit/SockPlatform.h"
#include "Vedov/SystemCall.h"

#include <cstdio>
#include <cstring>

namespace Corvane {
namespace Netkit {

using namespace Detail;

namespace {
std::uint16_t af4() { return static_cast<std::uint16_t>(familyIPv4()); }
std::uint16_t af6() { return static_cast<std::uint16_t>(familyIPv6()); }

unsigned short const s_reserved_ports[9] = {1900, 3800, 5000, 5050, 9999, 37776, 37777, 37778, 39999};

bool isMappedV4(RawAddr6 const& a)
{
    unsigned char const* b = reinterpret_cast<unsigned char const*>(&a.sin6_addr);
    for (int i = 0; i < 10; ++i)
        if (b[i] != 0)
            return false;
    return b[10] == 0xFF && b[11] == 0xFF;
}

// Numeric host text of an IPv6 socket address; false on failure with the
// resolver code in rc.
bool numericHost(RawAddr6 const& a, char* buf, unsigned int len, int& rc) { return numericHost6(a, buf, len, rc); }
}  // namespace

// ---------------------------------------------------------------- CSockAddr

CSockAddr::CSockAddr() : m_type(0) {}
CSockAddr::CSockAddr(CSockAddr const& other) : m_type(other.m_type) {}
CSockAddr& CSockAddr::operator=(CSockAddr const& other)
{
    m_type = other.m_type;
    return *this;
}
CSockAddr::~CSockAddr() {}

unsigned int CSockAddr::GetType() const { return m_type; }

// Looks at the port alone and says false for anything but a CSockAddrIPv4, storage objects holding
// IPv4 included. Ports up to 1024, 0 among them, count as reserved, as do 8090 to 8121, 37780 to
// 37880 and the listed ones: 8121 is reserved and 8122 is not.
bool CSockAddr::IsReserved()
{
    if (m_type != SOCKADDR_TYPE_IPV4)
        return false;
    unsigned short p = static_cast<CSockAddrIPv4*>(this)->GetPort();
    for (unsigned short reserved : s_reserved_ports)
        if (p == reserved)
            return true;
    return p <= 1024 || (p >= 37780 && p <= 37880) || (p >= 8090 && p <= 8121);
}

// ------------------------------------------------------------ CSockAddrIPv4

struct CSockAddrIPv4::Internal {
    RawAddr4 addr;
    // Set when the constructor was given a text that names no address, so
    // that the object does not pass for 0.0.0.0.
    bool badText;
};

CSockAddrIPv4::CSockAddrIPv4() : m_addr(new Internal()) { m_type = SOCKADDR_TYPE_IPV4; }

CSockAddrIPv4::CSockAddrIPv4(char const* ip, unsigned short port) : m_addr(new Internal())
{
    m_type = SOCKADDR_TYPE_IPV4;
    // On failure SetAddr leaves the zeroed address as it was, so the flag is what makes IsValid
    // say false.
    if (SetAddr(ip, port) != 0)
        m_addr->badText = true;
}

CSockAddrIPv4::CSockAddrIPv4(unsigned int ip, unsigned short port) : m_addr(new Internal())
{
    m_type = SOCKADDR_TYPE_IPV4;
    SetAddr(ip, port);
}

CSockAddrIPv4::CSockAddrIPv4(sockaddr_in const& addr) : m_addr(new Internal())
{
    m_type = SOCKADDR_TYPE_IPV4;
    std::memcpy(&m_addr->addr, &addr, sizeof(RawAddr4));
}

CSockAddrIPv4::CSockAddrIPv4(CSockAddrIPv4 const& other) : CSockAddr(), m_addr(new Internal())
{
    m_type = SOCKADDR_TYPE_IPV4;
    SetAddr(other.GetIp(), other.GetPort());
    // SetAddr has just cleared the flag through SetIp, so it must be copied afterwards, or a copy
    // of a bad text would pass for 0.0.0.0.
    m_addr->badText = other.m_addr->badText;
}

CSockAddrIPv4& CSockAddrIPv4::operator=(CSockAddrIPv4 const& other)
{
    if (this != &other) {
        SetAddr(other.GetIp(), other.GetPort());
        m_addr->badText = other.m_addr->badText;
    }
    return *this;
}

CSockAddrIPv4::~CSockAddrIPv4() { delete m_addr; }

bool CSockAddrIPv4::operator==(CSockAddrIPv4& other) const
{
    return IsValid() && other.IsValid() && m_type == other.m_type &&
           m_addr->addr.sin_addr.s_addr == other.m_addr->addr.sin_addr.s_addr &&
           m_addr->addr.sin_port == other.m_addr->addr.sin_port;
}

// A failed SetIp leaves the old address and port both in place.
int CSockAddrIPv4::SetAddr(char const* ip, unsigned short port)
{
    m_type = SOCKADDR_TYPE_IPV4;
    if (SetIp(ip) == -1)
        return -1;
    SetPort(port);
    return 0;
}

int CSockAddrIPv4::SetAddr(unsigned int ip, unsigned short port)
{
    m_type = SOCKADDR_TYPE_IPV4;
    SetIp(ip);
    SetPort(port);
    return 0;
}

int CSockAddrIPv4::SetAddr(sockaddr_in const& addr)
{
    std::memset(m_addr, 0, sizeof(Internal));
    m_type = SOCKADDR_TYPE_IPV4;
    std::memcpy(&m_addr->addr, &addr, sizeof(RawAddr4));
    return 0;
}

// Takes the address in host order: 0x7F000001 gives 127.0.0.1.
int CSockAddrIPv4::SetIp(unsigned int ip)
{
    m_addr->addr.sin_family = af4();
    m_addr->addr.sin_addr.s_addr = hostToNet32(ip);
    m_addr->badText = false;
    return 0;
}

int CSockAddrIPv4::SetIp(char const* ip)
{
    std::uint32_t address = 0;
    if (ip != nullptr && ip[0] != '\0') {
        if (std::strstr(ip, "::") != nullptr) {
            RawAddr6 resolved;
            std::memset(&resolved, 0, sizeof resolved);
            if (!CGetHostByName::GetAddressInfo(ip, static_cast<unsigned int>(familyIPv6()),
                                                reinterpret_cast<sockaddr*>(&resolved)))
                return -1;
            if (!isMappedV4(resolved))
                return -1;
            std::memcpy(&address, resolved.sin6_addr.s6_addr + 12, 4);
        } else {
            address = inetAddr(ip);
            if (address == kNoAddress) {
                RawAddr4 resolved;
                std::memset(&resolved, 0, sizeof resolved);
                if (!CGetHostByName::GetAddressInfo(ip, static_cast<unsigned int>(familyIPv4()),
                                                    reinterpret_cast<sockaddr*>(&resolved)))
                    return -1;
                address = resolved.sin_addr.s_addr;
            }
        }
    }
    m_addr->addr.sin_family = af4();
    m_addr->addr.sin_addr.s_addr = address;
    m_addr->badText = false;
    return 0;
}

int CSockAddrIPv4::SetPort(unsigned short port)
{
    m_addr->addr.sin_port = hostToNet16(port);
    return 0;
}

unsigned int CSockAddrIPv4::GetIp() const { return netToHost32(m_addr->addr.sin_addr.s_addr); }

unsigned short CSockAddrIPv4::GetPort() const { return netToHost16(m_addr->addr.sin_port); }

char* CSockAddrIPv4::GetIpStr(char* buf, unsigned int len) const
{
    if (buf == nullptr || len < 7)
        return nullptr;
    unsigned int ip = GetIp();
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    std::strncpy(buf, text, len);
    buf[len - 1] = '\0';
    return buf;
}

sockaddr* CSockAddrIPv4::GetAddr(sockaddr* buf) const
{
    if (buf != nullptr)
        std::memcpy(buf, &m_addr->addr, sizeof(RawAddr4));
    return buf;
}

unsigned int CSockAddrIPv4::GetAddrLen() const { return sizeof(RawAddr4); }

bool CSockAddrIPv4::IsValid() const
{
    if (m_addr->badText)
        return false;
    return !(m_addr->addr.sin_addr.s_addr == 0xFFFFFFFFu && m_addr->addr.sin_port == 0);
}

// ------------------------------------------------------------ CSockAddrIPv6

struct CSockAddrIPv6::Internal {
    RawAddr6 addr;
};

CSockAddrIPv6::CSockAddrIPv6() : m_addr(new Internal()) { m_type = SOCKADDR_TYPE_IPV6; }

CSockAddrIPv6::CSockAddrIPv6(char const* ip, unsigned short port) : m_addr(new Internal())
{
    m_type = SOCKADDR_TYPE_IPV6;
    // A failure is not reported here, but it leaves the port at 0, and IsValid then says false.
    SetAddr(ip, port);
}

CSockAddrIPv6::CSockAddrIPv6(sockaddr_in6 const* addr) : m_addr(new Internal())
{
    m_type = SOCKADDR_TYPE_IPV6;
    SetAddr(addr);
}

CSockAddrIPv6::CSockAddrIPv6(CSockAddrIPv6 const& other) : CSockAddr(), m_addr(new Internal())
{
    m_type = other.m_type;
    RawAddr6 source;
    other.GetAddr(reinterpret_cast<sockaddr*>(&source));
    SetAddr(reinterpret_cast<sockaddr_in6 const*>(&source));
}

CSockAddrIPv6& CSockAddrIPv6::operator=(CSockAddrIPv6 const& other)
{
    if (this != &other) {
        m_type = other.m_type;
        RawAddr6 source;
        other.GetAddr(reinterpret_cast<sockaddr*>(&source));
        SetAddr(reinterpret_cast<sockaddr_in6 const*>(&source));
    }
    return *this;
}

CSockAddrIPv6::~CSockAddrIPv6()
{
    VEDOV_ASSERT(m_type == SOCKADDR_TYPE_IPV6);
    delete m_addr;
}

// Compares family, port and the 16 address bytes, not the whole structure. Both sides must be
// valid, so an address with port 0 is not equal even to itself.
bool CSockAddrIPv6::operator==(CSockAddrIPv6& other) const
{
    return IsValid() && other.IsValid() && m_type == other.m_type &&
           m_addr->addr.sin6_family == other.m_addr->addr.sin6_family &&
           m_addr->addr.sin6_port == other.m_addr->addr.sin6_port &&
           std::memcmp(&m_addr->addr.sin6_addr, &other.m_addr->addr.sin6_addr, 16) == 0;
}

int CSockAddrIPv6::SetAddr(char const* ip, unsigned short port)
{
    // Unlike in the IPv4 form, the old address is dropped before the new text is tried, so a
    // failure leaves port 0 and an invalid object.
    std::memset(&m_addr->addr, 0, sizeof(RawAddr6));
    if (SetIp(ip) == -1)
        return -1;
    SetPort(port);
    return 0;
}

// Refuses null and other families without changing the object. The family is tested before the
// copy because it tells whether addr points to an IPv6 structure.
int CSockAddrIPv6::SetAddr(sockaddr_in6 const* addr)
{
    if (addr == nullptr || reinterpret_cast<RawAddr6 const*>(addr)->sin6_family != af6())
        return -1;
    std::memcpy(&m_addr->addr, addr, sizeof(RawAddr6));
    return 0;
}

int CSockAddrIPv6::SetIp(char const* ip)
{
    // A null text names no address.
    if (ip == nullptr)
        return -1;
    // The lookup writes straight into the stored structure and the fallback zeroes it, so the port
    // is held here, in network order, and put back on each way out.
    unsigned short port = m_addr->addr.sin6_port;
    if (!CGetHostByName::GetAddressInfo(ip, static_cast<unsigned int>(familyIPv6()),
                                        reinterpret_cast<sockaddr*>(&m_addr->addr))) {
        RawAddr4 v4;
        std::memset(&v4, 0, sizeof v4);
        if (!CGetHostByName::GetAddressInfo(ip, static_cast<unsigned int>(familyIPv4()),
                                            reinterpret_cast<sockaddr*>(&v4))) {
            m_addr->addr.sin6_port = port;
            return -1;
        }
        std::memset(&m_addr->addr, 0, sizeof(RawAddr6));
        m_addr->addr.sin6_family = af6();
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&m_addr->addr.sin6_addr);
        bytes[10] = 0xFF;
        bytes[11] = 0xFF;
        std::memcpy(bytes + 12, &v4.sin_addr, 4);
    }
    m_addr->addr.sin6_port = port;
    return 0;
}

int CSockAddrIPv6::SetPort(unsigned short port)
{
    m_addr->addr.sin6_family = af6();
    m_addr->addr.sin6_port = hostToNet16(port);
    return 0;
}

unsigned short CSockAddrIPv6::GetPort() const { return netToHost16(m_addr->addr.sin6_port); }

char* CSockAddrIPv6::GetIpStr(char* buf, unsigned int len) const
{
    if (buf == nullptr || len <= 16)
        return nullptr;
    int rc = 0;
    if (!numericHost(m_addr->addr, buf, len, rc)) {
        NETKIT_ERROR("CSockAddrIPv6", "getaddrinfo error:%s\n", Detail::resolverErrorText(rc).c_str());
        return nullptr;
    }
    return buf;
}

sockaddr* CSockAddrIPv6::GetAddr(sockaddr* buf) const
{
    if (buf != nullptr)
        std::memcpy(buf, &m_addr->addr, sizeof(RawAddr6));
    return buf;
}

unsigned int CSockAddrIPv6::GetAddrLen() const { return sizeof(RawAddr6); }

// Needs both a port and an address other than ::, so a wildcard address meant for binding is not
// valid here.
bool CSockAddrIPv6::IsValid() const
{
    if (m_addr->addr.sin6_port == 0)
        return false;
    unsigned char const* b = reinterpret_cast<unsigned char const*>(&m_addr->addr.sin6_addr);
    for (int i = 0; i < 16; ++i)
        if (b[i] != 0)
            return true;
    return false;
}

// --------------------------------------------------------- CSockAddrStorage

struct CSockAddrStorage::Internal {
    unsigned int m_real_type;
    // The form the text was written in, or resolved to if it has no colon; it picks the raw
    // structure that GetAddr and GetAddrLen use.
    unsigned int m_input_type;
    // The text as given, cut at 47 characters; SetIp resolves the uncut one.
    char m_ip[48];
    unsigned short m_port;
    RawAddr6 m_addr6;
    RawAddr4 m_addr4;
};

CSockAddrStorage::CSockAddrStorage() : m_internal(new Internal()) { m_type = SOCKADDR_TYPE_STORAGE; }

CSockAddrStorage::CSockAddrStorage(char const* ip, unsigned short port) : m_internal(new Internal())
{
    m_type = SOCKADDR_TYPE_STORAGE;
    SetAddr(ip, port);
}

CSockAddrStorage::CSockAddrStorage(CSockAddrStorage const& other)
    : CSockAddr(other), m_internal(new Internal(*other.m_internal))
{}

CSockAddrStorage& CSockAddrStorage::operator=(CSockAddrStorage const& other)
{
    if (this != &other) {
        m_type = other.m_type;
        *m_internal = *other.m_internal;
    }
    return *this;
}

CSockAddrStorage::~CSockAddrStorage() { delete m_internal; }

// Compares texts, not addresses: ::1 and 0:0:0:0:0:0:0:1 with the same port are unequal. memcmp
// over the whole array works because SetIp zero-fills it first.
bool CSockAddrStorage::operator==(CSockAddrStorage& other) const
{
    return IsValid() && other.IsValid() && m_type == other.m_type &&
           m_internal->m_input_type == other.m_internal->m_input_type &&
           std::memcmp(m_internal->m_ip, other.m_internal->m_ip, sizeof m_internal->m_ip) == 0 &&
           m_internal->m_port == other.GetPort();
}

int CSockAddrStorage::SetAddr(char const* ip, unsigned short port)
{
    if (SetIp(ip) != 0)
        return -1;
    SetPort(port);
    return 0;
}

// Despite the parameter type, the family field decides what addr points to, so an IPv6 structure
// may be passed in. The address is turned into text and goes through the text overload, which
// keeps m_ip in step with the raw structures.
int CSockAddrStorage::SetAddr(sockaddr_in const* addr)
{
    if (addr == nullptr)
        return -1;
    RawAddr4 const* sa = reinterpret_cast<RawAddr4 const*>(addr);
    if (sa->sin_family == af4()) {
        // Stored first because SetIp writes m_port into the raw structure it builds.
        m_internal->m_port = netToHost16(sa->sin_port);
        unsigned int ip = netToHost32(sa->sin_addr.s_addr);
        char text[128];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF,
                      ip & 0xFF);
        return SetAddr(text, m_internal->m_port);
    }
    if (sa->sin_family == af6()) {
        RawAddr6 const* sa6 = reinterpret_cast<RawAddr6 const*>(sa);
        m_internal->m_port = netToHost16(sa6->sin6_port);
        char text[128];
        int rc = 0;
        if (!numericHost(*sa6, text, sizeof text, rc)) {
            NETKIT_ERROR("CSockAddrStorage", "getaddrinfo error:%s\n", Detail::resolverErrorText(rc).c_str());
            return -1;
        }
        return SetAddr(text, m_internal->m_port);
    }
    return -1;
}

int CSockAddrStorage::SetIp(char const* ip)
{
    if (ip == nullptr)
        return -1;
    Internal& s = *m_internal;
    std::memset(s.m_ip, 0, sizeof s.m_ip);
    std::strncpy(s.m_ip, ip, sizeof s.m_ip - 1);
    bool hasColon = std::strchr(ip, ':') != nullptr;
    s.m_input_type = hasColon ? 2 : 0;
    if (s.m_input_type == 0) {
        CSockAddrIPv4 v4;
        if (v4.SetIp(ip) == 0) {
            s.m_real_type = 1;
            s.m_input_type = 1;
            v4.SetPort(s.m_port);
            v4.GetAddr(reinterpret_cast<sockaddr*>(&s.m_addr4));
            s.m_addr4.sin_family = af4();
            return 0;
        }
    }
    CSockAddrIPv6 v6;
    if (v6.SetIp(ip) != 0) {
        s.m_real_type = 0;
        return -1;
    }
    v6.SetPort(s.m_port);
    v6.GetAddr(reinterpret_cast<sockaddr*>(&s.m_addr6));
    s.m_addr6.sin6_family = af6();
    CSockAddrIPv4 mapped;
    if (hasColon && mapped.SetIp(ip) == 0) {
        s.m_real_type = 1;
    } else {
        // A host name with IPv6 addresses only has its input type raised from 0 here.
        s.m_input_type = 2;
        s.m_real_type = 2;
    }
    return 0;
}

int CSockAddrStorage::SetPort(unsigned short port)
{
    m_internal->m_port = port;
    if (m_internal->m_real_type == 1)
        m_internal->m_addr4.sin_port = hostToNet16(port);
    else if (m_internal->m_real_type == 2)
        m_internal->m_addr6.sin6_port = hostToNet16(port);
    return 0;
}

unsigned short CSockAddrStorage::GetPort() const { return IsValid() ? m_internal->m_port : 0; }

char* CSockAddrStorage::GetIpStr(char* buf, unsigned int len) const
{
    // len must exceed the text length, so that strcpy has room for the terminator. For a host name
    // the text is the name, not its address.
    if (buf == nullptr || len <= std::strlen(m_internal->m_ip) || m_internal->m_real_type == 0)
        return nullptr;
    std::strcpy(buf, m_internal->m_ip);
    return buf;
}

unsigned int CSockAddrStorage::GetRealType() const { return m_internal->m_real_type; }

unsigned int CSockAddrStorage::GetInputType() const { return IsValid() ? m_internal->m_input_type : 0; }

bool CSockAddrStorage::GetRealSockAddr(CSockAddr*)
{
    NETKIT_ERROR("CSockAddrStorage", "this interface is no support in windows system!\n");
    return false;
}

// buf must have room for a RawAddr6, as input type 2 copies one. Null comes back while the input
// type is 0, as in a new object.
sockaddr* CSockAddrStorage::GetAddr(sockaddr* buf) const
{
    if (buf == nullptr)
        return nullptr;
    if (m_internal->m_input_type == 1) {
        std::memcpy(buf, &m_internal->m_addr4, sizeof(RawAddr4));
        return buf;
    }
    if (m_internal->m_input_type == 2) {
        std::memcpy(buf, &m_internal->m_addr6, sizeof(RawAddr6));
        return buf;
    }
    return nullptr;
}

unsigned int CSockAddrStorage::GetAddrLen() const
{
    if (m_internal->m_input_type == 1)
        return sizeof(RawAddr4);
    if (m_internal->m_input_type == 2)
        return sizeof(RawAddr6);
    return 0;
}

bool CSockAddrStorage::IsValid() const
{
    // A text that resolved to nothing leaves no usable address behind.
    return (m_internal->m_input_type == 1 || m_internal->m_input_type == 2) && m_internal->m_real_type != 0 &&
           m_internal->m_port != 0 && m_internal->m_ip[0] != '\0';
}

}  // namespace Netkit
}  // namespace Corvane
