/*
 * Wraps one socket descriptor together with its blocking mode and closes it on destruction. A
 * handle of -1 means none; Attach takes a descriptor over and Detach gives it up without closing
 * it. The wanted mode lives in m_block, and set_block_opt passes it to the system, at once if a
 * descriptor is held or else when Attach brings one. The address getters read a raw address from
 * the system and fillAddr moves it into the caller's address object.
 */
#include "Netkit/Sock.h"

#include "Netkit/SockPlatform.h"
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
    // Cleared even if the close failed, so a second Close returns -1 and does not touch a
    // descriptor number the system may have reused.
    m_handle = -1;
    return rc == 0 ? 0 : -1;
}

int CSock::Attach(int fd)
{
    if (m_handle != -1)
        return -1;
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
    // With no descriptor there is nothing to set yet, and that counts as success.
    if (m_handle < 0)
        return 0;
    if (sockSetNonBlocking(m_handle, !m_block) != 0) {
        NETKIT_ERROR("CSock", "set socket block failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return 0;
}

namespace {
// An IPv4 or IPv6 object takes just its own family, while a storage object takes either; an IPv4
// address for a CSockAddrIPv6 gives -1.
int fillAddr(RawAddr const& raw, CSockAddr* addr)
{
    if (raw.sa_family == familyIPv4() && addr->GetType() == SOCKADDR_TYPE_IPV4)
        return static_cast<CSockAddrIPv4*>(addr)->SetAddr(*reinterpret_cast<sockaddr_in const*>(&raw));
    if (raw.sa_family == familyIPv6() && addr->GetType() == SOCKADDR_TYPE_IPV6)
        return static_cast<CSockAddrIPv6*>(addr)->SetAddr(reinterpret_cast<sockaddr_in6 const*>(&raw));
    if (addr->GetType() == SOCKADDR_TYPE_STORAGE)
        return static_cast<CSockAddrStorage*>(addr)->SetAddr(reinterpret_cast<sockaddr_in const*>(&raw));
    return -1;
}
}  // namespace

int CSock::GetLocalAddr(CSockAddr* addr)
{
    VEDOV_ASSERT(addr != nullptr);
    RawAddr raw;
    std::memset(&raw, 0, sizeof raw);
    if (sockName(m_handle, &raw, false) != 0)
        return -1;
    return fillAddr(raw, addr);
}

int CSock::GetRemoteAddr(CSockAddr* addr)
{
    VEDOV_ASSERT(addr != nullptr);
    RawAddr raw;
    std::memset(&raw, 0, sizeof raw);
    if (sockName(m_handle, &raw, true) != 0)
        return -1;
    return fillAddr(raw, addr);
}

}  // namespace Netkit
}  // namespace Corvane
