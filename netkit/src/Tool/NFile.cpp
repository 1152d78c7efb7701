/*
 * Serves reads and writes on a storage device through a few block buffers, which passes on file
 * threads fill and empty. Read and Write copy at one shared position; when no buffer can serve
 * them they return a short count, and a message later tells the owner to call again. Submit hands
 * a claimed buffer to a pass, and the pass releases the claim with UnLock. Without running file
 * threads, or with a device that needs none, there are no buffers and calls go straight to the
 * device. Closing submits unwritten bytes first, and handle_close finally deletes the object.
 */
#include "Netkit/NFile.h"

#include "Core/FileThread.h"
#include "Netkit/DefaultStorDev.h"

#include <cstring>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;
using Vedov::Int64;

namespace {
unsigned int const kBufferSize = CNBufPool::kBlockSize;
unsigned int const kDefaultCount = 4;
// Messages to the owner: 6 after a refused write may be tried again, 7 after a refused read may be
// tried again, 8 when the device failed or a call had a null buffer or zero length.
unsigned int const kDrained = 6;
unsigned int const kReadable = 7;
unsigned int const kDeviceError = 8;
}  // namespace

CNStorDev_IF::CNStorDev_IF() {}
CNStorDev_IF::~CNStorDev_IF() {}
// The default asks for buffers and file threads; a device that returns false here is used
// directly, on the caller's thread.
bool CNStorDev_IF::NeedAIO() { return true; }

// An entry in the sorted list a write pass builds. Entry i belongs to buffer i, so a pass needs no
// allocation.
struct BufLink {
    CNFileBuf* buf;
    BufLink* next;
};

// State shared by the caller's side and the file threads. ioLock covers the position, the current
// buffers and the reuse index; the smaller locks each cover the flags declared next to them. Where
// locks nest, ioLock is the outer one, so code holding another of these locks must not take it.
struct NFileObject {
    CNStorDev_IF* dev = nullptr;
    NFile_Info info = {};
    long owner = 0;
    CNFileBuf** bufs = nullptr;
    BufLink* links = nullptr;
    Vedov::CMutex writePassLock;
    // True while a write pass runs, or while SetBufferSize holds passes off to swap the buffers.
    bool writing = false;
    // A write event came while a pass ran: the pass goes round once more.
    bool writeAgain = false;
    unsigned int count = 0;
    unsigned int size = 0;
    // Offset of the next byte for both Read and Write. It counts only with buffers; in direct mode
    // the device keeps its own position.
    Int64 pos = 0;
    Vedov::CMutex readLock;
    bool reading = false;
    Vedov::CMutex notifyLock;
    // Set while the owner is due a message 7. Read returns 0 until it is cleared; writeNotify does
    // the same for Write and message 6.
    bool readNotify = false;
    bool writeNotify = false;
    // A hint, not a claim: between calls a pass or another search may take the buffer, so Read
    // must lock it and check its range again. The same holds for curWrite.
    CNFileBuf* curRead = nullptr;
    Int64 readPos = 0;
    CNFileBuf* curWrite = nullptr;
    Int64 writePos = 0;
    Vedov::CMutex ioLock;
    unsigned int reuse = 0;
    // A seek and the transfer after it must not interleave with another
    // pass's seek on a second file thread.
    Vedov::CMutex devLock;

    bool buffered() const { return count * size != 0; }
};

CNFile::CNFile() : m_file(new NFileObject) {}

CNFile::~CNFile() { delete m_file; }

CNFile* CNFile::Open(long ownerId, char const* path, char const* mode, CNStorDev_IF* dev)
{
    CNFile* file = new CNFile;
    NFileObject& f = *file->m_file;
    f.dev = dev != nullptr ? dev : new CDefaultStorDev;
    if (f.dev->Open(path, mode) < 0) {
        // No buffers exist yet, so Close goes straight to closing the device and the handler.
        file->Close();
        return nullptr;
    }
    f.dev->Stat(&f.info);
    f.owner = ownerId;
    file->SetBufferSize(kBufferSize, kDefaultCount);
    return file;
}

