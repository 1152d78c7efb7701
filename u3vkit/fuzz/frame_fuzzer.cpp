// A frame as the camera sends it: leader, trailer, then a payload whose
// chunks are walked back from its end.

#include "u3vkit/U3VStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace Corvane::VQGenTL;
    if (size < 52 + 32)
        return 0;
    std::vector<std::uint8_t> payload(data + 84, data + size);
    std::uint32_t const payloadSize = static_cast<std::uint32_t>(payload.size());
    SU3VFrameInfo info;
    u3vParseLeader(data, 52, payloadSize, info);
    u3vParseTrailer(data + 52, 32, payloadSize, info);
    if (info.payloadSize > payloadSize)
        return 0;
    std::vector<SChunkDataInfo> chunks;
    u3vParseChunks(payload.empty() ? nullptr : payload.data(), info.payloadSize, info.payloadType, chunks);
    for (auto const& chunk : chunks) {
        volatile std::uint8_t sink = 0;
        for (std::uint32_t i = 0; i < chunk.length; ++i)
            sink = static_cast<std::uint8_t>(sink + chunk.data[i]);
    }
    return 0;
}
