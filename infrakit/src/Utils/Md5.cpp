/*
 * Computes MD5 digests over a message that arrives in pieces. Bytes gather in a 64-byte buffer,
 * and a full buffer is folded into four state words; the fill level is not stored but derived from
 * the running bit count. The first request for a result pads and closes the message, stores the
 * digest and wipes the working context, so later requests just copy what was stored. Feeding more
 * bytes after that begins a new message.
 */
#include "Utils/Md5.h"

#include "Vedov/SystemCall.h"

#include <cstring>

namespace Corvane {
namespace Utils {

struct CMd5::Internal {
    // RFC 1321 context.
    unsigned int state[4];
    unsigned int count[2];  // message length in bits, low word first
    unsigned char buffer[64];
    unsigned char digest[16];
    // Set by finish(). start() does not touch it, so a new object relies on the
    // value-initialisation in the constructor for the first 0.
    unsigned char finished;
};

namespace {

// The 63 bytes after 0x80 are zero. finish() takes between 1 and 64 bytes from here.
const unsigned char padding[64] = {0x80};

// n must stay within 1 to 31: with 0 the right shift would be by 32 bits, which is undefined.
inline unsigned int rotl(unsigned int x, int n) { return (x << n) | (x >> (32 - n)); }

// F takes the bits of y where x is set and those of z elsewhere; G does the same with z choosing
// between x and y.
inline unsigned int F(unsigned int x, unsigned int y, unsigned int z) { return (x & y) | (~x & z); }
inline unsigned int G(unsigned int x, unsigned int y, unsigned int z) { return (x & z) | (y & ~z); }
inline unsigned int H(unsigned int x, unsigned int y, unsigned int z) { return x ^ y ^ z; }
inline unsigned int I(unsigned int x, unsigned int y, unsigned int z) { return y ^ (x | ~z); }

// Per-step additive constants (floor(abs(sin(i + 1)) * 2^32)) and shifts.
const unsigned int T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
const int S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void transform(unsigned int state[4], const unsigned char block[64])
{
    // Words are put together byte by byte, lowest first, so the result depends on neither the byte
    // order nor the alignment rules of the machine.
    unsigned int x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<unsigned int>(block[i * 4]) | (static_cast<unsigned int>(block[i * 4 + 1]) << 8) |
               (static_cast<unsigned int>(block[i * 4 + 2]) << 16) |
               (static_cast<unsigned int>(block[i * 4 + 3]) << 24);
    unsigned int a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        int const round = i / 16;
        unsigned int f;
        int k;
        // k is the message word used in this step. Each round visits all 16 words once in its own
        // order: round 1 starts 1, 6, 11, round 2 starts 5, 8, 11 and round 3 starts 0, 7, 14.
        switch (round) {
        case 0:
            f = F(b, c, d);
            k = i;
            break;
        case 1:
            f = G(b, c, d);
            k = (5 * i + 1) % 16;
            break;
        case 2:
            f = H(b, c, d);
            k = (3 * i + 5) % 16;
            break;
        default:
            f = I(b, c, d);
            k = (7 * i) % 16;
            break;
        }
        unsigned int const next = b + rotl(a + f + x[k] + T[i], S[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the previous state, which chains the blocks together; a to d
    // alone would forget the earlier ones.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    std::memset(x, 0, sizeof x);
}

void start(CMd5::Internal* s)
{
    s->state[0] = 0x67452301;
    s->state[1] = 0xefcdab89;
    s->state[2] = 0x98badcfe;
    s->state[3] = 0x10325476;
    s->count[0] = s->count[1] = 0;
}

void hashBytes(CMd5::Internal* s, const unsigned char* data, std::size_t length)
{
    while (length > 0) {
        // Bits to bytes, modulo 64: a count of 536 bits is 67 bytes, so 3 are waiting in the
        // buffer.
        unsigned int const used = (s->count[0] >> 3) & 0x3F;
        std::size_t const take = length < 64 - used ? length : 64 - used;
        std::memcpy(s->buffer + used, data, take);
        unsigned int const bits = static_cast<unsigned int>(take) << 3;
        s->count[0] += bits;
        // An unsigned sum smaller than what was added has wrapped, so the carry goes to the high
        // word. One pass adds at most 512 bits, hence at most one carry.
        if (s->count[0] < bits)
            ++s->count[1];
        if (used + take == 64)
            transform(s->state, s->buffer);
        data += take;
        length -= take;
    }
}

void finish(CMd5::Internal* s)
{
    // The length must be saved before padding, because hashBytes() counts the padding bytes as
    // well.
    unsigned char bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<unsigned char>(s->count[0] >> (8 * i));
        bits[i + 4] = static_cast<unsigned char>(s->count[1] >> (8 * i));
    }
    unsigned int const used = (s->count[0] >> 3) & 0x3F;
    // Padding brings the fill to 56, leaving 8 bytes for the length: 3 waiting bytes need 53,
    // while 60 need 60 and run into a second block. At exactly 56 a whole 64 are added, since at
    // least the 0x80 byte must go in.
    unsigned int const padLength = used < 56 ? 56 - used : 120 - used;
    hashBytes(s, padding, padLength);
    hashBytes(s, bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            s->digest[i * 4 + j] = static_cast<unsigned char>(s->state[i] >> (8 * j));
    // Leave nothing of the message behind in the context.
    std::memset(s->state, 0, sizeof s->state);
    std::memset(s->count, 0, sizeof s->count);
    std::memset(s->buffer, 0, sizeof s->buffer);
    s->finished = 1;
}

}  // namespace

CMd5::CMd5() : m_internal(new Internal()) { start(m_internal); }

CMd5::~CMd5() { delete m_internal; }

// Drops an unfinished message as well as a stored digest.
void CMd5::init()
{
    m_internal->finished = 0;
    start(m_internal);
    std::memset(m_internal->buffer, 0, sizeof m_internal->buffer);
    std::memset(m_internal->digest, 0, sizeof m_internal->digest);
}

void CMd5::update(const unsigned char* data, std::size_t length)
{
    if (data == nullptr || length == 0)
        return;
    // The check for empty input comes first, so an empty update after a result leaves the stored
    // digest available.
    if (m_internal->finished)
        init();
    hashBytes(m_internal, data, length);
}

void CMd5::final(unsigned char* digest)
{
    VEDOV_ASSERT(digest != NULL);
    if (!m_internal->finished)
        finish(m_internal);
    std::memcpy(digest, m_internal->digest, sizeof m_internal->digest);
}

// Writes exactly 32 characters and no terminating zero.
void CMd5::hex(char* hash)
{
    VEDOV_ASSERT(hash != NULL);
    if (!m_internal->finished)
        finish(m_internal);
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        hash[i * 2] = digits[m_internal->digest[i] >> 4];
        hash[i * 2 + 1] = digits[m_internal->digest[i] & 0x0F];
    }
}

}  // namespace Utils
}  // namespace Corvane
