#pragma once

// The transport-layer framework is exported by Gevkit; the other transport
// libraries compile the same sources into themselves and define
// GENTL_BUILT_IN.
#if defined(GENTL_BUILT_IN)
#define GENTL_API
#elif defined(_WIN32)
#if defined(gevkit_EXPORTS)
#define GENTL_API __declspec(dllexport)
#else
#define GENTL_API __declspec(dllimport)
#endif
#else
#define GENTL_API __attribute__((visibility("default")))
#endif
