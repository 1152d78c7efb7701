/*
 * Sends bytes over a stream socket without blocking the caller on a slow peer, queuing what the
 * socket does not accept. Put writes straight to the socket while nothing is queued; leftovers go
 * into a chain of fixed-size blocks, which handle_output later drains with gathered writes. Other
 * objects can ask by id to be told about free space, an empty queue or a socket failure. One lock
 * covers the queue and socket, another the waiters; where both are held, the data lock comes
 * first. Objects come from Create and end in handle_close, which deletes them.
 */
#include "Netkit/StreamSender.h"

#include "Netkit/SockStream.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"
#include "Core/NetLog.h"

#include <cstring>
#include <list>
#include <map>
#include <vector>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;

namespace {

// One link of the queue. Unsent bytes lie between read and write, and room for more between write
// and end. The pointers aim into the object's own array, so a copied block would point into its
// source.
struct SSendBuf {
    char data[CStreamSender::kBlockSize];
    char* read;
    char* write;
    char* end;
    SSendBuf* next;
    SSendBuf* prev;

    SSendBuf() : data(), read(data), write(data), end(data + sizeof data), next(nullptr), prev(nullptr) {}
    unsigned int unsent() const { return static_cast<unsigned int>(write - read); }
};

}  // namespace

// The blocks from head to tail hold the queued bytes in order; any blocks after tail are empty
// spares. m_data_len equals the sum of unsent() over the chain, so each change to a block's
// pointers must adjust it too.
struct CStreamSender::Internal {
    unsigned int size = 8;
    unsigned int m_data_len = 0;
    Vedov::CMutex dataLock;
    SSendBuf* head = nullptr;
    SSendBuf* tail = nullptr;
    // Holds one entry more than size, because a partly sent head block does not get its front
    // space back. With size 8, one byte left in the head plus a nearly full queue can spread over
    // 9 blocks.
    std::vector<iovec> gather = std::vector<iovec>(9);
    CSock* m_stream = nullptr;
    unsigned int sockType = SOCK_TYPE_PLAIN;
    CNetHandler* handler = nullptr;
    // Maps a waiter's id to the free bytes it wants; the value becomes -1 once it has been told.
    std::map<long, int> spaceWaiters;
    std::list<long> finishWaiters;
    long exceptionReceiver = 0;
    Vedov::CMutex waiterLock;

    unsigned int capacity() const { return size * kBlockSize; }
    unsigned int freeBytes() const { return capacity() - m_data_len; }

    // Does not check the limit, so callers must hold dataLock and make sure n fits in freeBytes().
    // Bytes fill the tail first and spill into following blocks: with 10 bytes of room and n = 15,
    // 10 go into the tail and the remaining 5 onward.
    void queue(char const* buf, unsigned int n)
    {
        if (head == nullptr)
            head = tail = new SSendBuf;
        m_data_len += n;
        for (;;) {
            unsigned int room = static_cast<unsigned int>(tail->end - tail->write);
            unsigned int take = n < room ? n : room;
            std::memcpy(tail->write, buf, take);
            tail->write += take;
            buf += take;
            n -= take;
            if (n == 0)
                return;
            // A spare left behind by consume or Clear is already reset, so it is used before a new
            // block is allocated.
            if (tail->next == nullptr) {
                SSendBuf* block = new SSendBuf;
                block->prev = tail;
                tail->next = block;
            }
            tail = tail->next;
        }
    }

