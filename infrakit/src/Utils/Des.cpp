/*
 * Encrypts and decrypts whole blocks with DES or triple DES. The constructor keeps a zero-padded
 * key and an optional iv; the key length and block type choose the block function, and the
 * presence of the iv chooses between chained and independent blocks. Each encrypt or decrypt call
 * builds its round keys anew, then drives a mode operation over the data, which calls runBlock and
 * through it desPass. Decryption uses the same desPass with the round keys in reverse order. No
 * state passes from one call to the next, so each call starts again from the stored iv.
 */
#include "Utils/Des.h"
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace Corvane {
namespace Utils {

namespace {

typedef std::uint32_t Word;
typedef std::uint64_t Block;

// FIPS 46-3 tables; positions count from 1 at the most significant bit.
const unsigned char kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
                               14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
                               27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of kIP: kIP brings bit 58 to place 1, and entry 58 here is 1.
const unsigned char kFP[64] = {40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
                               62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
                               51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};
// Leaves out bits 8, 16 and so on to 64, the lowest of each key byte, so keys that differ only
// there give the same round keys.
const unsigned char kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                                35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                                46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const unsigned char kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, a full turn of each 28-bit key half.
const unsigned char kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
const unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                              2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Each box is four rows of sixteen, stored one after another.
const unsigned char kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2, 8, 4, 6,  15, 11, 1, 10, 9,  3,  14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7,  4,  12, 5, 6, 11, 0, 14, 9, 2, 7,
     11, 4, 1, 9, 12, 14, 2,  0, 6,  10, 13, 15, 3, 5, 8,  2, 1, 14, 7,  4, 10, 8, 13, 15, 12, 9, 0, 3,  5, 6,  11}};

// Moves bit table[i] of an inBits-wide value to bit i of an outBits-wide one.
Block permute(Block in, unsigned char const* table, int inBits, int outBits)
{
    // Entries count from 1 at the top, so for a 64-bit input entry 1 shifts by 63 and entry 64 by
    // 0. The result is gathered from the top down and ends in the low outBits bits.
    Block out = 0;
    for (int i = 0; i < outBits; ++i)
        out = (out << 1) | ((in >> (inBits - table[i])) & 1u);
    return out;
}

// S-box and P merged: sp[j][six input bits of box j] is box j's output
// already through P, so a round is eight look-ups and an exclusive-or.
struct SpTables {
    Word sp[8][64];
    SpTables()
    {
        for (int box = 0; box < 8; ++box) {
            for (int in = 0; in < 64; ++in) {
                // The outer two bits choose the row and the middle four the column: for 100101
                // they are 3 and 2, so box 0 gives kS[0][50], which is 8.
                int const row = ((in >> 4) & 2) | (in & 1);
                int const column = (in >> 1) & 15;
                // Box 0 fills the top four bits and box 7 the lowest. P only moves bits, so the
                // outputs of different boxes never overlap and a round can join them with or.
                Word const s = static_cast<Word>(kS[box][row * 16 + column]) << (28 - 4 * box);
                sp[box][in] = static_cast<Word>(permute(s, kP, 32, 32));
            }
        }
    }
};

const SpTables& spTables()
{
    // Built on first use, once even if several threads arrive together.
    static const SpTables tables;
    return tables;
}

// Builds the tables while static objects are being set up; a call that comes earlier still finds
// them through spTables.
const bool g_tablesReady = (spTables(), true);

// Sixteen round keys as eight six-bit groups each, in the order of use.
struct RoundKeys {
    unsigned char k[16][8];
};

// Always reads eight key bytes, so a shorter key must be padded by the caller.
void desKeySchedule(unsigned char const* key, bool encrypting, RoundKeys* keys)
{
    Block raw = 0;
    for (int i = 0; i < 8; ++i)
        raw = (raw << 8) | key[i];
    // The 56 bits split into two halves of 28, which are rotated separately and joined again for
    // each round key.
    Block const cd = permute(raw, kPC1, 64, 56);
    Word c = static_cast<Word>(cd >> 28) & 0x0FFFFFFF;
    Word d = static_cast<Word>(cd) & 0x0FFFFFFF;
    for (int round = 0; round < 16; ++round) {
        for (int r = 0; r < kRotations[round]; ++r) {
            // A rotation within 28 bits: c >> 27 brings the top bit round to the bottom, and the
            // mask drops its copy from bit 28.
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
        }
        Block const k = permute((static_cast<Block>(c) << 28) | d, kPC2, 56, 48);
        // Decryption fills the slots from the end, so desPass can run through them forwards in
        // both directions.
        int const slot = encrypting ? round : 15 - round;
        // Group 0 is the top six bits, shifted by 42, and group 7 the lowest, shifted by 0; group
        // j belongs to box j.
        for (int j = 0; j < 8; ++j)
            keys->k[slot][j] = static_cast<unsigned char>((k >> (42 - 6 * j)) & 0x3F);
    }
}

Block desPass(Block block, RoundKeys const& keys)
{
    SpTables const& t = spTables();
    Block const ip = permute(block, kIP, 64, 64);
    Word l = static_cast<Word>(ip >> 32);
    Word r = static_cast<Word>(ip);
    for (int round = 0; round < 16; ++round) {
        // The expansion: group j is bits 4j to 4j+5 of r framed by its
        // last bit in front and its first bit behind.
        Block const x = (static_cast<Block>(r & 1) << 33) | (static_cast<Block>(r) << 1) | (r >> 31);
        Word f = 0;
        // Groups start four bits apart but are six wide, so neighbours share two bits. Group 0
        // holds the last bit of r followed by its top five.
        for (int j = 0; j < 8; ++j)
            f |= t.sp[j][((x >> (28 - 4 * j)) & 0x3F) ^ keys.k[round][j]];
        Word const next = l ^ f;
        l = r;
        r = next;
    }
    // The halves are joined with r in front, undoing the exchange of the last round. Without this,
    // a pass with the reversed keys would not give the block back.
    return permute((static_cast<Block>(r) << 32) | l, kFP, 64, 64);
}

Block loadBlock(unsigned char const* p)
{
    // The first byte becomes the most significant whatever the machine's byte order, which the bit
    // numbering of the tables relies on; storeBlock is the inverse.
    Block b = 0;
    for (int i = 0; i < 8; ++i)
        b = (b << 8) | p[i];
    return b;
}

void storeBlock(Block b, unsigned char* p)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(b);
        b >>= 8;
    }
}

