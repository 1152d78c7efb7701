/*
 * Wraps a heap-allocated std::string behind a class whose positions and lengths are 32-bit
 * unsigned. Each object owns its string alone: copying and assigning build a new one from the
 * other's C text. Searches and edits pass positions through two small helpers, so npos keeps its
 * meaning on both sides.
 */
#include "klgenapi/GenString.h"

#include <cstring>
#include <new>

namespace KLGenApi {

namespace {

char const* textOf(std::string const* str) { return str ? str->c_str() : ""; }

// Where size_t is 64 bits wide the two npos values differ, so "not found" is mapped by name
// instead of relying on the cast.
unsigned int position(std::string::size_type pos)
{
    return pos == std::string::npos ? CGenString::npos : static_cast<unsigned int>(pos);
}

// Without this, 0xFFFFFFFF would widen to an ordinary large position on a 64-bit build and no
// longer mean "up to the end".
std::string::size_type stdPosition(unsigned int pos) { return pos == CGenString::npos ? std::string::npos : pos; }

}  // namespace

unsigned int const CGenString::npos = 0xFFFFFFFFu;

CGenString::CGenString() : m_str(new (std::nothrow) std::string()) {}

CGenString::CGenString(const char* text) : m_str(new (std::nothrow) std::string(text ? text : "")) {}

CGenString::CGenString(const CGenString& other) : m_str(new (std::nothrow) std::string(other.c_str())) {}

CGenString::~CGenString() { delete m_str; }

const char* CGenString::c_str() const { return textOf(m_str); }

bool CGenString::empty() const { return m_str->empty(); }

unsigned int CGenString::length() const { return static_cast<unsigned int>(m_str->length()); }

CGenString& CGenString::append(const char* text)
{
    m_str->append(text);
    return *this;
}

CGenString& CGenString::append(const CGenString& other)
{
    m_str->append(other.c_str());
    return *this;
}

unsigned int CGenString::find(const CGenString& s, unsigned int pos) const
{
    return position(m_str->find(s.c_str(), stdPosition(pos)));
}

CGenString CGenString::substr(unsigned int pos, unsigned int n) const
{
    // std::string throws std::out_of_range when pos is past the length; pos equal to the length
    // gives an empty string.
    return CGenString(m_str->substr(stdPosition(pos), stdPosition(n)).c_str());
}

unsigned int CGenString::find_first_of(const CGenString& set, unsigned int pos) const
{
    return position(m_str->find_first_of(set.c_str(), stdPosition(pos)));
}

unsigned int CGenString::find_last_of(const CGenString& set, unsigned int pos) const
{
    return position(m_str->find_last_of(set.c_str(), stdPosition(pos)));
}

CGenString& CGenString::replace(unsigned int pos, unsigned int n, const char* text)
{
    m_str->replace(stdPosition(pos), stdPosition(n), text);
    return *this;
}

CGenString& CGenString::operator=(const CGenString& other)
{
    if (this == &other)
        return *this;
    std::string* const copy = new (std::nothrow) std::string(other.c_str());
    delete m_str;
    m_str = copy;
    return *this;
}

CGenString& CGenString::operator=(const char* text)
{
    // The copy is built before the old string is deleted, because text may point into this
    // object's own buffer, as in s = s.c_str() + 1.
    std::string* const copy = new (std::nothrow) std::string(text ? text : "");
    delete m_str;
    m_str = copy;
    return *this;
}

// c_str() yields "" for a null m_str, so such an object compares equal to an empty one.
bool CGenString::operator==(const CGenString& other) const { return std::strcmp(c_str(), other.c_str()) == 0; }

bool CGenString::operator==(const char* text) const { return std::strcmp(c_str(), text ? text : "") == 0; }

bool CGenString::operator!=(const CGenString& other) const { return !(*this == other); }

bool CGenString::operator!=(const char* text) const { return !(*this == text); }

bool CGenString::operator<(const CGenString& other) const { return *m_str < *other.m_str; }

bool CGenString::operator>(const CGenString& other) const { return *m_str > *other.m_str; }

}  // namespace KLGenApi
