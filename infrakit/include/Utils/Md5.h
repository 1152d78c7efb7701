#pragma once

#include "Utils/Config.h"

namespace Corvane {
namespace Utils {

// MD5 (RFC 1321). After final or hex the digest stays available; the next
// update with data starts a new computation from nothing.
class CMd5 {
public:
    CMd5();
    ~CMd5();
    CMd5(CMd5 const&) = delete;
    CMd5& operator=(CMd5 const&) = delete;

    void init();
    void update(const unsigned char* data, std::size_t length);
    // Writes the 16-byte digest.
    void final(unsigned char* digest);
    // Writes 32 lower-case hexadecimal characters, no terminating zero.
    void hex(char* hash);

    struct Internal;  // private to the library

private:
    Internal* m_internal;
};

}  // namespace Utils
}  // namespace Corvane
