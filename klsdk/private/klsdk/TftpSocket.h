#pragma once

// The UDP endpoint of the SDK's firmware-upgrade TFTP server. The network
// threads tell it when a datagram has arrived; it reads the datagram and hands
// it, with the sender, to its owner. It knows nothing of TFTP itself: packet
// layout, block numbers and retries belong to the owners.
//
// Two kinds of owner, fixed at construction: the upgrade server, whose socket
// listens on port 69 for the cameras' requests, and one transfer per camera,
// whose socket on a port of the system's choosing sends the file's blocks and
// receives the camera's acknowledgements.

#include "Netkit/NetHandler.h"
#include "Netkit/Sock.h"
#include "Netkit/SockAddr.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Corvane {
namespace GenIVoz {

class CTftpSocket : public Netkit::CNetHandler {
public:
    // Largest datagram the owners are given; anything longer is dropped.
    static unsigned int const kMaxDatagram = 1024;

    // The owner of the request socket. Called on a network thread.
    class IServer {
    public:
        virtual void dispatchRequest(char const* data, unsigned int length, char const* senderIp,
                                     unsigned short senderPort) = 0;

    protected:
        ~IServer() = default;
    };

    // The owner of a data socket. Called on a network thread.
    class ITransfer {
    public:
        // The sender's port comes along so that the transfer can take its
        // camera's datagrams only.
        virtual void onDataPacket(char const* data, unsigned int length, char const* senderIp,
                                  unsigned short senderPort) = 0;
        // One time-stamped line in the transfer's upgrade log.
        virtual void addLog(char const* format, ...) = 0;

    protected:
        ~ITransfer() = default;
    };

    explicit CTftpSocket(IServer* server);
    explicit CTftpSocket(ITransfer* transfer);
    // Closes a socket still open and waits until the reactor has let go of
    // the handler, so no network thread can reach one that is gone. Never
    // destroy a socket on one of the network threads.
    ~CTftpSocket() override;

    // local null: any address, a port the system picks.
    bool open(Netkit::CSockAddr const* local);
    // Always true; closing a closed socket does nothing.
    bool close();
    // Bytes sent, or -1.
    int send(char const* data, unsigned int length, Netkit::CSockAddr const* to);

    // The socket's descriptor, or -1 while closed.
    int handle();

    int handle_input(int fd) override;
    int handle_exception(int fd) override;
    int handle_input_timeout(int fd) override;
    int handle_close(CNetHandler* handler) override;

private:
    void dropOversized(unsigned int length);

    Netkit::CSockDgram m_socket;
    IServer* m_server;
    ITransfer* m_transfer;
    std::atomic<bool> m_open;
    std::mutex m_closeMutex;
    std::condition_variable m_closeDone;
    bool m_closed;
};

}  // namespace GenIVoz
}  // namespace Corvane
