/*
 * Checks socket address objects for IPv4, IPv6 and the storage class that holds either kind.
 * Texts, numbers and raw platform records are put in and read back through the getters, with the
 * byte order checked on the raw bytes. Much of the rest is about failure: which setters keep the
 * old value, which leave the object invalid, and when a text buffer is too small. Tables of cases
 * cover accepted texts, reserved ports and address kinds.
 */
#include "Netkit/SockAddr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Corvane::Netkit;

namespace {

std::string ipText(CSockAddrIPv4 const& a)
{
    char buf[32];
    // A null result is turned into a marker text, because building a std::string from a null
    // pointer is undefined.
    return a.GetIpStr(buf, sizeof buf) ? buf : "<null>";
}

TEST(SockAddrIPv4, TextAndNumbersCrossInHostOrderAndRecordInNetworkOrder)
{
    CSockAddrIPv4 a("192.168.1.10", 3956);
    // In host order the first part of the address is the top byte, so 192 is shifted by 24.
    EXPECT_EQ(a.GetIp(), (192u << 24) | (168u << 16) | (1u << 8) | 10u);
    EXPECT_EQ(a.GetPort(), 3956);
    EXPECT_EQ(a.GetAddrLen(), 16u);
    // The platform record: family (host order), port, address.
    alignas(8) unsigned char raw[16];
    // Filled with a pattern so that a byte GetAddr fails to write does not pass as a zero.
    std::memset(raw, 0xAA, sizeof raw);
    a.GetAddr(reinterpret_cast<sockaddr*>(raw));
    unsigned char const* port = raw + 2;
    unsigned char const* ip = raw + 4;
    unsigned short family;
    std::memcpy(&family, raw, 2);
    EXPECT_EQ(family, 2);  // IPv4 on every platform
    // Port 3956 is 15 * 256 + 116, with the high byte first in the record.
    EXPECT_EQ(port[0], 15);
    EXPECT_EQ(port[1], 116);
    EXPECT_EQ(ip[0], 192);
    EXPECT_EQ(ip[3], 10);

    CSockAddrIPv4 copy(a);
    CSockAddrIPv4 fromRaw(*reinterpret_cast<sockaddr_in const*>(raw));
    EXPECT_TRUE(copy == a);
    EXPECT_TRUE(fromRaw == a);
    // 0x7F000001 is 127.0.0.1. The port is the same as in a, so only the address makes them
    // differ.
    CSockAddrIPv4 other(0x7F000001u, 3956);
    EXPECT_FALSE(other == a);
    other = a;
    EXPECT_TRUE(other == a);
}

TEST(SockAddrIPv4, SetIpTexts)
{
    struct Case {
        char const* text;
        int result;
        char const* ip;  // what the address reads afterwards
    } const cases[] = {
        {nullptr, 0, "0.0.0.0"},
        {"", 0, "0.0.0.0"},
        {"127.0.0.1", 0, "127.0.0.1"},
        {"::ffff:10.0.0.1", 0, "10.0.0.1"},
        {"255.255.255.255", 0, "255.255.255.255"},
        {"fe80::1", -1, "1.2.3.4"},  // not an IPv4-mapped address: unchanged
        {"::1", -1, "1.2.3.4"},
    };
    for (auto const& c : cases) {
        CSockAddrIPv4 a(0x01020304u, 77);
        EXPECT_EQ(a.SetIp(c.text), c.result) << (c.text ? c.text : "null");
        EXPECT_EQ(ipText(a), c.ip) << (c.text ? c.text : "null");
        EXPECT_EQ(a.GetPort(), 77);
    }
}

TEST(SockAddrIPv4, FailedTextLeavesPortAndIsVisible)
{
    CSockAddrIPv4 a(0x01020304u, 77);
    // A refused text must not change half of the address: the new port 99 is dropped too, and the
    // object stays valid.
    EXPECT_EQ(a.SetAddr("fe80::1", 99), -1);
    EXPECT_EQ(a.GetPort(), 77);
    EXPECT_TRUE(a.IsValid());

    // A constructor cannot return its result; the object must not pass for
    // the any-address.
    CSockAddrIPv4 bad("fe80::1", 3956);
    EXPECT_FALSE(bad.IsValid());
    // The invalid state travels with a copy and ends with the next successful SetAddr.
    CSockAddrIPv4 copied(bad);
    EXPECT_FALSE(copied.IsValid());
    EXPECT_EQ(bad.SetAddr("127.0.0.1", 1), 0);
    EXPECT_TRUE(bad.IsValid());
}

TEST(SockAddrIPv4, ValidityAndTextBuffer)
{
    CSockAddrIPv4 a;
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a.GetType(), static_cast<unsigned>(SOCKADDR_TYPE_IPV4));
    a.SetIp(0xFFFFFFFFu);
    // All bits set counts as invalid only until a port is given; the same address with port 1 is
    // valid.
    EXPECT_FALSE(a.IsValid());
    a.SetPort(1);
    EXPECT_TRUE(a.IsValid());

