#pragma once

// One network card through which cameras are reached.

#include "klgenapi/GenInterfaces.h"
#include "GenTL/TLInterfaces.h"

namespace KLGenApi {

class CGenInterface : public IGenInterface {
public:
    CGenInterface(unsigned int type, const CGenInfo& info,
                  const Corvane::Component::TComPtr<Corvane::VQGenTL::ITLInterface>& tl);
    ~CGenInterface() override;

    unsigned int getType() override;
    CGenString getName() override;
    bool getInfo(CGenInfo& info) override;
    bool getDevicesInfo(CGenVector<CGenInfo>& infos) override;

    // Checks the card and lets the transport layer search it for devices.
    bool discovery();

    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLInterface> const& transport() const { return m_tl; }

private:
    unsigned int m_type;
    CGenInfo m_info;
    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLInterface> m_tl;
    bool m_valid;
};

}  // namespace KLGenApi
