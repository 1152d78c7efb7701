#include "Netkit/MediaStreamSender.h"
#include "Netkit/NetThread.h"
#include "Netkit/SockStream.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Netkit;

namespace {

// Polls a condition that another thread makes true; the bound only keeps a
// broken reactor from hanging the run.
template <class Pred>
bool waitUntil(Pred pred)
{
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A packet of the producer that counts its releases.
class TestPacket : public CMediaPacket {
public:
    TestPacket(std::string data, std::atomic<int>& released) : m_data(std::move(data)), m_released(released) {}
    void Release() override
    {
        ++m_released;
        delete this;
    }
    char* GetBuffer() override { return &m_data[0]; }

private:
    std::string m_data;
    std::atomic<int>& m_released;
};

// A producer: frames numbered by their info value.
struct Producer {
    CMediaBuffer buffer;
    std::atomic<int> released{0};
    int packets = 0;

    // Puts one frame of the given parts; its info value is info.
    void frame(int info, int channel, int level, std::vector<std::string> const& parts)
    {
        ++packets;
        ASSERT_EQ(buffer.PutFrameInfo(new TestPacket("i", released), info), 0);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            ++packets;
            int mark = i + 1 == parts.size() ? 1 : 0;
            ASSERT_EQ(buffer.Put(new TestPacket(parts[i], released), static_cast<int>(parts[i].size()), mark,
                                 (channel << 24) | level),
                      0);
        }
    }
    void frame(int info, int channel, int level) { frame(info, channel, level, {"frame-" + std::to_string(info)}); }
};

// A sender with the frames it completed, through its send proc.
struct Consumer {
    CMediaStreamSender* sender = CMediaStreamSender::Create();
    CSimulatorStream link;
    std::mutex mutex;
    std::vector<int> infos;
    std::vector<int> sizes;
    std::vector<CMediaPacket*> infoPackets;

    // open: the link takes everything; otherwise it takes nothing.
    explicit Consumer(bool open = true)
    {
        setOpen(open);
        sender->Attach(&link);
        sender->AttachSendProc(CMediaStreamSender::SendProc(&Consumer::onFrame, this));
    }
    ~Consumer()
    {
        sender->Detach();
        sender->Close();
    }
    void setOpen(bool open) { link.SetBandWidth(open ? 4095 : 0); }
    void onFrame(CMediaPacket* info, int value, int size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        infos.push_back(value);
        sizes.push_back(size);
        infoPackets.push_back(info);
    }
    std::vector<int> sent()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return infos;
    }
};

// Records the messages sent to it.
class Watcher : public CNetHandler {
public:
    using CNetHandler::Notify;
    int handle_message(long from, unsigned int msg, long) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        messages.push_back({from, msg});
        m_cv.notify_all();
        return 0;
    }
    int handle_close(CNetHandler*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        closed = true;
        m_cv.notify_all();
        return 0;
    }
    bool waitMessages(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return messages.size() >= n; });
    }
    void closeAndWait()
    {
        Close();
        std::unique_lock<std::mutex> lock(m_mutex);
        EXPECT_TRUE(m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return closed; }));
    }
    std::vector<std::pair<long, unsigned int>> messages;
    bool closed = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

class MediaSender : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CNetThread::CreateThreadPool(1, false), 0); }
    void TearDown() override
    {
        // Close requests go to the front of the pool's queue: once a message
        // sent after them has arrived, every sender closed before has been
        // taken out, and stopping the pool waits for its end.
        Watcher barrier;
        barrier.Notify(barrier.GetID(), 1, 0);
        EXPECT_TRUE(barrier.waitMessages(1));
        barrier.closeAndWait();
        EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
    }
};

TEST_F(MediaSender, WithoutSendersNothingAccumulates)
{
    Producer p;
    for (int i = 0; i < 5; ++i)
        p.frame(i, 0, 1, {"a", "bb", "ccc"});
    // Every packet and info packet went back at its frame's end.
    EXPECT_EQ(p.released, p.packets);
    EXPECT_EQ(p.buffer.GetBufferNum(), 0);
    // A half-filled frame is kept until it ends.
    p.buffer.Put(new TestPacket("x", p.released), 1, 0, 1);
    EXPECT_EQ(p.released, p.packets);
    p.buffer.Clear();
    EXPECT_EQ(p.released, p.packets + 1);
}

