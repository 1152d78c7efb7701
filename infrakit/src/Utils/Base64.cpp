/*
 * Converts bytes to Base64 text and back, with length functions for sizing the target beforehand.
 * Both directions end their output with a zero byte, but only the encoder counts it in its result.
 * Decoding stops at the first character outside the alphabet, so padding, a line break or the
 * terminator ends it without an error.
 */
#include "Utils/Base64.h"

namespace Corvane {
namespace Utils {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Byte -> six-bit value; 64 for every byte outside the alphabet.
struct DecodeTable {
    unsigned char value[256];
    constexpr DecodeTable() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = 64;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    }
};
constexpr DecodeTable decodeTable;

inline unsigned int sixBits(const char* text, int i) { return decodeTable.value[static_cast<unsigned char>(text[i])]; }

// The terminating zero maps to 64 like other foreign bytes, so the run cannot go past the end of
// the string.
int alphabetRun(const char* text)
{
    int n = 0;
    while (sixBits(text, n) < 64)
        ++n;
    return n;
}

}  // namespace

// Each started group of three takes four characters: 4 bytes give 6 / 3 * 4 + 1 = 9, terminator
// included.
int base64EncodeLen(int length) { return (length + 2) / 3 * 4 + 1; }

int base64Encode(char* text, const char* data, int length)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
    char* out = text;
    int i = 0;
    for (; length - i >= 3; i += 3) {
        *out++ = alphabet[in[i] >> 2];
        *out++ = alphabet[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
        *out++ = alphabet[((in[i + 1] & 0x0F) << 2) | (in[i + 2] >> 6)];
        *out++ = alphabet[in[i + 2] & 0x3F];
    }
    // A single byte 0x4D splits into 19 and 1 << 4 = 16, giving TQ==.
    if (length - i == 1) {
        *out++ = alphabet[in[i] >> 2];
        *out++ = alphabet[(in[i] & 0x03) << 4];
        *out++ = '=';
        *out++ = '=';
    } else if (length - i == 2) {
        *out++ = alphabet[in[i] >> 2];
        *out++ = alphabet[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
        *out++ = alphabet[(in[i + 1] & 0x0F) << 2];
        *out++ = '=';
    }
    *out++ = 0;
    return static_cast<int>(out - text);
}

// An upper bound: a run of 6 gives 9 / 4 * 3 + 1 = 7, though only 4 bytes and the zero are
// written.
int base64DecodeLen(const char* text) { return (alphabetRun(text) + 3) / 4 * 3 + 1; }

int base64Decode(char* data, const char* text)
{
    int const n = alphabetRun(text);
    unsigned char* out = reinterpret_cast<unsigned char*>(data);
    int i = 0;
    // Stops with one to four characters left, or none for empty text, so the tail below also
    // handles a full last group.
    for (; n - i > 4; i += 4) {
        *out++ = static_cast<unsigned char>(sixBits(text, i) << 2 | sixBits(text, i + 1) >> 4);
        *out++ = static_cast<unsigned char>(sixBits(text, i + 1) << 4 | sixBits(text, i + 2) >> 2);
        *out++ = static_cast<unsigned char>(sixBits(text, i + 2) << 6 | sixBits(text, i + 3));
    }
    int const last = n - i;
    // A lone last character holds only six bits and yields no byte.
    if (last > 1)
        *out++ = static_cast<unsigned char>(sixBits(text, i) << 2 | sixBits(text, i + 1) >> 4);
    if (last > 2)
        *out++ = static_cast<unsigned char>(sixBits(text, i + 1) << 4 | sixBits(text, i + 2) >> 2);
    if (last > 3)
        *out++ = static_cast<unsigned char>(sixBits(text, i + 2) << 6 | sixBits(text, i + 3));
    *out = 0;
    return static_cast<int>(reinterpret_cast<char*>(out) - data);
}

}  // namespace Utils
}  // namespace Corvane
