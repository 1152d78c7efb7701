// Frame data through the chunk trailer walk: the first two bytes are the
// payload type, the rest the frame. Every chunk found lies inside the data.
#include "klgenapi/GigEFrameBuffer.h"
#include "klgenapi/GigEInterface.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Corvane::VQGenTL;
using Corvane::Component::TComPtr;

// Each input gets its own frame buffer, filled with the bytes and then the description before the
// chunk walk runs on them; abort reports a broken result to the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2)
        return 0;
    // Static, so one interface made on the first input serves the later ones.
    static TComPtr<ITLInterface> const card(CGigeInterface::CFactory().create(CTLInfo()));
    CGigeFrameBuffer buffer(card);
    unsigned int const bytes = static_cast<unsigned int>(size - 2);
    buffer.allocDataMem(bytes);
    if (bytes)
        std::memcpy(buffer.getDataPointer(), data + 2, bytes);
    SFrameDescription description = {};
    // High byte first: 0x40 0x01 gives payload type 0x4001.
    description.payloadType = static_cast<unsigned int>(data[0]) << 8 | data[1];
    description.size = bytes;
    buffer.setFrameDescription(description);
    buffer.parseChunkData();
    unsigned int count = 0;
    if (buffer.getChunDataCount(count)) {
        unsigned char const* const begin = buffer.getDataPointer();
        for (unsigned int i = 0; i < count; ++i) {
            SChunkDataInfo chunk;
            if (!buffer.getChunkDataByIndex(i, chunk))
                std::abort();
            // A chunk may end exactly at begin + bytes, so one that closes the frame passes.
            if (chunk.data < begin || chunk.data + chunk.length > begin + bytes)
                std::abort();
        }
    }
    buffer.freeDataMem();
    return 0;
}
