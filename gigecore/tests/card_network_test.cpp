/*
 * Checks which subnet masks are accepted, whether a camera counts as reachable from a card, and
 * what an MTU query leaves behind when no card matches. The first two run through tables of cases,
 * with addresses built as plain 32-bit numbers; the last asks the running system.
 */
#include "gigecore/CardNetwork.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace GigeCore;

namespace {

// The first part lands in the top byte: 1, 2, 3, 4 gives 0x01020304.
std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

}  // namespace

TEST(CardNetwork, SubnetMasks)
{
    struct Case {
        std::uint32_t mask;
        bool valid;
    } const cases[] = {
        {ip(255, 255, 255, 255), true}, {ip(255, 255, 255, 0), true}, {ip(255, 0, 0, 0), true},
        {ip(255, 255, 240, 0), true},   {ip(0, 0, 0, 0), false},      {ip(254, 0, 0, 0), false},
        {ip(255, 0, 255, 0), false},    {ip(255, 255, 0, 1), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.valid, isValidSubnetMask(c.mask)) << std::hex << c.mask;
}

// Card 192.168.1.10/24 against cameras of each kind.
TEST(CardNetwork, CameraReach)
{
    std::uint32_t const card = ip(192, 168, 1, 10), cardMask = ip(255, 255, 255, 0);
    struct Case {
        char const* what;
        std::uint32_t camera, cameraMask;
        CardReach reach;
    } const cases[] = {
        {"same network", ip(192, 168, 1, 20), ip(255, 255, 255, 0), CardReach::onNetwork},
        {"the card's mask separates them", ip(192, 168, 2, 20), ip(255, 255, 0, 0), CardReach::elsewhere},
        // The camera's wider mask holds the card, the card's does not hold it.
        {"only the camera's mask holds the card", ip(192, 168, 0, 20), ip(255, 255, 0, 0), CardReach::elsewhere},
        {"a mask left at 0 takes the card's", ip(192, 168, 1, 30), 0, CardReach::onNetwork},
        {"a mask left at 0, another network", ip(192, 168, 3, 30), 0, CardReach::elsewhere},
        {"a broken camera mask", ip(192, 168, 1, 20), ip(255, 0, 255, 0), CardReach::badMask},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.reach, cameraReach(card, cardMask, c.camera, c.cameraMask)) << c.what;
    // The card's own mask is checked too: here the camera and its mask are fine, and the result is
    // still badMask.
    EXPECT_EQ(CardReach::badMask, cameraReach(card, ip(255, 0, 255, 0), ip(192, 168, 1, 20), cardMask));
}

// No interface has a multicast hardware address, and the text is matched
// as written (lower-case hexadecimal): the MTU stays untouched.
TEST(CardNetwork, MtuOfAnUnknownCard)
{
    for (char const* mac : {"01:00:5e:00:00:fe", "not a mac", ""}) {
        unsigned int mtu = 1234;
        // Starts at a value no count can have, so the check below shows that the number of
        // interfaces is written even when the call returns false.
        long interfaces = -1;
        EXPECT_FALSE(cardMtu(mac, mtu, interfaces)) << mac;
        EXPECT_EQ(1234u, mtu);
        EXPECT_GE(interfaces, 0);
    }
}
