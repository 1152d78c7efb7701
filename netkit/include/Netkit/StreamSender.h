#pragma once

// Writes a byte stream to a stream socket without ever blocking its
// caller: what the socket does not take at once is queued in 32 KiB blocks
// and goes out in gathered writes whenever the reactor reports the socket
// writable. Callers hear of free space (message 4), an emptied queue
// (message 9) and socket failures (message 2) through reactor messages.

#include "Netkit/NetHandler.h"
#include "Netkit/Sock.h"

namespace Corvane {
namespace Netkit {

class CStreamSender : public CNetHandler {
public:
    // A sender in the default pool; null when the reactor does not run.
    static CStreamSender* Create();

    // The socket is registered for write events through handler, which is
    // the sender itself or one that passes its write events on to the
    // sender's handle_output. Always 0.
    int Attach(CNetHandler* handler, CSock* stream);
    // Lets go of the stream's write events and returns the stream.
    CSock* Detach();
    // 0 when the bytes were sent or queued whole, -1 when they were refused
    // (no room; ask for message 4) or the socket failed.
    int Put(char const* buf, unsigned int len);
    // Discards everything queued. Always 0.
    int Clear();
    // Capacity in units of 32768 bytes; it only grows. Always 0.
    int SetBufferSize(unsigned int size);
    unsigned int GetBufferSize();
    // Message 4 with the free bytes to id once bytes are free.
    void WaitBufferSize(long id, unsigned int bytes);
    // Message 9 to id once the queue is empty.
    void WaitSendFinish(long id);
    // Message 2 to id when the socket fails; 0 for nobody.
    void WaitException(long id);

    int handle_output(int fd) override;
    // Frees the queue and the sender.
    int handle_close(CNetHandler* handler) override;

    static unsigned int const kBlockSize = 32768;

private:
    CStreamSender();
    ~CStreamSender() override;

    struct Internal;
    Internal* m_internal;
};

}  // namespace Netkit
}  // namespace Corvane
