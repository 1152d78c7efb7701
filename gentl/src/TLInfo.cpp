#include "GenTL/TLInfo.h"

#include "GenTL/TLLog.h"

namespace Corvane {
namespace VQGenTL {

CTLInfo::CTLInfo() {}
CTLInfo::CTLInfo(CTLInfo const& other) : m_metas(other.m_metas) {}

CTLInfo& CTLInfo::operator=(CTLInfo const& other)
{
    m_metas = other.m_metas;
    return *this;
}

CTLInfo::~CTLInfo() {}

void CTLInfo::addMeta(std::string const& name, std::string const& value) { m_metas.emplace_back(name, value); }

unsigned short CTLInfo::getCount() const { return static_cast<unsigned short>(m_metas.size()); }

bool CTLInfo::getMeta(unsigned short index, std::string& name, std::string& value) const
{
    if (index >= getCount()) {
        GENTL_FAIL(3, 1, "CTLInfo::getMeta", "metaIndex(%d) invalid\n", index);
        return false;
    }
    name = m_metas[index].first;
    value = m_metas[index].second;
    return true;
}

bool CTLInfo::getMetaValue(std::string const& name, std::string& value) const
{
    for (auto const& meta : m_metas) {
        if (meta.first == name) {
            value = meta.second;
            return true;
        }
    }
    GENTL_FAIL(3, 2, "CTLInfo::getMetaValue", "aName(%s) not exist\n", name.c_str());
    return false;
}

bool CTLInfo::updateMetaValue(std::string const& name, std::string const& value)
{
    for (auto& meta : m_metas) {
        if (meta.first == name) {
            meta.second = value;
            return true;
        }
    }
    GENTL_FAIL(3, 2, "CTLInfo::updateMetaValue", "aName(%s) not exist\n", name.c_str());
    return false;
}

void CTLInfo::getMetaNames(std::vector<std::string>& names) const
{
    for (auto const& meta : m_metas)
        names.push_back(meta.first);
}

bool CTLInfo::operator==(CTLInfo const& other)
{
    if (getCount() != other.getCount())
        return false;
    for (auto const& meta : m_metas) {
        std::string value;
        if (!other.getMetaValue(meta.first, value) || value != meta.second)
            return false;
    }
    return true;
}

}  // namespace VQGenTL
}  // namespace Corvane
