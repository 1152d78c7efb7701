// What comes back on the control channel, and the driver's notification
// record.

#include "U3VProtocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace Corvane::VQGenTL;
    std::uint16_t pending = 0;
    for (std::uint16_t expected : {std::uint16_t(0x0801), std::uint16_t(0x0803)})
        u3vClassifyAnswer(data, size, 0x1001, expected, &pending);
    if (size >= 2)
        u3vStatusToError(static_cast<unsigned int>(data[0] | (data[1] << 8)));
    SU3VNotification notification;
    u3vDecodeNotification(data, size, notification);
    return 0;
}
