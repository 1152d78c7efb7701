/*
 * Computes SHA-1 digests over a message that arrives in pieces. Input collects in a 64-byte block
 * that is folded into five hash words whenever it fills, while a 64-bit counter tracks the message
 * length. Asking for the result pads and closes the message once and keeps the digest, so binary
 * and hexadecimal forms can both be fetched in either order. The next non-empty update resets the
 * context and begins a new message.
 */
#include "Utils/Sha1.h"

#include "Vedov/SystemCall.h"

#include <cstring>

namespace Corvane {
namespace Utils {

struct CSha1::Internal {
    // FIPS 180-1 context.
    unsigned long long lengthBits;
    unsigned int hash[5];
    // Below 64 whenever hashBytes() returns, so there is room for at least one more byte.
    unsigned int buffered;  // bytes waiting in block
    unsigned char block[64];
    unsigned char digest[Sha1HashSize];
    unsigned char finished;
};

namespace {

inline unsigned int rotl(unsigned int x, int n) { return (x << n) | (x >> (32 - n)); }

void start(CSha1::Internal* s)
{
    // Clearing the whole context also resets finished and the old digest, which is what lets
    // update() reuse an object after a result.
    std::memset(s, 0, sizeof *s);
    s->hash[0] = 0x67452301;
    s->hash[1] = 0xEFCDAB89;
    s->hash[2] = 0x98BADCFE;
    s->hash[3] = 0x10325476;
    s->hash[4] = 0xC3D2E1F0;
}

void transform(unsigned int hash[5], const unsigned char block[64])
{
    // The first 16 words are the block read high byte first; the other 64 are each mixed from four
    // earlier words, so they must be filled in ascending order.
    unsigned int w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = (static_cast<unsigned int>(block[t * 4]) << 24) | (static_cast<unsigned int>(block[t * 4 + 1]) << 16) |
               (static_cast<unsigned int>(block[t * 4 + 2]) << 8) | static_cast<unsigned int>(block[t * 4 + 3]);
    for (int t = 16; t < 80; ++t)
        w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    unsigned int a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
    for (int t = 0; t < 80; ++t) {
        unsigned int f, k;
        // f changes by stage: c or d as chosen by b, then parity, then the majority of the three,
        // then parity again.
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        unsigned int const temp = rotl(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
}

// Overwrites the stack area the message schedule used, 128 bytes a step, so
// that no copy of the message stays behind after an update.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void burnStack(int bytes)
{
    // volatile keeps the compiler from dropping writes to an array that is never read.
    volatile unsigned char area[128];
    for (unsigned i = 0; i < sizeof area; ++i)
        area[i] = 0;
    // Each step adds another stack frame: 368 goes on with 240 and then 112, so three areas, 384
    // bytes, are overwritten.
    if (bytes > static_cast<int>(sizeof area))
        burnStack(bytes - static_cast<int>(sizeof area));
}

// Returns whether at least one block was transformed. update() clears the stack only then, as
// merely buffering bytes builds no message schedule.
bool hashBytes(CSha1::Internal* s, const unsigned char* data, std::size_t length)
{
    bool processed = false;
    while (length > 0) {
        std::size_t const take = length < 64 - s->buffered ? length : 64 - s->buffered;
        std::memcpy(s->block + s->buffered, data, take);
        s->buffered += static_cast<unsigned int>(take);
        s->lengthBits += static_cast<unsigned long long>(take) * 8;
        if (s->buffered == 64) {
            transform(s->hash, s->block);
            s->buffered = 0;
            processed = true;
        }
        data += take;
        length -= take;
    }
    return processed;
}

void finish(CSha1::Internal* s)
{
    // Taken before padding, since hashBytes() adds the padding to lengthBits too.
    unsigned long long const bits = s->lengthBits;
    unsigned char tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    static const unsigned char padding[64] = {0x80};
    // Fills up to byte 56 of a block so that the 8 length bytes end it exactly: 10 buffered bytes
    // take 46, and 56 take 64. That last block also brings buffered back to 0.
    std::size_t const padLength = s->buffered < 56 ? 56 - s->buffered : 120 - s->buffered;
    hashBytes(s, padding, padLength);
    hashBytes(s, tail, 8);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            s->digest[i * 4 + j] = static_cast<unsigned char>(s->hash[i] >> (24 - 8 * j));
    s->lengthBits = 0;
    std::memset(s->hash, 0, sizeof s->hash);
    std::memset(s->block, 0, sizeof s->block);
    s->finished = 1;
    burnStack(368);
}

}  // namespace

CSha1::CSha1() : m_internal(new Internal()) { start(m_internal); }

CSha1::~CSha1() { delete m_internal; }

void CSha1::update(const unsigned char* data, std::size_t length)
{
    if (data == nullptr || length == 0)
        return;
    if (m_internal->finished)
        start(m_internal);
    if (hashBytes(m_internal, data, length))
        burnStack(368);
}

void CSha1::final(unsigned char* hash, std::size_t len)
{
    VEDOV_ASSERT(hash != NULL && len >= Sha1HashSize);
    if (!m_internal->finished)
        finish(m_internal);
    std::memcpy(hash, m_internal->digest, Sha1HashSize);
}

// A terminating zero is written only when len exceeds Sha1HexLength; a buffer of exactly that size
// gets the digits alone.
void CSha1::hex(char* str, std::size_t len)
{
    VEDOV_ASSERT(str != NULL && len >= Sha1HexLength);
    if (!m_internal->finished)
        finish(m_internal);
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < Sha1HashSize; ++i) {
        str[i * 2] = digits[m_internal->digest[i] >> 4];
        str[i * 2 + 1] = digits[m_internal->digest[i] & 0x0F];
    }
    if (len > Sha1HexLength)
        str[Sha1HexLength] = 0;
}

}  // namespace Utils
}  // namespace Corvane
