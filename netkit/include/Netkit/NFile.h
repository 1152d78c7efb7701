#pragma once

// Files that a net handler reads and writes without waiting on the disk.
// A CNFile works through a storage device; with file threads running and a
// device that asks for it, Read and Write only copy to and from a few
// 128 KiB buffers that the file threads fill from the device and flush to
// it, and the file tells its owner by message when it can go on:
//   6  the buffered writes have drained after a Write found no buffer
//   7  data can be read after a Read had to wait for a fill
//   8  the device failed, or Read or Write got no buffer or no length

#include "Netkit/NetHandler.h"
#include "Vedov/Mutex.h"

namespace Corvane {
namespace Netkit {

struct NFile_Info {
    Vedov::Int64 creationTime;  // seconds since 1970-01-01 UTC
    Vedov::Int64 accessTime;
    Vedov::Int64 modificationTime;
    Vedov::Int64 size;
    std::uint32_t attribute;
    char name[256];
};

// A file-like device. One handed to CNFile::Open belongs to the file: the
// file calls Close() when it closes or when its Open fails.
class CNStorDev_IF {
public:
    CNStorDev_IF();
    virtual ~CNStorDev_IF();
    CNStorDev_IF(CNStorDev_IF const&) = delete;
    CNStorDev_IF& operator=(CNStorDev_IF const&) = delete;

    // 0 on success, negative on failure.
    virtual int Open(char const* path, char const* mode) = 0;
    virtual void Close() = 0;
    // Bytes written, -1 on error.
    virtual int Write(char const* buf, unsigned int len) = 0;
    // Bytes read, 0 at the end, -1 on error.
    virtual int Read(char* buf, unsigned int len) = 0;
    // whence 0 from the start, 1 from the current place; 0 on success.
    virtual int Seek(Vedov::Int64 offset, int whence) = 0;
    virtual int Stat(NFile_Info* info) = 0;
    // True when CNFile shall buffer through the file threads.
    virtual bool NeedAIO();
};

struct buffer_node {
    char* block;
    buffer_node* next;
};

// The process-wide pool of 128 KiB blocks the file buffers borrow; it keeps
// at most 257 idle blocks.
class CNBufPool {
public:
    CNBufPool();
    ~CNBufPool();
    CNBufPool(CNBufPool const&) = delete;
    CNBufPool& operator=(CNBufPool const&) = delete;

    // A listed node, or a new one when none is idle.
    buffer_node* Pop();
    void Push(buffer_node* node);
    int Size();

    static unsigned int const kBlockSize = 0x20000;
    static int const kMaxIdle = 257;

private:
    struct PoolObject* m_internal;
};

// One buffer of a file: a window of up to 128 KiB at a file offset.
class CNFileBuf {
public:
    enum SUBMIT_EVENT { SUBMIT_NONE = 0, SUBMIT_READ = 1, SUBMIT_WRITE = 2, SUBMIT_WRITE_RELEASE = 3 };

    CNFileBuf();
    ~CNFileBuf();
    CNFileBuf(CNFileBuf const&) = delete;
    CNFileBuf& operator=(CNFileBuf const&) = delete;

    // Claims the buffer for one user; false when it is claimed already.
    bool TryLock();
    // Gives the claim up and clears the submit kind.
    void UnLock();
    // The buffer must be claimed.
    void Submit(SUBMIT_EVENT kind);
    int GetSubmitType();
    // Free again: no offset, no bytes, not dirty; keeps memory and claim.
    void Reset();
    char* Malloc();
    void Free();
    // Copy out from fileOffset; done when the valid bytes are used up, eof
    // then from the fill that loaded them. 0 when fileOffset lies outside
    // the valid bytes.
    int Read(char* dst, unsigned int len, bool& done, bool& eof, Vedov::Int64 fileOffset);
    // Copy in at fileOffset; full when the copy reaches the capacity. 0 when
    // fileOffset lies past the valid bytes or the buffer has no memory.
    int Write(char const* src, unsigned int len, bool& full, Vedov::Int64 fileOffset);

    // Start of the window, -1 when the buffer is free.
    Vedov::Int64 m_file_offset;
    // Valid bytes from the start.
    unsigned int m_buf_offset;
    unsigned int m_capacity;
    bool m_dirty;
    bool m_eof;
    char* m_data;

    static CNBufPool* m_buf_pool;
    static Vedov::CMutex m_pool_mutex;
    static int m_pool_ref_cnt;

private:
    Vedov::CMutex m_lock;
    bool m_busy;
    int m_submit;
    buffer_node* m_node;
};

struct NFileObject;

// A file handler; made by Open, ended by Close (the reactor then deletes
// it). Read, Write, Seek and Stat are called from the owner's thread.
class CNFile : public CNetHandler {
public:
    // dev null: a new CDefaultStorDev. Null when the device cannot open.
    static CNFile* Open(long ownerId, char const* path, char const* mode, CNStorDev_IF* dev);

    // Bytes copied from the position; may be short (see the messages).
    int Read(char* buf, unsigned int len, bool& eof);
    int Write(char const* buf, unsigned int len);
    // whence 1 is relative to the position, anything else absolute.
    int Seek(Vedov::Int64 offset, int whence);
    // The status as taken at open.
    int Stat(NFile_Info* info);
    // Direct mode without file threads or for a device that declines;
    // otherwise count (4 when 0) buffers of 128 KiB.
    int SetBufferSize(unsigned int size, unsigned int count);
    // Flushes and closes.
    void Close() override;
    int handle_close(CNetHandler* handler) override;

    // The passes the file threads run: 1 done, 0 not done.
    int handle_read_file();
    int handle_write_file(Vedov::Int64 notify);
    int handle_close_file();

private:
    CNFile();
    ~CNFile() override;

    CNFileBuf* findReadBuffer();
    CNFileBuf* findWriteBuffer();
    void clearOverlaps(Vedov::Int64 point);
    void submitAll();
    bool covers(CNFileBuf* buf, bool forWrite);
    // True when no buffer is claimed or holds bytes not yet written.
    bool buffersIdle();
    // Ends a write pass, or keeps it for one more round (true) when a write
    // event came meanwhile.
    bool endWritePass();
    // One pass over the submitted buffers; false when the device failed.
    bool writePass(Vedov::Int64 notify);
    void deleteBuffers();
    void readNotification();
    void writeNotification();
    void report(unsigned int message);
    int directRead(char* buf, unsigned int len, bool& eof);
    int directWrite(char const* buf, unsigned int len);
    bool setReading(bool reading, bool onlyIfClear);

    NFileObject* m_file;
};

}  // namespace Netkit
}  // namespace Corvane