// Returns 0 when the wanted setup is in place and -1 when the old buffers had to stay. The size
// argument matters only when zero, which selects the default count; the buffers use the pool's
// block size.
int CNFile::SetBufferSize(unsigned int size, unsigned int count)
{
    NFileObject& f = *m_file;
    CMutexGuard guard(f.ioLock);
    if (!CFileThread::IsRunning() || f.dev == nullptr || !f.dev->NeedAIO()) {
        deleteBuffers();
        return 0;
    }
    if (count == 0 || size == 0)
        count = kDefaultCount;
    if (f.bufs != nullptr && f.count == count)
        return 0;
    // The passes on the file threads use the buffers without the I/O lock:
    // the buffers are replaced only while no pass runs (no write pass, and
    // the device lock a read pass holds) and none of them is claimed or holds
    // bytes not yet written. Otherwise the caller may try again later.
    {
        CMutexGuard pass(f.writePassLock);
        if (f.writing)
            return -1;
        // Raised as if a pass were running, so handle_write_file starts none during the swap and
        // records plain events in writeAgain.
        f.writing = true;
    }
    bool replaced = false;
    {
        CMutexGuard device(f.devLock);
        // The answer stays true through the swap only because ioLock keeps callers out while the
        // flag and the device lock keep both kinds of pass out.
        if (buffersIdle()) {
            deleteBuffers();
            f.count = count;
            f.size = kBufferSize;
            f.bufs = new CNFileBuf*[count];
            f.links = new BufLink[count];
            for (unsigned int i = 0; i < count; ++i)
                f.bufs[i] = new CNFileBuf;
            replaced = true;
        }
    }
    bool again = false;
    {
        CMutexGuard pass(f.writePassLock);
        f.writing = false;
        again = f.writeAgain;
        f.writeAgain = false;
    }
    // A write event that came meanwhile found the passes held off.
    if (again)
        CFileThread::Post(this, CFileThread::kWrite, 0);
    return replaced ? 0 : -1;
}

// A failed TryLock means that a caller or a pass has the buffer. Each claim is dropped again at
// once, so the caller must already hold off everything that could take one.
bool CNFile::buffersIdle()
{
    NFileObject& f = *m_file;
    for (unsigned int i = 0; i < f.count; ++i) {
        CNFileBuf* b = f.bufs[i];
        if (!b->TryLock())
            return false;
        bool const dirty = b->m_dirty;
        b->UnLock();
        if (dirty)
            return false;
    }
    return true;
}

// Testing writeAgain and clearing writing under one lock leaves no gap in which an event could set
// writeAgain with no pass left to see it.
bool CNFile::endWritePass()
{
    CMutexGuard guard(m_file->writePassLock);
    if (m_file->writeAgain) {
        // Still this pass's turn: no other pass may start in between.
        m_file->writeAgain = false;
        return true;
    }
    m_file->writing = false;
    return false;
}

void CNFile::deleteBuffers()
{
    NFileObject& f = *m_file;
    for (unsigned int i = 0; f.bufs != nullptr && i < f.count; ++i)
        delete f.bufs[i];
    delete[] f.bufs;
    delete[] f.links;
    f.bufs = nullptr;
    f.links = nullptr;
    // A zero count makes buffered() false, so later calls use the direct path. The current
    // pointers must go too, as they point into the deleted buffers.
    f.count = 0;
    f.size = 0;
    f.curRead = nullptr;
    f.curWrite = nullptr;
}

void CNFile::report(unsigned int message) { Notify(m_file->owner, message, 0); }

// The flag is taken and cleared in one step, so one request gives one message even if two threads
// come here. The message goes out after the lock is released, because Read takes that lock first.
void CNFile::readNotification()
{
    bool send = false;
    {
        CMutexGuard guard(m_file->notifyLock);
        send = m_file->readNotify;
        m_file->readNotify = false;
    }
    if (send)
        report(kReadable);
}

