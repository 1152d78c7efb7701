#pragma once

// The exported description record of a network interface or a device: the
// transport layer's record behind the library's own string types.

#include "klgenapi/GenString.h"
#include "klgenapi/GenVector.h"
#include "klgenapi/KLGenApiDefs.h"

namespace Corvane {
namespace VQGenTL {
class CTLInfo;
}
}  // namespace Corvane

namespace KLGenApi {

class KLGENAPI_API CGenInfo {
public:
    CGenInfo();
    CGenInfo(const CGenInfo& other);
    ~CGenInfo();

    unsigned short getCount() const;
    bool getMeta(unsigned short index, CGenString& name, CGenString& value) const;
    bool getMetaValue(const CGenString& name, CGenString& value) const;
    void addMeta(const CGenString& name, const CGenString& value);
    bool operator==(const CGenInfo& other) const;
    // An equal record is left as it is; any other is copied.
    CGenInfo& operator=(const CGenInfo& other);
    void getMetaNames(CGenVector<CGenString>& names) const;

private:
    Corvane::VQGenTL::CTLInfo* m_info;
};

}  // namespace KLGenApi
