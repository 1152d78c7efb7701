#include "Netkit/DefaultStorDev.h"
#include "Netkit/NFile.h"
#include "Netkit/NetThread.h"

#include "test_signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Netkit;
using Corvane::Vedov::Int64;

namespace {

// A device in memory. Writes can be held at a gate, and reads and writes
// can fail (-1) or take nothing (0) on request.
class MemDev : public CNStorDev_IF {
public:
    explicit MemDev(bool aio = true) : m_aio(aio) {}

    int Open(char const*, char const*) override { return openResult; }
    void Close() override
    {
        signal.update([&] { closed += 1; });
    }
    int Write(char const* buf, unsigned int len) override
    {
        signal.update([&] { entered += 1; });
        signal.waitFor([&] { return !gated; });
        int result = 0;
        signal.update([&] {
            transfer();
            writes += 1;
            if (writeResult <= 0) {
                result = writeResult;
                return;
            }
            size_t end = static_cast<size_t>(pos) + len;
            if (data.size() < end)
                data.resize(end);
            std::copy(buf, buf + len, data.begin() + pos);
            pos = static_cast<Int64>(end);
            result = static_cast<int>(len);
        });
        return result;
    }
    int Read(char* buf, unsigned int len) override
    {
        int result = 0;
        signal.update([&] {
            transfer();
            if (readFails) {
                result = -1;
                return;
            }
            size_t left = pos < static_cast<Int64>(data.size()) ? data.size() - static_cast<size_t>(pos) : 0;
            size_t n = left < len ? left : len;
            std::copy(data.begin() + pos, data.begin() + pos + static_cast<Int64>(n), buf);
            pos += static_cast<Int64>(n);
            result = static_cast<int>(n);
        });
        return result;
    }
    int Seek(Int64 offset, int whence) override
    {
        signal.update([&] {
            if (seeked && seeker != std::this_thread::get_id())
                interleaved += 1;
            seeked = true;
            seeker = std::this_thread::get_id();
            pos = whence == 1 ? pos + offset : offset;
        });
        // Leave room for another thread to come between seek and transfer.
        std::this_thread::yield();
        return 0;
    }
    // A transfer belongs to the seek before it, made on the same thread.
    void transfer()
    {
        if (seeked && seeker != std::this_thread::get_id())
            interleaved += 1;
        seeked = false;
    }
    int Stat(NFile_Info* info) override
    {
        signal.update([&] {
            *info = NFile_Info();
            info->creationTime = 1234;
            info->size = static_cast<Int64>(data.size());
            std::snprintf(info->name, sizeof info->name, "memory");
        });
        return 0;
    }
    bool NeedAIO() override { return m_aio; }

    std::string contents()
    {
        std::string s;
        signal.update([&] { s.assign(data.begin(), data.end()); });
        return s;
    }
    void set(std::function<void()> f) { signal.update(f); }
    bool waitClosed()
    {
        return signal.waitFor([&] { return closed > 0; });
    }

    Signal signal;
    std::vector<char> data;
    Int64 pos = 0;
    int openResult = 0;
    int writeResult = 1;  // above 0: write everything
    bool readFails = false;
    bool gated = false;
    bool seeked = false;
    std::thread::id seeker;
    int interleaved = 0;
    int writes = 0;
    int entered = 0;
    int closed = 0;

private:
    bool m_aio;
};

class Owner : public CNetHandler {
public:
    int handle_message(long, unsigned int msg, long) override
    {
        signal.update([&] { ++counts[msg]; });
        return 0;
    }
    int handle_close(CNetHandler*) override
    {
        signal.update([&] { closed = true; });
        return 0;
    }
    int count(unsigned int msg)
    {
        int n = 0;
        signal.update([&] { n = counts[msg]; });
        return n;
    }
    bool waitCount(unsigned int msg, int atLeast)
    {
        return signal.waitFor([&] { return counts[msg] >= atLeast; });
    }
    ~Owner() override
    {
        Close();
        signal.waitFor([&] { return closed; });
    }

    Signal signal;
    std::map<unsigned int, int> counts;
    bool closed = false;
};

std::string pattern(size_t size, unsigned int seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + i / 4096) & 0xFF);
    return s;
}

