#pragma once

// One producer, many consumers of a media stream. The producer puts packets
// into a CMediaBuffer, which groups them into frames, each tagged with one
// of 8 channels and an importance level from 1 (a key frame) to 10. Senders
// added to the buffer, each bound to a socket, send its frames at the pace
// their sockets allow, straight from the producer's packet memory. A frame
// stays until every sender has passed it; when senders lag, unimportant
// frames expire first, and a sender that missed a frame of a channel waits
// for that channel's next key frame. Level-2 buffers get a copy of every
// packet.

#include "Netkit/NetHandler.h"
#include "Vedov/Function.h"

namespace Corvane {
namespace Netkit {

class CSock;
class CFrame;
class CMediaStreamSender;
struct MediaBufferState;
struct MediaSenderState;

// A packet of the producer. The buffer reads GetBuffer() once when the
// packet is put and calls Release() once when it is done with it; it never
// deletes a packet.
class CMediaPacket {
public:
    virtual ~CMediaPacket();
    virtual void Release() = 0;
    virtual char* GetBuffer() = 0;
};

// A second-level consumer that sees every packet put into a buffer.
class CLevel2Buffer_IF {
public:
    CLevel2Buffer_IF();
    virtual ~CLevel2Buffer_IF();
    // A negative result takes this buffer out of the media buffer's list.
    virtual int Put(CMediaPacket* packet, int len, int mark, int flags) = 0;

    // Link in the media buffer's list.
    CLevel2Buffer_IF* m_next;
};

class CMediaBuffer {
public:
    CMediaBuffer();
    virtual ~CMediaBuffer();
    CMediaBuffer(CMediaBuffer const&) = delete;
    CMediaBuffer& operator=(CMediaBuffer const&) = delete;

    // mark 1 ends a frame. flags: bits 24 to 31 the channel (0 to 7), bits
    // 0 to 23 the level, clamped to 1..10. A null packet only runs a send
    // pass. 0; -1 when a frame end names a channel above 7 (the packet is
    // then not taken).
    int Put(CMediaPacket* packet, int len, int mark, int flags);
    // Attaches an info packet and value to the frame being filled; the send
    // proc of each sender gets them when the frame has gone out.
    int PutFrameInfo(CMediaPacket* info, int value);
    void AddSender(CMediaStreamSender* sender);
    void DelSender(CMediaStreamSender* sender);
    void AddLevel2Buffer(CLevel2Buffer_IF* buffer);
    void DelLevel2Buffer(CLevel2Buffer_IF* buffer);
    // With auto send the buffer gets a send pass every 100 ms.
    void EnableAutoSend();
    void DisableAutoSend();
    void do_send();
    // Forgets senders and level-2 buffers and frees every frame.
    void Clear();
    // Frames buffered at the last count.
    int GetBufferNum();

private:
    MediaBufferState* m_internal;
};

class CMediaStreamSender : public CNetHandler {
public:
    typedef Vedov::TFunction3<void, CMediaPacket*, int, int> SendProc;

    // A sender in the reactor's default pool; it ends by Close() (it
    // deletes itself then). Detach its socket first.
    static CMediaStreamSender* Create();

    int Attach(CSock* stream);
    CSock* Detach();
    // Called by the buffer: sends what the socket takes. The position in
    // the buffer's byte stream, or -1 when the socket failed.
    Vedov::Int64 Send(CFrame* last, Vedov::UInt64 unused);
    // Bytes to send ahead of the next frame; dropped whole when they would
    // not fit the 4096 bytes kept.
    void SendOtherData(char const* data, int len);
    // Copies out the unsent rest of a partly sent packet: its length, 0
    // when none is partly sent, -1 when capacity is too small.
    int GetTailPacket(char const* destination, int capacity);
    // 0..7 adds a channel (the first call replaces "all channels"); a
    // negative channel selects all.
    void SetSendChannel(int channel);
    void DisableSendChannel(int channel);
    void SetSendTimeout(unsigned int seconds);
    // Handler told once about a failure (message 2).
    void WaitException(long id);
    // Called with the frame's info packet, info value and size after each
    // frame has gone out completely.
    bool AttachSendProc(SendProc proc);
    bool DetachSendProc();

    int handle_close(CNetHandler* handler) override;

private:
    friend class CMediaBuffer;
    friend struct MediaBufferState;

    CMediaStreamSender();
    ~CMediaStreamSender() override;

    // Sends pending other data: the bytes still pending, or -1.
    int check_other_data();
    // Counts a send that took nothing and reports a socket that stays full.
    void empty_send(bool framePath);
    // Tells the exception receiver once about a failure.
    void report_exception(char const* function, char const* text);
    // After the last byte of the frame: the send proc, then on to the next
    // frame. -1 on failure, 0 to go on sending, 1 to stop for now.
    int finish_frame();
    // Forgets everything about the buffer it was in.
    void reset();

    MediaSenderState* m_internal;
};

}  // namespace Netkit
}  // namespace Corvane
