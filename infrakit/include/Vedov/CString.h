#pragma once

/// @file
/// The byte string of the SDK's interface.

#include "Vedov/Config.h"

#include <cstddef>

namespace Corvane {
namespace Vedov {

/// The byte string of the SDK stack. It crosses every library boundary by
/// value, so it holds nothing but one pointer to storage private to Infrakit;
/// every operation is a function of the library.
///
/// Characters are plain bytes and may include zero bytes. Operations that
/// read a CString "as text" stop at its first zero byte: the comparison
/// operators' right operand, compare(CString), replace, substr and swap.
/// Growth is exact (no geometric growth) except for push_back; reserve first
/// when building long texts bit by bit.
class VEDOV_API CString {
public:
    static const std::size_t npos;

    CString();
    CString(CString const& s);
    CString(CString const& s, std::size_t pos, std::size_t n = npos);
    CString(char const* s);
    CString(char const* s, std::size_t n);
    /// n copies of c (character first, count second).
    CString(char c, std::size_t n);
    ~CString();

    CString& operator=(CString const& s);
    CString& operator=(char const* s);
    CString& operator=(char c);
    CString& assign(CString const& s);
    CString& assign(CString const& s, std::size_t pos, std::size_t n);
    CString& assign(char const* s, std::size_t n);
    CString& assign(char const* s);

    std::size_t size() const;
    std::size_t length() const;
    void resize(std::size_t n);
    /// Cuts to n or extends to n with copies of c (character first).
    void resize(char c, std::size_t n);
    std::size_t capacity() const;
    void reserve(std::size_t n);
    void clear();
    bool empty() const;

    char& operator[](std::size_t i);
    char const& operator[](std::size_t i) const;
    char& at(std::size_t i);
    char const& at(std::size_t i) const;
    char const* c_str() const;
    char const* data() const;
    std::size_t copy(char* dst, std::size_t n, std::size_t pos = 0) const;

    CString& operator+=(CString const& s);
    CString& operator+=(char const* s);
    CString& operator+=(char c);
    CString& append(CString const& s);
    CString& append(CString const& s, std::size_t pos, std::size_t n);
    CString& append(char const* s, std::size_t n);
    CString& append(char const* s);
    void push_back(char c);

    CString& insert(std::size_t pos, CString const& s);
    CString& insert(std::size_t pos, CString const& s, std::size_t pos2, std::size_t n);
    CString& insert(std::size_t pos, char const* s, std::size_t n);
    CString& insert(std::size_t pos, char const* s);
    CString& insert(std::size_t pos, char c, std::size_t n);
    CString& insert(std::size_t pos, char c);
    CString& erase(std::size_t pos = 0, std::size_t n = npos);
    CString& replace(std::size_t pos, std::size_t n, CString const& s);
    CString& replace(std::size_t pos, std::size_t n, CString const& str, std::size_t pos2);
    CString& replace(std::size_t pos, std::size_t n, char const* s);
    void swap(CString& other);

    std::size_t find(char const* s, std::size_t pos, std::size_t n) const;
    std::size_t find(char const* s, std::size_t pos = 0) const;
    std::size_t find(char c, std::size_t pos = 0) const;
    std::size_t find(CString const& s, std::size_t pos = 0) const;
    std::size_t rfind(char const* s, std::size_t pos, std::size_t n) const;
    std::size_t rfind(char const* s, std::size_t pos = npos) const;
    std::size_t rfind(char c, std::size_t pos = npos) const;
    std::size_t rfind(CString const& s, std::size_t pos = npos) const;
    std::size_t find_first_of(char const* set, std::size_t pos, std::size_t n) const;
    std::size_t find_first_of(char const* set, std::size_t pos = 0) const;
    std::size_t find_first_of(char c, std::size_t pos = 0) const;
    std::size_t find_first_of(CString const& set, std::size_t pos = 0) const;
    std::size_t find_last_of(char const* set, std::size_t pos, std::size_t n) const;
    std::size_t find_last_of(char const* set, std::size_t pos = npos) const;
    std::size_t find_last_of(char c, std::size_t pos = npos) const;
    std::size_t find_last_of(CString const& set, std::size_t pos = npos) const;

    CString substr(std::size_t pos = 0, std::size_t n = npos) const;
    int compare(std::size_t pos, std::size_t n, char const* s, std::size_t slen) const;
    int compare(std::size_t pos, std::size_t n, char const* s) const;
    int compare(std::size_t pos, std::size_t n, CString const& s) const;
    int compare(std::size_t pos, std::size_t n, CString const& str, std::size_t pos2) const;
    int compare(char const* s) const;
    int compare(CString const& s) const;

    CString operator+(CString const& s) const;
    CString operator+(char const* s) const;

    bool operator==(CString const& s) const;
    bool operator!=(CString const& s) const;
    bool operator<(CString const& s) const;
    bool operator<=(CString const& s) const;
    bool operator>(CString const& s) const;
    bool operator>=(CString const& s) const;
    bool operator==(char const* s) const;
    bool operator!=(char const* s) const;
    bool operator<(char const* s) const;
    bool operator<=(char const* s) const;
    bool operator>(char const* s) const;
    bool operator>=(char const* s) const;

private:
    char* m_internal;  // the 32-byte storage record
};

}  // namespace Vedov
}  // namespace Corvane
