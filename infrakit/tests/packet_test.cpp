/*
 * Checks reference-counted packets and the process-wide manager that supplies their memory. Tests
 * of the default policy run directly in the test process and observe results through the packets,
 * captured log lines and recorded deleter calls. The other policies need a manager that nobody has
 * configured yet, so their check functions run in child processes, where CPacketManager::config
 * must come before the first use of the instance. Those functions gather failures in a Checks
 * object and hand the verdict back as the exit code.
 */
#include "Memory/Packet.h"
#include "Vedov/PrintLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Memory;
using Corvane::Vedov::TFunction1;
using Corvane::Vedov::TFunction3;

namespace {

std::vector<std::string> g_lines;

bool recordLine(char const* line)
{
    g_lines.push_back(line);
    return true;
}

// Matches a part of a line, so callers can leave out text that varies, such as addresses, sizes or
// thread ids.
bool logged(char const* text)
{
    for (std::string const& line : g_lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Collects the log lines of one test at the given print level.
class LogCapture {
public:
    // Old lines are dropped before the hook is attached, so logged() sees only what was printed
    // since this capture began or since a later explicit clear.
    explicit LogCapture(int level)
    {
        g_lines.clear();
        Corvane::Vedov::setPrintLogLevel(level);
        Corvane::Vedov::attachPrint(TFunction1<bool, char const*>(&recordLine));
    }
    // Detaching works with a newly built TFunction1 because hooks are matched by what they call,
    // not by object identity. The level goes back to 3 for the tests that follow.
    ~LogCapture()
    {
        Corvane::Vedov::detachPrint(TFunction1<bool, char const*>(&recordLine));
        Corvane::Vedov::setPrintLogLevel(3);
    }
};

struct DeleterCall {
    void* pointer;
    unsigned int size;
};
// Filled by recordDelete without a lock, and shared by tests, so each user clears it first.
std::vector<DeleterCall> g_deleted;

void recordDelete(void* p, unsigned int size) { g_deleted.push_back({p, size}); }

// The packet manager is configured once per process, so each policy other
// than the default one is checked in a process of its own. Failures there are
// written to standard error and end the process with code 1.
class Checks {
public:
    // Notes a failure and carries on, so one child run can report several failed conditions.
    void operator()(bool ok, char const* what, int line)
    {
        if (!ok)
            m_failures += "line " + std::to_string(line) + ": " + what + "\n";
    }
    // std::_Exit skips static destructors and exit handlers, so the report is written and flushed
    // before it.
    [[noreturn]] void finish() const
    {
        std::fputs(m_failures.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(m_failures.empty() ? 0 : 1);
    }

private:
    std::string m_failures;
};
// Needs a local Checks object named checks in the calling function.
#define CHECK(cond) checks((cond), #cond, __LINE__)

// In the threadsafe style the child runs the test binary afresh up to the death test, instead of
// continuing from a fork, so it does not inherit a manager that earlier tests already configured.
void inFreshProcess() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

// Rounds the pool's address up to the next multiple of chunkSize, which must be a power of two for
// the mask to work. With chunkSize 1024 (0x400), an origin of 0x1234 becomes 0x1633 after the
// addition and 0x1400 after masking.
unsigned char* poolBase(std::size_t chunkSize)
{
    std::uintptr_t const origin = reinterpret_cast<std::uintptr_t>(CPacketManager::instance()->getPoolBuffer());
    return reinterpret_cast<unsigned char*>((origin + chunkSize - 1) & ~(chunkSize - 1));
}

// Walks a pool of six 1024-byte chunks through exact splits and merges first, then through random
// requests, and ends the process with the verdict.
void checkPoolPolicy()
{
    Checks checks;
    CPacketManager::PoolParameter param = {6144, 1024, 4};
    CPacketManager::config(CPacketManager::policyPool, nullptr, &param);
    {
        LogCapture capture(4);
        CPacketManager* manager = CPacketManager::instance();
        CHECK(logged("CPacketManager: malloc total(6144) pagesize(1024)blockCount (6) "
                     "ManagermentSize("));
        CHECK(logged("AddrRange("));
        CHECK(manager->getPoolBuffer() != nullptr);
        CHECK(manager->getBufferSize() == 6144);
        CHECK(manager->getFreeSize() == 6144);
        unsigned char* const base = poolBase(1024);

        // Runs of 4 and 2 chunks; a small request splits the 2-chunk run and
        // takes its upper half.
        void* first = manager->malloc(1000);
        CHECK(first == base + 5120);
        CHECK(manager->getFreeSize() == 5120);
        // 3000 bytes round up to 4096 and take the whole 4-chunk run, leaving only chunk 4 free.
        void* second = manager->malloc(3000);
        CHECK(second == base);
        CHECK(manager->getFreeSize() == 1024);
        g_lines.clear();
        CHECK(manager->malloc(2048) == nullptr);
        CHECK(logged("CPacket No Free Space\n"));
        // Chunk 5 merges with its free neighbour, chunk 4, which is why the 2048 bytes refused
        // before are now granted at base + 4096.
        manager->free(first);
        CHECK(manager->getFreeSize() == 2048);
        CHECK(manager->malloc(2048) == base + 4096);
        manager->free(base + 4096);
        manager->free(second);
        CHECK(manager->getFreeSize() == 6144);
        g_lines.clear();
        manager->dumpNodes();
        CHECK(logged("CPacketManager: dump FreeList\n"));
        CHECK(logged("BufferList id:2, order(3)"));
        CHECK(logged("bufflist(1)id: 0, realIdx(4)"));

        // One pool block holds bytes, extra area and record.
        {
            // The request takes one 1024-byte chunk. The packet's record sits in the same chunk,
            // so the capacity is larger than asked for but stays below 1024.
            CPacket packet(100, 0);
            CHECK(packet.valid());
            CHECK(packet.size() == 100);
            CHECK(packet.capacity() < 1024 && packet.capacity() > 512);
            CHECK(packet.getBuffer() >= base && packet.getBuffer() < base + 6144);
            CHECK(manager->getFreeSize() == 5120);
            // Refused although 5120 bytes are free: 5000 bytes fit in no single run, as the
            // longest has 4096.
            CPacket big(5000, 0);
            CHECK(!big.valid());
        }
        CHECK(manager->getFreeSize() == 6144);
    }

    // Random requests never overlap, stay in the pool, and merge back whole.
    std::mt19937 random(7);
    // Maps each block's start to its granted size. Ordering by address means that only the two
    // neighbours of a new block have to be checked for overlap.
    std::map<unsigned char*, std::size_t> held;
    CPacketManager* manager = CPacketManager::instance();
    unsigned char* const base = poolBase(1024);
    for (int step = 0; step < 2000; ++step) {
        if (held.empty() || random() % 2 == 0) {
            std::size_t const n = 1 + random() % 4096;
            unsigned char* p = static_cast<unsigned char*>(manager->malloc(n));
            if (p == nullptr)
                continue;
            // Mirrors the pool's rounding to a power of two times the chunk size: a request of
            // 3000 goes from 1024 to 2048 to 4096.
            std::size_t granted = 1024;
            while (granted < n)
                granted *= 2;
            CHECK(p >= base && p + granted <= base + 6144);
            // A block starts at a multiple of its own size from the base, so a 2048-byte block can
            // start at chunk 0, 2 or 4.
            CHECK((p - base) % granted == 0);
            // The first held block at or above p; a block handed out twice would be found here and
            // fail the next check.
            auto next = held.lower_bound(p);
            CHECK(next == held.end() || p + granted <= next->first);
            if (next != held.begin()) {
                auto previous = std::prev(next);
                CHECK(previous->first + previous->second <= p);
            }
            held[p] = granted;
        } else {
            auto it = held.begin();
            std::advance(it, random() % held.size());
            manager->free(it->first);
            held.erase(it);
        }
    }
    for (auto const& block : held)
        manager->free(block.first);
    // The right total alone could hide fragments, so the two requests below also show that the
    // 4-chunk and 2-chunk runs were rebuilt in their original places.
    CHECK(manager->getFreeSize() == 6144);
    CHECK(manager->malloc(4096) == base);
    CHECK(manager->malloc(2048) == base + 4096);
    checks.finish();
}

int g_operatorMallocs = 0;

void* countingMalloc(std::size_t n)
{
    ++g_operatorMallocs;
    return std::malloc(n);
}

void countingFree(void* p) { std::free(p); }

void* plainCopy(void* dst, void const* src, std::size_t n) { return std::memcpy(dst, src, n); }

// Checks the policy in which the pool holds only packet bytes, with caller-supplied memory
// functions and four chunks of 2048.
void checkPoolBufferPolicy()
{
    Checks checks;
    CPacketManager::MemoryOperator memop = {TFunction1<void*, std::size_t>(&countingMalloc),
                                            TFunction1<void, void*>(&countingFree),
                                            TFunction3<void*, void*, void const*, std::size_t>(&plainCopy)};
    CPacketManager::PoolParameter param = {8192, 2048, 8};
    CPacketManager::config(CPacketManager::policyPoolBuffer, &memop, &param);
    CPacketManager* manager = CPacketManager::instance();
    // Configuring and creating the manager calls the supplied malloc once; the same count at the
    // end shows that the packets made in between did not call it again.
    CHECK(g_operatorMallocs == 1);
    unsigned char* const base = poolBase(2048);
    {
        CPacket packet(100, 4);
        CHECK(packet.valid());
        // Unlike under policyPool, the capacity is the full chunk, so neither the extra area nor
        // the record takes room from it.
        CHECK(packet.capacity() == 2048);
        CHECK(packet.getBuffer() >= base && packet.getBuffer() < base + 8192);
        CHECK(packet.getExtraData() != nullptr);
        CHECK(manager->getFreeSize() == 6144);
        // A size of 0 gives a valid packet without a buffer, so putBuffer has nowhere to append
        // and stores nothing.
        CPacket empty(0, 4);
        CHECK(empty.valid() && empty.getBuffer() == nullptr && empty.capacity() == 0);
        CHECK(empty.putBuffer(&param, 4) == 0);
        // One byte more than the whole pool.
        CHECK(!CPacket(8193, 0).valid());
    }
    CHECK(manager->getFreeSize() == 8192);
    CHECK(g_operatorMallocs == 1);
    LogCapture capture(4);
    manager->dumpNodes();
    CHECK(logged("CPacketManager dump: SYS Policy\n"));
    checks.finish();
}

// Under this policy the manager supplies no packet bytes, so a packet that needs its own buffer is
// invalid, while wrapping caller memory and taking views of it still work. The wrapped array has
// an empty deleter.
void checkExternalPolicy()
{
    Checks checks;
    CPacketManager::config(CPacketManager::policyExternal, nullptr, nullptr);
    CHECK(!CPacket(100, 0).valid());
    CHECK(CPacketManager::instance()->getBufferSize() == 0);
    unsigned char bytes[32] = {};
    CPacket wrapped(bytes, 32, CPacket::Deleter());
    CPacket view(wrapped, 8, 8, 0);
    CHECK(view.valid() && view.getBuffer() == bytes + 8);
    checks.finish();
}

}  // namespace

TEST(Packet, DefaultPolicyTakesOneHeapBlockPerPacket)
{
    CPacket packet(100, 8);
    ASSERT_TRUE(packet.valid());
    EXPECT_EQ(packet.size(), 100u);
    EXPECT_EQ(packet.capacity(), 100u);
    EXPECT_EQ(packet.getExtraSize(), 8u);
    ASSERT_NE(packet.getExtraData(), nullptr);
    // Bytes and extra area are usable in full (ASan checks the bounds).
    std::memset(packet.getBuffer(), 0xA5, 100);
    std::memset(packet.getExtraData(), 0x5A, 8);

    CPacketManager* manager = CPacketManager::instance();
    EXPECT_EQ(manager->getBufferSize(), 0u);
    EXPECT_EQ(manager->getFreeSize(), 0u);
    EXPECT_EQ(manager->getPoolBuffer(), nullptr);

    // The manager is already in use here, so a late config is refused with a log line and the zero
    // buffer size stays.
    LogCapture capture(3);
    CPacketManager::PoolParameter param = {6144, 1024, 4};
    CPacketManager::config(CPacketManager::policyPool, nullptr, &param);
    EXPECT_TRUE(logged("tid:"));
    EXPECT_TRUE(logged("PacketManagerInternal::config() failured: Packet Manager has been "
                       "configured!\n"));
    EXPECT_EQ(manager->getBufferSize(), 0u);
}

// Only the low eight bits survive: 300 becomes 300 - 256 = 44, while 256 becomes 0 and so yields
// no extra area at all.
TEST(Packet, ExtraSizeIsKeptInEightBits)
{
    struct Case {
        unsigned int extraSize;
        unsigned int kept;
    };
    for (Case const c : {Case{0, 0}, Case{255, 255}, Case{256, 0}, Case{300, 44}}) {
        SCOPED_TRACE(c.extraSize);
        CPacket packet(10, c.extraSize);
        EXPECT_EQ(packet.getExtraSize(), c.kept);
        EXPECT_EQ(packet.getExtraData() != nullptr, c.kept != 0);
    }
}

TEST(Packet, PutBufferAppendsWhatFits)
{
    CPacket packet(100, 0);
    // Leaves 20 of the 100 bytes free. The refused resize to 101 must not change the size, or the
    // append below would not store exactly 20.
    ASSERT_TRUE(packet.resize(80));
    EXPECT_FALSE(packet.resize(101));
    std::vector<unsigned char> bytes(50);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(packet.putBuffer(bytes.data(), 50), 20u);
    EXPECT_EQ(packet.size(), 100u);
    EXPECT_EQ(std::memcmp(packet.getBuffer() + 80, bytes.data(), 20), 0);
    EXPECT_EQ(packet.putBuffer(bytes.data(), 50), 0u);

    // A default-constructed packet answers every accessor with null or zero and refuses even a
    // resize to 0.
    CPacket invalid;
    EXPECT_FALSE(invalid.valid());
    EXPECT_EQ(invalid.putBuffer(bytes.data(), 5), 0u);
    EXPECT_EQ(invalid.getBuffer(), nullptr);
    EXPECT_EQ(invalid.size(), 0u);
    EXPECT_EQ(invalid.capacity(), 0u);
    EXPECT_FALSE(invalid.resize(0));
    EXPECT_EQ(invalid.getExtraData(), nullptr);
    EXPECT_EQ(invalid.getExtraSize(), 0u);
}

TEST(Packet, ViewsCheckTheirBoundsAndKeepTheParentAlive)
{
    struct Case {
        unsigned int offset;
        unsigned int size;
        bool valid;
    };
    CPacket parent(64, 0);
    for (unsigned int i = 0; i < 64; ++i)
        parent.getBuffer()[i] = static_cast<unsigned char>(i);
    // An empty view is allowed inside the parent but not at its end, offset 64. In the last case
    // 10 + 0xFFFFFFFF wraps to 9 in 32 bits, so a bounds check on the plain sum would accept it.
    for (Case const c : {Case{0, 64, true}, Case{63, 1, true}, Case{10, 0, true}, Case{64, 0, false},
                         Case{60, 5, false}, Case{10, 0xFFFFFFFFu, false}}) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size);
        LogCapture capture(3);
        CPacket view(parent, c.offset, c.size, 4);
        EXPECT_EQ(view.valid(), c.valid);
        EXPECT_EQ(logged("PacketInternal::create() offset or size is invalid!! huge_size(64)"), !c.valid);
        if (c.valid) {
            EXPECT_EQ(view.getBuffer(), parent.getBuffer() + c.offset);
            EXPECT_EQ(view.size(), c.size);
            EXPECT_EQ(view.capacity(), c.size);
            EXPECT_NE(view.getExtraData(), nullptr);
        }
    }
    // Once parent is reset, this view is the only holder of the 64 bytes.
    CPacket whole(parent, 0, 64, 0);
    parent.reset();
    EXPECT_EQ(whole.getBuffer()[63], 63);
    EXPECT_FALSE(CPacket(CPacket(), 0, 0, 0).valid());
    // Replacing a view by its own parent's copy releases nothing too early.
    CPacket again(whole, 0, 32, 0);
    again = whole;
    EXPECT_EQ(again.getBuffer()[10], 10);
}

TEST(Packet, CallerBuffersGoBackThroughTheirDeleter)
{
    g_deleted.clear();
    unsigned char bytes[40];
    {
        CPacket wrapped(bytes, 40, CPacket::Deleter(&recordDelete));
        EXPECT_EQ(wrapped.getBuffer(), bytes);
        EXPECT_EQ(wrapped.capacity(), 40u);
        EXPECT_EQ(wrapped.getExtraData(), nullptr);
        // Copies share one packet: resetting the first holder releases nothing, and the size set
        // through the copy is the one the deleter receives, 12 rather than the capacity of 40.
        CPacket copy(wrapped);
        wrapped.reset();
        copy.resize(12);
        EXPECT_TRUE(g_deleted.empty());
    }
    ASSERT_EQ(g_deleted.size(), 1u);
    EXPECT_EQ(g_deleted[0].pointer, bytes);
    EXPECT_EQ(g_deleted[0].size, 12u);

    // Deferred packets: the deleter gets the argument and the capacity, and
    // only when a buffer came.
    g_deleted.clear();
    int argument = 0;
    {
        // This packet never receives a buffer, so its deleter must not run, although it already
        // reports a size of 30.
        CPacket never(30, CPacket::Deleter(&recordDelete), &argument, 6);
        EXPECT_EQ(never.getBuffer(), nullptr);
        EXPECT_EQ(never.size(), 30u);
        EXPECT_NE(never.getExtraData(), nullptr);
        CPacket deferred(30, CPacket::Deleter(&recordDelete), &argument, 0);
        // A deferred packet adopts the caller's pointer instead of copying. The size drops to the
        // 25 bytes given, while the deleter still gets the capacity of 30.
        EXPECT_EQ(deferred.putBuffer(bytes, 25), 25u);
        EXPECT_EQ(deferred.getBuffer(), bytes);
        EXPECT_EQ(deferred.size(), 25u);
    }
    ASSERT_EQ(g_deleted.size(), 1u);
    EXPECT_EQ(g_deleted[0].pointer, &argument);
    EXPECT_EQ(g_deleted[0].size, 30u);
}

TEST(Packet, CopiesReleasedOnManyThreadsEndThePacketOnce)
{
    g_deleted.clear();
    unsigned char bytes[8];
    {
        CPacket wrapped(bytes, 8, CPacket::Deleter(&recordDelete));
        CPacket view(wrapped, 0, 8, 0);
        std::vector<std::thread> threads;
        // Each thread owns a copy of the view and keeps adding and dropping references. The
        // threads are joined while view and wrapped still exist, so a deleter call made by a
        // thread would mean a miscounted reference.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([view] {
                for (int i = 0; i < 5000; ++i) {
                    CPacket copy(view);
                    CPacket other;
                    other = copy;
                }
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(g_deleted.size(), 1u);
}

TEST(PacketDeathTest, PoolPolicy)
{
    inFreshProcess();
    // The exit code carries the result: Checks::finish ends the child with 0 only if no condition
    // failed.
    EXPECT_EXIT(checkPoolPolicy(), testing::ExitedWithCode(0), "");
}

TEST(PacketDeathTest, PoolBufferPolicy)
{
    inFreshProcess();
    EXPECT_EXIT(checkPoolBufferPolicy(), testing::ExitedWithCode(0), "");
}

TEST(PacketDeathTest, ExternalPolicy)
{
    inFreshProcess();
    EXPECT_EXIT(checkExternalPolicy(), testing::ExitedWithCode(0), "");
}

TEST(PacketDeathTest, BadConfigurationEndsTheProcess)
{
    inFreshProcess();
    // 512 divides 4096 evenly, so it is the minimum chunk size of 1024 that this breaks.
    CPacketManager::PoolParameter smallChunks = {4096, 512, 4};
    EXPECT_DEATH(CPacketManager::config(CPacketManager::policyPool, nullptr, &smallChunks),
                 "param->chunkSize >= 1024 && param->chunkSize > 0 && "
                 "param->totalSize % param->chunkSize == 0");
    // One empty function is enough for the whole set to be rejected.
    CPacketManager::MemoryOperator noFree = {TFunction1<void*, std::size_t>(&countingMalloc), TFunction1<void, void*>(),
                                             TFunction3<void*, void*, void const*, std::size_t>(&plainCopy)};
    EXPECT_DEATH(CPacketManager::config(CPacketManager::policyPool, &noFree, nullptr),
                 "memop->malloc && memop->free && memop->memcpy");
}
