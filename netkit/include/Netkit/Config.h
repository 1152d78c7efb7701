#pragma once

// Export and import of Netkit's classes and functions.
#if defined(NETKIT_BUILT_IN)
// Compiled into another library as its private copy: nothing is exported.
#define NETKIT_API
#elif defined(_WIN32)
#if defined(netkit_EXPORTS)
#define NETKIT_API __declspec(dllexport)
#else
#define NETKIT_API __declspec(dllimport)
#endif
#else
#define NETKIT_API __attribute__((visibility("default")))
#endif

#include "Vedov/Config.h"

// The platform socket address records; the headers that define them are
// needed only where the records are read or written.
struct sockaddr;
struct sockaddr_in;
struct sockaddr_in6;
