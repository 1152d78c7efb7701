/*
 * Checks a sender that passes bytes to a non-blocking stream, queues what the socket does not take
 * and sends messages to waiting handlers. Message 9 says that all is sent, 4 that enough room is
 * free, and 2 that the stream failed. The fixture starts a thread pool for each test, so callbacks
 * run beside the test thread and share their results under a lock. The tests detach the stream
 * before they close the sender, and wait for a handler on their own stack to report its close
 * before it goes out of scope. The last test joins an acceptor, a sender and a reading client
 * through the reactor.
 */
#include "Netkit/NetHandler.h"
#include "Netkit/NetThread.h"
#include "Netkit/SockStream.h"
#include "Netkit/StreamSender.h"

#include "infrakit/tests/log_capture.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Corvane::Netkit;

namespace {

// Byte i of a test stream.
char patternAt(std::size_t i) { return static_cast<char>((i * 7 + i / 251) & 0xFF); }

// The slice starts at any place of the endless test stream, so pieces made separately fit
// together. The term i / 251 keeps the bytes from repeating every 256: byte 0 is 0, but byte 256
// is 1. Lost or swapped blocks therefore show.
std::string pattern(std::size_t from, std::size_t len)
{
    std::string s(len, '\0');
    for (std::size_t i = 0; i < len; ++i)
        s[i] = patternAt(from + i);
    return s;
}

// Collects the messages the sender sends.
class Inbox : public CNetHandler {
public:
    int handle_message(long, unsigned int msg, long arg) override
    {
        // The messages come from a pool thread while the test thread waits or counts, so both
        // sides take this lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        messages.emplace_back(msg, arg);
        m_cv.notify_all();
        return 0;
    }
    int handle_close(CNetHandler*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        closed = true;
        // The notification is sent with the lock held. The waiter cannot return and destroy the
        // inbox before this call is done with the condition variable.
        m_cv.notify_all();
        return 0;
    }
    bool waitFor(unsigned int msg)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is checked before any waiting, so a message that came earlier counts too.
        // After 60 seconds the result is false, and the test does not hang.
        return m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return countLocked(msg) > 0; });
    }
    int count(unsigned int msg)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return countLocked(msg);
    }
    long argOf(unsigned int msg)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first message of the kind decides; -1 stands for none.
        for (auto const& m : messages)
            if (m.first == msg)
                return m.second;
        return -1;
    }
    void closeAndWait()
    {
        // Close is called without the lock, because handle_close needs the same mutex. The inbox
        // must stay alive until the flag is set.
        Close();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return closed; });
    }

    std::vector<std::pair<unsigned int, long>> messages;
    bool closed = false;

private:
    // The caller must hold the mutex. It is not recursive, so the wait condition has to use this
    // function and not count, which locks it again.
    int countLocked(unsigned int msg)
    {
        int n = 0;
        for (auto const& m : messages)
            n += m.first == msg;
        return n;
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// A connected loop-back pair; the server side is non-blocking with small
// buffers so that the sender has to queue.
struct TcpPair {
    CSockStream client;
    CSockStream server;
    explicit TcpPair(bool smallBuffers)
    {
        // The acceptor closes when the constructor ends; the accepted connection does not depend
        // on it.
        CSockAcceptor acceptor;
        CSockAddrIPv4 any("127.0.0.1", 0);
        EXPECT_EQ(acceptor.Open(any), 0);
        CSockAddrIPv4 local;
        EXPECT_EQ(acceptor.GetLocalAddr(&local), 0);
        // Set before Connect so that Connect returns with the connection made. The server side
        // keeps its non-blocking default.
        client.SetBlockOpt(true);
        EXPECT_EQ(client.Connect(local, nullptr), 0);
        EXPECT_TRUE(waitReady(acceptor.GetHandle(), false));
        EXPECT_EQ(acceptor.Accept(server, nullptr), 0);
        if (smallBuffers) {
            client.SetSockRecvBuf(8192);
            server.SetSockSendBuf(8192);
        }
    }
    // Reads exactly len bytes, or what came within a generous time-out.
    std::string read(std::size_t len)
    {
        std::string s(len, '\0');
        std::size_t got = 0;
        while (got < len) {
            int n = client.Recv_n(&s[got], static_cast<unsigned int>(len - got), 20000000);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // Cutting the string to what came makes missing bytes show as a shorter result instead of
        // trailing zeros.
        s.resize(got);
        return s;
    }
};

class StreamSender : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CNetThread::CreateThreadPool(2, false), 0); }
    void TearDown() override { EXPECT_EQ(CNetThread::DestroyThreadPool(), 0); }
};

