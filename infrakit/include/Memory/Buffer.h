#pragma once

#include "Vedov/Config.h"

namespace Corvane {
namespace Memory {

// A growable byte buffer on the process heap. With a growth step, storage
// grows to the next multiple of the step instead of to the exact need.
class CBuffer {
public:
    CBuffer();
    ~CBuffer();
    CBuffer(CBuffer const&) = delete;
    CBuffer& operator=(CBuffer const&) = delete;

    // Appends len bytes; gives len, or 0 when the storage cannot hold them.
    unsigned int putBuffer(unsigned char* p, unsigned int len);
    // Null without storage or while the size is 0.
    unsigned char* getBuffer() const;
    unsigned int size() const;
    unsigned int capacity() const;
    void resize(unsigned int n);
    void reserve(unsigned int n);
    void reset();
    void setIncreasedSize(unsigned int step);

private:
    struct BufferInternal;
    BufferInternal* m_internal;
};

}  // namespace Memory
}  // namespace Corvane
