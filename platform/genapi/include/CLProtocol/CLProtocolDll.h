#pragma once

// Export and import of the CLProtocol module's classes.
#if defined(_WIN32)
#if defined(CLProtocol_EXPORTS)
#define CLPROTOCOL_API __declspec(dllexport)
#else
#define CLPROTOCOL_API __declspec(dllimport)
#endif
#else
#define CLPROTOCOL_API __attribute__((visibility("default")))
#endif
