#pragma once

// What Clkit's library exports: the one entry the transport registry calls.
#if defined(_WIN32)
#define CLKIT_API __declspec(dllexport)
#else
#define CLKIT_API __attribute__((visibility("default")))
#endif
