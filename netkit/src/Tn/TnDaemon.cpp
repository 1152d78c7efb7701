#include "Netkit/StreamSender.h"
#include "TnServer.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"
#include "Core/NetLog.h"

#include <cstring>

namespace Corvane {
namespace Netkit {

namespace {
char const kBusy[] = "Tn console is busy: another client is connected.\r\n";
}

unsigned short open_port(CSockAcceptor& acceptor, unsigned short port)
{
    for (int attempt = 0; attempt <= 100; ++attempt) {
        // Loop-back only: the console runs commands for whoever connects.
        CSockAddrIPv4 local("127.0.0.1", port);
        if (acceptor.Open(local) == 0) {
            Vedov::logFilter(4, "Unknown", __FILE__, "Corvane::Netkit::open_port", __LINE__, "Unknown",
                             "[%s:%d] tid:%d, TnServer Start @port[%d]\n", __FILE__, __LINE__,
                             Vedov::CThread::getCurrentThreadID(), static_cast<int>(port));
            return port;
        }
        if (port == 65535 || attempt == 100)
            return 0;
        ++port;
    }
    return 0;
}

CTnDaemon::CTnDaemon(TFuncBox* table)
    : CNetHandler(0), m_session(nullptr), m_port(0), m_name(new char[128]()), m_table(table)
{}

CTnDaemon::~CTnDaemon() { delete[] m_name; }

int CTnDaemon::Init(unsigned short port, char const* name)
{
    m_session = new CTnTelnetSession;
    if (m_session->GetID() == 0) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CTnDaemon::Init", "CTnDaemon::Create new CTnTelnetSession fail!\n");
        delete m_session;
        m_session = nullptr;
        return -1;
    }
    m_port = open_port(m_acceptor, port);
    if (m_port == 0) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CTnDaemon::Init", "CTnDaemon::Create new open_port fail!\n");
        return -1;
    }
    std::strncpy(m_name, name != nullptr ? name : "Tn", 64);
    m_name[64] = '\0';
    return RegisterSock(m_acceptor, 1, 0);
}

int CTnDaemon::handle_input(int)
{
    CSockStream* stream = m_acceptor.Accept(nullptr);
    if (stream == nullptr)
        return 0;
    Vedov::logFilter(6, "Unknown", __FILE__, "Corvane::Netkit::CTnDaemon::handle_input", __LINE__, "Unknown",
                     "TnServer come new connect.\n");
    if (m_session == nullptr)
        return delete stream, 0;
    // One client at a time: a newcomer is told so and turned away rather
    // than taking the console from the client who has it.
    if (m_session->Connected()) {
        NETKIT_LOG_THIS(3, "Corvane::Netkit::CTnDaemon::handle_input", "TnServer refused a second connection.\n");
        stream->Send(kBusy, sizeof kBusy - 1);
        stream->Close();
        delete stream;
        return 0;
    }
    m_session->Attach(stream, this);
    return 0;
}

int CTnDaemon::handle_close(CNetHandler*)
{
    // The close protocol calls this once no callback of the console runs any
    // more, so no accept can be using the listening socket now.
    m_acceptor.Close();
    delete this;
    return -1;
}

void CTnDaemon::Close()
{
    RemoveSock(m_acceptor);
    if (m_session != nullptr) {
        m_session->Disconnect();
        m_session->Close();
    }
    CNetHandler::Close();
}

}  // namespace Netkit
}  // namespace Corvane