void CNFile::writeNotification()
{
    bool send = false;
    {
        CMutexGuard guard(m_file->notifyLock);
        send = m_file->writeNotify;
        m_file->writeNotify = false;
    }
    if (send)
        report(kDrained);
}

bool CNFile::setReading(bool reading, bool onlyIfClear)
{
    CMutexGuard guard(m_file->readLock);
    if (onlyIfClear && m_file->reading)
        return false;
    m_file->reading = reading;
    return true;
}

// A claimed buffer that still holds the position: for reading inside its
// valid bytes, for writing also right after them.
bool CNFile::covers(CNFileBuf* buf, bool forWrite)
{
    Int64 const pos = m_file->pos;
    Int64 const start = buf->m_file_offset;
    // The position right after the valid bytes passes this test. With start 100 and 50 valid
    // bytes, 150 passes and 151 fails; a write at 150 also needs a capacity above 50.
    if (start < 0 || pos < start || pos - start > static_cast<Int64>(buf->m_buf_offset))
        return false;
    return !forWrite || pos - start < static_cast<Int64>(buf->m_capacity);
}

// ---------------------------------------------------------------- reading

int CNFile::Read(char* buf, unsigned int len, bool& eof)
{
    NFileObject& f = *m_file;
    eof = false;
    {
        CMutexGuard guard(f.notifyLock);
        if (f.readNotify)
            return 0;
    }
    if (buf == nullptr || len == 0) {
        report(kDeviceError);
        return 0;
    }
    if (!f.buffered())
        return directRead(buf, len, eof);
    {
        CMutexGuard guard(f.readLock);
        if (f.reading)
            return 0;
    }
    CMutexGuard guard(f.ioLock);
    // The position has moved since the last read, for example by a Write, so the remembered buffer
    // no longer fits.
    if (f.curRead != nullptr && f.readPos != f.pos)
        f.curRead = nullptr;
    unsigned int copied = 0;
    while (copied < len) {
        CNFileBuf* b = f.curRead;
        if (b != nullptr && !b->TryLock())
            b = nullptr;
        if (b != nullptr && !covers(b, false)) {
            b->UnLock();
            b = nullptr;
        }
        if (b == nullptr) {
            f.curRead = nullptr;
            b = findReadBuffer();
            if (b == nullptr)
                return static_cast<int>(copied);
        }
        bool done = false;
        bool atEnd = false;
        int const n = b->Read(buf + copied, len - copied, done, atEnd, f.pos);
        b->UnLock();
        f.curRead = done ? nullptr : b;
        f.pos += n;
        f.readPos = f.pos;
        copied += static_cast<unsigned int>(n);
        eof = atEnd;
        if (n == 0 || eof)
            break;
    }
    return static_cast<int>(copied);
}

