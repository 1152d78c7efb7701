#include "gigetest/gvcamsim_peer.h"

#include <cstdio>

namespace GvcamsimPeer {

bool canControl() { return present() && !env("GVCAMSIM").empty() && !env("GVCAMSIM_CTL").empty(); }

std::string ctl(std::string const& line)
{
    if (!canControl())
        return "";
    std::string command = "'" + env("GVCAMSIM") + "' ctl '" + env("GVCAMSIM_CTL") + "' '" + line + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    if (out.compare(0, 3, "ok ") == 0)
        out = out.substr(3);
    return out;
}

}  // namespace GvcamsimPeer
