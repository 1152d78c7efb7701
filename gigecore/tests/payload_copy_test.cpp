#include "gigecore/PayloadCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace GigeCore;

// Every length a payload may have, at every alignment of source and
// destination, lands byte for byte where it belongs and nothing beside it
// is touched (the streamed middle has an unaligned head and a tail).
TEST(PayloadCopy, EveryLengthAndAlignmentLandsExactly)
{
    std::vector<unsigned char> from(9000 + 64);
    for (std::size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<unsigned char>(i * 7 + 3);
    unsigned int const lengths[] = {0, 1, 15, 16, 63, 64, 255, 256, 257, 319, 1000, 1464, 1465, 8964, 9000};
    for (unsigned int length : lengths)
        for (unsigned int toShift = 0; toShift < 16; toShift += 3)
            for (unsigned int fromShift = 0; fromShift < 16; fromShift += 5) {
                std::vector<unsigned char> to(length + 64, 0xEE);
                copyPayload(to.data() + 16 + toShift, from.data() + fromShift, length);
                finishPayloadCopies();
                for (unsigned int i = 0; i < to.size(); ++i) {
                    bool const inside = i >= 16 + toShift && i < 16 + toShift + length;
                    unsigned char const expected = inside ? from[fromShift + i - 16 - toShift] : 0xEE;
                    ASSERT_EQ(expected, to[i])
                        << "length " << length << " at " << toShift << " from " << fromShift << ", byte " << i;
                }
            }
}
