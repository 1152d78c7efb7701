/*
 * Supplies packet memory either from configurable memory operators or from a buddy allocator over
 * one large pool. Settings are collected by config until the first use of the manager, whose
 * constructor freezes them and, for the pool policies, builds the pool. From then on allocate and
 * release choose by policy between the operators and poolMalloc and poolFree, which split and
 * merge power-of-two runs of chunks under m_lock. At process end a static object gives the pool
 * back while the manager itself stays usable.
 */
#include "Memory/PacketInternal.h"

#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Corvane {
namespace Memory {

using Vedov::logInfo;

// format must be a string literal, because it is pasted onto the prefix with the file, line and
// thread id.
#define VEDOV_PACKET_LOG(level, function, format, ...)                                                                 \
    Vedov::logFilter(level, "Unknown", __FILE__, function, __LINE__, "Unknown", "[%s:%d] tid:%d, " format, __FILE__,   \
                     __LINE__, Vedov::CThread::getCurrentThreadID(), ##__VA_ARGS__)

namespace {

void* heapMalloc(std::size_t n) { return std::malloc(n); }

void heapFree(void* p) { std::free(p); }

void* heapCopy(void* dst, void const* src, std::size_t n) { return std::memcpy(dst, src, n); }

// The configuration until the manager is made.
struct Configuration {
    int policy = CPacketManager::policySystem;
    // By default 2097152 / 1024 = 2048 chunks.
    CPacketManager::PoolParameter param = {2097152, 1024, 4};
    CPacketManager::MemoryOperator memop = {Vedov::TFunction1<void*, std::size_t>(&heapMalloc),
                                            Vedov::TFunction1<void, void*>(&heapFree),
                                            Vedov::TFunction3<void*, void*, void const*, std::size_t>(&heapCopy)};
};

Configuration& configuration()
{
    // Built on first call, so config also works from the constructor of another file's static
    // object.
    static Configuration settings;
    return settings;
}

// Both variables get constant initial values, so they are valid before any static constructor
// runs.
std::atomic<bool> g_configurable(true);
PacketManagerInternal* g_manager = nullptr;

// The position of the highest set bit: 2048 gives 11, 1500 gives 10, and both 0 and 1 give 0.
unsigned int floorLog2(std::size_t n)
{
    unsigned int log = 0;
    while (n > 1) {
        n >>= 1;
        ++log;
    }
    return log;
}

}  // namespace

// Gives the pool back when the process ends. The manager itself stays, so
// that packets still released by later static destructors find it.
struct PacketManagerTeardown {
    ~PacketManagerTeardown()
    {
        // Null when nothing used the manager, and then there is no pool to return.
        if (g_manager != nullptr)
            g_manager->shutdown();
    }
};

namespace {
PacketManagerTeardown g_teardown;
}  // namespace

void PacketManagerInternal::config(CPacketManager::Policy policy, CPacketManager::MemoryOperator* memop,
                                   CPacketManager::PoolParameter* param)
{
    if (!g_configurable.load()) {
        VEDOV_PACKET_LOG(3, "Corvane::Memory::PacketManagerInternal::config",
                         "PacketManagerInternal::config() failured: Packet Manager has been "
                         "configured!\n");
        return;
    }
    Configuration& settings = configuration();
    // A policy outside the range is ignored and the earlier setting stays.
    if (policy >= CPacketManager::policySystem && policy <= CPacketManager::policyExternal)
        settings.policy = policy;
    if (param != nullptr) {
        // The pool's range comes from the total and its chunk count from the division, so a
        // remainder would make the two disagree.
        VEDOV_ASSERT(param->chunkSize >= 1024 && param->chunkSize > 0 && param->totalSize % param->chunkSize == 0);
        VEDOV_ASSERT(param->alignSize >= 4);
        settings.param = *param;
    }
    if (memop != nullptr) {
        // The operators are replaced as a set, since memory from one malloc has to go back through
        // its matching free.
        VEDOV_ASSERT(memop->malloc && memop->free && memop->memcpy);
        settings.memop = *memop;
    }
}

PacketManagerInternal& PacketManagerInternal::instance()
{
    // Made once; the storage outlives every static object that may still
    // hold packets, the pool is given back by the teardown above.
    static PacketManagerInternal* const manager = [] {
        alignas(PacketManagerInternal) static unsigned char storage[sizeof(PacketManagerInternal)];
        // Placement new into static storage registers no destructor, so nothing ends the manager's
        // lifetime at exit.
        g_manager = new (storage) PacketManagerInternal();
        return g_manager;
    }();
    return *manager;
}

PacketManagerInternal::PacketManagerInternal()
    : m_policy(CPacketManager::policySystem), m_totalSize(0), m_chunkSize(0), m_memop(), m_pOriginBuffer(nullptr),
      m_base(nullptr), m_chunks(nullptr), m_chunkShift(0), m_orders(nullptr), m_chunkCount(0), m_orderCount(0),
      m_alignment(4)
{
    // Closed before the settings are read, so later calls to config are refused.
    g_configurable.store(false);
    Configuration const& settings = configuration();
    m_policy = settings.policy;
    m_memop = settings.memop;
    m_totalSize = settings.param.totalSize;
    m_chunkSize = settings.param.chunkSize;
    // Rounds down to a power of two: 12 becomes 8.
    m_alignment = std::size_t(1) << floorLog2(settings.param.alignSize);
    if (m_policy == CPacketManager::policySystem) {
        logInfo("CPacketManager: System Policy\n");
        return;
    }
    if (m_policy == CPacketManager::policyExternal)
        return;

    std::size_t const n = m_totalSize / m_chunkSize;
    // The extra chunk leaves room to move the base up to an aligned address without losing any of
    // the n chunks.
    m_pOriginBuffer = static_cast<unsigned char*>(m_memop.malloc((n + 1) * m_chunkSize));
    VEDOV_ASSERT(NULL != m_pOriginBuffer);
    m_chunkShift = floorLog2(m_chunkSize);
    std::size_t const unit = std::size_t(1) << m_chunkShift;
    std::uintptr_t const origin = reinterpret_cast<std::uintptr_t>(m_pOriginBuffer);
    // Rounds the start up to a multiple of unit: with unit 0x400, an origin of 0x1010 gives a base
    // of 0x1400. Chunk addresses and indexes then convert by a shift.
    m_base = m_pOriginBuffer + ((origin + unit - 1) & ~std::uintptr_t(unit - 1)) - origin;
    m_chunkCount = static_cast<std::ptrdiff_t>(n);
    // 2048 chunks give 12 orders, 0 to 11, where order o stands for runs of 2^o chunks.
    m_orderCount = n == 0 ? 0 : static_cast<int>(floorLog2(n)) + 1;
    // At least one element is requested, because malloc(0) may return null and would look like a
    // failure.
    m_chunks = static_cast<ChunkNode*>(std::malloc(sizeof(ChunkNode) * (n != 0 ? n : 1)));
    m_orders = static_cast<ChunkNode*>(std::malloc(sizeof(ChunkNode) * (m_orderCount != 0 ? m_orderCount : 1)));
    VEDOV_ASSERT(m_chunks != NULL && m_orders != NULL);
    // mark carries the state of a chunk: o + 1 on the first chunk of a free run of order o, -(o +
    // 1) on the first chunk of a run handed out, and 0 on chunks inside a run.
    for (std::size_t i = 0; i < n; ++i)
        m_chunks[i] = ChunkNode{static_cast<std::ptrdiff_t>(i), 0, m_base + i * unit, nullptr, nullptr};
    for (int o = 0; o < m_orderCount; ++o) {
        m_orders[o] = ChunkNode{0, o + 1, nullptr, nullptr, nullptr};
        // Each list is a ring around its head, and an empty one points to itself, so linking and
        // unlinking need no null checks.
        m_orders[o].prev = m_orders[o].next = &m_orders[o];
    }
    std::size_t next = 0;
    // Largest runs go first: 5 chunks become a run of 4 at index 0 and a run of 1 at index 4. Each
    // run thus starts at a multiple of its own length, which the buddy arithmetic in poolFree
    // depends on.
    for (int o = m_orderCount - 1; o >= 0; --o) {
        std::size_t const run = std::size_t(1) << o;
        while (n - next >= run) {
            m_chunks[next].mark = o + 1;
            pushBack(&m_orders[o], &m_chunks[next]);
            next += run;
        }
    }
    logInfo("CPacketManager: malloc total(%zu) pagesize(%zu)blockCount (%d) "
            "ManagermentSize(%zu)\n",
            m_totalSize, m_chunkSize, static_cast<int>(n),
            sizeof(ChunkNode) * (n + static_cast<std::size_t>(m_orderCount)));
    logInfo("                AddrRange(%p-%p)\n", static_cast<void*>(m_base), static_cast<void*>(m_base + m_totalSize));
}

PacketManagerInternal::~PacketManagerInternal() { shutdown(); }

void PacketManagerInternal::shutdown()
{
    // The system policy built no pool, so there is nothing to give back.
    if (m_policy == CPacketManager::policySystem)
        return;
    Vedov::CMutexGuard hold(m_lock);
    if (m_pOriginBuffer != nullptr)
        m_memop.free(m_pOriginBuffer);
    std::free(m_chunks);
    std::free(m_orders);
    // Null pointers make a second shutdown harmless and are what inPool, poolFree and freeSize
    // test for.
    m_pOriginBuffer = m_base = nullptr;
    m_chunks = m_orders = nullptr;
    // Later requests find no space; later releases are ignored.
    m_chunkCount = 0;
    m_orderCount = 0;
}

bool PacketManagerInternal::inPool(void const* p) const
{
    unsigned char const* byte = static_cast<unsigned char const*>(p);
    return m_base != nullptr && byte >= m_base && byte < m_base + m_totalSize;
}

void* PacketManagerInternal::allocate(std::size_t* n)
{
    if (m_policy == CPacketManager::policyPool || m_policy == CPacketManager::policyPoolBuffer)
        return poolMalloc(n);
    return m_memop.malloc(*n);
}

void PacketManagerInternal::release(void* p)
{
    if (m_policy == CPacketManager::policyPool || m_policy == CPacketManager::policyPoolBuffer)
        poolFree(p);
    else
        m_memop.free(p);
}

void* PacketManagerInternal::copy(void* dst, void const* src, std::size_t n)
{
    bool const pool = m_policy == CPacketManager::policyPool || m_policy == CPacketManager::policyPoolBuffer;
    // Under the pool policies the configured memcpy sees only addresses inside the pool; if either
    // end lies outside, the standard one does the copy.
    if (!pool || (inPool(dst) && inPool(src)))
        return m_memop.memcpy(dst, src, n);
    return std::memcpy(dst, src, n);
}

void PacketManagerInternal::unlink(ChunkNode* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = node->next = nullptr;
    // The mark is cleared along with the links, so the caller must set a new one if the chunk
    // starts a run again.
    node->mark = 0;
}

void PacketManagerInternal::pushFront(ChunkNode* head, ChunkNode* node)
{
    node->prev = head;
    node->next = head->next;
    head->next->prev = node;
    head->next = node;
}

void PacketManagerInternal::pushBack(ChunkNode* head, ChunkNode* node)
{
    node->next = head;
    node->prev = head->prev;
    head->prev->next = node;
    head->prev = node;
}

void* PacketManagerInternal::poolMalloc(std::size_t* n)
{
    // The least order whose run holds *n bytes; a request of 0 asks for the
    // largest size there is and finds no order.
    std::size_t const halves = (*n - 1) >> (m_chunkShift - 1);
    // With 1024-byte chunks the shift is 9: 1024 bytes give 1023 >> 9 = 1 and order 0, 1025 give 2
    // and order 1, 3000 give 5 and order 2, a run of 4096 bytes.
    int const order = static_cast<int>(floorLog2(halves));
    {
        Vedov::CMutexGuard hold(m_lock);
        int k = order;
        // A head that points to itself has no free run, so the search moves on to the next larger
        // order.
        while (k < m_orderCount && m_orders[k].next == &m_orders[k])
            ++k;
        if (k < m_orderCount) {
            ChunkNode* run = m_orders[k].next;
            unlink(run);
            // Split down, keeping the upper halves: the lower half of each
            // split waits in the free list of its order.
            while (k > order) {
                // For one chunk out of a free run of 4 at index 0, the first pass leaves chunks 0
                // and 1 as a run of order 1, the second leaves chunk 2 at order 0, and chunk 3 is
                // handed out.
                --k;
                ChunkNode* lower = run;
                lower->mark = k + 1;
                pushFront(&m_orders[k], lower);
                run = &m_chunks[run->index + (std::ptrdiff_t(1) << k)];
            }
            // The negative mark keeps neighbours from merging with this run and tells poolFree its
            // order, so callers need not pass a size back.
            run->mark = -(order + 1);
            *n = (std::size_t(1) << order) << m_chunkShift;
            return run->address;
        }
    }
    logInfo("CPacket No Free Space\n");
    return nullptr;
}

void PacketManagerInternal::poolFree(void* p)
{
    if (p == nullptr)
        return;
    Vedov::CMutexGuard hold(m_lock);
    if (m_chunks == nullptr)
        return;
    // The distance from the base becomes a chunk index: an offset of 5120 with a shift of 10 is
    // chunk 5.
    std::ptrdiff_t id = (static_cast<unsigned char*>(p) - m_base) >> m_chunkShift;
    VEDOV_ASSERT(id >= 0);
    // Only the start of a run handed out and not yet given back may come
    // back; anything else would corrupt the free lists.
    VEDOV_ASSERT(id < m_chunkCount && m_chunks[id].mark < 0 && m_chunks[id].address == static_cast<unsigned char*>(p));
    // m is the order plus one, so the run spans 1 << (m - 1) chunks.
    int m = -m_chunks[id].mark;
    m_chunks[id].mark = 0;
    while (m < m_orderCount) {
        // Flipping the bit of the run's length finds the other half of the pair: for runs of 4,
        // index 8 pairs with 12. It can merge only if it is free as a whole at the same order,
        // which is what mark == m says.
        std::ptrdiff_t const buddy = id ^ (std::ptrdiff_t(1) << (m - 1));
        if (buddy >= m_chunkCount || m_chunks[buddy].mark != m)
            break;
        unlink(&m_chunks[buddy]);
        // The merged run starts at the lower of the two. Freeing chunk 3 from the split in
        // poolMalloc joins chunk 2, then the pair at 0, and restores the run of 4 at index 0.
        id &= ~(std::ptrdiff_t(1) << (m - 1));
        ++m;
    }
    m_chunks[id].mark = m;
    // Going to the front makes the run just freed the first to be reused at its order.
    pushFront(&m_orders[m - 1], &m_chunks[id]);
}

std::size_t PacketManagerInternal::bufferSize() const
{
    bool const pool = m_policy == CPacketManager::policyPool || m_policy == CPacketManager::policyPoolBuffer;
    return pool ? m_totalSize : 0;
}

std::size_t PacketManagerInternal::freeSize()
{
    if (bufferSize() == 0)
        return 0;
    Vedov::CMutexGuard hold(m_lock);
    // The policy still names a pool after shutdown, so the list heads need their own check.
    if (m_orders == nullptr)
        return 0;
    std::size_t chunks = 0;
    for (int o = 0; o < m_orderCount; ++o)
        for (ChunkNode* run = m_orders[o].next; run != &m_orders[o]; run = run->next)
            chunks += std::size_t(1) << o;
    // Free runs of 4 chunks and 1 chunk of 1024 bytes add up to 5120. They need not be adjacent,
    // so a single request of that size may still fail.
    return chunks * m_chunkSize;
}

void PacketManagerInternal::dumpNodes()
{
    if (m_policy == CPacketManager::policySystem || m_policy == CPacketManager::policyPoolBuffer) {
        logInfo("CPacketManager dump: SYS Policy\n");
        return;
    }
    if (m_policy != CPacketManager::policyPool)
        return;
    logInfo("CPacketManager: dump FreeList\n");
    // Held for the whole walk, so that no run is linked or unlinked while the lists are printed.
    Vedov::CMutexGuard hold(m_lock);
    for (int i = 0; i < m_orderCount; ++i) {
        ChunkNode* head = &m_orders[i];
        logInfo("BufferList id:%d, order(%d) head(%p), headpre(%p)next(%p)\n", i, head->mark, static_cast<void*>(head),
                static_cast<void*>(head->prev), static_cast<void*>(head->next));
        int position = 0;
        for (ChunkNode* run = head->next; run != head; run = run->next, ++position)
            logInfo("bufflist(%d)id: %d, realIdx(%d)self(%p)order(%d) pre(%p), next(%p)\n", i, position,
                    static_cast<int>(run->index), static_cast<void*>(run), run->mark, static_cast<void*>(run->prev),
                    static_cast<void*>(run->next));
    }
}

// CPacketManager

CPacketManager::CPacketManager() : m_internal(&PacketManagerInternal::instance()) {}

// The manager is shared and not owned, so only the pointer is dropped.
CPacketManager::~CPacketManager() { m_internal = nullptr; }

CPacketManager* CPacketManager::instance()
{
    static CPacketManager manager;
    return &manager;
}

void CPacketManager::config(Policy policy, MemoryOperator* memop, PoolParameter* param)
{
    PacketManagerInternal::config(policy, memop, param);
}

unsigned char* CPacketManager::getPoolBuffer() { return m_internal->originBuffer(); }

// n is a local copy here, so the rounded-up size that poolMalloc writes back does not reach the
// caller.
void* CPacketManager::malloc(std::size_t n) { return m_internal->allocate(&n); }

void CPacketManager::free(void* p) { m_internal->release(p); }

void* CPacketManager::memcpy(void* dst, void const* src, std::size_t n) { return m_internal->copy(dst, src, n); }

std::size_t CPacketManager::getBufferSize() { return m_internal->bufferSize(); }

std::size_t CPacketManager::getFreeSize() { return m_internal->freeSize(); }

void CPacketManager::dumpNodes() { m_internal->dumpNodes(); }

}  // namespace Memory
}  // namespace Corvane