TEST_F(StreamSender, PutTakenWholeAnswersWaitersAtOnce)
{
    TcpPair pair(false);
    Inbox inbox;
    CStreamSender* sender = CStreamSender::Create();
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->Attach(sender, &pair.server), 0);
    ASSERT_EQ(sender->Put("hello", 5), 0);
    EXPECT_EQ(pair.read(5), "hello");
    // Both wishes are made after the bytes have gone out, so no later event of the stream could
    // answer them; the sender has to reply because its queue is already empty.
    sender->WaitSendFinish(inbox.GetID());
    sender->WaitBufferSize(inbox.GetID(), 1000);
    ASSERT_TRUE(inbox.waitFor(9));
    ASSERT_TRUE(inbox.waitFor(4));
    // The message carries the free room, the full 262144 bytes, and not the 1000 that were asked
    // for.
    EXPECT_EQ(inbox.argOf(4), 8 * 32768);
    // Detach gives back the same stream, which still belongs to the pair.
    EXPECT_EQ(sender->Detach(), &pair.server);
    sender->Close();
    inbox.closeAndWait();
}

TEST_F(StreamSender, QueuedBytesGoOutWholeAndInOrder)
{
    TcpPair pair(true);
    Inbox inbox;
    CStreamSender* sender = CStreamSender::Create();
    ASSERT_NE(sender, nullptr);
    sender->Attach(sender, &pair.server);
    std::size_t const first = 200000;
    ASSERT_EQ(sender->Put(pattern(0, first).data(), first), 0);
    // The socket took only its buffer's worth: what no longer fits in the
    // queue is refused whole, what fits is queued behind.
    EXPECT_EQ(sender->Put(pattern(first, 200000).data(), 200000), -1);
    ASSERT_EQ(sender->Put(pattern(first, 1000).data(), 1000), 0);
    // Asking for the whole capacity means that this wish is met only when the queue is empty.
    sender->WaitBufferSize(inbox.GetID(), 8 * 32768);
    sender->WaitSendFinish(inbox.GetID());
    // Nobody has read yet, so the end of sending cannot have been told. The read below makes the
    // room that lets the queue drain.
    EXPECT_EQ(inbox.count(9), 0);
    std::string got = pair.read(first + 1000);
    EXPECT_TRUE(got == pattern(0, first + 1000)) << "got " << got.size() << " bytes";
    ASSERT_TRUE(inbox.waitFor(9));
    ASSERT_TRUE(inbox.waitFor(4));
    EXPECT_EQ(inbox.argOf(4), 8 * 32768);
    // A met wish is not told again.
    ASSERT_EQ(sender->Put(pattern(0, 100000).data(), 100000), 0);
    EXPECT_EQ(pair.read(100000).size(), 100000u);
    sender->WaitSendFinish(inbox.GetID());
    ASSERT_TRUE(inbox.waitFor(9));
    // That a message does not come cannot be waited for, so the test gives a repeated one time to
    // arrive before it counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(inbox.count(4), 1);
    sender->Detach();
    sender->Close();
    inbox.closeAndWait();
}

TEST_F(StreamSender, PeerResetIsReportedToTheExceptionReceiver)
{
    auto pair = std::make_unique<TcpPair>(true);
    Inbox inbox;
    CStreamSender* sender = CStreamSender::Create();
    ASSERT_NE(sender, nullptr);
    sender->Attach(sender, &pair->server);
    sender->WaitException(inbox.GetID());
    // More bytes than the socket takes leave the sender with a queue, so it is still busy with the
    // stream when the peer goes away.
    ASSERT_EQ(sender->Put(pattern(0, 200000).data(), 200000), 0);
    // Unread data makes the close a reset.
    pair->client.Close();
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_EQ(inbox.argOf(2), 0);
    sender->Detach();
    sender->Close();
    inbox.closeAndWait();
}

