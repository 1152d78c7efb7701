#pragma once

// A handler that pulls media at a steady pace. Instead of waiting for socket
// events, every running receiver is called on a fixed tick by one of the
// "stream_receiver_thread" threads: general threads read (every tick, or
// paced by the timestamps of the frames read) and write threads write. Each
// receiver runs on exactly one of them, so its handle_stream_* operations
// never overlap.

#include "Netkit/NetHandler.h"

namespace Corvane {
namespace Netkit {

namespace Detail {
struct ReceiverThread;
struct ReceiverState;
}  // namespace Detail

class CMediaStreamReceiver : public CNetHandler {
public:
    enum receiver_mode {
        // handle_stream_input on every tick of a general thread.
        RECEIVE_MODE_ACTIVE = 0,
        // handle_passive_input on the general threads, spaced by the
        // timestamps it returns.
        RECEIVE_MODE_PASSIVE = 1,
        // handle_stream_write on every tick of a write thread.
        RECEIVE_MODE_WRITE = 2
    };

    CMediaStreamReceiver();
    ~CMediaStreamReceiver() override;

    // Set before the first start.
    void SetReceiveMode(receiver_mode mode);
    // Handler told about failed steps (message 2) and about the close
    // (message 5); 0 for none.
    void WaitException(long id);
    // offset (microseconds) is added to the elapsed play time; it is kept
    // only at speed 1.0.
    void StartReceive(Vedov::Int64 offset, float speed);
    void StopReceive();
    // An idle receiver is released at once; a started one by its thread on
    // its next tick.
    void Close() override;
    // Kept for callers of older versions; the pace comes from the receive
    // period (CNetThread::SetRcvPriority).
    void SetFrameRate(unsigned int rate);

    // Each returns a negative value for a failure and 0 when nothing was
    // done; the defaults fail.
    virtual int handle_stream_input();
    // The timestamp in microseconds of the frame just read; 0 when nothing
    // was read.
    virtual Vedov::Int64 handle_passive_input();
    virtual int handle_stream_write();

private:
    friend struct Detail::ReceiverThread;

    // One receive step as the receiver's thread runs it.
    Vedov::Int64 do_receive();
    // Tells the exception receiver and closes the handler.
    void release();

    Detail::ReceiverState* m_internal;
};

}  // namespace Netkit
}  // namespace Corvane
