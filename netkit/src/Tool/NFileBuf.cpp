/*
 * Hands out fixed-size memory blocks from a pool and uses them to hold one stretch of a file per
 * buffer. A buffer gets its block in Malloc, exchanges bytes through Read and Write at absolute
 * file offsets, and returns the block in Free. The buffers share a single pool, made with the
 * first buffer and deleted with the last. TryLock and UnLock bracket the time one user holds a
 * buffer, and Submit notes a request kind in between; they do not guard the block or the offsets
 * themselves.
 */
#include "Netkit/NFile.h"

#include "Vedov/SystemCall.h"

#include <cstring>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;
using Vedov::Int64;

// ---------------------------------------------------------------- pool

struct PoolObject {
    Vedov::CMutex lock;
    buffer_node* head = nullptr;
    buffer_node* tail = nullptr;
    int count = 0;
};

namespace {

buffer_node* newNode()
{
    buffer_node* node = new buffer_node;
    node->block = new char[CNBufPool::kBlockSize];
    node->next = nullptr;
    return node;
}

void deleteNode(buffer_node* node)
{
    delete[] node->block;
    delete node;
}

}  // namespace

CNBufPool::CNBufPool() : m_internal(new PoolObject)
{
    // Every Pop finds the list empty and makes a node, the Push keeps it:
    // a new pool holds one block ready.
    for (int i = 0; i < 64; ++i)
        Push(Pop());
}

// Takes no lock and frees only the idle nodes, so no other thread may still use the pool, and
// nodes that were popped must have been pushed back before.
CNBufPool::~CNBufPool()
{
    while (buffer_node* node = m_internal->head) {
        m_internal->head = node->next;
        deleteNode(node);
    }
    delete m_internal;
}

// The lock covers the list only; a new block is allocated after it is released. A reused block
// still holds its old bytes.
buffer_node* CNBufPool::Pop()
{
    {
        CMutexGuard guard(m_internal->lock);
        if (buffer_node* node = m_internal->head) {
            m_internal->head = node->next;
            // Otherwise the tail would still point to the node just handed out, and the next Push
            // would link behind it.
            if (m_internal->head == nullptr)
                m_internal->tail = nullptr;
            m_internal->count -= 1;
            node->next = nullptr;
            return node;
        }
    }
    return newNode();
}

void CNBufPool::Push(buffer_node* node)
{
    if (node == nullptr)
        return;
    node->next = nullptr;
    {
        CMutexGuard guard(m_internal->lock);
        // Once kMaxIdle nodes lie idle, a returned node is freed below instead of listed.
        if (m_internal->count < kMaxIdle) {
            if (m_internal->tail != nullptr)
                m_internal->tail->next = node;
            else
                m_internal->head = node;
            m_internal->tail = node;
            m_internal->count += 1;
            return;
        }
    }
    deleteNode(node);
}

int CNBufPool::Size()
{
    CMutexGuard guard(m_internal->lock);
    return m_internal->count;
}

// ---------------------------------------------------------------- buffer

CNBufPool* CNFileBuf::m_buf_pool = nullptr;
Vedov::CMutex CNFileBuf::m_pool_mutex;
int CNFileBuf::m_pool_ref_cnt = 0;

CNFileBuf::CNFileBuf()
    : m_file_offset(-1), m_buf_offset(0), m_capacity(CNBufPool::kBlockSize), m_dirty(false), m_eof(false),
      m_data(nullptr), m_busy(false), m_submit(SUBMIT_NONE), m_node(nullptr)
{
    CMutexGuard guard(m_pool_mutex);
    if (m_buf_pool == nullptr)
        m_buf_pool = new CNBufPool;
    m_pool_ref_cnt += 1;
}

CNFileBuf::~CNFileBuf()
{
    // The block has to go back before the count drops, since the pool may be deleted right after.
    Free();
    CMutexGuard guard(m_pool_mutex);
    m_pool_ref_cnt -= 1;
    if (m_pool_ref_cnt == 0) {
        delete m_buf_pool;
        m_buf_pool = nullptr;
    }
}

bool CNFileBuf::TryLock()
{
    CMutexGuard guard(m_lock);
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

void CNFileBuf::UnLock()
{
    CMutexGuard guard(m_lock);
    m_busy = false;
    // The request kind ends with the hold, so the next holder starts from SUBMIT_NONE.
    m_submit = SUBMIT_NONE;
}

void CNFileBuf::Submit(SUBMIT_EVENT kind)
{
    CMutexGuard guard(m_lock);
    VEDOV_ASSERT(m_busy == true);
    m_submit = kind;
}

int CNFileBuf::GetSubmitType()
{
    CMutexGuard guard(m_lock);
    return m_submit;
}

// An offset of -1 means that no stretch of the file is held, and Read and Write then return 0. The
// block and the busy mark stay, so a holder can reset and go on.
void CNFileBuf::Reset()
{
    {
        CMutexGuard guard(m_lock);
        m_submit = SUBMIT_NONE;
    }
    m_file_offset = -1;
    m_buf_offset = 0;
    m_dirty = false;
    m_eof = false;
}

char* CNFileBuf::Malloc()
{
    if (m_data == nullptr && m_buf_pool != nullptr) {
        m_node = m_buf_pool->Pop();
        m_data = m_node->block;
    }
    return m_data;
}

void CNFileBuf::Free()
{
    if (m_data != nullptr && m_buf_pool != nullptr) {
        m_buf_pool->Push(m_node);
        m_node = nullptr;
        m_data = nullptr;
    }
}

// With a stretch at 1000 holding 500 bytes, a read of 100 at 1200 finds 300 left and copies from
// index 200; done stays false. A read of 400 there returns 300 and sets done. Exactly at 1500 it
// returns 0 with done set.
int CNFileBuf::Read(char* dst, unsigned int len, bool& done, bool& eof, Int64 fileOffset)
{
    done = false;
    eof = false;
    if (m_file_offset < 0 || fileOffset < m_file_offset ||
        fileOffset - m_file_offset > static_cast<Int64>(m_buf_offset))
        return 0;
    unsigned int const left = m_buf_offset - static_cast<unsigned int>(fileOffset - m_file_offset);
    unsigned int const n = len < left ? len : left;
    if (n > 0)
        std::memcpy(dst, m_data + (m_buf_offset - left), n);
    done = n == left;
    eof = done && m_eof;
    return static_cast<int>(n);
}

// May overwrite held bytes or continue right behind them, but a gap is refused with 0. Bytes past
// the capacity are not taken, so the caller has to compare the result with len.
int CNFileBuf::Write(char const* src, unsigned int len, bool& full, Int64 fileOffset)
{
    full = false;
    if (m_data == nullptr || m_file_offset < 0 || fileOffset < m_file_offset ||
        fileOffset - m_file_offset > static_cast<Int64>(m_buf_offset))
        return 0;
    unsigned int const at = static_cast<unsigned int>(fileOffset - m_file_offset);
    if (at >= m_capacity)
        return 0;
    unsigned int const room = m_capacity - at;
    unsigned int const n = len < room ? len : room;
    std::memcpy(m_data + at, src, n);
    // An overwrite inside the held bytes must not shorten the stretch.
    if (at + n > m_buf_offset)
        m_buf_offset = at + n;
    full = at + n == m_capacity;
    m_dirty = true;
    return static_cast<int>(n);
}

}  // namespace Netkit
}  // namespace Corvane