// Returns a claimed buffer that can serve the position, or null after arranging a message 7. It
// tries a matching buffer first, then a free one, then any clean one.
CNFileBuf* CNFile::findReadBuffer()
{
    NFileObject& f = *m_file;
    Int64 const pos = f.pos;
    for (unsigned int i = 0; i < f.count; ++i) {
        CNFileBuf* b = f.bufs[i];
        if (!b->TryLock())
            continue;
        Int64 const start = b->m_file_offset;
        if (start >= 0 && start <= pos && pos < start + b->m_capacity) {
            // The second test accepts a buffer whose fill got no bytes at the end of the file.
            // Without it that buffer would be dropped and filled again on every call, and the
            // reader would never get to see the end.
            if (pos < start + b->m_buf_offset || pos == start)
                return b;
            // The position lies past its valid bytes: let it go.
            if (b->m_dirty) {
                b->Submit(CNFileBuf::SUBMIT_WRITE_RELEASE);
                CFileThread::Post(this, CFileThread::kWrite, 0);
                continue;
            }
            b->Reset();
        }
        b->UnLock();
    }
    clearOverlaps(pos + f.size);

    // The flags and the offset are set before Submit and Post, since the pass may finish on its
    // thread at once. Set later, the flags would stay up with no pass left to clear them, and Read
    // would return 0 from then on.
    auto startFill = [&](CNFileBuf* b) {
        setReading(true, false);
        {
            CMutexGuard guard(f.notifyLock);
            f.readNotify = true;
        }
        b->m_file_offset = pos;
        b->Submit(CNFileBuf::SUBMIT_READ);
        CFileThread::Post(this, CFileThread::kRead, 0);
    };
    for (unsigned int i = 0; i < f.count; ++i) {
        CNFileBuf* b = f.bufs[i];
        if (!b->TryLock())
            continue;
        if (b->m_file_offset == -1) {
            startFill(b);
            return nullptr;
        }
        b->UnLock();
    }
    for (unsigned int n = 0; n < f.count; ++n) {
        // The search starts at the reuse index, so the same buffer is not evicted each time. With
        // 4 buffers and index 2 the order is 2, 3, 0, 1. Dirty buffers are passed over because
        // their bytes are not on the device yet.
        CNFileBuf* b = f.bufs[(f.reuse + n) % f.count];
        if (!b->TryLock())
            continue;
        if (!b->m_dirty) {
            b->Reset();
            startFill(b);
            f.reuse = (f.reuse + 1) % f.count;
            return nullptr;
        }
        b->UnLock();
    }
    // Every buffer is busy or waits to be written: ask again at once.
    {
        CMutexGuard guard(f.notifyLock);
        f.readNotify = true;
    }
    readNotification();
    return nullptr;
}

// Called with the position plus the buffer size, to clear a buffer that would overlap a new one
// placed at the position. With blocks of 100 and position 150, the point is 250: a buffer at 200
// spans 200 to 299 and is let go. One at 250 only adjoins but goes as well. Dirty buffers are
// written out first, and claimed ones are left alone.
void CNFile::clearOverlaps(Int64 point)
{
    NFileObject& f = *m_file;
    for (unsigned int i = 0; i < f.count; ++i) {
        CNFileBuf* b = f.bufs[i];
        if (!b->TryLock())
            continue;
        Int64 const start = b->m_file_offset;
        if (start >= 0 && start <= point && point < start + b->m_capacity) {
            if (b->m_dirty) {
                b->Submit(CNFileBuf::SUBMIT_WRITE_RELEASE);
                CFileThread::Post(this, CFileThread::kWrite, 0);
                continue;
            }
            b->Reset();
        }
        b->UnLock();
    }
}

// Loops until the request is met, since the device may return less than asked. For 100 bytes and
// device results of 60 and then 0, it returns 60 with eof set. Bytes read before an error are
// still returned.
int CNFile::directRead(char* buf, unsigned int len, bool& eof)
{
    NFileObject& f = *m_file;
    unsigned int got = 0;
    while (got < len) {
        eof = false;
        int n = 0;
        {
            CMutexGuard guard(f.devLock);
            n = f.dev->Read(buf + got, len - got);
        }
        if (n == 0) {
            eof = true;
            break;
        }
        if (n < 0) {
            report(kDeviceError);
            break;
        }
        got += static_cast<unsigned int>(n);
    }
    return static_cast<int>(got);
}

// ---------------------------------------------------------------- writing

