/*
 * Keeps a list of named texts in an owned CTLInfo and converts between CGenString outside and
 * std::string within. Each constructor allocates a CTLInfo of its own, so copies are independent
 * of their source.
 */
#include "klgenapi/GenInfo.h"

#include "GenTL/TLInfo.h"

#include <new>

namespace KLGenApi {

CGenInfo::CGenInfo() : m_info(new (std::nothrow) Corvane::VQGenTL::CTLInfo()) {}

CGenInfo::CGenInfo(const CGenInfo& other) : m_info(new (std::nothrow) Corvane::VQGenTL::CTLInfo(*other.m_info)) {}

CGenInfo::~CGenInfo() { delete m_info; }

unsigned short CGenInfo::getCount() const { return m_info->getCount(); }

bool CGenInfo::getMeta(unsigned short index, CGenString& name, CGenString& value) const
{
    // Local strings take the result first, so name and value stay untouched when the lookup fails.
    std::string metaName, metaValue;
    if (!m_info->getMeta(index, metaName, metaValue))
        return false;
    name = metaName.c_str();
    value = metaValue.c_str();
    return true;
}

bool CGenInfo::getMetaValue(const CGenString& name, CGenString& value) const
{
    std::string metaValue;
    if (!m_info->getMetaValue(name.c_str(), metaValue))
        return false;
    value = metaValue.c_str();
    return true;
}

void CGenInfo::addMeta(const CGenString& name, const CGenString& value)
{
    m_info->addMeta(name.c_str(), value.c_str());
}

bool CGenInfo::operator==(const CGenInfo& other) const { return *m_info == *other.m_info; }

CGenInfo& CGenInfo::operator=(const CGenInfo& other)
{
    // Contents that already compare equal are not copied again. Otherwise the owned CTLInfo is
    // overwritten in place; its pointer is never taken over, which would free it twice.
    if (this == &other || *this == other)
        return *this;
    *m_info = *other.m_info;
    return *this;
}

void CGenInfo::getMetaNames(CGenVector<CGenString>& names) const
{
    std::vector<std::string> metaNames;
    m_info->getMetaNames(metaNames);
    for (std::string const& name : metaNames)
        names.push_back(name.c_str());
}

}  // namespace KLGenApi
