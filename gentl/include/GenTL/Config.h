#pragma once

// The transport-layer framework is one static library that Gevkit exports.
// Its own objects and Gevkit's are built with the export marks; a library
// that carries the framework inside itself (U3vkit, Clkit) defines
// GENTL_BUILT_IN and neither imports nor exports it; everyone else imports
// it from Gevkit.
#if defined(GENTL_BUILT_IN)
#define GENTL_API
#elif defined(_WIN32)
#if defined(GENTL_EXPORTS) || defined(gevkit_EXPORTS)
#define GENTL_API __declspec(dllexport)
#else
#define GENTL_API __declspec(dllimport)
#endif
#else
#define GENTL_API __attribute__((visibility("default")))
#endif