// Reads to the end in chunks, waiting for message 7 whenever a read had
// to wait for a fill.
std::string readAll(CNFile* file, Owner& owner, unsigned int chunk)
{
    std::string out;
    std::vector<char> buf(chunk);
    for (;;) {
        int const before = owner.count(7);
        bool eof = false;
        int n = file->Read(buf.data(), chunk, eof);
        EXPECT_GE(n, 0);
        out.append(buf.data(), static_cast<size_t>(n));
        if (eof)
            return out;
        if (n == 0 && !owner.waitCount(7, before + 1)) {
            ADD_FAILURE() << "no message 7";
            return out;
        }
    }
}

// Writes everything, waiting for message 6 whenever the buffers were full.
void writeAll(CNFile* file, Owner& owner, std::string const& data)
{
    size_t done = 0;
    while (done < data.size()) {
        int const before = owner.count(6);
        int n = file->Write(data.data() + done, static_cast<unsigned int>(data.size() - done));
        ASSERT_GE(n, 0);
        done += static_cast<size_t>(n);
        if (done < data.size()) {
            ASSERT_TRUE(owner.waitCount(6, before + 1));
        }
    }
}

struct Reactor {
    explicit Reactor(bool fileThreads) { EXPECT_EQ(CNetThread::CreateThreadPool(2, fileThreads), 0); }
    ~Reactor() { EXPECT_EQ(CNetThread::DestroyThreadPool(), 0); }
};

TEST(NFile, DirectModeGoesStraightToTheDevice)
{
    struct Case {
        bool fileThreads;
        bool aio;
    } const cases[] = {{false, true}, {true, false}};
    for (Case const& c : cases) {
        Reactor reactor(c.fileThreads);
        Owner owner;
        MemDev dev(c.aio);
        CNFile* file = CNFile::Open(owner.GetID(), "x", "w+", &dev);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->SetBufferSize(0, 8), 0);
        std::string const text = pattern(300000, 1);
        // Each call reaches the device before it returns.
        EXPECT_EQ(file->Write(text.data(), 200000), 200000);
        EXPECT_EQ(dev.contents().size(), 200000u);
        EXPECT_EQ(file->Write(text.data() + 200000, 100000), 100000);
        EXPECT_EQ(file->Seek(1000, 0), 0);
        std::vector<char> back(400000);
        bool eof = false;
        EXPECT_EQ(file->Read(back.data(), 400000, eof), 299000);
        EXPECT_TRUE(eof);
        EXPECT_TRUE(std::string(back.data(), 299000) == text.substr(1000));
        EXPECT_EQ(file->Read(nullptr, 10, eof), 0);
        EXPECT_EQ(file->Write(text.data(), 0), 0);
        EXPECT_TRUE(owner.waitCount(8, 2));
        file->Close();
        EXPECT_TRUE(dev.waitClosed());
    }
}

TEST(NFile, BufferedReadsWaitForFillsAndEndAtTheLastByte)
{
    Reactor reactor(true);
    Owner owner;
    MemDev dev;
    std::string const text = pattern(4 * 131072 + 70000, 2);
    dev.set([&] { dev.data.assign(text.begin(), text.end()); });
    CNFile* file = CNFile::Open(owner.GetID(), "x", "r", &dev);
    ASSERT_NE(file, nullptr);
    // The first read only starts a fill.
    std::vector<char> buf(1000);
    bool eof = true;
    EXPECT_EQ(file->Read(buf.data(), 1000, eof), 0);
    EXPECT_FALSE(eof);
    ASSERT_TRUE(owner.waitCount(7, 1));
    EXPECT_EQ(file->Read(buf.data(), 1000, eof), 1000);
    EXPECT_TRUE(std::string(buf.data(), 1000) == text.substr(0, 1000));
    EXPECT_TRUE(readAll(file, owner, 50000) == text.substr(1000));

    // Back to a place in the middle, relative to the position.
    EXPECT_EQ(file->Seek(-300000, 1), 0);
    EXPECT_TRUE(readAll(file, owner, 70001) == text.substr(text.size() - 300000));
    EXPECT_EQ(file->Seek(-1, 1), 0);
    EXPECT_EQ(file->Seek(-1, 0), -1);
    NFile_Info info;
    EXPECT_EQ(file->Stat(&info), 0);
    EXPECT_EQ(info.size, static_cast<Int64>(text.size()));
    EXPECT_STREQ(info.name, "memory");
    file->Close();
    EXPECT_TRUE(dev.waitClosed());
    EXPECT_EQ(owner.count(8), 0);
}

