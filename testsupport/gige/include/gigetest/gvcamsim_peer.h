#pragma once

// What the tests know of the simulated camera beside them: its address and
// the host's from the environment tools/gvcamsim-netns sets, (natively) its
// control socket, and the pattern it fills its images with.

#include <cstdint>
#include <cstdlib>
#include <string>

namespace GvcamsimPeer {

inline std::string env(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

inline bool present() { return !env("GVCAMSIM_IP").empty() && !env("GVCAMSIM_HOST_IP").empty(); }
inline std::string cameraIp() { return env("GVCAMSIM_IP"); }
inline std::string hostIp() { return env("GVCAMSIM_HOST_IP"); }

// Whether this process can reach the control socket (not from inside Wine).
bool canControl();
// The answer line of the simulator's control socket, without "ok ".
std::string ctl(std::string const& line);
inline std::string count(std::string const& name) { return ctl("count " + name); }

// Whether this process may open a packet socket (CAP_NET_RAW), and how
// many are open in its network namespace: where a stream's packets come
// from on Linux. Both false and -1 where there are none (Windows, Wine).
bool mayOpenPacketSockets();
int packetSockets();

// Sends a datagram with no payload to ip:port (host order) from a socket
// of its own, as a camera or a stray sender on the link may; whether it
// went. (The stacks' own sockets send nothing empty.)
bool sendEmptyDatagram(char const* ip, std::uint16_t port);

// The byte at column x (a byte's, whatever the pixel's width) and row y of
// the image of the given block.
inline unsigned char patternByte(std::uint64_t block, std::uint32_t x, std::uint32_t y)
{
    std::uint32_t v = static_cast<std::uint32_t>(block) * 0x9E3779B1u + x * 0x85EBCA77u + y * 0xC2B2AE3Du;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return static_cast<unsigned char>(v);
}

}  // namespace GvcamsimPeer
