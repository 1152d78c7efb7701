#pragma once

// Export and import of GenApi's classes.
#if defined(_WIN32)
#if defined(GenApi_EXPORTS)
#define GENAPI_API __declspec(dllexport)
#else
#define GENAPI_API __declspec(dllimport)
#endif
#else
#define GENAPI_API __attribute__((visibility("default")))
#endif