    // Drops n sent bytes from the front and returns how many were really dropped, which is less
    // than n if the queue runs out. With 30 unsent bytes in the head, 50 in the next block and n =
    // 40, the first block is emptied and recycled, the second's read moves by 10, and 40 is
    // returned.
    unsigned int consume(unsigned int n)
    {
        unsigned int consumed = 0;
        while (n > 0 && head != nullptr) {
            unsigned int unsent = head->unsent();
            if (n < unsent) {
                head->read += n;
                m_data_len -= n;
                consumed += n;
                return consumed;
            }
            n -= unsent;
            m_data_len -= unsent;
            consumed += unsent;
            head->read = head->write = head->data;
            // The last block in use stays in place, reset, so head and tail remain valid for the
            // next queue call.
            if (head == tail)
                break;
            // The emptied block waits for reuse at the very end of the chain.
            SSendBuf* old = head;
            head = old->next;
            head->prev = nullptr;
            // The search starts at tail because spares may already follow it; linking the block
            // directly after the live data would cut them off.
            SSendBuf* last = tail;
            while (last->next != nullptr)
                last = last->next;
            last->next = old;
            old->prev = last;
            old->next = nullptr;
        }
        return consumed;
    }

    // Fills gather with the unsent ranges in sending order and returns the number of entries. They
    // point into the blocks themselves, so dataLock must stay held until the write and the
    // matching consume are done.
    int gatherCount()
    {
        int count = 0;
        for (SSendBuf* b = head; b != nullptr; b = b->next) {
            if (b->unsent() > 0 && count < static_cast<int>(gather.size())) {
                gather[static_cast<std::size_t>(count)].iov_base = b->read;
                gather[static_cast<std::size_t>(count)].iov_len = b->unsent();
                ++count;
            }
            if (b == tail)
                break;
        }
        return count;
    }
};

CStreamSender::CStreamSender() : m_internal(new Internal) {}

CStreamSender::~CStreamSender() { delete m_internal; }

CStreamSender* CStreamSender::Create()
{
    CStreamSender* sender = new CStreamSender;
    // An id of 0 counts as failed creation, so callers must be ready for a null result.
    if (sender->GetID() == 0) {
        delete sender;
        return nullptr;
    }
    return sender;
}

int CStreamSender::Attach(CNetHandler* handler, CSock* stream)
{
    CMutexGuard guard(m_internal->dataLock);
    m_internal->handler = handler;
    m_internal->m_stream = stream;
    // The type is kept because Put and handle_output choose their downcast of the socket by it.
    m_internal->sockType = stream != nullptr ? stream->GetType() : static_cast<unsigned int>(SOCK_TYPE_PLAIN);
    return 0;
}

CSock* CStreamSender::Detach()
{
    CMutexGuard guard(m_internal->dataLock);
    if (m_internal->handler != nullptr && m_internal->m_stream != nullptr)
        m_internal->handler->CheckSock(*m_internal->m_stream);
    return m_internal->m_stream;
}

namespace {
// Reports a failed socket to the exception receiver.
void reportException(CStreamSender* sender, long receiver, int fd, void (*notify)(CStreamSender*, long))
{
    if (receiver == 0)
        return;
    Vedov::logFilter(2, "Unknown", __FILE__, "Corvane::Netkit::CStreamSender::report_exception", __LINE__, "Unknown",
                     "[%s:%d] this:%p tid:%d, %s on line:%d CStreamSender socket exception! fd: %d\n", __FILE__,
                     __LINE__, static_cast<void const*>(sender), Vedov::CThread::getCurrentThreadID(),
                     "Corvane::Netkit::CStreamSender::report_exception", __LINE__, fd);
    notify(sender, receiver);
}
}  // namespace

namespace {
// Each request is answered once. A waiter wanting 100 bytes when 150 are free gets message 4 with
// 150 and is then marked -1, staying silent until it asks again. Finish waiters get message 9 and
// are removed. A request for 0 bytes is never answered, since the wanted count must be above zero.
// The caller must hold waiterLock.
void checkWaiters(CStreamSender* sender, std::map<long, int>& space, std::list<long>& finish, unsigned int freeBytes,
                  unsigned int queued, void (*notify)(CStreamSender*, long, unsigned int, long))
{
    for (auto& w : space) {
        if (w.second > 0 && w.second <= static_cast<int>(freeBytes)) {
            notify(sender, w.first, 4, static_cast<long>(freeBytes));
            w.second = -1;
        }
    }
    if (queued == 0) {
        for (long id : finish)
            notify(sender, id, 9, 0);
        finish.clear();
    }
}
}  // namespace