// With single DES only set[0] is filled, and runBlock reads no other.
struct KeySets {
    RoundKeys set[3];
};

enum BlockFunction { singleDes, tripleDes8, tripleDes16 };

std::size_t blockSizeOf(BlockFunction function) { return function == tripleDes16 ? 16 : 8; }

// Prepares the passes in the order runBlock makes them. Reads whole groups of eight bytes whatever
// size says, so key must be padded: a size of 12 reads 16 bytes.
void init_key(unsigned char const* key, std::size_t size, bool encrypting, KeySets* keys)
{
    VEDOV_ASSERT(size > 0);
    if (size <= 8) {
        desKeySchedule(key, encrypting, &keys->set[0]);
    } else if (size <= 16) {
        // Two-key form: the first key serves for the first and third pass, so the order is the
        // same in both directions and only the directions of the passes change.
        desKeySchedule(key, encrypting, &keys->set[0]);
        desKeySchedule(key + 8, !encrypting, &keys->set[1]);
        desKeySchedule(key, encrypting, &keys->set[2]);
    } else if (encrypting) {
        desKeySchedule(key, true, &keys->set[0]);
        desKeySchedule(key + 8, false, &keys->set[1]);
        desKeySchedule(key + 16, true, &keys->set[2]);
    } else {
        // Undoes the passes from the last to the first: third key decrypting, second encrypting,
        // first decrypting.
        desKeySchedule(key + 16, false, &keys->set[0]);
        desKeySchedule(key + 8, true, &keys->set[1]);
        desKeySchedule(key, false, &keys->set[2]);
    }
}

