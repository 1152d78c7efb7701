#pragma once

// A library of its own that loads through GenApi and catches what it throws,
// so that the exception crosses from one module into another.

#include <cstddef>

#if defined(_WIN32)
#if defined(genapi_catch_probe_EXPORTS)
#define CATCH_PROBE_API __declspec(dllexport)
#else
#define CATCH_PROBE_API __declspec(dllimport)
#endif
#else
#define CATCH_PROBE_API __attribute__((visibility("default")))
#endif

// Loads `path` as a plain description. Returns 0 when the load succeeds,
// 1 when a GenIVoz::GenericException was caught here (its description is
// copied into `description`), 2 for any other exception.
extern "C" CATCH_PROBE_API int ProbeLoad(const char* path, char* description, std::size_t size);

// Asks a reference without a map for a node; the same results.
extern "C" CATCH_PROBE_API int ProbeEmptyReference(char* description, std::size_t size);
