/*
 * Keeps a description as a vector of name and value pairs in the order they were added. Look-ups
 * by name scan from the front, so a later pair under a repeated name is reached only by index. A
 * failed look-up or update logs at level 3 and sets the last error, which the equality test also
 * does through its name look-ups.
 */
#include "GenTL/TLInfo.h"

#include "GenTL/TLLog.h"

#include <algorithm>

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
        GENTL_FAIL(3, 1, "Corvane::VQGenTL::CTLInfo::getMeta", "metaIndex(%d) invalid\n", index);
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
    GENTL_FAIL(3, 2, "Corvane::VQGenTL::CTLInfo::getMetaValue", "aName(%s) not exist\n", name.c_str());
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
    GENTL_FAIL(3, 2, "Corvane::VQGenTL::CTLInfo::updateMetaValue", "aName(%s) not exist\n", name.c_str());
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
    std::string value;
    // The fetched value is not compared here. This pass only makes a missing name fail through the
    // look-up, while records that differ in values or repeats return false with no error set.
    for (auto const& meta : m_metas) {
        if (!other.getMetaValue(meta.first, value))
            return false;
    }
    // Sorted copies make order irrelevant but keep repeats. With a=1, a=1, b=2 against a=1, b=2,
    // b=2, the counts and names agree and only this comparison tells them apart.
    std::vector<std::pair<std::string, std::string>> mine = m_metas;
    std::vector<std::pair<std::string, std::string>> theirs = other.m_metas;
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    return mine == theirs;
}

// Without the cast, overload resolution would pick this non-const operator again and recurse
// without end.
bool CTLInfo::operator==(CTLInfo const& other) { return static_cast<CTLInfo const&>(*this) == other; }

}  // namespace VQGenTL
}  // namespace Corvane