void runBlock(BlockFunction function, KeySets const& keys, unsigned char const* in, unsigned char* out)
{
    switch (function) {
    case singleDes: storeBlock(desPass(loadBlock(in), keys.set[0]), out); break;
    case tripleDes8: {
        Block b = loadBlock(in);
        for (int i = 0; i < 3; ++i)
            b = desPass(b, keys.set[i]);
        storeBlock(b, out);
        break;
    }
    case tripleDes16: {
        // Both halves are loaded before anything is stored, so in and out may be the same block.
        Block a = loadBlock(in);
        Block b = loadBlock(in + 8);
        for (int i = 0; i < 3; ++i) {
            // The exchange comes between passes, not before the first or after the last. It is its
            // own inverse and lies in the same places both ways, so decryption retraces it. Words
            // A0 A1 and B0 B1 become A0 B0 and A1 B1.
            if (i > 0) {
                // Exchange the second word of A with the first word of B.
                Block const a1 = a & 0xFFFFFFFFu;
                Block const b0 = b >> 32;
                a = (a & 0xFFFFFFFF00000000ull) | b0;
                b = (a1 << 32) | (b & 0xFFFFFFFFu);
            }
            a = desPass(a, keys.set[i]);
            b = desPass(b, keys.set[i]);
        }
        storeBlock(a, out);
        storeBlock(b, out + 8);
        break;
    }
    }
}

// Mode operations: each turns one source block into one destination block
// and gives the chaining block of the next step.
struct EBCEnDeCryptOp {
    template <std::size_t BlockSize>
    static void run(BlockFunction f, KeySets const& keys, unsigned char const* src, unsigned char* chain,
                    unsigned char* dst, unsigned char*)
    {
        (void)chain;
        // Each block stands alone; chain and scratch are taken only so that en_de_crypt can call
        // every mode in the same way.
        runBlock(f, keys, src, dst);
    }
};

template <int Encrypting>
struct CBCEnDeCryptOp;

template <>
struct CBCEnDeCryptOp<1> {
    template <std::size_t BlockSize>
    static void run(BlockFunction f, KeySets const& keys, unsigned char const* src, unsigned char* chain,
                    unsigned char* dst, unsigned char* scratch)
    {
        // The source is mixed into scratch before dst is written, so encrypting in place works.
        for (std::size_t i = 0; i < BlockSize; ++i)
            scratch[i] = src[i] ^ chain[i];
        runBlock(f, keys, scratch, dst);
        // The block just encrypted is what the next one is mixed with.
        std::memcpy(chain, dst, BlockSize);
    }
};

template <>
struct CBCEnDeCryptOp<0> {
    template <std::size_t BlockSize>
    static void run(BlockFunction f, KeySets const& keys, unsigned char const* src, unsigned char* chain,
                    unsigned char* dst, unsigned char* scratch)
    {
        runBlock(f, keys, src, scratch);
        // The source block is kept before dst is written, so that the
        // buffers may be the same.
        unsigned char next[BlockSize];
        std::memcpy(next, src, BlockSize);
        for (std::size_t i = 0; i < BlockSize; ++i)
            dst[i] = scratch[i] ^ chain[i];
        // The chaining block is the encrypted source, as in encryption, and not the decrypted
        // result.
        std::memcpy(chain, next, BlockSize);
    }
};

// length must be a multiple of BlockSize, or the last step would run past both buffers; the caller
// rounds it down.
template <std::size_t BlockSize, class Op>
void en_de_crypt(BlockFunction f, KeySets const& keys, unsigned char const* iv, unsigned char* dst,
                 unsigned char const* src, std::size_t length)
{
    unsigned char chain[BlockSize];
    unsigned char scratch[BlockSize];
    // Works on a copy, so the stored iv stays as it was. Data split over two calls is therefore
    // not chained across the split.
    std::memcpy(chain, iv, BlockSize);
    for (std::size_t done = 0; done < length; done += BlockSize)
        Op::template run<BlockSize>(f, keys, src + done, chain, dst + done, scratch);
}

template <class Op>
void dispatchBlockSize(BlockFunction f, KeySets const& keys, unsigned char const* iv, unsigned char* dst,
                       unsigned char const* src, std::size_t length)
{
    // Turns the block size known at run time into a template argument, which the fixed-size arrays
    // in the mode code need.
    if (blockSizeOf(f) == 16)
        en_de_crypt<16, Op>(f, keys, iv, dst, src, length);
    else
        en_de_crypt<8, Op>(f, keys, iv, dst, src, length);
}

}  // namespace

