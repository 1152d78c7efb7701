// The receive thread's wait on Linux: the stream receiver both stacks share
// (a poll over the channel's socket and a wake-up pipe, or a packet ring
// where the process may open one).

#include "gevkit/GigEStream.h"
#include "gigecore/StreamReceiver.h"

namespace Corvane {
namespace VQGenTL {
namespace Detail {

struct CPacketWaiter::Internal {
    GigeCore::StreamReceiver receiver;
};

CPacketWaiter::CPacketWaiter() : m_internal(new Internal) {}

CPacketWaiter::~CPacketWaiter()
{
    close();
    delete m_internal;
}

bool CPacketWaiter::create() { return m_internal->receiver.open(); }

bool CPacketWaiter::attach(int socketHandle, std::uint32_t cameraIp)
{
    m_internal->receiver.attach(socketHandle, cameraIp, gvspSocketBufferBytes);
    return m_internal->receiver.open();
}

int CPacketWaiter::receiveBatch(int socketHandle, unsigned int size, SDatagram* datagrams, unsigned int count)
{
    return m_internal->receiver.receive(socketHandle, size, datagrams, count);
}

void CPacketWaiter::wake() { m_internal->receiver.wake(); }

std::uint64_t CPacketWaiter::hostDrops() const { return m_internal->receiver.hostDrops(); }

void CPacketWaiter::close() { m_internal->receiver.close(); }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
