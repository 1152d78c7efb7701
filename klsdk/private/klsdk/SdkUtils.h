#pragma once

// Free functions the SDK's classes share: the SDK's working directory in the
// user's home folder, temporary description file names, class and interface
// ids of the transport layers, splitting texts and byte-order conversions.

#include "klsdk/KLSDKConfig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane {
namespace GenIVoz {

// The interface ids under which the SDK asks for transport-layer factories.
extern char const* const kInterfaceIdSystem;
extern char const* const kInterfaceIdInterface;
extern char const* const kInterfaceIdDevice;
extern char const* const kInterfaceIdStream;
extern char const* const kInterfaceIdFrameBuffer;

// The SDK's working directory, ending in the path separator: the stack's
// SDK data folder (Vedov::sdkDataFolder), empty when there is none.
std::string getLogDirectory();
// A new path in that directory: "tmpXML_<pid>_<tid>_<YMDhms>_<n>".
std::string getTempXmlFileName();
// 0 "Gevkit", 1 "U3vkit", 2 "Clkit", any other "Local".
std::string getClassIdByType(int type);

// Appends the pieces of text between delimiters, empty ones and the last
// one included; an empty or null text appends nothing.
void splitString(char const* text, char const* delimiter, std::vector<std::string>& pieces);

bool isBigEndianHost();
std::uint16_t hostToBig16(std::uint16_t v);
std::uint16_t hostToLittle16(std::uint16_t v);
std::uint32_t hostToBig32(std::uint32_t v);
std::uint32_t hostToLittle32(std::uint32_t v);
std::uint64_t hostToBig64(std::uint64_t v);
std::uint64_t hostToLittle64(std::uint64_t v);
std::uint16_t bigToHost16(std::uint16_t v);
std::uint16_t littleToHost16(std::uint16_t v);
std::uint32_t bigToHost32(std::uint32_t v);
std::uint32_t littleToHost32(std::uint32_t v);
std::uint64_t bigToHost64(std::uint64_t v);
std::uint64_t littleToHost64(std::uint64_t v);

}  // namespace GenIVoz
}  // namespace Corvane