// Accepts the whole buffer or none of it: 0 means sent or queued, -1 means refused or failed.
int CStreamSender::Put(char const* buf, unsigned int len)
{
    CMutexGuard guard(m_internal->dataLock);
    Internal& m = *m_internal;
    // Caller errors: nothing is sent or queued.
    if (buf == nullptr || len > m.capacity() || m.m_stream == nullptr)
        return -1;
    if (m.sockType != SOCK_TYPE_STREAM && m.sockType != SOCK_TYPE_SIMULATOR)
        return -1;
    // While older bytes are queued, new ones must go behind them; a direct send here would put
    // them on the wire out of order.
    if (m.m_data_len > 0) {
        if (m.freeBytes() < len)
            return -1;
        m.queue(buf, len);
        return 0;
    }
    int sent = m.sockType == SOCK_TYPE_STREAM ? static_cast<CSockStream*>(m.m_stream)->Send(buf, len)
                                              : static_cast<CSimulatorStream*>(m.m_stream)->Send(buf, len);
    if (sent < 0) {
        reportException(
            this,
            [&m] {
                CMutexGuard waiters(m.waiterLock);
                return m.exceptionReceiver;
            }(),
            m.m_stream->GetHandle(), [](CStreamSender* s, long id) { s->Notify(id, 2, 0); });
        return -1;
    }
    // The rest is sure to fit, since the queue was empty and len was checked against capacity.
    // Registering with 2 lets handle_output send it later.
    if (static_cast<unsigned int>(sent) < len) {
        m.queue(buf + sent, len - static_cast<unsigned int>(sent));
        if (m.handler != nullptr)
            m.handler->RegisterSock(*m.m_stream, 2, 0);
    }
    return 0;
}

int CStreamSender::handle_output(int)
{
    Internal& m = *m_internal;
    unsigned int freeBytes = 0;
    unsigned int queued = 0;
    bool check = false;
    {
        CMutexGuard guard(m.dataLock);
        if (m.m_stream == nullptr)
            return -1;
        if (m.m_data_len > 0) {
            int count = m.gatherCount();
            int n = 0;
            if (m.sockType == SOCK_TYPE_STREAM)
                n = static_cast<CSockStream*>(m.m_stream)->WriteV(m.gather.data(), count);
            else if (m.sockType == SOCK_TYPE_SIMULATOR)
                n = static_cast<CSimulatorStream*>(m.m_stream)->WriteV(m.gather.data(), count);
            // The failed socket is taken out of the handler before the receiver is told, and the
            // queued bytes are left as they were.
            if (n < 0) {
                if (m.handler != nullptr)
                    m.handler->RemoveSock(*m.m_stream);
                reportException(
                    this,
                    [&m] {
                        CMutexGuard waiters(m.waiterLock);
                        return m.exceptionReceiver;
                    }(),
                    m.m_stream->GetHandle(), [](CStreamSender* s, long id) { s->Notify(id, 2, 0); });
                return 0;
            }
            if (n > 0) {
                m.consume(static_cast<unsigned int>(n));
                freeBytes = m.freeBytes();
                queued = m.m_data_len;
                check = true;
            }
        }
        // With nothing left to send, the registration made by Put is withdrawn. This also covers a
        // queue emptied by Clear, which does not touch the handler.
        if (m.m_data_len == 0 && m.handler != nullptr)
            m.handler->UnregisterSock(*m.m_stream, 2);
        if (!check)
            return 0;
        // Data lock, then waiter lock.
        CMutexGuard waiters(m.waiterLock);
        checkWaiters(this, m.spaceWaiters, m.finishWaiters, freeBytes, queued,
                     [](CStreamSender* s, long to, unsigned int msg, long arg) { s->Notify(to, msg, arg); });
    }
    return 0;
}

