/*
 * Small helpers whose only changing state is one atomic counter: interface ids, the log directory,
 * names for temporary XML files, class ids per transport type, string splitting and byte order
 * conversion. The conversions test the host's byte order and swap only when host and target
 * differ. As a swap undoes itself, the functions that convert to host order simply call those that
 * convert from it.
 */
#include "klsdk/SdkUtils.h"

#include "Vedov/SdkLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/Time.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace Corvane {
namespace GenIVoz {

char const* const kInterfaceIdSystem = "VQGenTL::System";
char const* const kInterfaceIdInterface = "VQGenTL::Interface";
char const* const kInterfaceIdDevice = "VQGenTL::Device";
char const* const kInterfaceIdStream = "VQGenTL::Stream";
char const* const kInterfaceIdFrameBuffer = "VQGenTL::FrameBuffer";

namespace {
std::atomic<unsigned> g_tempCounter(0);
}

std::string getLogDirectory() { return Vedov::sdkDataFolder(); }

// The counter keeps names apart when one thread asks twice within a second. The name is appended
// without a separator, so the folder string has to bring its own.
std::string getTempXmlFileName()
{
    unsigned const counter = ++g_tempCounter;
    Vedov::CTime const now = Vedov::CTime::getCurrentTime();
    int const thread = Vedov::CThread::getCurrentThreadID();
    std::uint64_t const process = Vedov::getCurrectProcessID();
    char name[160];
    std::snprintf(name, sizeof name, "tmpXML_%" PRIu64 "_%d_%d%d%d%d%d%d_%u", process, thread, now.year, now.month,
                  now.day, now.hour, now.minute, now.second, counter);
    return getLogDirectory() + name;
}

std::string getClassIdByType(int type)
{
    switch (type) {
    case 0: return "Gevkit";
    case 1: return "U3vkit";
    case 2: return "Clkit";
    default: return "Local";
    }
}

// Appends to pieces without clearing it. Adjacent and trailing delimiters yield empty pieces:
// "a,,b," split at "," gives "a", "", "b" and "".
void splitString(char const* text, char const* delimiter, std::vector<std::string>& pieces)
{
    if (!text || !*text)
        return;
    std::string const whole(text);
    std::string const separator(delimiter ? delimiter : "");
    if (separator.empty()) {
        pieces.push_back(whole);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t const at = whole.find(separator, start);
        if (at == std::string::npos)
            break;
        pieces.push_back(whole.substr(start, at - start));
        // May equal the length of the text after a trailing delimiter; substr then returns an
        // empty string instead of throwing.
        start = at + separator.size();
    }
    pieces.push_back(whole.substr(start));
}

bool isBigEndianHost()
{
    std::uint16_t const probe = 0x1122;
    unsigned char first;
    // The byte at the lowest address is 0x11 on a big-endian host and 0x22 on a little-endian one.
    std::memcpy(&first, &probe, 1);
    return first == 0x11;
}

namespace {
std::uint16_t swap16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
// Swaps each half and exchanges the halves: 0x11223344 becomes 0x4433 on top and 0x2211 below, so
// 0x44332211.
std::uint32_t swap32(std::uint32_t v)
{
    return (static_cast<std::uint32_t>(swap16(static_cast<std::uint16_t>(v))) << 16) |
           swap16(static_cast<std::uint16_t>(v >> 16));
}
std::uint64_t swap64(std::uint64_t v)
{
    return (static_cast<std::uint64_t>(swap32(static_cast<std::uint32_t>(v))) << 32) |
           swap32(static_cast<std::uint32_t>(v >> 32));
}
}  // namespace

std::uint16_t hostToBig16(std::uint16_t v) { return isBigEndianHost() ? v : swap16(v); }
std::uint16_t hostToLittle16(std::uint16_t v) { return isBigEndianHost() ? swap16(v) : v; }
std::uint32_t hostToBig32(std::uint32_t v) { return isBigEndianHost() ? v : swap32(v); }
std::uint32_t hostToLittle32(std::uint32_t v) { return isBigEndianHost() ? swap32(v) : v; }
std::uint64_t hostToBig64(std::uint64_t v) { return isBigEndianHost() ? v : swap64(v); }
std::uint64_t hostToLittle64(std::uint64_t v) { return isBigEndianHost() ? swap64(v) : v; }
std::uint16_t bigToHost16(std::uint16_t v) { return hostToBig16(v); }
std::uint16_t littleToHost16(std::uint16_t v) { return hostToLittle16(v); }
std::uint32_t bigToHost32(std::uint32_t v) { return hostToBig32(v); }
std::uint32_t littleToHost32(std::uint32_t v) { return hostToLittle32(v); }
std::uint64_t bigToHost64(std::uint64_t v) { return hostToBig64(v); }
std::uint64_t littleToHost64(std::uint64_t v) { return hostToLittle64(v); }

}  // namespace GenIVoz
}  // namespace Corvane
