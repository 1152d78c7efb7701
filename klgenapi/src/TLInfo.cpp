#include "klgenapi/TLInfo.h"

#include "klgenapi/GenError.h"

#include <algorithm>

namespace Corvane {
namespace VQGenTL {

using KLGenApi::Detail::reportWarn;

unsigned short CTLInfo::getCount() const { return static_cast<unsigned short>(m_metas.size()); }

void CTLInfo::addMeta(std::string const& name, std::string const& value) { m_metas.emplace_back(name, value); }

bool CTLInfo::getMeta(unsigned short index, std::string& name, std::string& value) const
{
    if (index >= m_metas.size()) {
        KLGEN_FAIL(reportWarn, 1, "metaIndex(%d) invalid\n", index);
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
    KLGEN_FAIL(reportWarn, 2, "aName(%s) not exist\n", name.c_str());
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
    KLGEN_FAIL(reportWarn, 2, "aName(%s) not exist\n", name.c_str());
    return false;
}

void CTLInfo::getMetaNames(std::vector<std::string>& names) const
{
    for (auto const& meta : m_metas)
        names.push_back(meta.first);
}

bool CTLInfo::operator==(CTLInfo const& other) const
{
    if (getCount() != other.getCount())
        return false;
    // A key the other record lacks is reported by its look-up on the way.
    std::string value;
    for (auto const& meta : m_metas) {
        if (!other.getMetaValue(meta.first, value))
            return false;
    }
    // Pairs are compared as a whole, in any order, so that a record with a
    // repeated key equals its own copy and equality stays symmetric.
    std::vector<std::pair<std::string, std::string>> mine = m_metas;
    std::vector<std::pair<std::string, std::string>> theirs = other.m_metas;
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    return mine == theirs;
}

}  // namespace VQGenTL
}  // namespace Corvane