int CNFile::Write(char const* buf, unsigned int len)
{
    NFileObject& f = *m_file;
    {
        CMutexGuard guard(f.notifyLock);
        if (f.writeNotify)
            return 0;
    }
    if (buf == nullptr || len == 0) {
        report(kDeviceError);
        return 0;
    }
    if (!f.buffered())
        return directWrite(buf, len);
    CMutexGuard guard(f.ioLock);
    if (f.curWrite != nullptr) {
        // If TryLock succeeds, the claim is kept through the copy loop and given back at the end
        // of the function.
        if (f.writePos != f.pos || !f.curWrite->TryLock()) {
            f.curWrite = nullptr;
        } else if (!covers(f.curWrite, true)) {
            f.curWrite->UnLock();
            f.curWrite = nullptr;
        }
    }
    unsigned int taken = 0;
    while (taken < len) {
        if (f.curWrite == nullptr) {
            f.curWrite = findWriteBuffer();
            if (f.curWrite == nullptr)
                return static_cast<int>(taken);
        }
        CNFileBuf* b = f.curWrite;
        // A write pass frees the memory of a buffer it releases, so memory must be in place before
        // each copy.
        b->Malloc();
        bool full = false;
        int const n = b->Write(buf + taken, len - taken, full, f.pos);
        f.pos += n;
        f.writePos = f.pos;
        taken += static_cast<unsigned int>(n);
        if (full) {
            b->Submit(CNFileBuf::SUBMIT_WRITE_RELEASE);
            CFileThread::Post(this, CFileThread::kWrite, 0);
            // The claim now belongs to the pass. Clearing the pointer keeps the code after the
            // loop from unlocking a buffer it no longer holds.
            f.curWrite = nullptr;
        } else if (n == 0) {
            b->UnLock();
            f.curWrite = nullptr;
            break;
        }
    }
    if (f.curWrite != nullptr)
        f.curWrite->UnLock();
    return static_cast<int>(taken);
}

// Returns a claimed buffer ready to take bytes at the position, or null after asking for a message
// 6. Its valid bytes must stay contiguous, as a pass writes them in one run from the buffer's
// offset.
CNFileBuf* CNFile::findWriteBuffer()
{
    NFileObject& f = *m_file;
    Int64 const pos = f.pos;
    CNFileBuf* found = nullptr;
    bool submitted = false;
    for (unsigned int i = 0; i < f.count && found == nullptr; ++i) {
        CNFileBuf* b = f.bufs[i];
        if (!b->TryLock())
            continue;
        Int64 const start = b->m_file_offset;
        if (start >= 0 && start <= pos && pos < start + b->m_capacity) {
            // Overwriting and appending are both fine. With start 100 and 50 valid bytes,
            // positions 100 to 150 use this buffer, while 151 would leave a hole of unset bytes.
            if (pos <= start + b->m_buf_offset) {
                found = b;
                continue;
            }
            // A gap after its valid bytes.
            if (b->m_dirty) {
                b->Submit(CNFileBuf::SUBMIT_WRITE_RELEASE);
                submitted = true;
                continue;
            }
            b->Reset();
        }
        b->UnLock();
    }
    if (found == nullptr) {
        clearOverlaps(pos + f.size);
        for (unsigned int i = 0; i < f.count && found == nullptr; ++i) {
            CNFileBuf* b = f.bufs[i];
            if (!b->TryLock())
                continue;
            if (b->m_file_offset == -1)
                found = b;
            else
                b->UnLock();
        }
        for (unsigned int i = 0; i < f.count && found == nullptr; ++i) {
            CNFileBuf* b = f.bufs[i];
            if (!b->TryLock())
                continue;
            // A clean buffer can be given up even if it holds read data, since that can be read
            // again.
            if (!b->m_dirty) {
                b->Reset();
                found = b;
            } else {
                b->UnLock();
            }
        }
        if (found != nullptr)
            found->m_file_offset = pos;
    }
    if (found == nullptr) {
        CMutexGuard guard(f.notifyLock);
        // Must be set before the event is posted: the pass that answers it sends message 6 only if
        // it finds this flag.
        f.writeNotify = true;
    }
    if (found == nullptr || submitted)
        CFileThread::Post(this, CFileThread::kWrite, 1);
    return found;
}

