#pragma once

/// @file
/// The exported description record of a network interface or a device: the
/// transport layer's record behind the library's own string types.

#include "klgenapi/GenString.h"
#include "klgenapi/GenVector.h"
#include "klgenapi/KLGenApiDefs.h"

namespace Corvane {
namespace VQGenTL {
class CTLInfo;
}
}  // namespace Corvane

namespace KLGenApi {

/// The description of a network interface or a camera: an ordered list
/// of (name, value) texts.
class KLGENAPI_API CGenInfo {
public:
    /// An empty record.
    CGenInfo();
    /// A copy of other.
    CGenInfo(const CGenInfo& other);
    /// Frees the record.
    ~CGenInfo();

    /// The number of pairs.
    unsigned short getCount() const;
    /// The pair at index; false, name and value unchanged, when index is not below getCount().
    bool getMeta(unsigned short index, CGenString& name, CGenString& value) const;
    /// The value of the first pair named name; false when there is none.
    bool getMetaValue(const CGenString& name, CGenString& value) const;
    /// Appends a pair.
    void addMeta(const CGenString& name, const CGenString& value);
    /// True when both hold the same pairs in the same order.
    bool operator==(const CGenInfo& other) const;
    /// Copies other; an equal record is left as it is.
    CGenInfo& operator=(const CGenInfo& other);
    /// The names of the pairs, in order.
    void getMetaNames(CGenVector<CGenString>& names) const;

private:
    Corvane::VQGenTL::CTLInfo* m_info;
};

}  // namespace KLGenApi
