#pragma once

#include "Vedov/Config.h"

namespace Corvane {
namespace Vedov {

// One thread-local storage slot: every thread sees its own pointer value.
class CThreadSpecific {
public:
    CThreadSpecific();
    ~CThreadSpecific();
    CThreadSpecific(CThreadSpecific const&) = delete;
    CThreadSpecific& operator=(CThreadSpecific const&) = delete;

    bool valid() const;
    bool setValue(const void* value);
    // Writes the calling thread's value, null when it never set one.
    bool getValue(void** value) const;

private:
    struct Internal;
    Internal* m_internal;
};

}  // namespace Vedov
}  // namespace Corvane
