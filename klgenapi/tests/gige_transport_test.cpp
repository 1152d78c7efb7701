// The GigE transport without a camera: the GVCP engine against a scripted
// peer on loopback, the wire decoders, the address checks, the card's
// records, the factories and what a device decides before any packet.
#include "fake_transport.h"
#include "infrakit/tests/log_lines.h"

#include "klgenapi/GigEDevice.h"
#include "klgenapi/GigEFactories.h"
#include "klgenapi/GigEInterface.h"
#include "klgenapi/GigEProtocol.h"
#include "Netkit/SockPlatform.h"
#include "gigetest/gvcamsim_peer.h"

#include "Component/ComponentHelper.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::VQGenTL;
using StateProc = ITLDevice::StateProc;
using EventProc = ITLDevice::EventProc;
using StreamEventProc = ITLDevice::StreamEventProc;
using Corvane::Component::TComPtr;
using Corvane::Netkit::CSockAddrIPv4;
using Corvane::Netkit::CSockDgram;
using Corvane::Vedov::getErrMsg;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;

namespace {

typedef std::vector<unsigned char> Bytes;

// Reads a big-endian pair at `at` and `at + 1`. The vector's operator[] checks no bounds, so the
// caller must know that both bytes are there, as request() does with its size test.
unsigned short be16(Bytes const& b, std::size_t at) { return static_cast<unsigned short>((b[at] << 8) | b[at + 1]); }
unsigned int be32(Bytes const& b, std::size_t at)
{
    // The top byte is made unsigned before the shift: promoted to int, a value of 0x80 or more
    // would run into the sign bit. The other three shifts fit an int.
    return (static_cast<unsigned int>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}
// Appends only the low 16 bits of v, high byte first; anything above them is dropped by the casts.
void put16(Bytes& b, unsigned int v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}
void put32(Bytes& b, unsigned int v)
{
    // High half first keeps the wire's byte order: 0x12345678 goes out as 12 34 56 78.
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
// Builds an acknowledge: an eight-byte header of status, code, length and request id, two bytes
// each, then the payload. A claimedLength of zero or more goes into the length field in place of
// the true size, so a test can send a header that does not match its datagram.
Bytes ack(unsigned short status, unsigned short code, unsigned short id, Bytes const& payload, int claimedLength = -1)
{
    Bytes b;
    put16(b, status);
    put16(b, code);
    put16(b, claimedLength < 0 ? static_cast<unsigned int>(payload.size()) : static_cast<unsigned int>(claimedLength));
    put16(b, id);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A camera on loopback whose answers the test writes: every datagram it
// gets is kept, and the script may answer it.
class ScriptedPeer {
public:
    // A script runs on the peer's own thread, once per datagram received, so whatever it shares
    // with the test body has to be atomic or locked.
    typedef std::function<void(ScriptedPeer&, Bytes const&, CSockAddrIPv4 const&)> Script;

    // Binds to port 0 so that the system picks a free port, then asks the socket which one it got.
    // The thread starts last, because run() uses the socket at once.
    ScriptedPeer()
    {
        CSockAddrIPv4 const local("127.0.0.1", 0);
        m_sock.Open(&local);
        CSockAddrIPv4 bound;
        m_sock.GetLocalAddr(&bound);
        m_port = bound.GetPort();
        m_thread = std::thread([this] { run(); });
    }
    // run() looks at the flag between its bounded waits, so the join returns once the current wait
    // or script is over. Joining here, before the members go, keeps the socket and the lock alive
    // for as long as the thread uses them.
    ~ScriptedPeer()
    {
        m_stop = true;
        m_thread.join();
    }
    unsigned short port() const { return m_port; }
    // Takes effect with the next datagram that run() picks up. A script that run() has already
    // copied still runs to its end after this returns. An empty script means that datagrams are
    // recorded but not answered.
    void setScript(Script script)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_script = script;
    }
    // Returns a copy, so a caller can walk the list while the peer's thread goes on adding to it.
    std::vector<Bytes> received()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_received;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_received.clear();
    }
    // The datagrams with the command code and request id given, once at
    // least `count` of them came (all that came when a minute passes first).
    // The engine may return before this peer has read its last retry, and a
    // late retry of an earlier request may come after clear(): the one
    // request is told by its id, not by when it came.
    std::vector<Bytes> request(unsigned short command, unsigned short id, std::size_t count = 1)
    {
        std::vector<Bytes> own;
        // 6000 turns of 10 ms make up the minute.
        for (int i = 0; i < 6000; ++i) {
            // received() hands back the whole history on every turn, so the earlier matches must
            // go first or one datagram would be counted several times.
            own.clear();
            for (Bytes const& datagram : received())
                if (datagram.size() >= 8 && be16(datagram, 2) == command && be16(datagram, 6) == id)
                    own.push_back(datagram);
            if (own.size() >= count)
                break;
            Corvane::Vedov::CThread::sleep(10);
        }
        return own;
    }
    // Sends from the peer's bound socket, so replies come back to run() and are recorded there.
    // Both scripts and the test body itself call this.
    void send(Bytes const& data, CSockAddrIPv4 const& to)
    {
        m_sock.Send(reinterpret_cast<char const*>(data.data()), static_cast<unsigned int>(data.size()), &to);
    }

private:
    void run()
    {
        while (!m_stop) {
            bool ready = false, exception = false;
            // The wait is bounded so that the stop flag is looked at again even when nothing
            // arrives.
            if (Corvane::Netkit::Detail::sockWait(m_sock.GetHandle(), false, 20000, ready, exception) <= 0 || !ready)
                continue;
            char buffer[2048];
            CSockAddrIPv4 from;
            int const n = m_sock.Recv(buffer, sizeof buffer, &from);
            // Errors and empty datagrams are neither recorded nor passed to a script.
            if (n <= 0)
                continue;
            Bytes const data(buffer, buffer + n);
            Script script;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // Recording comes before the script runs, so a datagram is already in received()
                // when its answer goes out.
                m_received.push_back(data);
                script = m_script;
            }
            // The script is called from a copy and outside the lock. Some scripts wait for a long
            // time, and holding the lock meanwhile would block received(), clear() and setScript()
            // in the test body; a script calling one of these itself would deadlock, as the mutex
            // is not recursive.
            if (script)
                script(*this, data, from);
        }
    }

    CSockDgram m_sock;
    unsigned short m_port = 0;
    // Written by the destructor and read by the peer's thread, hence atomic. The port needs no
    // such care: it is set before the thread starts and never changes after.
    std::atomic<bool> m_stop{false};
    // Guards m_script and m_received, which both threads use.
    std::mutex m_lock;
    Script m_script;
    std::vector<Bytes> m_received;
    std::thread m_thread;
};

// An engine bound to any free loopback port and aimed at the peer. The peer must be constructed
// first, since its port is read here.
struct Engine {
    CGigEProtocol protocol;
    explicit Engine(ScriptedPeer& peer)
    {
        protocol.setLocalAddr("127.0.0.1", 0);
        protocol.setRemoteAddr("127.0.0.1", peer.port());
        // The unit is microseconds, so this is 200 ms for one wait. The pending-acknowledge step
        // shows the unit: 3000 ms there turns into 3010000.
        protocol.setTimeout(200000);
    }
};

// Copies the addresses without a bounds check, so the list must fit the request's fixed array.
GvcpReadRegRequest readRequest(std::vector<unsigned int> const& addresses)
{
    GvcpReadRegRequest request;
    request.count = static_cast<unsigned int>(addresses.size());
    request.flag = kGvcpAckRequired;
    for (std::size_t i = 0; i < addresses.size(); ++i)
        request.addresses[i] = addresses[i];
    return request;
}

// Builds a full acknowledge of 256 bytes, 8 of header and 248 of payload, then cuts it to `size`.
// With 24 only 16 payload bytes are left, which ends exactly after the MAC at offsets 10 to 15.
Bytes discoveryAck(unsigned short id, unsigned char macLast, char const* ip, std::size_t size)
{
    Bytes payload(248, 0);
    payload[0] = 0;
    payload[1] = 2;  // version 2.0
    unsigned char const mac[6] = {0x02, 0x00, 0x4c, 0x4d, 0x00, macLast};
    std::memcpy(&payload[10], mac, 6);
    unsigned int a, b, c, d;
    // The number of fields read is not looked at, so `ip` must hold four numbers.
    std::sscanf(ip, "%u.%u.%u.%u", &a, &b, &c, &d);
    unsigned char const address[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                      static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    std::memcpy(&payload[36], address, 4);
    unsigned char const mask[4] = {255, 255, 255, 0};
    std::memcpy(&payload[52], mask, 4);
    std::memcpy(&payload[72], "Acme", 4);
    std::memcpy(&payload[104], "M-100 with a name that fills all thirty-two", 32);  // no zero byte: cut at width
    std::memcpy(&payload[216], "SN4242", 6);
    Bytes full = ack(0, gvcpDiscoveryAck, id, payload);
    // The cut comes after the header was written, so a shortened acknowledge still claims 248
    // bytes of payload.
    full.resize(size);
    return full;
}

}  // namespace

// One engine serves all steps, and each acknowledged request takes the next id, starting with
// 0x1001. The test keeps its own `id` in step with nextRequestId(), so a request added or moved in
// the steps up to the resends must advance `id` too, before it is sent.
TEST(KlgGvcpEngine, RequestsRetriesPendingAndEvents)
{
    LogLines log;
    ScriptedPeer peer;
    Engine engine(peer);

    // The id after 0xFFFF is 0x1001, not 0, so the count starts over where a new engine begins.
    EXPECT_EQ(0x1001, Gvcp::nextRequestId(0xFFFF));
    EXPECT_EQ(0x1235, Gvcp::nextRequestId(0x1234));

    // Every request below may go more than once: on a loaded machine this
    // peer may answer after the engine's wait, and the engine sends again.
    // What counts is the one request by its id, the same bytes each time.
    auto sameEach = [](std::vector<Bytes> const& sent) {
        for (Bytes const& again : sent)
            EXPECT_EQ(sent[0], again);
    };

    // Two registers: 16 bytes, length 8, the addresses big-endian. The
    // answer claims three values; only the two asked for are taken.
    // The peer's scripts answer the request of the moment only.
    std::atomic<unsigned short> id{0x1001};
    peer.setScript([&id](ScriptedPeer& p, Bytes const& request, CSockAddrIPv4 const& from) {
        if (be16(request, 6) != id)
            return;
        Bytes values;
        put32(values, 11);
        put32(values, 22);
        put32(values, 33);
        p.send(ack(0, gvcpReadRegAck, be16(request, 6), values), from);
    });
    GvcpReadRegAnswer answer;
    ASSERT_TRUE(engine.protocol.readReg(readRequest({0x0934, 0x0A00}), answer));
    std::vector<Bytes> sent = peer.request(gvcpReadRegCmd, id);
    // Asserted rather than expected, as sent[0] is read next.
    ASSERT_LE(1u, sent.size());
    sameEach(sent);
    ASSERT_EQ(16u, sent[0].size());
    // The header is 0x42, flag 0x01 for an answer wanted, command 0x0080, length 8 for two
    // addresses of four bytes, and the id 0x1001.
    EXPECT_EQ((Bytes{0x42, 0x01, 0x00, 0x80, 0x00, 0x08, 0x10, 0x01}), Bytes(sent[0].begin(), sent[0].begin() + 8));
    EXPECT_EQ(0x0934u, be32(sent[0], 8));
    EXPECT_EQ(0x0A00u, be32(sent[0], 12));
    EXPECT_EQ(2u, answer.count);
    EXPECT_EQ(11u, answer.values[0]);
    EXPECT_EQ(22u, answer.values[1]);
    // The 33 was in the answer but must not reach the slot behind the two that were asked for.
    EXPECT_EQ(0u, answer.values[2]);

    // A pending acknowledge of 3000 ms stretches this request's wait to
    // 3010 ms; the earlier time-out is back afterwards.
    std::atomic<unsigned long long> stretched{0};
    peer.clear();
    // Advanced before the request goes out, because the script ignores datagrams whose id is not
    // this one.
    id = Gvcp::nextRequestId(id);
    peer.setScript([&](ScriptedPeer& p, Bytes const& request, CSockAddrIPv4 const& from) {
        if (be16(request, 6) != id)
            return;
        // The pending payload is two 16-bit values, a zero and then the time in milliseconds.
        Bytes pending;
        put16(pending, 0);
        put16(pending, 3000);
        p.send(ack(0, gvcpPendingAck, be16(request, 6), pending), from);
        // Holds the real answer back until the engine has taken in the pending acknowledge, seen
        // by its time-out leaving 200000. Answering at once could end the request before the
        // stretched value was read. The loop gives up after about a minute.
        for (int i = 0; i < 60000 && engine.protocol.getTimeout() == 200000; ++i)
            Corvane::Vedov::CThread::sleep(1);
        stretched = engine.protocol.getTimeout();
        Bytes values;
        put32(values, 7);
        p.send(ack(0, gvcpReadRegAck, be16(request, 6), values), from);
    });
    ASSERT_TRUE(engine.protocol.readReg(readRequest({0x0A00}), answer));
    // The 3000 ms asked for plus 10 ms, in microseconds: (3000 + 10) * 1000.
    EXPECT_EQ(3010000u, stretched.load());
    EXPECT_EQ(200000u, engine.protocol.getTimeout());
    sent = peer.request(gvcpReadRegCmd, id);
    ASSERT_LE(1u, sent.size());
    sameEach(sent);
    EXPECT_TRUE(log.contains("receive panding timeout acknowledge"));

    // A late acknowledge of an earlier request does not end the retries:
    // the request goes again and its own answer counts.
    peer.clear();
    id = Gvcp::nextRequestId(id);
    std::atomic<int> calls{0};
    peer.setScript([&](ScriptedPeer& p, Bytes const& request, CSockAddrIPv4 const& from) {
        if (be16(request, 6) != id)
            return;
        // The first answer differs from the right one only in its id, one less than the current
        // request's, so nothing but the id check can make the engine reject it.
        if (calls++ == 0) {
            p.send(ack(0, gvcpWriteRegAck, static_cast<unsigned short>(id - 1), Bytes{0, 0, 0, 1}), from);
            return;
        }
        p.send(ack(0, gvcpWriteRegAck, be16(request, 6), Bytes{0, 0, 0, 1}), from);
    });
    GvcpWriteRegRequest write;
    write.count = 1;
    write.flag = kGvcpAckRequired;
    write.addresses[0] = 0x0A00;
    write.values[0] = 2;
    GvcpWriteAnswer written;
    EXPECT_TRUE(engine.protocol.writeReg(write, written));
    // Two sends are waited for because the first one got only the stale answer; the second is what
    // brings the right one.
    sent = peer.request(gvcpWriteRegCmd, id, 2);
    ASSERT_LE(2u, sent.size());
    sameEach(sent);

    // Silence: at least three sends of the one request, then status 0x9000.
    peer.clear();
    id = Gvcp::nextRequestId(id);
    // Without a script the peer still records, which is how the sends are counted below.
    peer.setScript(nullptr);
    EXPECT_FALSE(engine.protocol.readReg(readRequest({0x0A00}), answer));
    EXPECT_EQ(kGvcpNoAnswer, answer.header.status);
    // A request that fails must leave the time-out as it was, just like one that succeeds.
    EXPECT_EQ(200000u, engine.protocol.getTimeout());
    sent = peer.request(gvcpReadRegCmd, id, 3);
    ASSERT_LE(3u, sent.size());
    sameEach(sent);

    // A pending acknowledge and then silence: bounded, status 0x9000.
    peer.clear();
    id = Gvcp::nextRequestId(id);
    // Each send of the request is answered with a pending of 50 ms and never with a result, so the
    // engine has to give up by itself for this step to end.
    peer.setScript([&id](ScriptedPeer& p, Bytes const& request, CSockAddrIPv4 const& from) {
        if (be16(request, 6) == id)
            p.send(ack(0, gvcpPendingAck, be16(request, 6), Bytes{0, 0, 0, 50}), from);
    });
    EXPECT_FALSE(engine.protocol.readReg(readRequest({0x0A00}), answer));
    EXPECT_EQ(kGvcpNoAnswer, answer.header.status);
    sent = peer.request(gvcpReadRegCmd, id);
    ASSERT_LE(1u, sent.size());
    sameEach(sent);

    // Resend requests go once, unacknowledged; extended ids move the block
    // id into 64 bits behind the packet ids.
    peer.clear();
    peer.setScript(nullptr);
    // By position: no flag, the 16-bit value 1 that leads the payload, the block id, and the first
    // and last packet. The block id is wider than 32 bits so that both wire forms show what they
    // do with it.
    GvcpResendRequest resend = {0, 1, 0x123456789ULL, 5, 9};
    EXPECT_TRUE(engine.protocol.packetResend(resend));
    resend.flag = kGvcpExtendedIds;
    EXPECT_TRUE(engine.protocol.packetResend(resend));
    // Picks by command alone, because late retries of the earlier read requests may still arrive
    // after clear() and must not be counted.
    auto resends = [&peer] {
        std::vector<Bytes> own;
        for (Bytes const& datagram : peer.received())
            if (be16(datagram, 2) == gvcpPacketResendCmd)
                own.push_back(datagram);
        return own;
    };
    // Up to two minutes, since a resend that is still on its way would otherwise look like a
    // missing one.
    for (int i = 0; i < 24000 && resends().size() < 2; ++i)
        Corvane::Vedov::CThread::sleep(5);
    sent = resends();
    // Exactly two: unlike the requests above, a resend is not repeated when no answer comes.
    ASSERT_EQ(2u, sent.size());
    // Bytes 6 and 7, the request id, are left out of both comparisons.
    EXPECT_EQ((Bytes{0x42, 0x00, 0x00, 0x40, 0x00, 0x0C}), Bytes(sent[0].begin(), sent[0].begin() + 6));
    // The plain form has room for 16 bits of block id, so 0x123456789 goes out as 0x6789. The
    // length is 12.
    EXPECT_EQ((Bytes{0x00, 0x01, 0x67, 0x89, 0, 0, 0, 5, 0, 0, 0, 9}), Bytes(sent[0].begin() + 8, sent[0].end()));
    EXPECT_EQ((Bytes{0x42, 0x10, 0x00, 0x40, 0x00, 0x14}), Bytes(sent[1].begin(), sent[1].begin() + 6));
    // In the extended form the 16-bit field is zero and the whole id follows the packet ids as 00
    // 00 00 01 23 45 67 89, which takes the length from 12 to 20.
    EXPECT_EQ((Bytes{0x00, 0x01, 0x00, 0x00, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0, 1, 0x23, 0x45, 0x67, 0x89}),
              Bytes(sent[1].begin() + 8, sent[1].end()));

    // A read-memory acknowledge claiming more than asked, or more than the
    // datagram holds, fails the request; a fitting one is copied.
    GvcpReadMemRequest memory;
    memory.flag = kGvcpAckRequired;
    memory.address = 0x200;
    memory.count = 8;
    struct MemoryCase {
        int claimed;
        std::size_t bytes;
        bool ok;
    };
    // The payload starts with the four address bytes, so 8 bytes of data make a length of 12. The
    // second case carries 12 data bytes where 8 were asked for; the third claims 200 while only 12
    // bytes follow the header.
    for (MemoryCase const& c : {MemoryCase{12, 8, true}, MemoryCase{16, 12, false}, MemoryCase{200, 8, false}}) {
        peer.setScript([&](ScriptedPeer& p, Bytes const& request, CSockAddrIPv4 const& from) {
            Bytes payload;
            put32(payload, 0x200);
            for (std::size_t i = 0; i < c.bytes; ++i)
                payload.push_back(static_cast<unsigned char>('a' + i));
            // Answers under the id of whatever request came in, so this loop need not follow the
            // engine's ids.
            p.send(ack(0, gvcpReadMemAck, be16(request, 6), payload, c.claimed), from);
        });
        GvcpReadMemAnswer data;
        EXPECT_EQ(c.ok, engine.protocol.readMemory(memory, data)) << c.claimed;
        if (c.ok) {
            // The length counts the data alone, without the address in front of it.
            EXPECT_EQ(8u, data.dataLength);
            EXPECT_EQ(0, std::memcmp(data.data, "abcdefgh", 8));
        } else {
            // An answer did come and was refused, so the status differs from the one for silence.
            EXPECT_EQ(kGvcpGenericError, data.header.status);
        }
    }
}

// An empty datagram is something that came, not a wait that ran out: taken
// for a time-out it ended the exchange's wait early, the link was judged
// lossy and, on a busy machine, commands failed while the camera answered.
TEST(KlgGvcpEngine, EmptyDatagramIsNoTimeOut)
{
    CGigEProtocol protocol;
    ASSERT_EQ(0, protocol.setLocalAddr("127.0.0.1", 0));
    char buffer[64];
    CSockAddrIPv4 from;
    protocol.setTimeout(1000);
    // recvData() tells the two cases apart by its result: -1 when the wait ran out, 0 when an
    // empty datagram came.
    EXPECT_EQ(-1, protocol.recvData(buffer, sizeof buffer, &from)) << "nothing came";
    ASSERT_TRUE(GvcamsimPeer::sendEmptyDatagram("127.0.0.1", protocol.getLocalPort()));
    // 600000000 microseconds are ten minutes.
    protocol.setTimeout(600000000);  // only a hang guard: the datagram is on its way
    EXPECT_EQ(0, protocol.recvData(buffer, sizeof buffer, &from));
}

// The roles are turned round here: the peer sends commands and the channel acknowledges them. The
// peer has no script, so received() holds exactly what the channel sent back.
TEST(KlgGvcpEngine, MessageChannelAcknowledgesEventsOnly)
{
    LogLines log;
    ScriptedPeer camera;
    CGigEProtocol channel;
    ASSERT_EQ(0, channel.setLocalAddr("127.0.0.1", 0));
    channel.setTimeout(2000000);
    CSockAddrIPv4 const to("127.0.0.1", channel.getLocalPort());
    // The address comes back in host order, with 127 in the top byte.
    EXPECT_EQ(0x7F000001u, channel.getLocalIp());

    struct EventCase {
        unsigned char flag;
        unsigned short command;
        std::size_t payload;
        unsigned int records;
        unsigned short acknowledge;  // 0: none
    };
    // Bit 0x10 of the flag marks extended records of 24 bytes, plain ones take 16, so the same 48
    // bytes hold two or three events. An event with data counts as one record whatever its length,
    // and a read-register command is not an event at all.
    EventCase const cases[] = {
        {0x11, gvcpEventCmd, 48, 2, gvcpEventAck},
        {0x01, gvcpEventCmd, 48, 3, gvcpEventAck},
        {0x01, gvcpEventDataCmd, 40, 1, gvcpEventDataAck},
        {0x01, gvcpReadRegCmd, 4, 0, 0},
    };
    unsigned short id = 0x2000;
    for (EventCase const& c : cases) {
        camera.clear();
        Bytes datagram{0x42, c.flag};
        put16(datagram, c.command);
        put16(datagram, static_cast<unsigned int>(c.payload));
        // A new id for every case, so an acknowledge can only match the command it belongs to.
        put16(datagram, ++id);
        datagram.resize(8 + c.payload, 0x5A);
        camera.send(datagram, to);
        unsigned char data[576] = {};
        bool extended = false;
        unsigned int length = 0;
        EXPECT_EQ(c.records, channel.recvEvent(data, &extended, &length, 0x7F000001)) << c.command;
        if (c.acknowledge == 0) {
            // Gives a wrong acknowledge time to arrive before its absence is taken as proof.
            Corvane::Vedov::CThread::sleep(50);
            EXPECT_TRUE(camera.received().empty());
            continue;
        }
        EXPECT_EQ(c.payload, length);
        EXPECT_EQ((c.flag & 0x10) != 0, extended);
        for (int i = 0; i < 1000 && camera.received().empty(); ++i)
            Corvane::Vedov::CThread::sleep(5);
        std::vector<Bytes> const acks = camera.received();
        ASSERT_EQ(1u, acks.size());
        // The whole datagram is compared: status 0, the matching code, length 0 and the id of the
        // command, eight bytes with nothing after them.
        EXPECT_EQ(ack(0, c.acknowledge, id, Bytes()), acks[0]);
    }

    // From another sender, and too short to be a command: nothing, no answer.
    camera.clear();
    Bytes event{0x42, 0x01};
    put16(event, gvcpEventCmd);
    put16(event, 16);
    put16(event, 0x3000);
    event.resize(24, 0);
    camera.send(event, to);
    EXPECT_EQ(0u, channel.recvEvent(nullptr, nullptr, nullptr, 0x0A000001));
    // Three bytes are less than the eight of a command header.
    camera.send(Bytes{0x42, 0x01, 0x00}, to);
    EXPECT_EQ(0u, channel.recvEvent(nullptr, nullptr, nullptr, 0x7F000001));
    Corvane::Vedov::CThread::sleep(50);
    EXPECT_TRUE(camera.received().empty());
}

TEST(KlgGvcpEngine, DiscoveryCollectsDistinctCameras)
{
    LogLines log;
    ScriptedPeer camera;
    Engine engine(camera);
    // For discovery the time-out is the window in which answers are collected, here 50 ms.
    engine.protocol.setTimeout(50000);
    // The same camera twice, a second camera whose acknowledge stops after
    // its MAC, and a stray answer to another request.
    camera.setScript([](ScriptedPeer& p, Bytes const& request, CSockAddrIPv4 const& from) {
        unsigned short const id = be16(request, 6);
        p.send(discoveryAck(id, 1, "192.168.77.2", 256), from);
        p.send(discoveryAck(id, 1, "192.168.77.2", 256), from);
        p.send(discoveryAck(id, 2, "192.168.77.3", 24), from);
        // The id belongs to another request. If it were accepted, a third device would show up
        // below.
        p.send(discoveryAck(static_cast<unsigned short>(id + 7), 3, "192.168.77.4", 256), from);
    });
    std::vector<CTLInfo> devices;
    EXPECT_TRUE(engine.protocol.discovery(devices));
    // The broadcast goes again while the window lasts, the same each time
    // (how often it goes within the window is counted on a clock of the
    // test's own in the GVCP engine's tests: here a loaded machine may
    // send fewer, or deliver the last ones after discovery returned).
    std::vector<Bytes> const sent = camera.request(gvcpDiscoveryCmd, 0x1001);
    ASSERT_LE(1u, sent.size());
    for (Bytes const& again : sent)
        EXPECT_EQ((Bytes{0x42, 0x11, 0x00, 0x02, 0x00, 0x00, 0x10, 0x01}), again);
    // The repeated answer is merged and the stray one dropped. The list follows the order of
    // arrival, so index 0 is the complete camera and index 1 the shortened one.
    ASSERT_EQ(2u, devices.size());

    std::vector<std::string> names;
    devices[0].getMetaNames(names);
    // The order is part of the check, and the spelling "Protocal Version" is the key under which
    // the value is looked up.
    EXPECT_EQ(
        (std::vector<std::string>{"MAC", "IP Address", "Subnet Mask", "Default Gateway", "Vendor", "Model",
                                  "Manufacture Info", "Version", "Serial Number", "Protocal Version", "DeviceClass"}),
        names);
    std::string value;
    devices[0].getMetaValue("MAC", value);
    EXPECT_EQ("02:00:4c:4d:00:01", value);
    devices[0].getMetaValue("IP Address", value);
    EXPECT_EQ("192.168.77.2", value);
    devices[0].getMetaValue("Model", value);
    // The string constructor takes 32 characters as well, so the expected text ends with "fills
    // all".
    EXPECT_EQ(std::string("M-100 with a name that fills all thirty-two", 32), value);
    devices[0].getMetaValue("Protocal Version", value);
    EXPECT_EQ("2.0", value);
    devices[0].getMetaValue("DeviceClass", value);
    EXPECT_EQ("Transmitter", value);

    devices[1].getMetaValue("MAC", value);
    EXPECT_EQ("02:00:4c:4d:00:02", value);
    // Fields behind the end of the datagram must read as empty, even though the header claims that
    // they are there.
    for (char const* key : {"Vendor", "Model", "Serial Number"}) {
        devices[1].getMetaValue(key, value);
        EXPECT_EQ("", value) << key;
    }
    devices[1].getMetaValue("IP Address", value);
    EXPECT_EQ("0.0.0.0", value);
}

// The size of a record is the length divided by the count, and it must cover at least a header of
// 16 bytes, or 24 when extended.
TEST(KlgGvcpEngine, EventRecordsShorterThanTheirHeaderAreDropped)
{
    struct Collected {
        std::vector<Gvcp::EventRecord> records;
        // A plain function with an opaque pointer: decodeEvents() passes the last argument back as
        // `self`.
        static void add(void* self, Gvcp::EventRecord const& record)
        {
            static_cast<Collected*>(self)->records.push_back(record);
        }
    };
    // As large as the longest case. Only the first record is filled in, which is why only
    // records[0] is compared field by field.
    unsigned char payload[72] = {};
    payload[2] = 0x90;  // event id 0x9001
    payload[3] = 0x01;
    payload[5] = 0x03;
    payload[8 + 7] = 0x2A;   // timestamp of a plain record
    payload[16 + 7] = 0x2B;  // timestamp of an extended record
    struct Case {
        unsigned int length, count;
        bool extended;
        unsigned int records, size;
        unsigned long long timestamp;
    };
    // In order: 48/3 = 16 and 48/2 = 24 just fit; 30/2 = 15 and 40/2 = 20 fall short of 16 and 24;
    // a single record of 72 bytes is kept at its full size; 8 bytes are no header.
    for (Case const& c : {Case{48, 3, false, 3, 16, 0x2A}, Case{48, 2, true, 2, 24, 0x2B}, Case{30, 2, false, 0, 0, 0},
                          Case{40, 2, true, 0, 0, 0}, Case{72, 1, false, 1, 72, 0x2A}, Case{8, 1, false, 0, 0, 0}}) {
        Collected collected;
        EXPECT_EQ(c.records, Gvcp::decodeEvents(payload, c.length, c.count, c.extended, &Collected::add, &collected));
        // The callback must have run as often as the result says, and records[0] must exist before
        // it is read.
        ASSERT_EQ(c.records, collected.records.size());
        if (c.records) {
            EXPECT_EQ(c.size, collected.records[0].size);
            EXPECT_EQ(0x9001, collected.records[0].eventId);
            EXPECT_EQ(3, collected.records[0].channel);
            EXPECT_EQ(c.timestamp, collected.records[0].timestamp);
        }
    }
}

TEST(KlgGigeCard, NamesAddressChecksAndNetworkMatch)
{
    LogLines log;
    struct NameCase {
        bool mac, ip;
        char const* name;
    };
    // The name is put together from the MAC and the address, each left out when its entry is
    // missing. The description never shows up in it.
    for (NameCase const& c : {NameCase{true, true, "Network Card Interface 00:1b:21:0a:3c:5e[192.168.1.10]"},
                              NameCase{false, true, "Network Card Interface[192.168.1.10]"},
                              NameCase{true, false, "Network Card Interface 00:1b:21:0a:3c:5e"},
                              NameCase{false, false, "Network Card Interface"}}) {
        CTLInfo info;
        info.addMeta("Description", "card");
        if (c.mac)
            info.addMeta("MAC", "00:1b:21:0a:3c:5e");
        if (c.ip)
            info.addMeta("IP Address", "192.168.1.10");
        CGigeInterface card(info);
        EXPECT_EQ(c.name, card.getName());
    }

    EXPECT_FALSE(isValidIpAddress("0.1.2.3"));
    EXPECT_FALSE(isValidIpAddress("1.2.3"));
    EXPECT_FALSE(isValidIpAddress(nullptr));
    // isValidIpAddress() does not limit each part to 255; parseDottedAddress() below does refuse a
    // part of 300.
    EXPECT_TRUE(isValidIpAddress("10.0.0.300"));
    EXPECT_TRUE(isUnicastIpAddress("223.0.0.1"));
    EXPECT_FALSE(isUnicastIpAddress("224.0.0.1"));
    EXPECT_FALSE(isUnicastIpAddress("223"));
    using Corvane::Netkit::Detail::inetAddr;
    EXPECT_TRUE(isValidSubnetMask(inetAddr("255.255.255.255")));
    EXPECT_TRUE(isValidSubnetMask(inetAddr("255.255.0.0")));
    EXPECT_FALSE(isValidSubnetMask(inetAddr("0.0.0.0")));
    EXPECT_FALSE(isValidSubnetMask(inetAddr("255.0.255.0")));
    EXPECT_FALSE(isValidSubnetMask(inetAddr("254.0.0.0")));
    unsigned int address = 0;
    EXPECT_TRUE(parseDottedAddress("192.168.1.20", address));
    // Host order: 192 is C0, 168 is A8, 1 is 01 and 20 is 14, with the first part on top.
    EXPECT_EQ(0xC0A80114u, address);
    // In order: a part over 255, too few parts, too many, an empty one, letters, a trailing space
    // and a part of four digits.
    for (char const* bad : {"255.255.255.300", "1.2.3", "1.2.3.4.5", "1..2.3", "a.b.c.d", "1.2.3.4 ", "1234.1.1.1"})
        EXPECT_FALSE(parseDottedAddress(bad, address)) << bad;

    CTLInfo cardInfo;
    cardInfo.addMeta("IP Address", "192.168.1.10");
    cardInfo.addMeta("Subnet Mask", "255.255.255.0");
    CGigeInterface card(cardInfo);
    struct Camera {
        char const* ip;
        char const* mask;
        bool valid;
    };
    for (Camera const& c : {Camera{"192.168.1.20", "255.255.255.0", true}, Camera{"192.168.2.20", "255.255.0.0", false},
                            Camera{"192.168.1.20", "255.0.255.0", false}}) {
        CTLInfo camera;
        camera.addMeta("IP Address", c.ip);
        camera.addMeta("Subnet Mask", c.mask);
        // Cleared on every turn, so the message looked for after the loop can only come from the
        // last case, the one with the broken mask.
        log.clear();
        EXPECT_EQ(c.valid, card.checkDeviceIPAddr(camera)) << c.ip << "/" << c.mask;
    }
    EXPECT_TRUE(log.contains("interface NetMask Addr or device NetMask Addr is Invalid"));

    // The interface table is matched on the exact lower-case text.
    std::vector<CTLInfo> cards;
    Detail::listNetworkCards(cards);
    unsigned int mtu = 0;
    CTLInfo upper;
    upper.addMeta("MAC", "02:00:4C:4D:00:01");
    EXPECT_FALSE(CGigeInterface(upper).getMTUValue(mtu));
}

TEST(KlgGigeFactories, RegisteredOnceUnderGevkit)
{
    LogLines log;
    using Corvane::Component::ClassIDList;
    using Corvane::Component::IClient;
    using Corvane::Component::Detail::CComponentHelper;
    using Corvane::Vedov::CString;
    registerGevkitFactories();
    // The second call must add nothing: each interface is counted below and must list the class id
    // once.
    registerGevkitFactories();
    for (char const* iid :
         {"VQGenTL::System", "VQGenTL::Interface", "VQGenTL::Device", "VQGenTL::Stream", "VQGenTL::FrameBuffer"}) {
        // Other tests' transports may sit under other class ids.
        ClassIDList const ids(iid);
        unsigned int gevkit = 0;
        for (std::size_t i = 0; i < ids.count(); ++i)
            gevkit += std::string(ids[static_cast<int>(i)].c_str()) == "Gevkit" ? 1u : 0u;
        EXPECT_EQ(1u, gevkit) << iid;
        IClient* client = nullptr;
        EXPECT_NE(nullptr, CComponentHelper::getComponentFactory(iid, "Gevkit", CString(), client)) << iid;
    }
    IClient* client = nullptr;
    // The lookup returns a general factory pointer; the cast gives null when the factory is of
    // another kind, hence the assertion before its use.
    ITLSystem::IFactory* const systems = dynamic_cast<ITLSystem::IFactory*>(
        CComponentHelper::getComponentFactory("VQGenTL::System", "Gevkit", CString(), client));
    ASSERT_NE(nullptr, systems);
    ITLSystem* const system = systems->create();
    // There is one system object, and each create() hands out the same one.
    EXPECT_EQ(system, systems->create());
    {
        TComPtr<ITLSystem> held(system);
        EXPECT_TRUE(held->initSystem());
        EXPECT_STREQ("GevkitSystem", held->getVersion().name);
    }
    // The holder above has let go of its reference by now, so this use of the raw pointer relies
    // on the object outliving its last outside holder.
    EXPECT_STREQ("GevkitSystem", system->getVersion().name);

    ITLInterface::IFactory* const cards = dynamic_cast<ITLInterface::IFactory*>(
        CComponentHelper::getComponentFactory("VQGenTL::Interface", "Gevkit", CString(), client));
    ASSERT_NE(nullptr, cards);
    CTLInfo first, same, other;
    first.addMeta("IP Address", "127.0.0.1");
    same.addMeta("IP Address", "127.0.0.1");
    other.addMeta("IP Address", "127.0.0.2");
    // Cards are shared by what their info says: two separate infos with the same address give one
    // object, another address gives another.
    TComPtr<ITLInterface> a(cards->create(first));
    TComPtr<ITLInterface> b(cards->create(same));
    TComPtr<ITLInterface> c(cards->create(other));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());