// Hands every dirty buffer it can claim to the write pass; those already claimed are skipped. The
// event carries 1, so a writer waiting for message 6 is told after the pass. The callers hold
// ioLock.
void CNFile::submitAll()
{
    NFileObject& f = *m_file;
    for (unsigned int i = 0; i < f.count; ++i) {
        CNFileBuf* b = f.bufs[i];
        if (!b->TryLock())
            continue;
        if (b->m_dirty)
            b->Submit(CNFileBuf::SUBMIT_WRITE_RELEASE);
        else
            b->UnLock();
    }
    CFileThread::Post(this, CFileThread::kWrite, 1);
}

int CNFile::directWrite(char const* buf, unsigned int len)
{
    NFileObject& f = *m_file;
    unsigned int put = 0;
    while (put < len) {
        int n = 0;
        {
            CMutexGuard guard(f.devLock);
            n = f.dev->Write(buf + put, len - put);
        }
        if (n == 0)
            break;
        if (n < 0) {
            report(kDeviceError);
            break;
        }
        put += static_cast<unsigned int>(n);
    }
    return static_cast<int>(put);
}

// ---------------------------------------------------------------- position

int CNFile::Seek(Int64 offset, int whence)
{
    NFileObject& f = *m_file;
    if (!f.buffered()) {
        CMutexGuard guard(f.devLock);
        return f.dev->Seek(offset, whence);
    }
    CMutexGuard guard(f.ioLock);
    if (whence == 1)
        offset += f.pos;
    // A buffer at a negative offset would read as a free one.
    if (offset < 0)
        return -1;
    f.curRead = nullptr;
    f.curWrite = nullptr;
    f.pos = offset;
    submitAll();
    return 0;
}

int CNFile::Stat(NFile_Info* info)
{
    NFileObject& f = *m_file;
    if (info == nullptr)
        return -1;
    // A nonzero creation time marks the kept information as filled in, and the device is then not
    // asked again.
    if (f.info.creationTime == 0) {
        CMutexGuard guard(f.devLock);
        int const result = f.dev->Stat(&f.info);
        if (result != 0)
            return result;
    }
    info->creationTime = f.info.creationTime;
    info->accessTime = f.info.accessTime;
    info->modificationTime = f.info.modificationTime;
    info->size = f.info.size;
    info->attribute = f.info.attribute;
    std::strncpy(info->name, f.info.name, sizeof info->name - 1);
    // strncpy adds no terminator when the source fills the space, so the last byte is set here.
    info->name[sizeof info->name - 1] = '\0';
    return 0;
}

// ---------------------------------------------------------------- passes

int CNFile::handle_read_file()
{
    NFileObject& f = *m_file;
    CMutexGuard device(f.devLock);
    int filled = 0;
    for (unsigned int i = 0; i < f.count; ++i) {
        CNFileBuf* b = f.bufs[i];
        if (b->GetSubmitType() != CNFileBuf::SUBMIT_READ)
            continue;
        char* data = b->Malloc();
        // The buffer stays claimed after a failure; the owner closes the
        // file on message 8.
        if (f.dev->Seek(b->m_file_offset, 0) != 0) {
            report(kDeviceError);
            return 0;
        }
        unsigned int got = 0;
        b->m_eof = false;
        while (got < b->m_capacity) {
            int const n = f.dev->Read(data + got, b->m_capacity - got);
            if (n == 0) {
                b->m_eof = true;
                break;
            }
            if (n < 0) {
                report(kDeviceError);
                return 0;
            }
            got += static_cast<unsigned int>(n);
        }
        // The valid length must be set before UnLock, because a reader may claim the buffer right
        // after.
        b->m_buf_offset = got;
        b->m_dirty = false;
        b->UnLock();
        ++filled;
    }
    if (filled > 0) {
        // The reading flag is cleared before the message goes out. Otherwise an owner that reads
        // at once could get 0 and have no further message coming.
        setReading(false, false);
        readNotification();
    }
    return 1;
}

