#pragma once

// What the tests know of the simulated camera beside them: its address and
// the host's from the environment tools/gvcamsim-netns sets, and (natively)
// its control socket.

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

} // namespace GvcamsimPeer