void CStreamSender::WaitBufferSize(long id, unsigned int bytes)
{
    Internal& m = *m_internal;
    {
        // The request is stored before the free space is read, so a drain in between finds it in
        // handle_output. The waiter lock is released before dataLock is taken, because
        // handle_output nests them the other way round and holding both here could deadlock.
        CMutexGuard guard(m.waiterLock);
        m.spaceWaiters[id] = static_cast<int>(bytes);
    }
    unsigned int freeBytes;
    unsigned int queued;
    {
        CMutexGuard guard(m.dataLock);
        freeBytes = m.freeBytes();
        queued = m.m_data_len;
    }
    CMutexGuard guard(m.waiterLock);
    checkWaiters(this, m.spaceWaiters, m.finishWaiters, freeBytes, queued,
                 [](CStreamSender* s, long to, unsigned int msg, long arg) { s->Notify(to, msg, arg); });
}

void CStreamSender::WaitSendFinish(long id)
{
    Internal& m = *m_internal;
    {
        CMutexGuard guard(m.waiterLock);
        bool present = false;
        // A repeated id is not added again, so one empty queue gives it one message.
        for (long waiting : m.finishWaiters)
            present = present || waiting == id;
        if (!present)
            m.finishWaiters.push_back(id);
    }
    unsigned int freeBytes;
    unsigned int queued;
    {
        CMutexGuard guard(m.dataLock);
        freeBytes = m.freeBytes();
        queued = m.m_data_len;
    }
    CMutexGuard guard(m.waiterLock);
    checkWaiters(this, m.spaceWaiters, m.finishWaiters, freeBytes, queued,
                 [](CStreamSender* s, long to, unsigned int msg, long arg) { s->Notify(to, msg, arg); });
}

// There is a single receiver: a later call replaces the earlier one, and 0 turns reports off.
void CStreamSender::WaitException(long id)
{
    CMutexGuard guard(m_internal->waiterLock);
    m_internal->exceptionReceiver = id;
}

int CStreamSender::Clear()
{
    CMutexGuard guard(m_internal->dataLock);
    Internal& m = *m_internal;
    if (m.head == nullptr)
        return 0;
    // Blocks are reset rather than freed, and those after the head become spares for queue.
    for (SSendBuf* b = m.tail; b != nullptr; b = b->prev) {
        b->read = b->write = b->data;
        if (b == m.head)
            break;
    }
    m.tail = m.head;
    m.m_data_len = 0;
    return 0;
}

int CStreamSender::SetBufferSize(unsigned int size)
{
    CMutexGuard guard(m_internal->dataLock);
    Internal& m = *m_internal;
    // The product is computed in 64 bits so that a huge size cannot wrap round and pass as a small
    // one.
    if (static_cast<Vedov::UInt64>(size) * kBlockSize < m.m_data_len) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CStreamSender::SetBufferSize",
                        "%s buf size:%d smaller than data len:%d!\n", "Corvane::Netkit::CStreamSender::SetBufferSize",
                        static_cast<int>(size * kBlockSize), static_cast<int>(m.m_data_len));
        return 0;
    }
    // Only growth takes effect; an equal or smaller size leaves the limit alone and still returns
    // 0. Going from 8 to 16 resizes gather to 17. Blocks are not allocated here but when queue
    // needs them.
    if (size > m.size) {
        m.gather.assign(size + 1, iovec());
        m.size = size;
    }
    return 0;
}

unsigned int CStreamSender::GetBufferSize() { return m_internal->size; }

int CStreamSender::handle_close(CNetHandler*)
{
    Internal& m = *m_internal;
    {
        CMutexGuard guard(m.dataLock);
    }
    // Following next to its end, past tail, frees the spare blocks as well.
    SSendBuf* b = m.head;
    while (b != nullptr) {
        SSendBuf* next = b->next;
        delete b;
        b = next;
    }
    m.head = m.tail = nullptr;
    m.m_stream = nullptr;
    m.handler = nullptr;
    m.sockType = SOCK_TYPE_PLAIN;
    // The object must come from new, and no caller may use its pointer afterwards. The socket is
    // merely forgotten here, not deleted.
    delete this;
    return 0;
}

}  // namespace Netkit
}  // namespace Corvane
