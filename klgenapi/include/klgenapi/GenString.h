#pragma once

/// @file
/// The byte string that KLGenApi's exported classes take and give, so that
/// no standard container crosses the library boundary. Its text never holds
/// a zero byte: every copy goes through the other string's C text.

#include "klgenapi/KLGenApiDefs.h"

#include <string>

namespace KLGenApi {

/// A byte string, as the library's classes take and give texts.
class KLGENAPI_API CGenString {
public:
    /// "Not found" of the find functions, and "to the end" of substr.
    static unsigned int const npos;

    /// The empty string.
    CGenString();
    /// A copy of text; a null text gives the empty string.
    CGenString(const char* text);
    /// A copy of other.
    CGenString(const CGenString& other);
    /// Frees the text.
    virtual ~CGenString();

    /// The zero-terminated text, valid while the string lives unchanged.
    virtual const char* c_str() const;
    /// True for the empty string.
    virtual bool empty() const;
    /// The length in bytes.
    virtual unsigned int length() const;
    /// Appends text (nothing for null); returns the string.
    virtual CGenString& append(const char* text);
    /// Appends other; returns the string.
    virtual CGenString& append(const CGenString& other);
    /// The position of s from pos on, npos when not found.
    virtual unsigned int find(const CGenString& s, unsigned int pos = 0) const;
    /// At most n bytes from pos; throws std::out_of_range when pos lies beyond the end.
    virtual CGenString substr(unsigned int pos = 0, unsigned int n = npos) const;
    /// The first position from pos on of a byte of set, npos when none.
    virtual unsigned int find_first_of(const CGenString& set, unsigned int pos = 0) const;
    /// The last position up to pos of a byte of set, npos when none.
    virtual unsigned int find_last_of(const CGenString& set, unsigned int pos = npos) const;
    /// Replaces n bytes from pos by text; returns the string.
    virtual CGenString& replace(unsigned int pos, unsigned int n, const char* text);

    /// Copies other's text.
    CGenString& operator=(const CGenString& other);
    /// Copies text; null gives the empty string.
    CGenString& operator=(const char* text);

    /// True for the same bytes.
    bool operator==(const CGenString& other) const;
    /// True for the same bytes.
    bool operator==(const char* text) const;
    /// False for the same bytes.
    bool operator!=(const CGenString& other) const;
    /// False for the same bytes.
    bool operator!=(const char* text) const;
    /// Bytewise order.
    bool operator<(const CGenString& other) const;
    /// Bytewise order.
    bool operator>(const CGenString& other) const;

private:
    std::string* m_str;
};

}  // namespace KLGenApi
