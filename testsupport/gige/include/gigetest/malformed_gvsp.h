#pragma once

// Malformed GVSP packets as a host on the camera's link may spray them at a
// stream (from the camera's address and stream port, 16-bit block ids):
// trailers of every status a receiver treats apart (0, an error, 0x4010) for
// the block being sent, the next, a random one, the last and the first id,
// at packet ids 1, 2, the highest and random, claiming a height of
// 0xFFFFFFFF; and leaders of those blocks claiming absurd image sizes.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace GigeTest {

using GvspBytes = std::vector<unsigned char>;

struct MalformedKind {
    std::string what;
    // One forged packet while the camera sends block `current`.
    std::function<GvspBytes(std::uint32_t current, std::mt19937& random)> make;
};

namespace Malformed {

inline void put16(GvspBytes& p, std::size_t at, std::uint32_t v)
{
    p[at] = static_cast<unsigned char>(v >> 8);
    p[at + 1] = static_cast<unsigned char>(v);
}

inline void put32(GvspBytes& p, std::size_t at, std::uint32_t v)
{
    put16(p, at, v >> 16);
    put16(p, at + 2, v & 0xFFFF);
}

inline GvspBytes packet(std::uint8_t format, std::uint32_t block, std::uint32_t id, std::uint16_t status,
                        std::size_t body)
{
    GvspBytes p(8 + body, 0);
    put16(p, 0, status);
    put16(p, 2, block);
    put32(p, 4, id & 0xFFFFFF);
    p[4] = format;
    return p;
}

// An image leader (Mono8) and an image trailer.
inline GvspBytes leader(std::uint32_t block, std::uint32_t width, std::uint32_t height)
{
    GvspBytes p = packet(1, block, 0, 0, 36);
    put16(p, 10, 1);
    put32(p, 20, 0x01080001);
    put32(p, 24, width);
    put32(p, 28, height);
    return p;
}

inline GvspBytes trailer(std::uint32_t block, std::uint32_t id, std::uint16_t status, std::uint32_t height)
{
    GvspBytes p = packet(2, block, id, status, 8);
    put16(p, 10, 1);
    put32(p, 12, height);
    return p;
}

}  // namespace Malformed

inline std::vector<MalformedKind> malformedKinds(std::uint32_t cameraWidth)
{
    struct Block {
        char const* what;
        std::function<std::uint32_t(std::uint32_t, std::mt19937&)> of;
    };
    std::vector<Block> const blocks = {
        {"current", [](std::uint32_t current, std::mt19937&) { return current; }},
        {"next", [](std::uint32_t current, std::mt19937&) { return current + 1; }},
        {"random",
         [](std::uint32_t, std::mt19937& random) {
             return std::uniform_int_distribution<std::uint32_t>(1, 0xFFFF)(random);
         }},
        {"0xFFFF", [](std::uint32_t, std::mt19937&) { return 0xFFFFu; }},
        {"1", [](std::uint32_t, std::mt19937&) { return 1u; }},
    };
    struct Id {
        char const* what;
        std::uint32_t id;  // 0: random
    } const ids[] = {{"1", 1}, {"2", 2}, {"0xFFFFFF", 0xFFFFFF}, {"random", 0}};
    std::vector<MalformedKind> kinds;
    for (std::uint16_t status : {0x0000, 0x8001, 0x4010})
        for (Block const& block : blocks)
            for (Id const& id : ids)
                kinds.push_back({"trailer status " + std::to_string(status) + " block " + block.what + " id " + id.what,
                                 [=](std::uint32_t current, std::mt19937& random) {
                                     std::uint32_t const packetId =
                                         id.id != 0 ? id.id
                                                    : std::uniform_int_distribution<std::uint32_t>(1, 0xFFFFFF)(random);
                                     return Malformed::trailer(block.of(current, random), packetId, status, 0xFFFFFFFF);
                                 }});
    struct Size {
        char const* what;
        std::uint32_t width, height;
    } const sizes[] = {{"0 x 4294967295", 0, 0xFFFFFFFF},
                       {"0 x 2147483647", 0, 0x7FFFFFFF},
                       {"16384 x 16384", 16384, 16384},
                       {"the camera's width x 4294967295", cameraWidth, 0xFFFFFFFF},
                       {"1 x 1", 1, 1}};
    for (Block const& block : blocks)
        for (Size const& size : sizes)
            kinds.push_back({std::string("leader ") + size.what + " block " + block.what,
                             [=](std::uint32_t current, std::mt19937& random) {
                                 return Malformed::leader(block.of(current, random), size.width, size.height);
                             }});
    return kinds;
}

}  // namespace GigeTest