    CSockAddrIPv4 b("192.168.100.200", 1);
    char buf[32];
    // A short buffer is not always refused: size 6 gives null, while size 8 returns the 7
    // characters of "192.168" and the terminator. Callers cannot take a non-null result for the
    // full text.
    EXPECT_EQ(b.GetIpStr(buf, 6), nullptr);
    EXPECT_EQ(b.GetIpStr(nullptr, 20), nullptr);
    ASSERT_EQ(b.GetIpStr(buf, 8), buf);
    EXPECT_STREQ(buf, "192.168");
}

// The cases sit on both sides of the range edges: 1024 and 1025, 8121 and 8122, 37779 and 37780,
// 37880 and 37881.
TEST(SockAddr, ReservedPorts)
{
    struct Case {
        unsigned short port;
        bool reserved;
    } const cases[] = {{1024, true},   {1025, false}, {8090, true},  {8121, true},   {8122, false},
                       {37779, false}, {37780, true}, {37880, true}, {37881, false}, {39999, true},
                       {1900, true},   {5000, true},  {3956, false}};
    for (auto const& c : cases) {
        CSockAddrIPv4 a(0x7F000001u, c.port);
        EXPECT_EQ(a.IsReserved(), c.reserved) << c.port;
    }
    // The other two classes are only checked to report port 80 as not reserved.
    CSockAddrIPv6 v6("::1", 80);
    EXPECT_FALSE(v6.IsReserved());
    CSockAddrStorage s("127.0.0.1", 80);
    EXPECT_FALSE(s.IsReserved());
}

