#pragma once

// Export and import of GCBase's classes.
#if defined(_WIN32)
#if defined(GCBase_EXPORTS)
#define GCBASE_API __declspec(dllexport)
#else
#define GCBASE_API __declspec(dllimport)
#endif
#else
#define GCBASE_API __attribute__((visibility("default")))
#endif