TEST_F(MediaSender, ASenderStartsAtAKeyFrameOfItsChannel)
{
    Producer p;
    Consumer early;
    p.buffer.AddSender(early.sender);
    p.frame(1, 0, 1);
    p.frame(2, 0, 5);
    Consumer late;
    p.buffer.AddSender(late.sender);
    p.frame(3, 0, 5);
    // A send pass between frames does not start it either.
    p.buffer.do_send();
    p.frame(4, 0, 7);
    p.buffer.do_send();
    // Levels above 10 and below 1 are clamped: 0 is a key frame of level 1.
    p.frame(5, 0, 0);
    p.frame(6, 0, 99);
    EXPECT_EQ(early.sent(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(late.sent(), (std::vector<int>{5, 6}));
    // Both passed everything: only the empty frame being filled is left.
    EXPECT_EQ(p.released, p.packets);
    p.buffer.DelSender(early.sender);
    p.buffer.DelSender(late.sender);
}

TEST_F(MediaSender, TheSendProcGetsEachFrameOnceWithItsInfo)
{
    Producer p;
    Consumer c;
    p.buffer.AddSender(c.sender);
    p.frame(7, 2, 1, {"12345", "678"});
    p.frame(8, 2, 3, {std::string(100, 'x')});
    // A frame with many packets grows its arrays.
    std::vector<std::string> many(70, "p");
    p.frame(9, 2, 1, many);
    EXPECT_EQ(c.sent(), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(c.sizes, (std::vector<int>{8, 100, 70}));
    for (CMediaPacket* info : c.infoPackets)
        EXPECT_NE(info, nullptr);
    p.buffer.DelSender(c.sender);
}

TEST_F(MediaSender, LaggingSendersLetUnimportantFramesExpireFirst)
{
    // A frame of level L outlives 10 * (11 - L) - 1 further frame ends.
    struct Case {
        int level;
        int later;
        bool sent;
    } const cases[] = {
        {10, 9, true}, {10, 10, false}, {5, 59, true}, {5, 60, false}, {1, 99, true}, {1, 100, false},
    };
    for (Case const& c : cases) {
        Producer p;
        Consumer fast;
        p.buffer.AddSender(fast.sender);
        p.frame(0, 0, 1);
        Consumer slow(false);
        p.buffer.AddSender(slow.sender);
        // The slow sender starts here and takes nothing until it opens.
        p.frame(1, 0, 1);
        p.frame(2, 1, c.level);
        for (int i = 0; i < c.later; ++i)
            p.frame(100 + i, 2, 1);
        slow.setOpen(true);
        p.buffer.do_send();
        std::vector<int> got = slow.sent();
        bool sent = std::find(got.begin(), got.end(), 2) != got.end();
        EXPECT_EQ(sent, c.sent) << "level " << c.level << " after " << c.later;
        // The level-1 frames that followed are all still there.
        EXPECT_EQ(std::count_if(got.begin(), got.end(), [](int info) { return info >= 100; }), c.later);
        p.buffer.DelSender(fast.sender);
        p.buffer.DelSender(slow.sender);
        EXPECT_EQ(p.released, p.packets);
    }
}

TEST_F(MediaSender, AfterAnExpiredFrameAChannelWaitsForItsNextKeyFrame)
{
    Producer p;
    Consumer fast;
    p.buffer.AddSender(fast.sender);
    p.frame(0, 0, 1);
    Consumer slow(false);
    p.buffer.AddSender(slow.sender);
    p.frame(1, 0, 1);
    for (int i = 2; i < 16; ++i)
        p.frame(i, 0, 10);
    // Frames 2 to 5 have expired; 6 to 15 are valid but refer to them.
    p.frame(50, 3, 10);
    slow.setOpen(true);
    p.buffer.do_send();
    EXPECT_EQ(slow.sent(), (std::vector<int>{1, 50}));
    p.frame(16, 0, 10);
    p.frame(17, 0, 1);
    p.frame(18, 0, 10);
    EXPECT_EQ(slow.sent(), (std::vector<int>{1, 50, 17, 18}));
    EXPECT_EQ(fast.sent().size(), 20u);
    p.buffer.DelSender(fast.sender);
    p.buffer.DelSender(slow.sender);
}

TEST_F(MediaSender, ChannelsOutsideTheMaskAreSkippedAndFreed)
{
    Producer p;
    Consumer only1;
    only1.sender->SetSendChannel(1);
    Consumer both;
    both.sender->SetSendChannel(3);
    both.sender->SetSendChannel(0);
    Consumer all;
    all.sender->SetSendChannel(3);
    all.sender->SetSendChannel(-1);
    for (Consumer* c : {&only1, &both, &all})
        p.buffer.AddSender(c->sender);
    p.frame(0, 0, 1);
    p.frame(1, 1, 1);
    p.frame(2, 3, 1);
    p.frame(3, 0, 1);
    both.sender->DisableSendChannel(0);
    p.frame(4, 0, 1);
    p.frame(5, 3, 1);
    EXPECT_EQ(only1.sent(), (std::vector<int>{1}));
    EXPECT_EQ(both.sent(), (std::vector<int>{0, 2, 3, 5}));
    EXPECT_EQ(all.sent(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(p.released, p.packets);
    for (Consumer* c : {&only1, &both, &all})
        p.buffer.DelSender(c->sender);
}

// A sender that only sends channel 0 may join on a key frame of channel 1:
// its receiver still starts on a key frame of channel 0.
TEST_F(MediaSender, ASenderJoiningOnAnotherChannelsKeyFrameWaitsForItsOwn)
{
    Producer p;
    Consumer all;
    p.buffer.AddSender(all.sender);
    p.frame(0, 0, 1);
    p.frame(1, 1, 1);
    Consumer only0;
    only0.sender->SetSendChannel(0);
    p.buffer.AddSender(only0.sender);
    p.frame(2, 1, 1);
    p.frame(3, 0, 5);
    p.frame(4, 0, 1);
    p.frame(5, 0, 5);
    EXPECT_EQ(only0.sent(), (std::vector<int>{4, 5}));
    EXPECT_EQ(all.sent(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    p.buffer.DelSender(all.sender);
    p.buffer.DelSender(only0.sender);
}

TEST_F(MediaSender, Level2BuffersSeeEveryPacketUntilTheyRefuse)
{
    struct Tap : CLevel2Buffer_IF {
        int result = 0;
        std::vector<int> flags;
        int Put(CMediaPacket* packet, int len, int mark, int f) override
        {
            EXPECT_NE(packet, nullptr);
            EXPECT_GE(len, 0);
            (void)mark;
            flags.push_back(f);
            return result;
        }
    };
    Producer p;
    Tap keeps;
    Tap refuses;
    p.buffer.AddLevel2Buffer(&keeps);
    p.buffer.AddLevel2Buffer(&refuses);
    refuses.result = -1;
    p.frame(0, 1, 12, {"a", "b"});
    p.frame(1, 2, 3);
    // Flags are passed as given, before the level is clamped.
    EXPECT_EQ(keeps.flags, (std::vector<int>{(1 << 24) | 12, (1 << 24) | 12, (2 << 24) | 3}));
    EXPECT_EQ(refuses.flags.size(), 1u);
    p.buffer.DelLevel2Buffer(&keeps);
    p.frame(2, 2, 3);
    EXPECT_EQ(keeps.flags.size(), 3u);
}

TEST_F(MediaSender, CallerErrorsAreRefused)
{
    Producer p;
    std::atomic<int> released{0};
    TestPacket* packet = new TestPacket("x", released);
    // A frame end on channel 8, or a negative length: not taken.
    EXPECT_EQ(p.buffer.Put(packet, 1, 1, 8 << 24), -1);
    EXPECT_EQ(p.buffer.Put(packet, -1, 0, 1), -1);
    EXPECT_EQ(released, 0);
    packet->Release();

    Consumer c;
    // Out-of-range channels leave the mask alone.
    c.sender->SetSendChannel(8);
    c.sender->DisableSendChannel(9);
    c.sender->DisableSendChannel(-1);
    p.buffer.AddSender(c.sender);
    p.frame(0, 7, 1);
    EXPECT_EQ(c.sent(), (std::vector<int>{0}));
    p.buffer.DelSender(c.sender);
}

// ---------------------------------------------------------------- failures

TEST_F(MediaSender, ASocketFailureRemovesTheSender)
{
    Producer p;
    Watcher watcher;
    Consumer good;
    Consumer bad;
    CSockStream broken;  // no descriptor: every write fails
    bad.sender->Detach();
    bad.sender->Attach(&broken);
    bad.sender->WaitException(watcher.GetID());
    p.buffer.AddSender(good.sender);
    p.buffer.AddSender(bad.sender);
    p.frame(0, 0, 1);
    p.frame(1, 0, 1);
    EXPECT_EQ(good.sent(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(bad.sent().empty());
    ASSERT_TRUE(watcher.waitMessages(1));
    EXPECT_EQ(watcher.messages[0], std::make_pair(bad.sender->GetID(), 2u));

    // The last sender failing frees every frame; the next frame starts
    // afresh.
    good.sender->Attach(&broken);
    p.frame(2, 0, 1);
    EXPECT_EQ(p.released, p.packets);
    // Re-added, the senders start at the next key frame.
    good.sender->Attach(&good.link);
    p.buffer.AddSender(good.sender);
    p.frame(3, 0, 4);
    p.frame(4, 0, 1);
    EXPECT_EQ(good.sent(), (std::vector<int>{0, 1, 4}));
    p.buffer.DelSender(good.sender);
    // Told once only: the receiver was cleared with the first message.
    EXPECT_EQ(watcher.messages.size(), 1u);
    bad.sender->Detach();
    watcher.closeAndWait();
}

TEST_F(MediaSender, ASocketThatTakesNothingIsReportedAfterTheTimeout)
{
    Producer p;
    Watcher watcher;
    Consumer blocked(false);
    blocked.sender->WaitException(watcher.GetID());
    blocked.sender->SetSendTimeout(0);
    Consumer fast;
    p.buffer.AddSender(fast.sender);
    p.frame(0, 0, 1);
    p.buffer.AddSender(blocked.sender);
    p.frame(1, 0, 1);
    ASSERT_TRUE(watcher.waitMessages(1));
    EXPECT_EQ(watcher.messages[0], std::make_pair(blocked.sender->GetID(), 2u));
    // The sender keeps its place and goes on once the socket takes data.
    blocked.setOpen(true);
    p.frame(2, 0, 3);
    EXPECT_EQ(blocked.sent(), (std::vector<int>{1, 2}));
    p.buffer.DelSender(fast.sender);
    p.buffer.DelSender(blocked.sender);
    watcher.closeAndWait();
}

// ---------------------------------------------------------------- real sockets

struct Pair {
    CSockAcceptor acceptor;
    CSockStream client;
    CSockStream server;
    Pair()
    {
        CSockAddrIPv4 local("127.0.0.1", 0);
        CSockAddrIPv4 addr;
        EXPECT_EQ(acceptor.Open(local), 0);
        EXPECT_EQ(acceptor.GetLocalAddr(&addr), 0);
        EXPECT_EQ(client.Connect(addr, nullptr), 0);
        EXPECT_TRUE(waitReady(client.GetHandle(), true));
        EXPECT_TRUE(waitReady(acceptor.GetHandle(), false));
        EXPECT_EQ(acceptor.Accept(server, nullptr), 0);
        client.SetSockSendBuf(8192);
        server.SetSockRecvBuf(8192);
    }
    // Reads what has arrived; false once the peer has nothing more for a
    // generous while.
    bool drain(std::string& into)
    {
        if (!waitReady(server.GetHandle(), false))
            return false;
        char chunk[65536];
        int n = server.Recv(chunk, sizeof chunk);
        if (n > 0)
            into.append(chunk, static_cast<std::size_t>(n));
        return n >= 0;
    }
};

// Bytes that do not repeat themselves, so that a misplaced piece shows.
std::string pattern(std::size_t size, int seed)
{
    std::string s(size, '\0');
    unsigned int x = 2463534242u + static_cast<unsigned int>(seed) * 7919u;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>('a' + x % 26);
    }
    return s;
}

TEST_F(MediaSender, PartialWritesResumeInsideThePacket)
{
    Producer p;
    Pair pair;
    CMediaStreamSender* sender = CMediaStreamSender::Create();
    sender->Attach(&pair.client);
    p.buffer.AddSender(sender);

    // Odd packet sizes, so that the socket stops inside packets.
    std::string expected;
    std::string header = "HEADER:";
    sender->SendOtherData(header.data(), static_cast<int>(header.size()));
    // Other data that would not fit the room left is dropped whole.
    std::string huge(4096, 'h');
    sender->SendOtherData(huge.data(), static_cast<int>(huge.size()));
    expected += header;
    for (int f = 0; f < 6; ++f) {
        std::vector<std::string> parts;
        for (int k = 0; k < 5; ++k) {
            parts.push_back(pattern(10007 + static_cast<std::size_t>(k * 13), f * 5 + k));
            expected += parts.back();
        }
        p.frame(f, 0, f == 0 ? 1 : 6, parts);
        if (f == 2) {
            std::string between = "BETWEEN";
            sender->SendOtherData(between.data(), static_cast<int>(between.size()));
        }
    }
    std::string received;
    while (received.size() < expected.size()) {
        p.buffer.do_send();
        if (!pair.drain(received))
            break;
    }
    // The other data went between two frames, after the frame that was
    // under way; cut it out where it landed.
    std::size_t at = received.find("BETWEEN");
    ASSERT_NE(at, std::string::npos);
    std::string frames = received.substr(0, at) + received.substr(at + 7);
    EXPECT_EQ(frames.size(), expected.size());
    EXPECT_TRUE(frames == expected);
    std::size_t const frameSize = 5 * 10007 + 13 * 10;
    EXPECT_EQ((at - header.size()) % frameSize, 0u) << "other data inside a frame";
    EXPECT_EQ(p.released, p.packets);

    p.buffer.DelSender(sender);
    sender->Detach();
    sender->Close();
}

TEST_F(MediaSender, TheTailOfAPartlySentPacketCanBeTakenOut)
{
    Producer p;
    Pair pair;
    CMediaStreamSender* sender = CMediaStreamSender::Create();
    sender->Attach(&pair.client);
    p.buffer.AddSender(sender);
    std::vector<std::string> parts;
    std::string expected;
    for (int k = 0; k < 40; ++k) {
        parts.push_back(pattern(10007, k));
        expected += parts.back();
    }
    p.frame(0, 0, 1, parts);
    std::string received;
    // Fill the socket, making a little room now and then, until a write
    // stops inside a packet.
    char tail[10007];
    int n = 0;
    for (int tries = 0; tries < 1000 && n == 0; ++tries) {
        int small = sender->GetTailPacket(tail, 1);
        if (small == -1) {
            // Too small a room changes nothing; enough room takes it.
            n = sender->GetTailPacket(tail, sizeof tail);
            ASSERT_GT(n, 1);
        } else if (small == 1) {
            n = 1;
        } else {
            ASSERT_EQ(small, 0);
            p.buffer.do_send();
            if (tries % 3 == 2) {
                ASSERT_TRUE(pair.drain(received));
            }
        }
    }
    ASSERT_GT(n, 0);
    // The socket's stream goes on with the next packet: it is the frame
    // without the tail.
    std::size_t const want = expected.size() - static_cast<std::size_t>(n);
    while (received.size() < want) {
        p.buffer.do_send();
        if (!pair.drain(received))
            break;
    }
    ASSERT_EQ(received.size(), want);
    std::size_t cut = 0;
    while (cut < want && received[cut] == expected[cut])
        ++cut;
    EXPECT_EQ(std::string(tail, static_cast<std::size_t>(n)), expected.substr(cut, static_cast<std::size_t>(n)));
    EXPECT_TRUE(received.substr(cut) == expected.substr(cut + static_cast<std::size_t>(n)));
    EXPECT_EQ(p.released, p.packets);
    // Out of the buffer, the sender holds no frame.
    p.buffer.DelSender(sender);
    EXPECT_EQ(sender->GetTailPacket(tail, sizeof tail), 0);
    sender->Detach();
    sender->Close();
}

// ---------------------------------------------------------------- auto send

// Frames put while the sender's socket took nothing; then it opens and only
// auto send moves them.
void carriedByAutoSend(Producer& p, Consumer& lagging, Consumer& fast)
{
    p.buffer.AddSender(fast.sender);
    p.frame(0, 0, 1);
    p.buffer.AddSender(lagging.sender);
    for (int i = 1; i <= 5; ++i)
        p.frame(i, 0, 1);
    // Opened before auto send runs its passes on another thread.
    lagging.setOpen(true);
    p.buffer.EnableAutoSend();
    EXPECT_TRUE(waitUntil([&] { return lagging.sent().size() == 5; }));
    EXPECT_EQ(lagging.sent(), (std::vector<int>{1, 2, 3, 4, 5}));
    p.buffer.DelSender(fast.sender);
    p.buffer.DelSender(lagging.sender);
}

TEST_F(MediaSender, AutoSendCarriesALaggingSender)
{
    Producer other;
    other.buffer.EnableAutoSend();
    Producer p;
    other.buffer.DisableAutoSend();
    Consumer lagging(false);
    Consumer fast;
    carriedByAutoSend(p, lagging, fast);
    p.buffer.EnableAutoSend();
    p.buffer.DisableAutoSend();
}

TEST_F(MediaSender, AutoSendStartsAfreshWithTheReactor)
{
    {
        Producer p;
        p.buffer.EnableAutoSend();
        // The reactor stops while auto send is on, and starts again.
        EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
        ASSERT_EQ(CNetThread::CreateThreadPool(1, false), 0);
    }
    Producer p;
    Consumer lagging(false);
    Consumer fast;
    carriedByAutoSend(p, lagging, fast);
}

}  // namespace