    ITLStream::IFactory* const streams = dynamic_cast<ITLStream::IFactory*>(
        CComponentHelper::getComponentFactory("VQGenTL::Stream", "Gevkit", CString(), client));
    ASSERT_NE(nullptr, streams);
    TComPtr<ITLStream> stream(streams->create(2));
    ASSERT_NE(nullptr, stream.get());
    EXPECT_STREQ("GevkitStream", stream->getVersion().name);
    unsigned int most = 0;
    EXPECT_TRUE(stream->getQueuedBufferMax(&most));
    EXPECT_EQ(100u, most);

    ITLFrameBuffer::IFactory* const frames = dynamic_cast<ITLFrameBuffer::IFactory*>(
        CComponentHelper::getComponentFactory("VQGenTL::FrameBuffer", "Gevkit", CString(), client));
    ASSERT_NE(nullptr, frames);
    TComPtr<ITLFrameBuffer> frame(frames->create(a));
    ASSERT_NE(nullptr, frame.get());
    EXPECT_STREQ("GevkitStream", frame->getVersion().name);
    // A frame buffer needs an interface; with an empty one the factory returns null.
    EXPECT_EQ(nullptr, frames->create(TComPtr<ITLInterface>()));
}

namespace {

struct OfflineDevice {
    TComPtr<ITLInterface> card;
    TComPtr<ITLDevice> device;
    // Points to the same object that `device` holds, so it is valid only while `device` is. It is
    // kept for the CGigeDevice calls that the tests make directly, such as pushStreamEvent().
    CGigeDevice* gige;
    explicit OfflineDevice(char const* configuration = "Valid")
    {
        CTLInfo cardInfo;
        cardInfo.addMeta("Description", "loopback");
        cardInfo.addMeta("MAC", "02:00:00:00:00:01");
        cardInfo.addMeta("IP Address", "127.0.0.1");
        cardInfo.addMeta("Subnet Mask", "255.0.0.0");
        cardInfo.addMeta("Default Gateway", "0.0.0.0");
        card = TComPtr<ITLInterface>(CGigeInterface::CFactory().create(cardInfo));
        CTLInfo info;
        info.addMeta("MAC", "02:00:4c:4d:00:01");
        info.addMeta("IP Address", "192.168.1.20");
        info.addMeta("Subnet Mask", "255.255.255.0");
        info.addMeta("Default Gateway", "192.168.1.1");
        info.addMeta("Model", "GVSIM-1");
        info.addMeta("IP Configuration", configuration);
        gige = new CGigeDevice(info, card);
        device = TComPtr<ITLDevice>(gige);
    }
};

int g_stateCalls = 0;
void stateOne(std::string const&) { ++g_stateCalls; }
// Does nothing; it is there to be a callback different from stateOne.
void stateTwo(std::string const&) {}

}  // namespace

