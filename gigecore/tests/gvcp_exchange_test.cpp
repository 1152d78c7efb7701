#include "gigecore/GvcpExchange.h"
#include "gigecore/GvcpPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <vector>

using namespace GigeCore;

namespace {

using Bytes = std::vector<unsigned char>;

std::uint32_t const kCamera = 0xC0A84D02;  // 192.168.77.2
std::uint32_t const kOther = 0xC0A84D09;

Bytes ack(std::uint16_t status, std::uint16_t code, std::uint16_t id, Bytes const& payload = {})
{
    Bytes d(8);
    put16(&d[0], status);
    put16(&d[2], code);
    put16(&d[4], static_cast<unsigned int>(payload.size()));
    put16(&d[6], id);
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// A control channel on a clock of its own: every send is shown to the
// camera's script, which schedules what comes back and when.
class ScriptedChannel : public GvcpChannel {
public:
    struct Datagram {
        unsigned long long at;
        Bytes data;
        GvcpPeer from;
    };
    using Script = std::function<void(ScriptedChannel&, Bytes const& command, unsigned int sendIndex)>;

    Script script;
    std::vector<Bytes> sent;
    std::vector<unsigned long long> waits;
    unsigned long long now = 1000000;

    void reply(unsigned long long delayUs, Bytes data, std::uint32_t ip = kCamera, std::uint16_t port = kGvcpPort)
    {
        Datagram d{now + delayUs, std::move(data), GvcpPeer{ip, port}};
        auto at = queue.begin();
        while (at != queue.end() && at->at <= d.at)
            ++at;
        queue.insert(at, d);
    }

    void send(unsigned char const* data, unsigned int length) override
    {
        sent.emplace_back(data, data + length);
        if (script)
            script(*this, sent.back(), static_cast<unsigned int>(sent.size() - 1));
    }
    int receive(unsigned char* buffer, unsigned int capacity, unsigned long long waitUs, GvcpPeer& from) override
    {
        waits.push_back(waitUs);
        if (queue.empty() || queue.front().at > now + waitUs) {
            now += waitUs;
            return -1;
        }
        Datagram d = queue.front();
        queue.pop_front();
        if (d.at > now)
            now = d.at;
        unsigned int const n = std::min<unsigned int>(capacity, static_cast<unsigned int>(d.data.size()));
        if (n != 0)
            std::memcpy(buffer, d.data.data(), n);
        from = d.from;
        return static_cast<int>(n);
    }
    unsigned long long nowUs() override { return now; }

private:
    std::deque<Datagram> queue;
};

std::uint16_t const kReadReg = 0x0080, kReadRegAck = 0x0081;

struct Command {
    Bytes bytes;
    GvcpRequest request;
    explicit Command(std::uint16_t id, unsigned long long timeoutUs = 1000000) : bytes(12)
    {
        writeCommandHeader(bytes.data(), 0x01, kReadReg, 4, id);
        put32(&bytes[8], 0x0934);
        request.command = bytes.data();
        request.length = static_cast<unsigned int>(bytes.size());
        request.id = id;
        request.acknowledge = kReadRegAck;
        request.peer = GvcpPeer{kCamera, kGvcpPort};
        request.answerTimeoutUs = timeoutUs;
    }
};

Bytes value(std::uint32_t v)
{
    Bytes b(4);
    put32(b.data(), v);
    return b;
}

}  // namespace

// Each answer status as both SDKs report it; an unlisted status, and an
// unlisted code's text, are the generic error.
TEST(GvcpPacket, StatusErrors)
{
    struct Case {
        unsigned int status;
        std::uint32_t code;
        char const* text;
    } const cases[] = {
        {0x0100, 0x20000004, "Resend packet"},
        {0x8001, 0x20000001, "Not Support By The Device"},
        {0x8002, 0x20000015, "Invalid Parameter"},
        {0x8003, 0x20000002, "Invalid Address"},
        {0x8004, 0x20000005, "Address Register Write Protect"},
        {0x8005, 0x20000007, "Bad Aligned Address"},
        {0x8006, 0x20000006, "Access Denied"},
        {0x8007, 0x20000008, "A Required Resource Is Not Currently Available"},
        {0x800C, 0x20000003, "The Request Packet Is Not Available Anymore"},
        {0x8FFF, 0x20000009, "Generic Error"},
        {kGvcpNoAnswer, 0x20000011, "Command Timeout"},
        {0x8009, 0x20000009, "Generic Error"},
        {0, 0x20000009, "Generic Error"},
    };
    for (Case const& c : cases) {
        GvcpStatusError const error = gvcpStatusError(c.status);
        EXPECT_EQ(c.code, error.code) << std::hex << c.status;
        EXPECT_STREQ(c.text, error.text) << std::hex << c.status;
        EXPECT_STREQ(c.text, gvcpErrorText(c.code)) << std::hex << c.code;
    }
    EXPECT_STREQ("Generic Error", gvcpErrorText(0x20000012));
}

// Whatever arrives before the answer that is not the answer (a late answer
// to an earlier request, another command's code, another sender, a runt,
// an empty datagram, random bytes) is skipped; the answer that follows counts, and the
// command went once.
TEST(GvcpExchange, SkipsWhatIsNotTheAnswer)
{
    struct Case {
        char const* name;
        Bytes stray;
        std::uint32_t ip;
        std::uint16_t port;
    };
    Case const cases[] = {
        {"late answer to an earlier request", ack(0, kReadRegAck, 0x1000, value(9)), kCamera, kGvcpPort},
        {"another acknowledge code", ack(0, 0x0083, 0x1001, value(9)), kCamera, kGvcpPort},
        {"another sender", ack(0, kReadRegAck, 0x1001, value(9)), kOther, kGvcpPort},
        {"another port", ack(0, kReadRegAck, 0x1001, value(9)), kCamera, 50000},
        {"a runt", Bytes{0x00, 0x00, 0x00}, kCamera, kGvcpPort},
        {"an empty datagram", Bytes{}, kCamera, kGvcpPort},
        {"an error status for another request", ack(0x8001, kReadRegAck, 0x2000), kCamera, kGvcpPort},
        {"random bytes", Bytes{0x13, 0x37, 0xBE, 0xEF, 0x10, 0x01, 0x42, 0x42, 0x01}, kCamera, kGvcpPort},
    };
    for (Case const& c : cases) {
        ScriptedChannel channel;
        channel.script = [&](ScriptedChannel& ch, Bytes const&, unsigned int) {
            for (int i = 0; i < 3; ++i)
                ch.reply(100 + i, c.stray, c.ip, c.port);
            ch.reply(400, ack(0, kReadRegAck, 0x1001, value(7)));
        };
        GvcpLinkModel link;
        Command command(0x1001);
        unsigned char buffer[1024];
        GvcpOutcome const out = exchange(channel, link, command.request, buffer, sizeof buffer);
        EXPECT_TRUE(out.answered) << c.name;
        EXPECT_EQ(0, out.status) << c.name;
        EXPECT_EQ(1u, out.sends) << c.name;
        ASSERT_EQ(12, out.length) << c.name;
        EXPECT_EQ(7u, get32(buffer + 8)) << c.name;
    }
}

// A stray in place of the answer ends no attempt early: the wait runs out,
// the command goes again with its own id, and the second answer counts.
TEST(GvcpExchange, RetriesAfterAStrayInPlaceOfTheAnswer)
{
    ScriptedChannel channel;
    channel.script = [](ScriptedChannel& ch, Bytes const& command, unsigned int index) {
        std::uint16_t const id = get16(&command[6]);
        ch.reply(150, ack(0, kReadRegAck, index == 0 ? static_cast<std::uint16_t>(id - 1) : id, value(5)));
    };
    GvcpLinkModel link;
    Command command(0x1234);
    unsigned char buffer[1024];
    GvcpOutcome const out = exchange(channel, link, command.request, buffer, sizeof buffer);
    EXPECT_TRUE(out.answered);
    ASSERT_EQ(2u, channel.sent.size());
    EXPECT_EQ(channel.sent[0], channel.sent[1]);
    EXPECT_EQ(1000000u, channel.waits[0]) << "the whole time-out on a link that lost nothing";
}

// Silence: the command goes several times with its one id and fails with
// status 0x9000, within the time the caller's settings allow.
TEST(GvcpExchange, SilenceFailsWithinTheCallersBudget)
{
    for (unsigned long long timeout : {100000ull, 1000000ull}) {
        ScriptedChannel channel;
        GvcpLinkModel link;
        link.answered(300, true);
        Command command(0x1001, timeout);
        unsigned char buffer[1024];
        unsigned long long const start = channel.now;
        GvcpOutcome const out = exchange(channel, link, command.request, buffer, sizeof buffer);
        EXPECT_FALSE(out.answered);
        EXPECT_EQ(kGvcpNoAnswer, out.status);
        EXPECT_GE(out.sends, 3u);
        EXPECT_LE(out.sends, static_cast<unsigned int>(GvcpLinkModel::kMaxAttempts));
        EXPECT_EQ(timeout, channel.waits[0]);
        EXPECT_LE(channel.now - start, 3 * timeout + timeout) << timeout;
        for (Bytes const& b : channel.sent)
            EXPECT_EQ(channel.sent[0], b);
    }
}

// A deadline (the heartbeat's) ends an unanswered command by then, however
// its attempts and waits would have gone, a pending answer's stretch too,
// and nothing is sent after it.
TEST(GvcpExchange, NothingWaitsPastTheDeadline)
{
    for (bool pending : {false, true}) {
        ScriptedChannel channel;
        if (pending)
            channel.script = [](ScriptedChannel& ch, Bytes const& command, unsigned int) {
                Bytes named(4);
                put16(&named[2], 5000);
                ch.reply(100, ack(0, kGvcpPendingAck, get16(&command[6]), named));
            };
        GvcpLinkModel link;
        Command command(0x1001);
        command.request.deadlineUs = channel.now + 1500000;
        unsigned char buffer[1024];
        GvcpOutcome const out = exchange(channel, link, command.request, buffer, sizeof buffer);
        EXPECT_FALSE(out.answered);
        EXPECT_EQ(command.request.deadlineUs, channel.now) << pending;
        if (pending)
            EXPECT_EQ(1u, out.sends);
        else
            EXPECT_GE(out.sends, 2u);
    }
    // A deadline already passed still gets its one send and the shortest wait.
    ScriptedChannel late;
    GvcpLinkModel link;
    Command command(0x1001);
    command.request.deadlineUs = late.now - 1;
    unsigned char buffer[1024];
    EXPECT_FALSE(exchange(late, link, command.request, buffer, sizeof buffer).answered);
    EXPECT_EQ(1u, late.sent.size());
    EXPECT_EQ(1u, late.waits.back());
}

// A repeatable command (a stop) whose first datagram is lost goes again
// after milliseconds on a link that has lost nothing before, where any
// other waits out the whole answer time-out; its short waits make no
// silent link of a slow camera. A camera that never answers still gets
// the whole budget of the caller's settings, in no more sends than the
// most a command is given.
TEST(GvcpExchange, RepeatableCommandGoesAgainWithinMilliseconds)
{
    for (bool repeatable : {false, true}) {
        ScriptedChannel channel;
        channel.script = [](ScriptedChannel& ch, Bytes const& command, unsigned int index) {
            if (index > 0)
                ch.reply(300, ack(0, kReadRegAck, get16(&command[6]), value(1)));
        };
        GvcpLinkModel link;
        Command command(0x1001);
        command.request.repeatable = repeatable;
        unsigned long long const start = channel.now;
        unsigned char buffer[1024];
        GvcpOutcome const out = exchange(channel, link, command.request, buffer, sizeof buffer);
        EXPECT_TRUE(out.answered) << repeatable;
        ASSERT_EQ(2u, channel.sent.size()) << repeatable;
        EXPECT_EQ(channel.sent[0], channel.sent[1]);
        EXPECT_EQ(repeatable ? 4000u : 1000000u, channel.waits[0]);
        EXPECT_EQ(repeatable ? 4300u : 1000300u, channel.now - start);
        EXPECT_EQ(!repeatable, link.lossy()) << repeatable;
    }
    for (unsigned long long timeout : {200000ull, 1000000ull}) {
        ScriptedChannel channel;
        GvcpLinkModel link;
        Command command(0x1001, timeout);
        command.request.repeatable = true;
        unsigned long long const start = channel.now;
        unsigned char buffer[1024];
        GvcpOutcome const out = exchange(channel, link, command.request, buffer, sizeof buffer);
        EXPECT_FALSE(out.answered);
        EXPECT_LE(out.sends, static_cast<unsigned int>(GvcpLinkModel::kMaxAttempts));
        EXPECT_GE(channel.now - start, 3 * timeout) << timeout;
        EXPECT_LE(channel.now - start, 3 * timeout + timeout) << timeout;
    }
}

// A pending acknowledge stretches the wait once, without a new send; when
// the stretched wait runs out the command has failed.
TEST(GvcpExchange, PendingStretchesTheWaitOnce)
{
    struct Case {
        unsigned int namedMs;
        bool answerFollows;
        unsigned long long stretched;
    };
    for (Case const& c : {Case{3000, true, 3010000}, Case{200, false, 1000000}, Case{60000, false, 10010000}}) {
        ScriptedChannel channel;
        channel.script = [&](ScriptedChannel& ch, Bytes const& command, unsigned int) {
            std::uint16_t const id = get16(&command[6]);
            Bytes named(4);
            put16(&named[2], c.namedMs);
            ch.reply(100, ack(0, kGvcpPendingAck, id, named));
            if (c.answerFollows)
                ch.reply(2500000, ack(0, kReadRegAck, id, value(1)));
        };
        GvcpLinkModel link;
        Command command(0x1001);
        unsigned char buffer[1024];
        GvcpOutcome const out = exchange(channel, link, command.request, buffer, sizeof buffer);
        EXPECT_EQ(c.answerFollows, out.answered) << c.namedMs;
        EXPECT_EQ(1u, out.sends) << c.namedMs;
        ASSERT_GE(channel.waits.size(), 2u);
        EXPECT_EQ(c.stretched, channel.waits[1]) << c.namedMs;
    }
}

// On a link that loses a fifth of the datagrams either way, a thousand
// commands in a row all get their answers, and the retries come after a
// few round trips rather than a whole answer time-out.
TEST(GvcpExchange, LossyLinkLosesNoCommand)
{
    for (unsigned int seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::bernoulli_distribution lost(0.2);
        ScriptedChannel channel;
        channel.script = [&](ScriptedChannel& ch, Bytes const& command, unsigned int) {
            if (lost(random) || lost(random))
                return;
            ch.reply(300, ack(0, kReadRegAck, get16(&command[6]), value(3)));
        };
        GvcpLinkModel link;
        unsigned char buffer[1024];
        unsigned int failed = 0;
        unsigned long long const start = channel.now;
        for (unsigned int i = 0; i < 1000; ++i) {
            Command command(static_cast<std::uint16_t>(0x1001 + i));
            if (!exchange(channel, link, command.request, buffer, sizeof buffer).answered)
                ++failed;
        }
        EXPECT_EQ(0u, failed) << "seed " << seed;
        // 1000 commands, about 560 lost round trips: each costs tens of
        // milliseconds, not a second.
        EXPECT_LT(channel.now - start, 100000000ull) << "seed " << seed;
        EXPECT_GT(link.lossRate(), 0.1);
    }
}

// A host held back for seconds after each send (a loaded machine) costs a
// lossy link none of its repeats: the budget is the exchange's own waiting,
// and the fifth send's answer still counts.
TEST(GvcpExchange, HeldBackThreadKeepsItsRepeats)
{
    ScriptedChannel channel;
    channel.script = [](ScriptedChannel& ch, Bytes const& command, unsigned int index) {
        ch.now += 1500000;
        if (index >= 4)
            ch.reply(300, ack(0, kReadRegAck, get16(&command[6]), value(3)));
    };
    GvcpLinkModel link;
    for (int i = 0; i < 8; ++i) {
        link.answered(300, true);
        link.unanswered();
    }
    Command command(0x1001);
    unsigned char buffer[1024];
    GvcpOutcome const out = exchange(channel, link, command.request, buffer, sizeof buffer);
    EXPECT_TRUE(out.answered);
    EXPECT_EQ(5u, out.sends);
}

// Discovery repeats its broadcast while its window lasts, and hands every
// answer with its id to the sink.
TEST(GvcpDiscovery, RepeatsWithinTheWindow)
{
    ScriptedChannel channel;
    channel.script = [](ScriptedChannel& ch, Bytes const& command, unsigned int index) {
        // Only the third broadcast gets through; a foreign answer comes too.
        if (index == 2) {
            Bytes answer = ack(0, kGvcpDiscoveryAck, get16(&command[6]), Bytes(248, 0));
            ch.reply(2000, answer);
            ch.reply(2500, ack(0, kGvcpDiscoveryAck, 0x7777, Bytes(248, 0)));
        }
    };
    Bytes command(8);
    writeCommandHeader(command.data(), 0x11, kGvcpDiscoveryCmd, 0, 0x1001);
    unsigned char buffer[1024];
    unsigned int answers = 0;
    unsigned long long const start = channel.now;
    unsigned int const sends = discover(
        channel, command.data(), 8, 0x1001, 500000, 50000, buffer, sizeof buffer,
        [](void* context, unsigned char const*, unsigned int length) {
            EXPECT_EQ(256u, length);
            ++*static_cast<unsigned int*>(context);
        },
        &answers);
    EXPECT_EQ(1u, answers);
    EXPECT_GE(sends, 8u);
    EXPECT_EQ(sends, channel.sent.size());
    EXPECT_GE(channel.now - start, 500000u);
}

// A discovery thread held back for most of its window (a loaded host)
// still sends every broadcast, spaced alike, and waits for the last one's
// answer: only the last gets one here.
TEST(GvcpDiscovery, HeldBackThreadStillSendsEveryBroadcast)
{
    ScriptedChannel channel;
    channel.script = [](ScriptedChannel& ch, Bytes const& command, unsigned int index) {
        if (index == 0)
            ch.now += 450000;  // the thread runs again only then
        if (index == 7)
            ch.reply(20000, ack(0, kGvcpDiscoveryAck, get16(&command[6]), Bytes(248, 0)));
    };
    Bytes command(8);
    writeCommandHeader(command.data(), 0x11, kGvcpDiscoveryCmd, 0, 0x1001);
    unsigned char buffer[1024];
    unsigned int answers = 0;
    unsigned int const sends = discover(
        channel, command.data(), 8, 0x1001, 500000, 50000, buffer, sizeof buffer,
        [](void* context, unsigned char const*, unsigned int) { ++*static_cast<unsigned int*>(context); }, &answers);
    EXPECT_EQ(8u, sends);
    EXPECT_EQ(1u, answers);
}

// A camera that must first resolve the host's address answers once it has;
// when the first try of that was lost, every answer comes a second or more
// after the first broadcast, and is still taken.
TEST(GvcpDiscovery, AnswersHeldByAnAddressResolutionCount)
{
    for (unsigned long long const heldUs : {1000000ull, 1150000ull}) {
        ScriptedChannel channel;
        unsigned long long const start = channel.now;
        channel.script = [start, heldUs](ScriptedChannel& ch, Bytes const& command, unsigned int) {
            ch.reply(start + heldUs - ch.now, ack(0, kGvcpDiscoveryAck, get16(&command[6]), Bytes(248, 0)));
        };
        Bytes command(8);
        writeCommandHeader(command.data(), 0x11, kGvcpDiscoveryCmd, 0, 0x1001);
        unsigned char buffer[1024];
        unsigned int answers = 0;
        discover(
            channel, command.data(), 8, 0x1001, 500000, 50000, buffer, sizeof buffer,
            [](void* context, unsigned char const*, unsigned int) { ++*static_cast<unsigned int*>(context); },
            &answers);
        EXPECT_EQ(channel.sent.size(), answers) << "held " << heldUs << " us";
    }
}

TEST(GvcpPacket, DiscoveryAnswerFields)
{
    Bytes d(256, 0);
    put16(&d[8], 2);
    put16(&d[10], 1);
    unsigned char const mac[6] = {0x02, 0x00, 0x4c, 0x4d, 0x00, 0x01};
    std::memcpy(&d[18], mac, 6);
    put32(&d[44], kCamera);
    std::memcpy(&d[80], "Lensmark", 8);
    std::memset(&d[112], 'M', 32);  // no zero byte: cut at its width
    std::memcpy(&d[224], "SN1", 3);
    GvcpDiscoveryAnswer a;
    EXPECT_TRUE(readDiscoveryAnswer(d.data(), d.size(), a));
    EXPECT_EQ(2u, a.versionMajor);
    EXPECT_EQ(1u, a.versionMinor);
    EXPECT_EQ(0, std::memcmp(mac, a.mac, 6));
    EXPECT_EQ(kCamera, a.ip);
    EXPECT_EQ("Lensmark", a.vendor);
    EXPECT_EQ(std::string(32, 'M'), a.model);
    EXPECT_EQ("SN1", a.serial);
    // A short answer reads as zeros past its end and says so.
    EXPECT_FALSE(readDiscoveryAnswer(d.data(), 100, a));
    EXPECT_EQ("", a.model);
    EXPECT_EQ(kCamera, a.ip);
}