TEST_F(StreamSender, ClearEmptiesTheQueueWithoutMessages)
{
    TcpPair pair(true);
    Inbox inbox;
    CStreamSender* sender = CStreamSender::Create();
    ASSERT_NE(sender, nullptr);
    sender->Attach(sender, &pair.server);
    ASSERT_EQ(sender->Put(pattern(0, 200000).data(), 200000), 0);
    // The refusal proves that the queue is really filled before Clear is tried.
    EXPECT_EQ(sender->Put(pattern(0, 200000).data(), 200000), -1);
    EXPECT_EQ(sender->Clear(), 0);
    // Empty now: the whole capacity fits again, and waiters answer at once.
    sender->WaitSendFinish(inbox.GetID());
    ASSERT_TRUE(inbox.waitFor(9));
    // The one message is the answer to the wish above, so Clear itself has sent none.
    EXPECT_EQ(inbox.messages.size(), 1u);
    sender->Detach();
    sender->Close();
    inbox.closeAndWait();
}

TEST_F(StreamSender, CallerErrorsAndBufferSizes)
{
    CStreamSender* sender = CStreamSender::Create();
    ASSERT_NE(sender, nullptr);
    // No stream yet.
    EXPECT_EQ(sender->Put("x", 1), -1);
    EXPECT_EQ(sender->handle_output(3), -1);
    struct Case {
        unsigned int asked;
        unsigned int after;
    } const cases[] = {{4, 8}, {8, 8}, {16, 16}, {12, 16}};
    // The rows run on one sender, so their order matters: the size only grows. Asking for 4 leaves
    // it at 8, and asking for 12 after 16 leaves it at 16.
    for (Case const& c : cases) {
        EXPECT_EQ(sender->SetBufferSize(c.asked), 0);
        EXPECT_EQ(sender->GetBufferSize(), c.after) << c.asked;
    }
    TcpPair pair(false);
    sender->Attach(sender, &pair.server);
    EXPECT_EQ(sender->Put(nullptr, 1), -1);
    // This is one byte more than the 16 blocks of 32768 can hold, so even an empty queue refuses
    // it.
    EXPECT_EQ(sender->Put(std::string(16 * 32768 + 1, 'x').data(), 16 * 32768 + 1), -1);
    sender->Detach();
    sender->Close();
}

// The whole road through the reactor: a client that connects without
// blocking and reads with a time-out, and a server that accepts and writes
// through the sender with flow control.
class StreamServer : public CNetHandler {
public:
    using CNetHandler::RegisterSock;
    using CNetHandler::RemoveSock;

    StreamServer(std::size_t chunk, int chunks) : m_chunk(chunk), m_chunks(chunks)
    {
        CSockAddrIPv4 any("127.0.0.1", 0);
        acceptor.Open(any);
        acceptor.GetLocalAddr(&addr);
    }
    int handle_input(int) override
    {
        // Only the first connection is taken: once the stream is valid, later input events do
        // nothing.
        if (!stream.IsValid() && acceptor.Accept(stream, nullptr) == 0) {
            stream.SetSockSendBuf(8192);
            sender = CStreamSender::Create();
            sender->Attach(sender, &stream);
            sender->WaitException(GetID());
            // The first chunks must be put here, because message 4 comes only after a refused Put
            // has asked for room.
            putMore();
        }
        return 0;
    }
    int handle_message(long, unsigned int msg, long) override
    {
        if (msg == 4)
            putMore();
        if (msg == 2)
            failed = true;
        return 0;
    }
    int handle_close(CNetHandler*) override
    {
        // The server deletes itself, so it must be created with new, and the pointer must not be
        // used after finish.
        delete this;
        return 0;
    }
    void finish()
    {
        // The order matters. First the acceptor leaves the reactor, so that no new input is
        // reported; then the sender lets go of the stream, which is a member of this object; only
        // then may Close lead to the deletion.
        RemoveSock(acceptor);
        if (sender != nullptr) {
            sender->Detach();
            sender->Close();
        }
        Close();
    }

    CSockAcceptor acceptor;
    CSockStream stream;
    CSockAddrIPv4 addr;
    CStreamSender* sender = nullptr;
    bool failed = false;

private:
    void putMore()
    {
        while (m_sent < m_chunks) {
            std::string data = pattern(static_cast<std::size_t>(m_sent) * m_chunk, m_chunk);
            // Put takes a chunk whole or not at all, so m_sent moves only after success and a
            // refused chunk is built again later. The queue of 262144 bytes has room for two
            // chunks of 100000 at most, so the twelve cannot all go in at once. Each refusal asks
            // for room for one chunk and leaves; message 4 continues from here.
            if (sender->Put(data.data(), static_cast<unsigned int>(m_chunk)) != 0) {
                sender->WaitBufferSize(GetID(), static_cast<unsigned int>(m_chunk));
                return;
            }
            ++m_sent;
        }
    }
    std::size_t m_chunk;
    int m_chunks;
    int m_sent = 0;
};