TEST(SockAddrIPv6, LoopbackAndMappedTexts)
{
    CSockAddrIPv6 a("::1", 80);
    EXPECT_EQ(a.GetAddrLen(), 28u);
    EXPECT_TRUE(a.IsValid());
    char buf[64];
    ASSERT_NE(a.GetIpStr(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "::1");
    // Unlike the IPv4 class, this one refuses a buffer of 16 even though "::1" would need just 4
    // characters.
    EXPECT_EQ(a.GetIpStr(buf, 16), nullptr);

    // An IPv4 text is accepted and stored in mapped form, with the port left as it was.
    ASSERT_EQ(a.SetIp("10.1.2.3"), 0);
    EXPECT_EQ(a.GetPort(), 80);
    ASSERT_NE(a.GetIpStr(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "::ffff:10.1.2.3");

    CSockAddrIPv6 copy(a);
    EXPECT_TRUE(copy == a);
    CSockAddrIPv6 other("::1", 80);
    EXPECT_FALSE(other == a);
    other = a;
    EXPECT_TRUE(other == a);

    // Null is an error here, whereas CSockAddrIPv4 takes it for the any-address.
    EXPECT_EQ(a.SetIp(nullptr), -1);
    EXPECT_EQ(a.SetAddr(static_cast<sockaddr_in6 const*>(nullptr)), -1);
    CSockAddrIPv6 empty;
    EXPECT_FALSE(empty.IsValid());
}

// The real type tells what the address means, 1 for IPv4 and 2 for IPv6; the input type tells the
// form it was given in. Mapped text therefore has real type 1 but input type 2, and the 28-byte
// length follows the form.
TEST(SockAddrStorage, Kinds)
{
    struct Case {
        char const* text;
        unsigned short port;
        bool valid;
        unsigned real;
        unsigned input;
        unsigned len;
    } const cases[] = {
        {"127.0.0.1", 5000, true, 1, 1, 16},
        {"10.1.2.3", 0, false, 1, 0, 16},           // port 0: not valid
        {"::ffff:10.1.2.3", 5000, true, 1, 2, 28},  // mapped text keeps IPv6 form
        {"::1", 5000, true, 2, 2, 28},
        {"", 5000, false, 1, 0, 16},  // empty text: never valid
    };
    for (auto const& c : cases) {
        CSockAddrStorage s(c.text, c.port);
        EXPECT_EQ(s.IsValid(), c.valid) << c.text;
        EXPECT_EQ(s.GetRealType(), c.real) << c.text;
        EXPECT_EQ(s.GetInputType(), c.input) << c.text;
        // An address that is not valid reports port 0, even if 5000 was passed in with the empty
        // text.
        EXPECT_EQ(s.GetPort(), c.valid ? c.port : 0) << c.text;
        EXPECT_EQ(s.GetAddrLen(), c.len) << c.text;
    }
}

// A name longer than any host name can be fails in the local resolver,
// before any query could leave the machine.
std::string unresolvable(char const* head) { return head + std::string(300, 'x'); }

TEST(SockAddrStorage, TextKeptAndCopied)
{
    char buf[64];
    CSockAddrStorage a("127.0.0.1", 3956);
    ASSERT_NE(a.GetIpStr(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "127.0.0.1");
    EXPECT_EQ(a.GetIpStr(buf, 9), nullptr);
    alignas(8) unsigned char raw[16];
    ASSERT_NE(a.GetAddr(reinterpret_cast<sockaddr*>(raw)), nullptr);
    EXPECT_EQ((raw[2] << 8) | raw[3], 3956);
    EXPECT_EQ(raw[4], 127);
    EXPECT_EQ(raw[7], 1);

    CSockAddrStorage b(a);
    EXPECT_TRUE(b == a);
    CSockAddrStorage c("::1", 3956);
    EXPECT_FALSE(c == a);
    c = a;
    EXPECT_TRUE(c == a);

    CSockAddrStorage fromRaw;
    // An object built from the raw record must equal the one built from text.
    ASSERT_EQ(fromRaw.SetAddr(reinterpret_cast<sockaddr_in const*>(raw)), 0);
    EXPECT_TRUE(fromRaw == a);
    EXPECT_EQ(fromRaw.SetAddr(static_cast<sockaddr_in const*>(nullptr)), -1);
    EXPECT_FALSE(a.GetRealSockAddr(&b));
}

// A failed SetIp here discards the earlier address, unlike CSockAddrIPv4, which keeps it: the real
// type falls to 0 and the port reads 0.
TEST(SockAddrStorage, FailedTextIsNotValidEvenWithAnEarlierPort)
{
    CSockAddrStorage s("::1", 5000);
    ASSERT_TRUE(s.IsValid());
    // A text with a colon that names no address keeps its IPv6 input kind,
    // but must not read as a usable address with the old port.
    EXPECT_EQ(s.SetIp(unresolvable("a:").c_str()), -1);
    EXPECT_EQ(s.GetRealType(), 0u);
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(s.GetPort(), 0);
}

}  // namespace
