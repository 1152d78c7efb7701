// What a camera sends the GVSP receiver: the first byte picks the reader
// (packet header, leader, trailer, or the chunk walk of a frame's payload),
// the rest is the packet or the payload.

#include "gevkit/GigEFrameBuffer.h"
#include "gevkit/GigEStream.h"

#include "Vedov/PrintLog.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace Corvane;
using namespace Corvane::VQGenTL;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2 || size > 70000)
        return 0;
    static bool quiet = (Vedov::setPrintLogLevel(0), true);
    (void)quiet;
    unsigned int const n = static_cast<unsigned int>(size - 2);
    unsigned char const* packet = data + 2;
    SGvspHeader header;
    SFrameInfo info = SFrameInfo();
    switch (data[0] % 4) {
    case 0: parseGvspHeader(packet, n, header); break;
    case 1:
        if (parseGvspHeader(packet, n, header))
            readGvspLeader(packet, n, header, 1234, info);
        break;
    case 2:
        if (parseGvspHeader(packet, n, header))
            readGvspTrailer(packet, n, header, info);
        break;
    default: {
        // The payload in memory of its own size, so that a read beyond it shows.
        CGigeFrameBuffer* buffer = new CGigeFrameBuffer(Component::TComPtr<ITLInterface>());
        buffer->allocDataMem(n);
        unsigned char* memory = nullptr;
        buffer->getDataPointer(memory);
        if (memory && n)
            std::memcpy(memory, packet, n);
        static std::uint32_t const types[] = {4, 0x4001, 0x4004, 1};
        SFrameInfo frame = {0, 0, 1, types[data[1] % 4], data[1] & 0x80 ? 0xFFFFFFF0u : n, 0, 0};
        buffer->setFrameInfo(frame);
        buffer->parseChunks();
        unsigned int count = 0;
        if (buffer->getChunDataCount(count))
            for (unsigned int i = 0; i < count; ++i) {
                SChunkDataInfo piece;
                buffer->getChunkDataByIndex(i, piece);
                // Every piece lies inside the payload.
                if (piece.data < memory || piece.data + piece.length > memory + n)
                    __builtin_trap();
                volatile unsigned char sink = piece.length ? piece.data[piece.length - 1] : 0;
                (void)sink;
            }
        buffer->freeDataMem();
        buffer->destroy();
        break;
    }
    }
    return 0;
}