TEST(NFile, BufferedWritesHoldBackUntilDrainedAndLandInPlace)
{
    Reactor reactor(true);
    Owner owner;
    MemDev dev;
    dev.set([&] { dev.gated = true; });
    CNFile* file = CNFile::Open(owner.GetID(), "x", "w", &dev);
    ASSERT_NE(file, nullptr);
    std::string const text = pattern(700000, 3);
    // Four buffers take 4 x 128 KiB while no write reaches the device.
    int const before = owner.count(6);
    EXPECT_EQ(file->Write(text.data(), 700000), 524288);
    EXPECT_EQ(file->Write(text.data() + 524288, 1000), 0);
    dev.set([&] { dev.gated = false; });
    ASSERT_TRUE(owner.waitCount(6, before + 1));
    writeAll(file, owner, text.substr(524288));

    // Overwrite in the middle and past the end after seeks.
    std::string expected = text;
    std::string const patch = pattern(200000, 4);
    EXPECT_EQ(file->Seek(100000, 0), 0);
    writeAll(file, owner, patch);
    expected.replace(100000, patch.size(), patch);
    EXPECT_EQ(file->Seek(800000, 0), 0);
    writeAll(file, owner, "tail");
    expected.resize(800000, '\0');
    expected += "tail";

    NFile_Info info;
    EXPECT_EQ(file->Stat(&info), 0);
    EXPECT_EQ(info.size, 0);  // as taken at open
    file->Close();
    ASSERT_TRUE(dev.waitClosed());
    std::string const got = dev.contents();
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(owner.count(8), 0);
}

// While no write reaches the device, a file takes as many bytes as its
// buffers hold: 128 KiB each, 4 of them when a size or count is 0.
TEST(NFile, BufferSettingsChooseCountAndKeepTheSize)
{
    Reactor reactor(true);
    struct Case {
        unsigned int size;
        unsigned int count;
        int taken;
    } const cases[] = {
        {131072, 2, 2 * 131072},
        {0, 8, 4 * 131072},
        {131072, 0, 4 * 131072},
        {999, 6, 6 * 131072},
    };
    std::string const text = pattern(1 << 20, 8);
    for (Case const& c : cases) {
        Owner owner;
        MemDev dev;
        dev.set([&] { dev.gated = true; });
        CNFile* file = CNFile::Open(owner.GetID(), "x", "w", &dev);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->SetBufferSize(c.size, c.count), 0);
        EXPECT_EQ(file->Write(text.data(), 1 << 20), c.taken) << c.size << " " << c.count;
        dev.set([&] { dev.gated = false; });
        file->Close();
        ASSERT_TRUE(dev.waitClosed());
        EXPECT_TRUE(dev.contents() == text.substr(0, static_cast<size_t>(c.taken)));
    }
}

// A file opened for writing on a device whose writes wait at the gate.
struct GatedFile {
    Reactor reactor{true};
    Owner owner;
    MemDev dev;
    CNFile* file = nullptr;
    GatedFile()
    {
        dev.set([&] { dev.gated = true; });
        file = CNFile::Open(owner.GetID(), "x", "w", &dev);
    }
    // Writes the first bytes of text, all taken into the buffers, and waits
    // until the pass of the first full buffer waits at the gate.
    bool startPass(std::string const& text, unsigned int bytes)
    {
        return file != nullptr && file->Write(text.data(), bytes) == static_cast<int>(bytes) &&
               dev.signal.waitFor([&] { return dev.entered >= 1; });
    }
};

