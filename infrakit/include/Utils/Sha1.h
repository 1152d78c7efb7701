#pragma once

#include "Utils/Config.h"

namespace Corvane {
namespace Utils {

constexpr std::size_t Sha1HashSize = 20;
constexpr std::size_t Sha1HexLength = 40;

// SHA-1 (FIPS 180-1). After final or hex the digest stays available; the
// next update with data starts a new computation from nothing.
class CSha1 {
public:
    CSha1();
    ~CSha1();
    CSha1(CSha1 const&) = delete;
    CSha1& operator=(CSha1 const&) = delete;

    void update(const unsigned char* data, std::size_t length);
    // len must be at least Sha1HashSize.
    void final(unsigned char* hash, std::size_t len);
    // len must be at least Sha1HexLength; a terminating zero is written only
    // when len leaves room for it.
    void hex(char* str, std::size_t len);

    struct Internal;  // private to the library

private:
    Internal* m_internal;
};

}  // namespace Utils
}  // namespace Corvane