struct CTripleDes::Internal {
    unsigned char key[24];
    std::size_t keyLength;
    unsigned char iv[16];
    bool hasIv;
    BlockFunction function;
};

CTripleDes::CTripleDes(const unsigned char* key, std::size_t keyLength, BlockType blockType, const unsigned char* iv)
    : m_internal(new (std::nothrow) Internal)
{
    VEDOV_ASSERT(m_internal);
    // Bytes of a key beyond 24 are ignored.
    m_internal->keyLength = keyLength < 24 ? keyLength : 24;
    // The bound of 8 must match the one in init_key: a triple function with a single schedule
    // would read key sets that were never filled. blockType has no effect on such short keys.
    if (keyLength <= 8)
        m_internal->function = singleDes;
    else
        m_internal->function = blockType == block16 ? tripleDes16 : tripleDes8;
    std::size_t const blockSize = blockSizeOf(m_internal->function);
    // Cleared in full, so a key between two multiples of eight is completed with zeros.
    std::memset(m_internal->key, 0, sizeof m_internal->key);
    if (key && m_internal->keyLength > 0)
        std::memcpy(m_internal->key, key, m_internal->keyLength);
    std::memset(m_internal->iv, 0, sizeof m_internal->iv);
    m_internal->hasIv = iv != NULL;
    // A given iv must hold a whole block: 16 bytes for tripleDes16, otherwise 8.
    if (iv)
        std::memcpy(m_internal->iv, iv, blockSize);
}

CTripleDes::~CTripleDes() { delete m_internal; }

namespace {

bool run(CTripleDes::Internal const* internal, void const* self, char const* function, bool encrypting,
         unsigned char* dst, unsigned char const* src, std::size_t length)
{
    std::size_t const blockSize = blockSizeOf(internal->function);
    // Rounds down to whole blocks: 20 bytes with a block of 8 give 16. The last 4 bytes of dst are
    // left untouched, and the result is false although the 16 were processed.
    std::size_t const processed = length / blockSize * blockSize;
    if (processed != length) {
        Vedov::logFilter(2, "Unknown", __FILE__, function, __LINE__, "Unknown",
                         "[%s:%d] this:%p tid:%d, %s(): size is not the multiple of the "
                         "'BlockSize'!!! size(%zu), real_size(%zu)\n",
                         __FILE__, __LINE__, self, Vedov::CThread::getCurrentThreadID(),
                         encrypting ? "CTripleDes::encrypt" : "CTripleDes::decrypt", length, processed);
    }
    KeySets keys;
    init_key(internal->key, internal->keyLength, encrypting, &keys);
    // The mode without chaining ignores the iv passed here.
    if (!internal->hasIv)
        dispatchBlockSize<EBCEnDeCryptOp>(internal->function, keys, internal->iv, dst, src, processed);
    else if (encrypting)
        dispatchBlockSize<CBCEnDeCryptOp<1>>(internal->function, keys, internal->iv, dst, src, processed);
    else
        dispatchBlockSize<CBCEnDeCryptOp<0>>(internal->function, keys, internal->iv, dst, src, processed);
    return processed == length;
}

}  // namespace

// dst and src may be the same buffer. A length of 0 writes nothing and gives true.
bool CTripleDes::encrypt(unsigned char* dst, const unsigned char* src, std::size_t length)
{
    VEDOV_ASSERT(dst != NULL);
    VEDOV_ASSERT(src != NULL);
    return run(m_internal, this, "Corvane::Utils::CTripleDes::encrypt", true, dst, src, length);
}

bool CTripleDes::decrypt(unsigned char* dst, const unsigned char* src, std::size_t length)
{
    VEDOV_ASSERT(dst != NULL);
    VEDOV_ASSERT(src != NULL);
    return run(m_internal, this, "Corvane::Utils::CTripleDes::decrypt", false, dst, src, length);
}

}  // namespace Utils
}  // namespace Corvane