class StreamClient : public CNetHandler {
public:
    using CNetHandler::RegisterSock;
    using CNetHandler::RemoveSock;
    using CNetHandler::UnregisterSock;

    int handle_output(int) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        connected = stream.GetConnectStatus() == 0;
        // The first writable event ends the connection attempt. Interest in writing is dropped
        // then, since a connected socket is writable most of the time, and reading with a time-out
        // takes its place.
        UnregisterSock(stream, 2);
        RegisterSock(stream, 1, 1000000);
        return 0;
    }
    int handle_output_timeout(int) override { return note("connect time-out"); }
    int handle_input(int) override
    {
        char buf[65536];
        for (;;) {
            // One event may stand for more bytes than the buffer holds, so reading goes on until
            // nothing is left. The lock is taken only after the read, for the shared counters.
            int n = stream.Recv(buf, sizeof buf);
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> lock(mutex);
            for (int i = 0; i < n; ++i)
                if (buf[i] != patternAt(received + static_cast<std::size_t>(i)))
                    mismatches += 1;
            received += static_cast<std::size_t>(n);
            cv.notify_all();
        }
        return 0;
    }
    int handle_input_timeout(int) override { return note("read time-out"); }
    int handle_close(CNetHandler*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The client lives on the stack of the test, so the close is only noted and nothing is
        // deleted.
        closed = true;
        cv.notify_all();
        return 0;
    }
    int note(char const* what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        timeouts.push_back(what);
        cv.notify_all();
        return 0;
    }

    CSockStream stream;
    // Guards the fields below, which the callbacks write and the test thread reads.
    std::mutex mutex;
    std::condition_variable cv;
    bool connected = false;
    std::size_t received = 0;
    int mismatches = 0;
    std::vector<std::string> timeouts;
    bool closed = false;
};

TEST_F(StreamSender, ConnectAcceptSendAndReceiveThroughTheReactor)
{
    std::size_t const kChunk = 100000;
    int const kChunks = 12;
    StreamServer* server = new StreamServer(kChunk, kChunks);
    // The acceptor is registered before the client connects, and event 1 leads to handle_input.
    // The client registers for event 2, which leads to handle_output when its attempt ends.
    ASSERT_EQ(server->RegisterSock(server->acceptor, 1, 0), 0);
    StreamClient client;
    ASSERT_EQ(client.stream.Connect(server->addr, nullptr), 0);
    ASSERT_EQ(client.RegisterSock(client.stream, 2, 5000000), 0);
    {
        std::unique_lock<std::mutex> lock(client.mutex);
        // All 12 chunks, 1200000 bytes, must arrive. The predicate runs with the client's mutex
        // held, so it may read the counters directly.
        EXPECT_TRUE(
            client.cv.wait_for(lock, std::chrono::seconds(60), [&] { return client.received >= kChunk * kChunks; }));
        EXPECT_TRUE(client.connected);
        EXPECT_EQ(client.received, kChunk * kChunks);
        EXPECT_EQ(client.mismatches, 0);
        // Silence after the last byte: one read time-out.
        EXPECT_TRUE(client.cv.wait_for(lock, std::chrono::seconds(60), [&] { return !client.timeouts.empty(); }));
        // A connect time-out would be in the same list, so a single entry also shows that the
        // connection was made in time.
        ASSERT_EQ(client.timeouts.size(), 1u);
        EXPECT_EQ(client.timeouts[0], "read time-out");
    }
    // Read before finish, which leads to the deletion of the server.
    EXPECT_FALSE(server->failed);
    server->finish();
    // The socket leaves the reactor before the handler closes, and the wait below keeps the client
    // alive until its last callback has been noted.
    client.RemoveSock(client.stream);
    client.Close();
    std::unique_lock<std::mutex> lock(client.mutex);
    EXPECT_TRUE(client.cv.wait_for(lock, std::chrono::seconds(60), [&] { return client.closed; }));
}

}  // namespace