// Lets only one write pass run at a time, as passes share the link array. Returns 0 only for a
// notifying event that met a running pass.
int CNFile::handle_write_file(Int64 notify)
{
    NFileObject& f = *m_file;
    {
        CMutexGuard guard(f.writePassLock);
        if (f.writing) {
            // A buffer submitted after the running pass made its list would
            // wait for a write event that never comes: that pass goes round
            // again instead. An event that notifies waits for its own turn.
            if (notify == 1)
                return 0;
            f.writeAgain = true;
            return 1;
        }
        f.writing = true;
    }
    // A pass that failed on the device has ended the pass state itself.
    while (writePass(notify) && endWritePass()) {
    }
    return 1;
}

bool CNFile::writePass(Int64 notify)
{
    NFileObject& f = *m_file;
    // Ascending file offsets, so that what was written later at a lower
    // offset lands before what follows it.
    BufLink* list = nullptr;
    for (unsigned int i = 0; i < f.count; ++i) {
        CNFileBuf* b = f.bufs[i];
        int const kind = b->GetSubmitType();
        if (kind != CNFileBuf::SUBMIT_WRITE && kind != CNFileBuf::SUBMIT_WRITE_RELEASE)
            continue;
        BufLink* link = &f.links[i];
        link->buf = b;
        BufLink** at = &list;
        // Insertion keeps the list sorted: offsets 300, 100 and 200 end up as 100, 200, 300. Equal
        // offsets stay in buffer order.
        while (*at != nullptr && (*at)->buf->m_file_offset <= b->m_file_offset)
            at = &(*at)->next;
        link->next = *at;
        *at = link;
    }
    for (BufLink* link = list; link != nullptr; link = link->next) {
        CNFileBuf* b = link->buf;
        bool ok = true;
        {
            // The lock is taken for each buffer, not for the whole pass, so a read pass can get in
            // between two buffers.
            CMutexGuard device(f.devLock);
            ok = f.dev->Seek(b->m_file_offset, 0) == 0;
            unsigned int put = 0;
            while (ok && put < b->m_buf_offset) {
                int const n = f.dev->Write(b->m_data + put, b->m_buf_offset - put);
                // A device that takes nothing would hold the pass forever.
                if (n <= 0)
                    ok = false;
                else
                    put += static_cast<unsigned int>(n);
            }
        }
        if (!ok) {
            report(kDeviceError);
            CMutexGuard guard(f.writePassLock);
            f.writing = false;
            f.writeAgain = false;
            // Reported; the buffer stays submitted, so the next write event
            // tries it again. Running this one again at once would spin the
            // file thread and hold the file's close back for good.
            return false;
        }
        if (b->GetSubmitType() == CNFileBuf::SUBMIT_WRITE_RELEASE) {
            // Reset and Free come before UnLock, while the claim still keeps callers away from the
            // buffer.
            b->Reset();
            b->Free();
        } else {
            b->m_dirty = false;
        }
        b->UnLock();
    }
    if (notify == 1)
        writeNotification();
    return true;
}

int CNFile::handle_close_file()
{
    CNetHandler::Close();
    return 1;
}

// ---------------------------------------------------------------- closing

void CNFile::Close()
{
    NFileObject& f = *m_file;
    if (f.buffered()) {
        {
            CMutexGuard guard(f.ioLock);
            submitAll();
        }
        if (CFileThread::IsRunning()) {
            CFileThread::Post(this, CFileThread::kClose, 1);
            return;
        }
        // The file threads were stopped meanwhile: nothing would run the
        // close, so what the buffers hold is written here.
        handle_write_file(0);
    }
    if (f.dev != nullptr) {
        f.dev->Close();
        // Null tells handle_close that the device is already closed, so it is not closed twice.
        f.dev = nullptr;
    }
    CNetHandler::Close();
}

int CNFile::handle_close(CNetHandler*)
{
    deleteBuffers();
    if (m_file->dev != nullptr) {
        m_file->dev->Close();
        m_file->dev = nullptr;
    }
    // No member may be touched after this line; the return value is a constant.
    delete this;
    return -1;
}

}  // namespace Netkit
}  // namespace Corvane
