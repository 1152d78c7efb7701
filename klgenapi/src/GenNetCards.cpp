/*
 * Appends the host's network cards to the caller's records and returns how many were added; 0
 * stands for a failed listing as well as for no cards.
 */
#include "klgenapi/GenError.h"
#include "klgenapi/GenHost.h"
#include "klgenapi/GigEInterface.h"

namespace KLGenApi {

using namespace Detail;
using Corvane::VQGenTL::CTLInfo;

unsigned int getNetInfo(std::vector<CTLInfo>& records)
{
    std::vector<CTLInfo> cards;
    if (!Corvane::VQGenTL::Detail::listNetworkCards(cards))
        return 0;
    if (cards.empty()) {
        KLGEN_FAIL(reportWarn, 0x10000006, "Not Find Net Interface.\n");
        return 0;
    }
    records.insert(records.end(), cards.begin(), cards.end());
    return static_cast<unsigned int>(cards.size());
}

}  // namespace KLGenApi
