/*
 * Tells whether a card and a camera share a network, once both masks prove to be unbroken runs of
 * leading ones.
 */
#include "gigecore/CardNetwork.h"

namespace GigeCore {

bool isValidSubnetMask(std::uint32_t mask)
{
    int ones = 0;
    while (ones < 32 && (mask & (0x80000000u >> ones)))
        ++ones;
    if (ones < 8)
        return false;
    // A full mask is accepted first, because shifting 32 bits by 32 is undefined.
    return ones == 32 || (mask << ones) == 0;
}

CardReach cameraReach(std::uint32_t cardIp, std::uint32_t cardMask, std::uint32_t cameraIp, std::uint32_t cameraMask)
{
    if (cameraMask == 0)
        cameraMask = cardMask;
    if (!isValidSubnetMask(cardMask) || !isValidSubnetMask(cameraMask))
        return CardReach::badMask;
    bool const both = (cardIp & cardMask) == (cameraIp & cardMask) && (cardIp & cameraMask) == (cameraIp & cameraMask);
    return both ? CardReach::onNetwork : CardReach::elsewhere;
}

}  // namespace GigeCore