TEST(KlgGigeDevice, DecisionsBeforeAnyPacket)
{
    LogLines log;
    OfflineDevice offline;
    ITLDevice& device = *offline.device.get();
    EXPECT_EQ("GVSIM-1 02:00:4c:4d:00:01 [192.168.1.20]", device.getName());
    EXPECT_STREQ("GevkitDevice", device.getVersion().name);

    EXPECT_FALSE(device.disConnect());
    EXPECT_FALSE(device.isConnected());

    // Too large a value is accepted and cut down rather than refused: the call returns true and
    // 2500 is stored.
    EXPECT_TRUE(device.setHeartbeatIntervel(4000));
    unsigned short interval = 0;
    device.getHeartbeatIntervel(interval);
    EXPECT_EQ(2500, interval);
    EXPECT_TRUE(log.contains("setHeartbeatIntervel too big 4000 ms, instead with 2500 ms"));

    unsigned char bytes[537] = {};
    unsigned int length = 537;
    unsigned int value = 0;
    // Reset first, so that an error code left by an earlier call cannot satisfy the check.
    setLastError(0);
    // One byte more than the 536 that a write may carry, refused before the missing connection
    // matters.
    EXPECT_FALSE(device.writeMemory(bytes, 0x20000, length));
    EXPECT_EQ(1, getLastError());
    EXPECT_STREQ("length 537 > 536\n", getErrMsg(1));
    // A well-formed read on a device that is not connected gives a code of its own, not the 1 of a
    // refused argument.
    EXPECT_FALSE(FakeTransport::readRegister(device, 0x0934, value));
    EXPECT_EQ(0x20000012, getLastError());
    uint64 wide = 0;
    unsigned int four = 4;
    EXPECT_FALSE(device.setRegisterMulti(1, nullptr, &wide, four, nullptr, true));
    EXPECT_EQ(1, getLastError());
    EXPECT_FALSE(device.getRegisterMulti(1, nullptr, &wide, four, nullptr, true));
    EXPECT_EQ(1, getLastError());
    // Every register is four bytes: another length is refused, and so is a
    // count that no command carries.
    uint64 addresses[2] = {0x0934, 0x0938};
    for (unsigned int length : {0u, 2u, 8u}) {
        setLastError(0);
        EXPECT_FALSE(device.getRegister(0x0A00, &wide, length, true)) << length;
        EXPECT_EQ(1, getLastError()) << length;
    }
    // Each refusal replaces the text kept for code 1, so this is the one of the last length tried,
    // 8.
    EXPECT_STREQ("register length 8 is not 4 bytes\n", getErrMsg(1));
    EXPECT_FALSE(device.setRegisterMulti(0, addresses, addresses, four, nullptr, true));
    EXPECT_STREQ("register count 0 invalid\n", getErrMsg(1));
    EXPECT_FALSE(device.getRegisterMulti(137, addresses, nullptr, four, nullptr, true));
    EXPECT_STREQ("register count 137 invalid\n", getErrMsg(1));

    // One slot per callback kind.
    EXPECT_TRUE(device.attachState(StateProc(&stateOne)));
    // Attaching the same callback again succeeds; only a different one finds the slot taken.
    EXPECT_TRUE(device.attachState(StateProc(&stateOne)));
    EXPECT_FALSE(device.attachState(StateProc(&stateTwo)));
    EXPECT_EQ(4, getLastError());
    EXPECT_STREQ("attachState fail, recSlot=-3\n", getErrMsg(4));
    // Detaching a callback that is not attached fails and leaves the attached one in place, as the
    // last detach shows.
    EXPECT_FALSE(device.detachState(StateProc(&stateTwo), true));
    EXPECT_EQ(5, getLastError());
    EXPECT_TRUE(device.detachState(StateProc(&stateOne), true));

    // The stream-event queue keeps 1024 records.
    structStreamEventInfo info = {8, 1, 0, 1, 2};
    // The event thread has not been started yet, so nothing drains the queue and the count is
    // exact.
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(offline.gige->pushStreamEvent(info));
    EXPECT_FALSE(offline.gige->pushStreamEvent(info));
    offline.gige->clearStreamEvents();
    EXPECT_TRUE(offline.gige->pushStreamEvent(info));
    // The record left in the queue also carries block 1 and would be delivered in front of the
    // four below.
    offline.gige->clearStreamEvents();

    // A stop right after a frame was taken still delivers that frame's
    // event: the first callback is slow, so the stop comes while three more
    // are queued.
    struct StreamSink {
        // Filled by the event thread without a lock, so it may be read only after the thread has
        // stopped.
        std::vector<Corvane::Vedov::UInt64> blocks;
        void onStream(unsigned int, Corvane::EStackEventType, Corvane::EStackStreamEventStatus,
                      Corvane::Vedov::UInt64 block, Corvane::Vedov::UInt64)
        {
            if (block == 1)
                Corvane::Vedov::CThread::sleep(100);
            blocks.push_back(block);
        }
    } streamSink;
    StreamEventProc streamProc(&StreamSink::onStream, &streamSink);
    ASSERT_TRUE(device.attachStreamEvent(streamProc));
    ASSERT_TRUE(offline.gige->startStreamEventThread());
    for (Corvane::Vedov::UInt64 block = 1; block <= 4; ++block) {
        structStreamEventInfo frame = {8, 1, 0, block, 0};
        ASSERT_TRUE(offline.gige->pushStreamEvent(frame));
    }
    // Must not return before the queued events are delivered, since the list is compared right
    // after it.
    EXPECT_TRUE(offline.gige->stopStreamEventThread());
    EXPECT_EQ((std::vector<Corvane::Vedov::UInt64>{1, 2, 3, 4}), streamSink.blocks);
    EXPECT_TRUE(device.detachStreamEvent(streamProc, true));

    // A reserved slot keeps the interface's default.
    setLastError(0);
    EXPECT_FALSE(device.rev_func1());
    EXPECT_EQ(0x10030010, getLastError());

    // The text of the "IP Configuration" entry alone makes connect() refuse.
    OfflineDevice invalid("Invalid On This Interface");
    setLastError(0);
    EXPECT_FALSE(invalid.device->connect());
    EXPECT_EQ(3, getLastError());
    EXPECT_STREQ("Under the network interface, this device does not have a valid IP configuration\n", getErrMsg(3));
}

