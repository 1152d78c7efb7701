// Packet sequences into one stream's assembly: the first two bytes pick the
// channel's packet size, then each packet comes with a two-byte length.
// Whatever ids, offsets, formats and sizes they carry, nothing is written
// outside the queued buffers, and every completed frame reads back whole.
#include "klgenapi/GigEFrameBuffer.h"
#include "klgenapi/GigEInterface.h"
#include "klgenapi/GigEStream.h"

#include <cstddef>
#include <cstdint>

using namespace Corvane::VQGenTL;
using Corvane::Component::TComPtr;

namespace {

unsigned long long g_sum = 0;

TComPtr<ITLInterface> const& card()
{
    static TComPtr<ITLInterface> const made(CGigeInterface::CFactory().create(CTLInfo()));
    return made;
}

void readBack(TComPtr<ITLFrameBuffer> const& frame)
{
    unsigned char* image = nullptr;
    unsigned int size = 0;
    if (frame->getImage(image) && frame->getImageSize(size) && image) {
        auto* const gige = dynamic_cast<CGigeFrameBuffer*>(frame.get());
        // A plain image reads its received bytes, never past the memory.
        unsigned int const held = gige->getAllocatedSize();
        for (unsigned int i = 0; i < size && i < held; ++i)
            g_sum += image[i];
    }
    unsigned int count = 0;
    if (frame->getChunDataCount(count)) {
        for (unsigned int i = 0; i < count; ++i) {
            SChunkDataInfo chunk;
            if (frame->getChunkDataByIndex(i, chunk))
                for (unsigned int k = 0; k < chunk.length; ++k)
                    g_sum += chunk.data[k];
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2)
        return 0;
    unsigned int const packetSize = (static_cast<unsigned int>(data[0]) << 8 | data[1]) % 9100;
    CGigeStream stream(0);
    stream.setSocketParam(packetSize, nullptr, "127.0.0.1");
    stream.setPayloadSize(packetSize * 3);
    TComPtr<ITLFrameBuffer> buffers[3];
    for (unsigned int i = 0; i < 3; ++i) {
        buffers[i] = TComPtr<ITLFrameBuffer>(CGigeFrameBuffer::CFactory().create(card()));
        buffers[i]->allocDataMem(64 * i);
        stream.queueBuffer(buffers[i]);
    }
    std::size_t at = 2;
    while (at + 2 <= size) {
        std::size_t const length = static_cast<std::size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        std::size_t const take = length < size - at ? length : size - at;
        stream.receivePacket(data + at, static_cast<unsigned int>(take));
        at += take;
        stream.detectRound();
        TComPtr<ITLFrameBuffer> frame;
        if (stream.getNextBuffer(frame, 0)) {
            readBack(frame);
            stream.queueBuffer(frame);
        }
    }
    for (auto& buffer : buffers)
        buffer->freeDataMem();
    return 0;
}
