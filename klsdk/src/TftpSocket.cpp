#include "klsdk/TftpSocket.h"

#include "klsdk/SdkLog.h"
#include "klsdk/TftpSocketSystem.h"

namespace Corvane {
namespace GenIVoz {

namespace {

// Read and exception events in the reactor's bits: 1 is read; 8 is no event
// of Netkit's, so no exception callbacks arrive.
unsigned int const kEvents = 9;

}  // namespace

CTftpSocket::CTftpSocket(IServer* server) : m_server(server), m_transfer(nullptr), m_open(false), m_closed(false) {}

CTftpSocket::CTftpSocket(ITransfer* transfer) : m_server(nullptr), m_transfer(transfer), m_open(false), m_closed(false)
{}

CTftpSocket::~CTftpSocket()
{
    // The reactor keeps the handler in its pool until the close request has
    // gone through; only after handle_close no network thread can reach it,
    // nor be inside a receive on the descriptor that close() then ends.
    if (GetID() != 0) {
        Close();
        std::unique_lock<std::mutex> lock(m_closeMutex);
        m_closeDone.wait(lock, [this] { return m_closed; });
    }
    close();
}

int CTftpSocket::handle_close(CNetHandler*)
{
    std::lock_guard<std::mutex> lock(m_closeMutex);
    m_closed = true;
    m_closeDone.notify_all();
    return 0;
}

bool CTftpSocket::open(Netkit::CSockAddr const* local)
{
    if (m_open.load())
        return true;
    if (m_socket.Open(local) != 0)
        return false;
    (void)RegisterSock(m_socket, kEvents, 0);
    m_open.store(true);
    return true;
}

bool CTftpSocket::close()
{
    // A network thread closes after a receive error while the owner may be
    // stopping: only one of them ends the registration and the descriptor.
    if (m_open.exchange(false)) {
        RemoveSock(m_socket);
        m_socket.Close();
    }
    return true;
}

int CTftpSocket::send(char const* data, unsigned int length, Netkit::CSockAddr const* to)
{
    return m_socket.Send(data, length, to);
}

int CTftpSocket::handle() { return m_open.load() ? m_socket.GetHandle() : -1; }

void CTftpSocket::dropOversized(unsigned int length)
{
    if (m_transfer != nullptr)
        m_transfer->addLog("data socket datagram longer than %u bytes dropped\n", length);
    else
        KLSDK_LOG(Detail::logLevelWarn, "tftp request longer than %u bytes dropped", length);
}

int CTftpSocket::handle_input(int fd)
{
    if (!m_open.load() || fd != m_socket.GetHandle())
        return 0;
    char buffer[kMaxDatagram];
    Netkit::CSockAddrIPv4 sender;
    int n = m_socket.Recv(buffer, sizeof buffer, &sender);
    if (n < 0) {
        unsigned int code = Detail::lastSocketError();
        // The receive reports a longer datagram as an error, but it has only
        // consumed that one datagram: the socket stays good for the next.
        if (Detail::isTooLong(code)) {
            dropOversized(kMaxDatagram);
            return 0;
        }
        if (m_transfer != nullptr)
            m_transfer->addLog("data socket recv fail.., errNo=%u\n", code);
        close();
        return -1;
    }
    if (n == 0)
        return 0;
    char ip[256];
    ip[0] = '\0';
    sender.GetIpStr(ip, sizeof ip);
    if (m_server != nullptr)
        m_server->dispatchRequest(buffer, static_cast<unsigned int>(n), ip, sender.GetPort());
    else if (m_transfer != nullptr)
        m_transfer->onDataPacket(buffer, static_cast<unsigned int>(n), ip, sender.GetPort());
    return 0;
}

int CTftpSocket::handle_exception(int fd)
{
    if (m_open.load() && fd == m_socket.GetHandle())
        close();
    return -1;
}

int CTftpSocket::handle_input_timeout(int fd)
{
    if (m_open.load() && fd == m_socket.GetHandle())
        close();
    return -1;
}

}  // namespace GenIVoz
}  // namespace Corvane