TEST(KlgGigeDevice, AddressChecksBeforeForceIp)
{
    LogLines log;
    OfflineDevice offline;
    ITLDevice& device = *offline.device.get();
    struct Case {
        char const* ip;
        char const* mask;
        char const* gateway;
        char const* text;
    };
    Case const refused[] = {
        {"192.168.1.0", "255.255.255.0", "192.168.1.1",
         "Cannot assign the device IP Address to be the same as its subnet."},
        {"192.168.1.30", "255.0.255.0", "192.168.1.1",
         "The subnet mask must be contiguous: its ones first, then its zeros."},
        {"192.168.1.30", "255.255.255.1", "192.168.1.1",
         "The subnet mask must be contiguous: its ones first, then its zeros."},
        {"192.168.1.255", "255.255.255.0", "192.168.1.1",
         "Cannot assign the device IP Address to be the broadcast address of its subnet."},
        {"10.255.255.255", "255.0.0.0", "10.0.0.1",
         "Cannot assign the device IP Address to be the broadcast address of its subnet."},
        {"0.0.0.0", "255.255.255.0", "192.168.1.1", "IP address, subnet mask or default gateway format error."},
        {"255.255.255.255", "255.255.255.0", "192.168.1.1",
         "Cannot assign the device IP Address to be the broadcast address of its subnet."},
        {"239.1.1.1", "255.255.255.0", "192.168.1.1",
         "IP addresses in the 224.*.*.* to 255.*.*.* range cannot be assigned to a device."},
        {"127.0.0.1", "255.0.0.0", "127.0.0.254", "Device IP address should differ from Interface IP address."},
        {"192.168.1.30", "255.255.255.0", nullptr, "IpAddress or SubnetMask or Gateway is NULL."},
        {"192.168.1.30", "255.255.255.300", "192.168.1.1", "IP address, subnet mask or default gateway format error."},
        {"192.168.1", "255.255.255.0", "192.168.1.1", "IP address, subnet mask or default gateway format error."},
    };
    for (Case const& c : refused) {
        setLastError(0);
        EXPECT_FALSE(device.forceIpAddress(c.ip, c.mask, c.gateway)) << c.text;
        // Every refusal uses code 3, so only the text tells which check made it.
        EXPECT_EQ(3, getLastError()) << c.text;
        EXPECT_STREQ(c.text, getErrMsg(3));
    }
    // The settings it has already: nothing to do.
    EXPECT_EQ(0, offline.gige->checkIpAddress("192.168.1.20", "255.255.255.0", "192.168.1.1"));
    EXPECT_TRUE(device.forceIpAddress("192.168.1.20", "255.255.255.0", "192.168.1.1"));
    EXPECT_EQ(1, offline.gige->checkIpAddress("192.168.1.21", "255.255.255.0", "192.168.1.1"));
    // A network without a router: gateway 0.0.0.0, as gevkit takes it.
    EXPECT_EQ(1, offline.gige->checkIpAddress("192.168.1.21", "255.255.255.0", "0.0.0.0"));
}
