#pragma once

// What a GigE stack asks of a network card: the host's cards, whether a
// camera's address lies on a card's network, and a card's MTU. Addresses
// and masks are in host order.

#include <cstdint>
#include <string>
#include <vector>

namespace GigeCore {

// One network card of this host: its description (the adapter's on
// Windows, the interface's name elsewhere), hardware address, first IPv4
// address and mask ("0.0.0.0" without one), and the gateway of its default
// route ("0.0.0.0" without one), as dotted texts.
struct HostCard {
    std::string description;
    unsigned char mac[6];
    std::string ip;
    std::string mask;
    std::string gateway;
};

// The host's cards but the loopback, in the system's order; false when the
// system could not list them (a host without cards has a list of none).
bool listHostCards(std::vector<HostCard>& cards);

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
