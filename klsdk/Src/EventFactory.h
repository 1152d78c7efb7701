#pragma once

// Where parameter writes announce the features they changed. Until the
// SDK's event queue and its delivery thread are in place, the factory keeps
// each notice it is handed, so that callers can see what would be posted.

#include "KLSDKConfig.h"

#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"
#include "Vedov/Vector.h"

#include <mutex>
#include <string>
#include <vector>

namespace Corvane {
namespace GenIVoz {

class CTLDeviceWrap;
class CGenProtocol;

class KLSDK_API CEventFactory {
public:
    struct SParamUpdateNotice {
        Memory::TWeakPtr<CTLDeviceWrap> device;
        std::vector<std::string> names;
    };

    static CEventFactory& instance();

    void postParamUpdate(Memory::TWeakPtr<CTLDeviceWrap> const& device, Memory::TWeakPtr<CGenProtocol> const& table,
                         unsigned int length, unsigned int chunkId, unsigned char const* data,
                         Vedov::TVector<Vedov::CString>& names);

    // The notices posted so far, oldest first; taking them empties the list.
    std::vector<SParamUpdateNotice> takeParamUpdates();

private:
    std::mutex m_mutex;
    std::vector<SParamUpdateNotice> m_paramUpdates;
};

} // namespace GenIVoz
} // namespace Corvane
