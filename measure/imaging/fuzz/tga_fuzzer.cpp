// Any bytes through the TGA decoder, which has no signature of its own.
#include <cstddef>
#include <cstdint>

#include "Quadrel/Decode.h"

// Reading the output makes ASan check its whole size.
static volatile uint8_t g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Quadrel::CDecodeTGA decoder;
    if (Quadrel::RunDecoder(data, &decoder, static_cast<int64_t>(size))) {
        const size_t bytes = static_cast<size_t>(decoder.m_nOutWidth) * decoder.m_nOutHeight * 4;
        g_sink ^= decoder.m_pOutput[bytes - 1];
    }
    return 0;
}
