/*
 * Base of the socket classes: it owns a descriptor, with -1 meaning none, and remembers the wanted
 * blocking mode. The mode can be chosen before a descriptor exists and is applied once one is
 * attached or the setting changes. Close and the destructor release the descriptor, while Detach
 * hands it to the caller.
 */
#include "Netkit/Sock.h"

#include "SockPlatform.h"
#include "Vedov/SystemCall.h"

#include <cstring>

namespace Corvane {
namespace Netkit {

using namespace Detail;

CSock::CSock() : m_handle(-1), m_type(SOCK_TYPE_PLAIN), m_block(false) {}

CSock::CSock(int handle, unsigned int type) : m_handle(handle), m_type(type), m_block(false) {}

CSock::CSock(CSock const& other) : m_handle(other.m_handle), m_type(other.m_type), m_block(other.m_block) {}

CSock& CSock::operator=(CSock const& other)
{
    m_handle = other.m_handle;
    m_type = other.m_type;
    m_block = other.m_block;
    return *this;
}

CSock::~CSock() { Close(); }

int CSock::Close()
{
    if (m_handle < 0)
        return -1;
    int rc = sockClose(m_handle);
    // Cleared even when closing reports an error, so a later Close, including the destructor's,
    // does not touch a number the system may have reused.
    m_handle = -1;
    return rc == 0 ? 0 : -1;
}

int CSock::Attach(int fd)
{
    if (m_handle != -1)
        return -1;
    // Stored before the mode is applied because set_block_opt works on m_handle.
    m_handle = fd;
    // Descriptor 0 is a real descriptor on POSIX systems.
    if (fd >= 0 && set_block_opt() != 0)
        return -1;
    return 0;
}

int CSock::Detach()
{
    int fd = m_handle;
    m_handle = -1;
    return fd;
}

int CSock::GetHandle() { return m_handle; }

bool CSock::IsValid() { return m_handle != -1; }

unsigned int CSock::GetType() const { return m_type; }

bool CSock::GetBlockOpt() { return m_block; }

void CSock::SetBlockOpt(bool block)
{
    if (block != m_block) {
        m_block = block;
        set_block_opt();
    }
}

int CSock::set_block_opt()
{
    // Having no descriptor counts as success: the stored mode waits for the next Attach.
    if (m_handle < 0)
        return 0;
    if (sockSetNonBlocking(m_handle, !m_block) != 0) {
        NETKIT_ERROR("CSock", "set socket block failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return 0;
}

namespace {
// Hands a system-filled address to the caller's object. The buffer is sized for IPv6 but may hold
// either family, so sa_family decides how it is read. An IPv4 or IPv6 object must match that
// family, a storage object takes either, and a mismatch gives -1.
int fillAddr(sockaddr_in6 const& raw, CSockAddr* addr)
{
    sockaddr const* sa = reinterpret_cast<sockaddr const*>(&raw);
    if (sa->sa_family == AF_INET && addr->GetType() == SOCKADDR_TYPE_IPV4)
        return static_cast<CSockAddrIPv4*>(addr)->SetAddr(*reinterpret_cast<sockaddr_in const*>(sa));
    if (sa->sa_family == AF_INET6 && addr->GetType() == SOCKADDR_TYPE_IPV6)
        return static_cast<CSockAddrIPv6*>(addr)->SetAddr(&raw);
    if (addr->GetType() == SOCKADDR_TYPE_STORAGE)
        return static_cast<CSockAddrStorage*>(addr)->SetAddr(reinterpret_cast<sockaddr_in const*>(sa));
    return -1;
}
} // namespace

int CSock::GetLocalAddr(CSockAddr* addr)
{
    VEDOV_ASSERT(addr != nullptr);
    sockaddr_in6 raw;
    std::memset(&raw, 0, sizeof raw);
    // In and out value: the buffer's capacity going in, the address's real length coming back.
    SockLen len = sizeof raw;
    if (::getsockname(fdOf(m_handle), reinterpret_cast<sockaddr*>(&raw), &len) != 0)
        return -1;
    return fillAddr(raw, addr);
}

int CSock::GetRemoteAddr(CSockAddr* addr)
{
    VEDOV_ASSERT(addr != nullptr);
    sockaddr_in6 raw;
    std::memset(&raw, 0, sizeof raw);
    SockLen len = sizeof raw;
    if (::getpeername(fdOf(m_handle), reinterpret_cast<sockaddr*>(&raw), &len) != 0)
        return -1;
    return fillAddr(raw, addr);
}

} // namespace Netkit
} // namespace Corvane
