#pragma once

// The base of every object the reactor calls back. A handler belongs to one
// thread pool; any thread of that pool may run any of its callbacks, and two
// callbacks of one handler may run at the same time. The reactor never
// deletes a handler: Close() starts the end, and handle_close(this) follows
// exactly once when the last reference is gone.

#include "Netkit/Config.h"

// The pool index held in bits 8 to 15 of a handler or timer id.
#define INDEX_OF_ID(id) ((static_cast<long>(id) >> 8) & 0xFF)

namespace Corvane {
namespace Netkit {

struct HandlerObject;
class CSock;

class NETKIT_API CNetHandler {
public:
    CNetHandler();
    explicit CNetHandler(int pool);
    virtual ~CNetHandler();
    CNetHandler(CNetHandler const&) = delete;
    CNetHandler& operator=(CNetHandler const&) = delete;

    // Socket callbacks: a positive result is the socket's next inactivity
    // time-out in milliseconds, 0 keeps the one it had, below 0 stops it.
    virtual int handle_input(int fd);
    virtual int handle_output(int fd);
    virtual int handle_exception(int fd);
    virtual int handle_input_timeout(int fd);
    virtual int handle_output_timeout(int fd);
    virtual int handle_exception_timeout(int fd);
    // A positive result is the timer's next interval in microseconds, 0
    // repeats the last one, below 0 ends the timer.
    virtual Vedov::Int64 handle_timeout(long timerId);
    // Called once, when the handler is closed and no callback runs any more;
    // a handler that wants to be freed deletes itself here.
    virtual int handle_close(CNetHandler* handler);
    virtual int handle_message(long from, unsigned int msg, long arg);
    virtual void Close();

    // 0 when the handler has no pool.
    long GetID();
    void SetDefaultRcer(long id);
    void AddRef();
    void DecRef();
    void AddSock();
    void DecSock();
    // Lets go of a socket: one registered for reading loses only its write
    // events, any other registration ends. Always 0.
    int CheckSock(CSock& sock);

    // The message a handler sends to itself to be closed.
    static unsigned int const kCloseMessage = 12;

protected:
    // Watches sock for events (1 read, 2 write, 4 exception) with an
    // inactivity time-out in microseconds (below 1000: none). 0, or -1 when
    // the handler is not open, the descriptor is negative or the select
    // sets are full. A socket registered again gains the new bits.
    int RegisterSock(CSock& sock, unsigned int events, int timeout);
    // Always 0.
    int UnregisterSock(CSock& sock, unsigned int events);
    // Ends the registration; the socket itself stays open. Always 0.
    int RemoveSock(CSock& sock);

    // Arms a reactor timer that calls handle_timeout after interval
    // microseconds (at least 3 ms, at most 24 hours). The timer id, or -1
    // when the handler is not open or the interval is negative.
    long SetTimer(Vedov::Int64 interval);
    // Ends a timer that still waits; one whose expiry is being delivered
    // ends only by its handle_timeout result.
    void DestroyTimer(long timerId);
    void Notify(unsigned int msg, long arg);
    void Notify(long receiver, unsigned int msg, long arg);
    // Delivered on a file thread instead of a thread of the receiver's pool;
    // dropped when no file thread runs.
    void NotifyIO(unsigned int msg, long arg);
    void NotifyIO(long receiver, unsigned int msg, long arg);
    void* Malloc(unsigned int size);
    void Free(void* p);
    void* TsMalloc(unsigned int size);
    void TsFree(void* p);

private:
    // The sender registers its stream through the handler it is attached to.
    friend class CStreamSender;

    void open_object(int pool);

    HandlerObject* m_internal;
};

}  // namespace Netkit
}  // namespace Corvane
