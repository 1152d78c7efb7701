/*
 * Holds one interface: its type, a copy of its info record and the transport object that does the
 * searching. discovery checks the record and asks the transport object to search; getDevicesInfo
 * then converts the device list that object holds. Once m_valid is cleared nothing here sets it
 * again, so later discovery calls fail at once.
 */
#include "klgenapi/GenInterface.h"

#include "klgenapi/GenError.h"

#include <cstdio>
#include <string>
#include <vector>

namespace KLGenApi {

using namespace Detail;
using Corvane::Component::TComPtr;
using Corvane::VQGenTL::CTLInfo;
using Corvane::VQGenTL::ITLInterface;

CGenInterface::CGenInterface(unsigned int type, const CGenInfo& info, const TComPtr<ITLInterface>& tl)
    : m_type(type), m_info(info), m_tl(tl), m_valid(true)
{}

CGenInterface::~CGenInterface() {}

unsigned int CGenInterface::getType() { return m_type; }

CGenString CGenInterface::getName()
{
    if (!m_tl.get())
        return CGenString();
    return CGenString(m_tl->getName().c_str());
}

bool CGenInterface::getInfo(CGenInfo& info)
{
    info = m_info;
    return true;
}

bool CGenInterface::discovery()
{
    if (!m_valid) {
        KLGEN_FAIL(reportError, 0xA, "CGenInterface object invalid.\n");
        return false;
    }
    // Type 0 alone needs a usable IPv4 address; other types go straight to the transport object.
    if (m_type == 0) {
        CGenString address;
        if (!m_info.getMetaValue("IP Address", address)) {
            KLGEN_FAIL(reportError, 0xA, "CGenInterface object invalid.\n");
            m_valid = false;
            return false;
        }
        unsigned int part[4] = {};
        // All four numbers must parse. This failure leaves m_valid set, so a later call runs the
        // checks again.
        if (std::sscanf(address.c_str(), "%u.%u.%u.%u", &part[0], &part[1], &part[2], &part[3]) < 4) {
            KLGEN_FAIL(reportError, 3, "invalid interface ip addrs.\n");
            return false;
        }
        unsigned int joined = part[0];
        for (int i = 1; i < 4; ++i)
            joined = joined << 8 | part[i];
        if (joined == 0) {
            KLGEN_FAIL(reportError, 3, "rIpAddr is 0, no cable line connected may be.\n");
            m_valid = false;
            return false;
        }
    }
    if (!m_tl.get())
        return false;
    return m_tl->discoveryDeviceList();
}

bool CGenInterface::getDevicesInfo(CGenVector<CGenInfo>& infos)
{
    std::vector<CTLInfo> found;
    if (m_tl.get())
        m_tl->getDeviceList(found);
    // A missing transport object also leaves the list empty and is reported the same way.
    if (found.empty()) {
        KLGEN_FAIL(reportInfo, 2, "no devices found with this physics interface.\n");
        return false;
    }
    for (CTLInfo const& record : found) {
        CGenInfo info;
        std::string name, value;
        // getMeta returning false past the last pair is what ends this loop.
        for (unsigned short i = 0; record.getMeta(i, name, value); ++i)
            info.addMeta(name.c_str(), value.c_str());
        infos.push_back(info);
    }
    return true;
}

}  // namespace KLGenApi
