#pragma once

// Export marker of the KLSDK shared library.
#if defined(_WIN32)
#if defined(KLSDK_EXPORTS)
#define KLSDK_API __declspec(dllexport)
#else
#define KLSDK_API __declspec(dllimport)
#endif
#else
#define KLSDK_API __attribute__((visibility("default")))
#endif
