// Packet sequences into one stream's assembly: the first two bytes pick the
// channel's packet size (and, by the top bit, resends) and the payload size,
// then each packet comes with a two-byte length. Packets of several frames in any order, lost, repeated
// and asked for again: nothing is written outside the queued buffers, and
// every frame handed out reads back inside its memory.

#include "gevkit/GigEFrameBuffer.h"
#include "gevkit/GigEStream.h"

#include "Vedov/PrintLog.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Corvane;
using namespace Corvane::VQGenTL;
using Component::TComPtr;

namespace {

unsigned long long g_sum = 0;

void readBack(TComPtr<ITLFrameBuffer> const& frame)
{
    CGigeFrameBuffer* gige = dynamic_cast<CGigeFrameBuffer*>(frame.get());
    unsigned char* memory = nullptr;
    unsigned int held = 0;
    gige->getDataPointer(memory);
    gige->getBufferSize(held);
    unsigned char* image = nullptr;
    unsigned int size = 0;
    if (frame->getImage(image) && frame->getImageSize(size) && image) {
        for (unsigned int i = 0; i < size && i < held; ++i)
            g_sum += image[i];
    }
    unsigned int count = 0;
    if (frame->getChunDataCount(count)) {
        if (count > gigeMaxChunks)
            __builtin_trap();
        for (unsigned int i = 0; i < count; ++i) {
            SChunkDataInfo piece;
            if (!frame->getChunkDataByIndex(i, piece))
                continue;
            // Every piece lies inside the buffer.
            if (piece.data < memory || piece.data + piece.length > memory + held)
                __builtin_trap();
            if (piece.length)
                g_sum += piece.data[piece.length - 1];
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    static bool quiet = (Vedov::setPrintLogLevel(0), true);
    (void)quiet;
    unsigned int const packetSize = 16u + data[0] % 112u;
    unsigned int const payloadSize = 1u + data[1] * 16u;
    CGigeStream* stream = new CGigeStream(0);
    TComPtr<ITLStream> holder(stream, nullptr);
    stream->setSocket(nullptr, packetSize, Vedov::CString("192.168.77.2"));
    stream->setPayloadSize(payloadSize);
    std::vector<TComPtr<ITLFrameBuffer>> buffers;
    for (int i = 0; i < 3; ++i) {
        TComPtr<ITLFrameBuffer> buffer(new CGigeFrameBuffer(TComPtr<ITLInterface>()), nullptr);
        buffer->allocDataMem(payloadSize);
        stream->queueBuffer(buffer);
        buffers.push_back(buffer);
    }
    // The assembly alone: no threads to start and stop for every input.
    stream->startAssembly(packetSize, (data[0] & 0x80) != 0);
    std::size_t at = 2;
    while (at + 2 <= size) {
        std::size_t length = (static_cast<std::size_t>(data[at]) << 8 | data[at + 1]) % 2048u;
        at += 2;
        if (length > size - at)
            length = size - at;
        stream->onPacket(data + at, static_cast<unsigned int>(length));
        at += length;
        stream->checkTimersNow();
        TComPtr<ITLFrameBuffer> frame;
        while (stream->getNextBuffer(frame, 0)) {
            readBack(frame);
            stream->queueBuffer(frame);
        }
    }
    stream->acquisitionStop();
    for (auto& buffer : buffers)
        buffer->freeDataMem();
    return 0;
}
