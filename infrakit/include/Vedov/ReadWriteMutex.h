#pragma once

#include "Vedov/Config.h"

namespace Corvane {
namespace Vedov {

struct RWMutexInternal;

// Shared and exclusive holds. The default scheme lets a writer that waits
// stop new readers and lets the writing thread take read holds itself; the
// write-first scheme serves every waiting writer before any reader.
class VEDOV_API CReadWriteMutex {
public:
    // Fixed to int so that any stored value is a valid RWPriority.
    enum RWPriority : int { priorityDefault = 0, priorityWriteFirst = 1 };

    CReadWriteMutex();
    explicit CReadWriteMutex(RWPriority priority);
    ~CReadWriteMutex();
    CReadWriteMutex(CReadWriteMutex const&) = delete;
    CReadWriteMutex& operator=(CReadWriteMutex const&) = delete;

    bool enterReading();
    bool enterWriting();
    // Releases the caller's hold, reader or writer; false when nothing was held.
    bool leave();

private:
    RWMutexInternal* m_internal;
};

}  // namespace Vedov
}  // namespace Corvane
