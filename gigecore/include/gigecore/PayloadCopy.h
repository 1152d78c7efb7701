#pragma once

// Copying a packet's payload into a frame buffer. A frame buffer is written
// once per frame and read later, most often on another core, so on x86-64
// the copy streams past the cache: no line of the buffer is read first only
// to be overwritten, and the packets still to come keep the cache. Streamed
// stores are ordered only by a fence: finishPayloadCopies() after a batch,
// before anything that hands a frame over.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define GIGECORE_STREAMED_COPY 1
#endif

namespace GigeCore {

inline void copyPayload(unsigned char* to, unsigned char const* from, std::size_t bytes)
{
#ifdef GIGECORE_STREAMED_COPY
    if (bytes >= 256) {
        // Streamed only from the first whole cache line to the last: a
        // payload starts and ends inside lines, and the line two packets
        // share is written the usual way by both (a line streamed in part is
        // written to memory in part, costly each time).
        std::size_t const head = (64 - (reinterpret_cast<std::uintptr_t>(to) & 63)) & 63;
        std::memcpy(to, from, head);
        to += head;
        from += head;
        bytes -= head;
        for (; bytes >= 64; bytes -= 64, to += 64, from += 64) {
            __m128i const a = _mm_loadu_si128(reinterpret_cast<__m128i const*>(from));
            __m128i const b = _mm_loadu_si128(reinterpret_cast<__m128i const*>(from + 16));
            __m128i const c = _mm_loadu_si128(reinterpret_cast<__m128i const*>(from + 32));
            __m128i const d = _mm_loadu_si128(reinterpret_cast<__m128i const*>(from + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
        }
    }
#endif
    std::memcpy(to, from, bytes);
}

inline void finishPayloadCopies()
{
#ifdef GIGECORE_STREAMED_COPY
    _mm_sfence();
#endif
}

}  // namespace GigeCore
