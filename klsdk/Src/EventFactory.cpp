/*
 * Collects parameter-change notices in one process-wide list, which posting threads append to and
 * a reader empties, both under the same mutex.
 */
#include "EventFactory.h"

namespace Corvane {
namespace GenIVoz {

CEventFactory& CEventFactory::instance()
{
    static CEventFactory factory;
    return factory;
}

void CEventFactory::postParamUpdate(Memory::TWeakPtr<CTLDeviceWrap> const& device, Memory::TWeakPtr<CGenProtocol> const&,
                                    unsigned int, unsigned int, unsigned char const*,
                                    Vedov::TVector<Vedov::CString>& names)
{
    // Built before the lock is taken, so the mutex covers only the append. The weak pointer does
    // not keep the device alive.
    SParamUpdateNotice notice;
    notice.device = device;
    for (Vedov::TVector<Vedov::CString>::iterator it = names.begin(); it != names.end(); ++it)
        notice.names.push_back(it->c_str());
    std::lock_guard<std::mutex> guard(m_mutex);
    m_paramUpdates.push_back(notice);
}

std::vector<CEventFactory::SParamUpdateNotice> CEventFactory::takeParamUpdates()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<SParamUpdateNotice> taken;
    taken.swap(m_paramUpdates);
    return taken;
}

} // namespace GenIVoz
} // namespace Corvane
