#pragma once

/// @file
/// The export markers of the KLSDK shared library.

/// Marks a class or function of the library's interface: exported from the
/// library (dllexport on Windows, default visibility elsewhere) and imported
/// by the programs that use it.
#if defined(_WIN32)
#if defined(KLSDK_EXPORTS)
#define KLSDK_API __declspec(dllexport)
#else
#define KLSDK_API __declspec(dllimport)
#endif
#else
#define KLSDK_API __attribute__((visibility("default")))
#endif

/// Marks a class nested in an exported class that stays inside the library
/// (its implementation): on Windows a nested class is not exported with its
/// outer class, elsewhere it would be without this mark.
#if defined(_WIN32)
#define KLSDK_LOCAL
#else
#define KLSDK_LOCAL __attribute__((visibility("hidden")))
#endif
