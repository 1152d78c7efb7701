#include "gigetest/gvcamsim_peer.h"

namespace GvcamsimPeer {

// Under Wine the simulator's control socket is a Unix socket out of reach;
// the counting checks run in the native build.
bool canControl() { return false; }
std::string ctl(std::string const&) { return ""; }
bool mayOpenPacketSockets() { return false; }
int packetSockets() { return -1; }

}  // namespace GvcamsimPeer
