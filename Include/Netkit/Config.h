#pragma once

// Export and import of Netkit's classes and functions.
#if defined(_WIN32)
#  if defined(netkit_EXPORTS)
#    define NETKIT_API __declspec(dllexport)
#  else
#    define NETKIT_API __declspec(dllimport)
#  endif
#else
#  define NETKIT_API __attribute__((visibility("default")))
#endif

#include "Vedov/Config.h"

// The platform socket address records; the headers that define them are
// needed only where the records are read or written.
struct sockaddr;
struct sockaddr_in;
struct sockaddr_in6;
