/*
 * Wraps a std::string in an exported class that converts implicitly from and to C strings, so that
 * callers can pass either. The short members are inline and work directly on the wrapped string,
 * while the constructors and assignments are only declared here.
 */
#pragma once

// The text type that crosses the GenApi interfaces, and its list.

#include "GCBase/GCBaseDll.h"

#include <cstddef>
#include <string>
#include <vector>

namespace GenIVoz {

class GCBASE_API gcstring {
public:
    static constexpr std::size_t npos = std::string::npos;

    gcstring();
    gcstring(const char* text);  // null gives the empty text
    gcstring(const char* text, std::size_t count);
    gcstring(const std::string& text);
    gcstring(const gcstring& other);
    gcstring(gcstring&& other) noexcept;
    gcstring& operator=(const gcstring& other);
    gcstring& operator=(gcstring&& other) noexcept;
    gcstring& operator=(const char* text);
    ~gcstring();

    const char* c_str() const { return m_text.c_str(); }
    std::size_t size() const { return m_text.size(); }
    std::size_t length() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    std::size_t find(const gcstring& text, std::size_t pos = 0) const { return m_text.find(text.m_text, pos); }
    // A pos beyond the end throws std::out_of_range, which is no GenIVoz exception; a count beyond
    // the end is cut, so substr(2, 10) of "Root" gives "ot".
    gcstring substr(std::size_t pos = 0, std::size_t count = npos) const { return gcstring(m_text.substr(pos, count)); }

    gcstring& operator+=(const gcstring& text)
    {
        m_text += text.m_text;
        return *this;
    }
    gcstring& operator+=(const char* text)
    {
        // Null appends nothing, whereas std::string would have undefined behaviour.
        if (text)
            m_text += text;
        return *this;
    }

    // The pointer lasts only until the text changes or is destroyed, so one taken from a temporary
    // must not be kept.
    operator const char*() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    friend bool operator==(const gcstring& a, const gcstring& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const gcstring& a, const gcstring& b) { return a.m_text != b.m_text; }
    friend bool operator<(const gcstring& a, const gcstring& b) { return a.m_text < b.m_text; }
    // Null equals the empty text. Without this overload, the conversions in both directions would
    // make a comparison with a literal ambiguous.
    friend bool operator==(const gcstring& a, const char* b) { return a.m_text == (b ? b : ""); }
    friend bool operator!=(const gcstring& a, const char* b) { return !(a == b); }
    friend gcstring operator+(gcstring a, const gcstring& b)
    {
        a += b;
        return a;
    }

private:
    std::string m_text;
};

// A class rather than an alias, so that callers may declare it ahead.
class gcstring_vector : public std::vector<gcstring> {
public:
    using std::vector<gcstring>::vector;
};

}  // namespace GenIVoz
