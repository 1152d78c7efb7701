#pragma once

// Socket registrations of the reactor: one record per registered
// descriptor in its pool's socket registry, the socket events they turn
// into, and the thread that turns silent registrations into time-outs.

#include "Reactor.h"

namespace Corvane {
namespace Netkit {

// Registered event bits, and the mark of a registration removed while an
// event for it was pending.
unsigned int const kSockRead = 1;
unsigned int const kSockWrite = 2;
unsigned int const kSockExcept = 4;
unsigned int const kSockRemoved = 32;

// What a queued socket event reports.
unsigned short const kPendInput = 1;
unsigned short const kPendOutput = 4;
unsigned short const kPendExcept = 8;
unsigned short const kPendInputTimeout = 0x100;
unsigned short const kPendOutputTimeout = 0x200;
unsigned short const kPendRemoved = 0x400;
// A time-out of a registration with neither read nor write: the event is
// queued so that the record stays one-shot, and reports nothing.
unsigned short const kPendSilentTimeout = 0x800;

// The record of one registration. Its queue part comes first, so that the
// registry key and the event kind are the descriptor.
struct SockRecord {
    EventRecord event;
    Vedov::CMutex lock;
    Int64 handlerId;
    unsigned int events;
    unsigned short pending;
    int timeout;
    Int64 deadline;
    bool linked;
    SockRecord* prevNode;
    SockRecord* nextNode;

    int fd() const { return static_cast<int>(event.kind); }
    int pool() const { return static_cast<int>(INDEX_OF_ID(handlerId)); }
};

inline SockRecord* sockRecordOf(EventRecord* record) { return reinterpret_cast<SockRecord*>(record); }

class CNetSock {
public:
    // -1 for a negative descriptor.
    static int check_valid(int fd);

    // The registration operations of a handler; timeout in milliseconds.
    static int Register(CNetHandler* handler, int fd, unsigned int events, int timeout);
    static int Unregister(CNetHandler* handler, int fd, unsigned int events);
    static int Remove(CNetHandler* handler, int fd);
    static int Check(CNetHandler* handler, int fd);
    // Ends every registration of handler id in its pool (the close request).
    static void RemoveAllOf(CNetHandler* handler, Int64 id);

    // Runs a popped socket event on a thread of pool.
    static void Dispatch(SockRecord* record, CThreadPool& pool);

    // Frees the records left in a pool's registry when the pool goes.
    static void FreePoolRecords(CThreadPool& pool);

    // The socket time-out thread.
    static bool StartTimeoutThread();
    static void StopTimeoutThread();

    // Time-out list operations; the record's lock is held.
    static void Link(SockRecord* record, int timeout);
    static void Reset(SockRecord* record, int timeout);
    static void Apply(SockRecord* record, int timeout);
    static void Unlink(SockRecord* record);
};

}  // namespace Netkit
}  // namespace Corvane
