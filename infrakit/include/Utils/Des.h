#pragma once

#include "Utils/Config.h"

namespace Corvane {
namespace Utils {

// DES and two- or three-key triple DES (encrypt-decrypt-encrypt), in ECB
// mode without an IV and CBC mode with one. No padding: only whole blocks
// are processed. Every call starts again from the IV given here.
class CTripleDes {
public:
    // block16 runs triple DES over a 16-byte double block for keys longer
    // than 8 bytes; keys of 8 bytes or less always give single DES.
    enum BlockType { block8 = 0, block16 = 1 };

    // Keys shorter than 8, 16 or 24 bytes are padded with zeros; bytes
    // beyond 24 are ignored. iv may be null (ECB).
    CTripleDes(const unsigned char* key, std::size_t keyLength, BlockType blockType, const unsigned char* iv);
    ~CTripleDes();
    CTripleDes(CTripleDes const&) = delete;
    CTripleDes& operator=(CTripleDes const&) = delete;

    // Process the whole blocks of length bytes; false (with a log line)
    // when length is not a multiple of the block size, and the bytes of the
    // partial block are left alone.
    bool encrypt(unsigned char* dst, const unsigned char* src, std::size_t length);
    bool decrypt(unsigned char* dst, const unsigned char* src, std::size_t length);

    struct Internal;  // private to the library

private:
    Internal* m_internal;
};

}  // namespace Utils
}  // namespace Corvane
