#pragma once

// What a GigE stack asks of a network card: whether a camera's address lies
// on the card's network, and the card's MTU. Addresses and masks are in
// host order.

#include <cstdint>
#include <string>

namespace GigeCore {

// One unbroken run of set bits from the top, at least eight of them.
bool isValidSubnetMask(std::uint32_t mask);

enum class CardReach { onNetwork, elsewhere, badMask };

// A camera is on the card's network when each side's mask puts the other
// side's address in its own network. A camera that leaves its mask at 0
// answered on this card: the card's mask decides.
CardReach cameraReach(std::uint32_t cardIp, std::uint32_t cardMask, std::uint32_t cameraIp, std::uint32_t cameraMask);

// The MTU of the host's interface whose hardware address, written
// "%02x:%02x:%02x:%02x:%02x:%02x", equals mac (exact text). interfaces
// counts the host's interfaces looked at, for the caller's log.
bool cardMtu(std::string const& mac, unsigned int& mtu, long& interfaces);

}  // namespace GigeCore