// The passes on the file threads use the buffers without the file's own
// lock: new buffers are refused while a pass runs or a buffer holds bytes
// not yet written, and taken once the file is idle.
TEST(NFile, BufferSizeChangesWaitUntilNoPassUsesTheBuffers)
{
    GatedFile g;
    std::string const text = pattern(3 * 131072, 5);
    ASSERT_TRUE(g.startPass(text, 2 * 131072 + 10));
    MemDev& dev = g.dev;
    CNFile* file = g.file;
    EXPECT_EQ(file->SetBufferSize(131072, 8), -1);
    dev.set([&] { dev.gated = false; });
    ASSERT_TRUE(dev.signal.waitFor([&] { return dev.data.size() >= 2 * 131072; }));
    // The ten bytes in the third buffer are not written yet either.
    EXPECT_EQ(file->SetBufferSize(131072, 8), -1);
    ASSERT_EQ(file->Seek(2 * 131072 + 10, 0), 0);
    ASSERT_TRUE(dev.signal.waitFor([&] { return dev.data.size() >= 2 * 131072 + 10; }));
    // Taken once the pass that wrote them has let go of the buffer.
    int changed = -1;
    for (int attempt = 0; attempt < 1000 && changed != 0; ++attempt) {
        changed = file->SetBufferSize(131072, 8);
        if (changed != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(changed, 0);
    writeAll(file, g.owner, text.substr(2 * 131072 + 10));
    file->Close();
    ASSERT_TRUE(dev.waitClosed());
    EXPECT_TRUE(dev.contents() == text);
}

// A write event that comes while another pass of the file runs is not
// dropped: the buffer it was posted for reaches the device without any
// further event.
TEST(NFile, AWriteEventDuringAPassIsNotLost)
{
    GatedFile g;
    std::string const text = pattern(2 * 131072, 6);
    // The first full buffer's pass waits at the device.
    ASSERT_TRUE(g.startPass(text, 131072));
    MemDev& dev = g.dev;
    CNFile* file = g.file;
    // The second's event arrives while that pass runs.
    EXPECT_EQ(file->Write(text.data() + 131072, 131072), 131072);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    dev.set([&] { dev.gated = false; });
    EXPECT_TRUE(dev.signal.waitFor([&] { return dev.data.size() == text.size(); }));
    file->Close();
    ASSERT_TRUE(dev.waitClosed());
    EXPECT_TRUE(dev.contents() == text);
}

// A buffered file closed after the file threads were stopped writes what
// its buffers hold and closes all the same.
TEST(NFile, CloseAfterTheFileThreadsStoppedStillCompletes)
{
    MemDev dev;
    CNFile* file = nullptr;
    std::string const text = pattern(1000, 9);
    {
        Reactor reactor(true);
        file = CNFile::Open(0, "x", "w", &dev);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Write(text.data(), 1000), 1000);
    }
    Reactor withoutFileThreads(false);
    file->Close();
    ASSERT_TRUE(dev.waitClosed());
    EXPECT_TRUE(dev.contents() == text);
    // The pool the file belonged to is gone, and with it whoever would end
    // the handler: end it as that pool would have.
    file->handle_close(nullptr);
}

// Passes of one file run on several file threads at once; each seek and the
// transfer after it stay together.
TEST(NFile, PassesDoNotInterleaveOnTheDevice)
{
    Reactor reactor(true);
    Owner owner;
    MemDev dev;
    std::string expected = pattern(8 * 131072, 7);
    dev.set([&] { dev.data.assign(expected.begin(), expected.end()); });
    CNFile* file = CNFile::Open(owner.GetID(), "x", "r+", &dev);
    ASSERT_NE(file, nullptr);
    for (int round = 0; round < 20; ++round) {
        std::string const patch = pattern(2 * 131072, 10 + static_cast<unsigned int>(round));
        Int64 const at = (round % 3) * 131072;
        ASSERT_EQ(file->Seek(at, 0), 0);
        writeAll(file, owner, patch);
        expected.replace(static_cast<size_t>(at), patch.size(), patch);
        // Reading elsewhere while those buffers are written.
        ASSERT_EQ(file->Seek(5 * 131072, 0), 0);
        EXPECT_TRUE(readAll(file, owner, 100000) == expected.substr(5 * 131072)) << round;
    }
    file->Close();
    ASSERT_TRUE(dev.waitClosed());
    EXPECT_TRUE(dev.contents() == expected);
    dev.set([&] { EXPECT_EQ(dev.interleaved, 0); });
}

// A device that fails, or takes nothing, reports message 8 and the file
// still closes.
TEST(NFile, FailingDeviceWritesReportAndTheFileStillCloses)
{
    Reactor reactor(true);
    for (int result : {-1, 0}) {
        Owner owner;
        MemDev dev;
        dev.set([&] { dev.writeResult = result; });
        CNFile* file = CNFile::Open(owner.GetID(), "x", "w", &dev);
        ASSERT_NE(file, nullptr);
        std::string const text = pattern(200000, 5);
        EXPECT_EQ(file->Write(text.data(), 200000), 200000);
        file->Close();
        EXPECT_TRUE(owner.waitCount(8, 1)) << result;
        EXPECT_TRUE(dev.waitClosed()) << result;
    }
}

TEST(NFile, FailingDeviceReadsAndOpensAreReported)
{
    Reactor reactor(true);
    Owner owner;
    MemDev failing;
    failing.set([&] { failing.openResult = -2; });
    EXPECT_EQ(CNFile::Open(owner.GetID(), "x", "r", &failing), nullptr);
    EXPECT_TRUE(failing.waitClosed());
    EXPECT_EQ(CNFile::Open(owner.GetID(), "/no/such/dir/file", "r", nullptr), nullptr);

    MemDev dev;
    dev.set([&] {
        dev.data.assign(1000, 'x');
        dev.readFails = true;
    });
    CNFile* file = CNFile::Open(owner.GetID(), "x", "r", &dev);
    ASSERT_NE(file, nullptr);
    char buf[100];
    bool eof = false;
    EXPECT_EQ(file->Read(buf, 100, eof), 0);
    EXPECT_TRUE(owner.waitCount(8, 1));
    file->Close();
    EXPECT_TRUE(dev.waitClosed());
}

std::string tempPath(char const* name)
{
    char const* dir = std::getenv("TMPDIR");
#if defined(_WIN32)
    if (dir == nullptr)
        dir = std::getenv("TEMP");
#endif
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
}

// Offsets past 4 GiB reach the disk whole; the file is sparse.
TEST(NFile, DefaultDeviceSeeksAndStatsBeyondFourGiB)
{
    Int64 const far = (Int64(5) << 30) + 12345;
    std::string const path = tempPath("netkit_nfile_large.bin");
    std::remove(path.c_str());
    {
        Reactor reactor(true);
        Owner owner;
        CNFile* file = CNFile::Open(owner.GetID(), path.c_str(), "w+b", nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Write("head", 4), 4);
        EXPECT_EQ(file->Seek(far, 0), 0);
        EXPECT_EQ(file->Write("tail", 4), 4);
        file->Close();
        // Nothing tells when the close pass ran; the size shows it.
        CDefaultStorDev probe;
        ASSERT_EQ(probe.Open(path.c_str(), "rb"), 0);
        NFile_Info info = {};
        for (int i = 0; i < 60000 && info.size != far + 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(probe.Stat(&info), 0);
        }
        EXPECT_EQ(info.size, far + 4);
        EXPECT_EQ(owner.count(8), 0);
    }
    CDefaultStorDev* dev = new CDefaultStorDev;
    ASSERT_EQ(dev->Open(path.c_str(), "rb"), 0);
    char buf[8] = {};
    EXPECT_EQ(dev->Seek(far, 0), 0);
    EXPECT_EQ(dev->Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "tail");
    EXPECT_EQ(dev->Seek(-(far + 4), 1), 0);
    EXPECT_EQ(dev->Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "head");
    EXPECT_EQ(dev->Seek(0, 2), -1);
    NFile_Info info;
    EXPECT_EQ(dev->Stat(&info), 0);
    EXPECT_EQ(info.size, far + 4);
    EXPECT_EQ(info.attribute, 0u);
    EXPECT_EQ(std::string(info.name), path);
    dev->Close();
    std::remove(path.c_str());
}

TEST(NFileBuf, PoolKeepsOneBlockAtStartAndAtMost257Idle)
{
    CNBufPool pool;
    EXPECT_EQ(pool.Size(), 1);
    std::vector<buffer_node*> nodes;
    for (int i = 0; i < 300; ++i)
        nodes.push_back(pool.Pop());
    EXPECT_EQ(pool.Size(), 0);
    for (buffer_node* node : nodes)
        pool.Push(node);
    EXPECT_EQ(pool.Size(), 257);
}

TEST(NFileBuf, BuffersShareOnePoolWhileAnyLives)
{
    EXPECT_EQ(CNFileBuf::m_buf_pool, nullptr);
    CNFileBuf* a = new CNFileBuf;
    CNBufPool* shared = CNFileBuf::m_buf_pool;
    ASSERT_NE(shared, nullptr);
    {
        CNFileBuf b;
        EXPECT_EQ(CNFileBuf::m_buf_pool, shared);
        EXPECT_NE(b.Malloc(), nullptr);
    }
    EXPECT_EQ(CNFileBuf::m_buf_pool, shared);
    delete a;
    EXPECT_EQ(CNFileBuf::m_buf_pool, nullptr);
}

TEST(NFileBuf, CopiesStayInsideTheValidBytesAndTheWindow)
{
    CNFileBuf buf;
    ASSERT_TRUE(buf.TryLock());
    EXPECT_FALSE(buf.TryLock());
    ASSERT_NE(buf.Malloc(), nullptr);
    buf.m_file_offset = 1000;
    bool full = false;
    std::string const text = pattern(131072, 6);
    EXPECT_EQ(buf.Write(text.data(), 100, full, 1000), 100);
    EXPECT_FALSE(full);
    EXPECT_TRUE(buf.m_dirty);
    // A gap after the valid bytes and a place before the window are refused.
    EXPECT_EQ(buf.Write(text.data(), 10, full, 1101), 0);
    EXPECT_EQ(buf.Write(text.data(), 10, full, 999), 0);
    EXPECT_EQ(buf.Write(text.data() + 100, 131072, full, 1100), 131072 - 100);
    EXPECT_TRUE(full);
    EXPECT_EQ(buf.m_buf_offset, 131072u);

    struct Case {
        Int64 at;
        unsigned int len;
        int copied;
        bool done;
    } const reads[] = {
        {1000, 10, 10, false}, {1000 + 131000, 100, 72, true}, {1000 + 131072, 10, 0, true},
        {999, 10, 0, false},   {1000 + 131073, 10, 0, false},
    };
    buf.m_eof = true;
    for (auto const& r : reads) {
        std::vector<char> out(r.len + 1);
        bool done = false;
        bool eof = false;
        EXPECT_EQ(buf.Read(out.data(), r.len, done, eof, r.at), r.copied) << r.at;
        EXPECT_EQ(done, r.done) << r.at;
        EXPECT_EQ(eof, r.done) << r.at;
        if (r.copied > 0) {
            EXPECT_EQ(std::string(out.data(), static_cast<size_t>(r.copied)),
                      text.substr(static_cast<size_t>(r.at - 1000), static_cast<size_t>(r.copied)));
        }
    }
    buf.Submit(CNFileBuf::SUBMIT_WRITE_RELEASE);
    EXPECT_EQ(buf.GetSubmitType(), 3);
    buf.Reset();
    EXPECT_EQ(buf.m_file_offset, -1);
    EXPECT_EQ(buf.GetSubmitType(), 0);
    buf.UnLock();
    EXPECT_TRUE(buf.TryLock());
}

class IoReceiver : public CNetHandler {
public:
    using CNetHandler::NotifyIO;
    int handle_message(long, unsigned int msg, long arg) override
    {
        signal.update([&] { got.push_back(msg * 1000 + static_cast<unsigned int>(arg)); });
        return 0;
    }
    int handle_close(CNetHandler*) override
    {
        signal.update([&] { closed = true; });
        return 0;
    }
    Signal signal;
    std::vector<unsigned int> got;
    bool closed = false;
};

// Messages for file threads arrive while they run, also after a restart;
// one sent while none ran is not delivered, then or later, to anyone.
TEST(FileThreads, DeliverIoMessagesAcrossRestarts)
{
    {
        Reactor reactor(false);
        IoReceiver r;
        r.NotifyIO(r.GetID(), 9, 9);
        r.Close();
        ASSERT_TRUE(r.signal.waitFor([&] { return r.closed; }));
    }
    for (int round = 0; round < 2; ++round) {
        Reactor reactor(true);
        // The same id as the receiver above.
        IoReceiver r;
        r.NotifyIO(r.GetID(), 3, round);
        ASSERT_TRUE(r.signal.waitFor([&] { return !r.got.empty(); }));
        EXPECT_EQ(r.got[0], 3000u + static_cast<unsigned int>(round));
        // A close request sent the same way closes it.
        r.NotifyIO(r.GetID(), CNetHandler::kCloseMessage, 0);
        EXPECT_TRUE(r.signal.waitFor([&] { return r.closed; }));
    }
}

}  // namespace
