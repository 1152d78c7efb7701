#pragma once

/// @file
/// Export and import of KLGenApi's classes. Clients of the exported class
/// interface are built with the same compiler (g++ on mingw-w64).
/// @def KLGENAPI_API
/// Marks the library's exported classes (dllexport on Windows, default
/// visibility elsewhere).
#if defined(_WIN32)
#if defined(KLGENAPI_EXPORTS)
#define KLGENAPI_API __declspec(dllexport)
#else
#define KLGENAPI_API __declspec(dllimport)
#endif
#else
#define KLGENAPI_API __attribute__((visibility("default")))
#endif
