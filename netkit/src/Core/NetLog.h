#pragma once

// Log lines of the reactor and its tools: source position and thread, and
// with the _THIS form the object as well.

#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"

#define NETKIT_LOG(level, function, format, ...)                                                                       \
    ::Corvane::Vedov::logFilter((level), "Unknown", __FILE__, function, __LINE__, "Unknown",                           \
                                "[%s:%d] tid:%d, " format, __FILE__, __LINE__,                                         \
                                ::Corvane::Vedov::CThread::getCurrentThreadID(), ##__VA_ARGS__)
#define NETKIT_LOG_THIS(level, function, format, ...)                                                                  \
    ::Corvane::Vedov::logFilter((level), "Unknown", __FILE__, function, __LINE__, "Unknown",                           \
                                "[%s:%d] this:%p tid:%d, " format, __FILE__, __LINE__, static_cast<void const*>(this), \
                                ::Corvane::Vedov::CThread::getCurrentThreadID(), ##__VA_ARGS__)
