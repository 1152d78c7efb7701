// The simulated camera's control socket, reached through the relay that
// gige_sim_run.sh starts beside gvcamsim.
#pragma once

#include "Netkit/SockPlatform.h"

#include "Netkit/Sock.h"
#include "Netkit/SockAddr.h"

#include <cstdlib>
#include <string>

namespace SimControl {

inline std::string env(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

// One line to the simulator; the answer without its "ok " ("ok" alone for
// a command that answers nothing more).
inline std::string sim(std::string const& line)
{
    Corvane::Netkit::CSockDgram sock;
    Corvane::Netkit::CSockAddrIPv4 const local("127.0.0.1", 0);
    sock.Open(&local);
    Corvane::Netkit::CSockAddrIPv4 const relay("127.0.0.1",
                                               static_cast<unsigned short>(std::atoi(env("KLG_SIM_CTL_PORT").c_str())));
    sock.Send(line.data(), static_cast<unsigned int>(line.size()), &relay);
    bool ready = false, exception = false;
    if (Corvane::Netkit::Detail::sockWait(sock.GetHandle(), false, 10000000, ready, exception) <= 0 || !ready)
        return "err no answer";
    char buffer[4096] = {};
    int const n = sock.Recv(buffer, sizeof buffer - 1, nullptr);
    std::string const answer(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    return answer.compare(0, 3, "ok ") == 0 ? answer.substr(3) : answer;
}

}  // namespace SimControl
