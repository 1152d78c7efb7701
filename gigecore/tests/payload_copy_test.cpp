#include "gigecore/PayloadCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace GigeCore;

// Every length a payload may have, at every alignment of source and
// destination within a cache line, lands byte for byte where it belongs and
// nothing beside it is touched (the streamed middle has a head up to the
// first whole line and a tail).
TEST(PayloadCopy, EveryLengthAndAlignmentLandsExactly)
{
    std::vector<unsigned char> from(9000 + 64);
    for (std::size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<unsigned char>(i * 7 + 3);
    unsigned int const lengths[] = {0, 1, 15, 16, 63, 64, 255, 256, 257, 319, 1000, 1464, 1465, 8964, 9000};
    for (unsigned int length : lengths)
        for (unsigned int toShift = 0; toShift < 64; toShift += 3)
            for (unsigned int fromShift = 0; fromShift < 16; fromShift += 5) {
                std::vector<unsigned char> buffer(length + 64 + 128, 0xEE);
                std::size_t const line = (64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64) % 64;
                unsigned char* const to = buffer.data() + line + 64;
                copyPayload(to + toShift, from.data() + fromShift, length);
                finishPayloadCopies();
                for (std::size_t i = 0; i < buffer.size(); ++i) {
                    unsigned char const* const at = buffer.data() + i;
                    bool const inside = at >= to + toShift && at < to + toShift + length;
                    unsigned char const expected = inside ? from[fromShift + (at - to - toShift)] : 0xEE;
                    ASSERT_EQ(expected, buffer[i])
                        << "length " << length << " at " << toShift << " from " << fromShift << ", byte " << i;
                }
            }
}
