/*
 * Declares the function pointer types through which a host calls a device module, and the macro
 * that exports the module's side. The cookie ties the calls together: clpProbeDevice takes it by
 * pointer, and the register, XML and parameter calls take it by value, so probing comes first. C
 * linkage leaves parameter types out of the symbol names, so a module whose signature differs from
 * these types still links and fails only when called.
 */
#pragma once

// The functions a camera maker's CLProtocol device module exports, with C
// linkage. Every result is a Camera Link code, 0 for success.

#include "CLProtocol/SerialAdapter.h"

#include <cstdarg>
#include <cstdint>

// What a device module marks each of those functions with.
#if defined(_WIN32)
#define CLP_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the function exported even when the module is built with hidden
// symbols.
#define CLP_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace CLProtocol {

// The arguments arrive as a started va_list, so a logger hands them to the vprintf family, not to
// printf.
typedef void (*CLP_LOGGER)(int level, char const* format, va_list args);

// clpGetParam and clpSetParam: both values are bit sets of the rates.
enum : std::uint32_t { CLP_DEVICE_BAUDERATE = 0xFFFFFFFFu, CLP_DEVICE_SUPPORTED_BAUDERATES = 0xFFFFFFFEu };

typedef int (*clpInitLib_t)(CLP_LOGGER logger, int level);
typedef int (*clpCloseLib_t)();
typedef int (*clpGetShortDeviceIDTemplates_t)(char* buffer, std::uint32_t* bufferSize);
typedef int (*clpProbeDevice_t)(ISerialAdapter* port, char const* deviceIdTemplate, char* deviceId,
                                std::uint32_t* bufferSize, std::uint32_t* cookie, std::uint32_t timeoutMs);
typedef int (*clpGetXMLIDs_t)(ISerialAdapter* port, std::uint32_t cookie, char* buffer, std::uint32_t* bufferSize,
                              std::uint32_t timeoutMs);
typedef int (*clpGetXMLDescription_t)(ISerialAdapter* port, std::uint32_t cookie, char const* xmlId, char* buffer,
                                      std::uint32_t* bufferSize, std::uint32_t timeoutMs);
// The size is a signed 64-bit count passed by value, unlike the text calls, which take a pointer
// to a 32-bit size.
typedef int (*clpReadRegister_t)(ISerialAdapter* port, std::uint32_t cookie, std::int64_t address, char* buffer,
                                 std::int64_t size, std::uint32_t timeoutMs);
typedef int (*clpWriteRegister_t)(ISerialAdapter* port, std::uint32_t cookie, std::int64_t address, char const* buffer,
                                  std::int64_t size, std::uint32_t timeoutMs);
typedef int (*clpContinueWriteRegister_t)(ISerialAdapter* port, std::uint32_t cookie, int continueWaiting,
                                          std::uint32_t timeoutMs);
typedef int (*clpGetErrorText_t)(int errorCode, char* text, std::uint32_t* size);
typedef int (*clpDisconnect_t)(ISerialAdapter* port);
typedef int (*clpGetCLProtocolVersion_t)(std::uint32_t* major, std::uint32_t* minor);
// Here the parameter comes before the cookie. Both are 32-bit unsigned, so swapping them compiles
// without complaint.
typedef int (*clpGetParam_t)(ISerialAdapter* port, std::uint32_t parameter, std::uint32_t cookie, char* value,
                             std::uint32_t size, std::uint32_t timeoutMs);
typedef int (*clpSetParam_t)(ISerialAdapter* port, std::uint32_t parameter, std::uint32_t cookie, char const* value,
                             std::uint32_t size, std::uint32_t timeoutMs);
typedef int (*clpIsParamSupported_t)(ISerialAdapter* port, std::uint32_t parameter);

}  // namespace CLProtocol
