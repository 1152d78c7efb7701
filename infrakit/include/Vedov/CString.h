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
    /// The largest size value; searches return it when nothing is found, and as a count it means "to the end".
    static const std::size_t npos;

    /// An empty string.
    CString();
    /// A copy of all of s, zero bytes included; the copy shares nothing with s.
    CString(CString const& s);
    /// The characters of s from pos, at most n of them; throws std::out_of_range when pos is beyond s's length.
    CString(CString const& s, std::size_t pos, std::size_t n = npos);
    /// The zero-terminated text s (not null).
    CString(char const* s);
    /// The first n bytes at s, zero bytes included.
    CString(char const* s, std::size_t n);
    /// n copies of c (character first, count second).
    CString(char c, std::size_t n);
    /// Frees the string's storage.
    ~CString();

    /// Becomes a copy of all of s; assigning a string to itself changes nothing.
    CString& operator=(CString const& s);
    /// Becomes the zero-terminated text s.
    CString& operator=(char const* s);
    /// Becomes the one character c.
    CString& operator=(char c);
    /// Becomes a copy of all of s.
    CString& assign(CString const& s);
    /// Becomes s's characters from pos, at most n; pos beyond s's length ends the process through the assertion
    /// handler.
    CString& assign(CString const& s, std::size_t pos, std::size_t n);
    /// Becomes the first n bytes at s.
    CString& assign(char const* s, std::size_t n);
    /// Becomes the zero-terminated text s.
    CString& assign(char const* s);

    /// The number of characters, zero bytes included.
    std::size_t size() const;
    /// The same as size.
    std::size_t length() const;
    /// Cuts to n characters or extends to n with zero bytes.
    void resize(std::size_t n);
    /// Cuts to n or extends to n with copies of c (character first).
    void resize(char c, std::size_t n);
    /// How many characters fit before the storage must grow.
    std::size_t capacity() const;
    /// Makes room for at least n characters; never shrinks. Throws std::length_error past the largest size.
    void reserve(std::size_t n);
    /// Empties the string.
    void clear();
    /// True when the string has no characters.
    bool empty() const;

    /// The character at i, unchecked: i must be below the length.
    char& operator[](std::size_t i);
    /// The character at i, unchecked: i must be below the length.
    char const& operator[](std::size_t i) const;
    /// The character at i; throws std::out_of_range when i is not below the length.
    char& at(std::size_t i);
    /// The character at i; throws std::out_of_range when i is not below the length.
    char const& at(std::size_t i) const;
    /// The characters, always followed by a zero byte; valid until the string changes.
    char const* c_str() const;
    /// The same as c_str.
    char const* data() const;
    /// Copies at most n characters from pos to dst (no zero added) and returns how many; throws std::out_of_range when
    /// pos is beyond the length.
    std::size_t copy(char* dst, std::size_t n, std::size_t pos = 0) const;

    /// Appends all of s.
    CString& operator+=(CString const& s);
    /// Appends the zero-terminated text s.
    CString& operator+=(char const* s);
    /// Appends c, as push_back does.
    CString& operator+=(char c);
    /// Appends all of s, zero bytes included.
    CString& append(CString const& s);
    /// Appends s's characters from pos, at most n; pos beyond s's length ends the process through the assertion
    /// handler.
    CString& append(CString const& s, std::size_t pos, std::size_t n);
    /// Appends the first n bytes at s.
    CString& append(char const* s, std::size_t n);
    /// Appends the zero-terminated text s.
    CString& append(char const* s);
    /// Appends c, doubling the capacity when it is full.
    void push_back(char c);

    /// Inserts all of s before pos; throws std::out_of_range when pos is beyond the length.
    CString& insert(std::size_t pos, CString const& s);
    /// Inserts s's characters from pos2, at most n, before pos; pos2 beyond s's length ends the process through the
    /// assertion handler, pos beyond this length throws std::out_of_range.
    CString& insert(std::size_t pos, CString const& s, std::size_t pos2, std::size_t n);
    /// Inserts the first n bytes at s before pos; throws std::out_of_range when pos is beyond the length.
    CString& insert(std::size_t pos, char const* s, std::size_t n);
    /// Inserts the zero-terminated text s before pos; throws std::out_of_range when pos is beyond the length.
    CString& insert(std::size_t pos, char const* s);
    /// Inserts n copies of c before pos; throws std::out_of_range when pos is beyond the length.
    CString& insert(std::size_t pos, char c, std::size_t n);
    /// Inserts c before pos; throws std::out_of_range when pos is beyond the length.
    CString& insert(std::size_t pos, char c);
    /// Removes at most n characters from pos; throws std::out_of_range when pos is beyond the length.
    CString& erase(std::size_t pos = 0, std::size_t n = npos);
    /// Replaces at most n characters from pos by s up to its first zero byte; throws std::out_of_range when pos is
    /// beyond the length.
    CString& replace(std::size_t pos, std::size_t n, CString const& s);
    /// Replaces at most n characters from pos by str's text from pos2 up to its first zero byte; pos2 beyond str's
    /// length ends the process through the assertion handler, pos beyond this length throws std::out_of_range.
    CString& replace(std::size_t pos, std::size_t n, CString const& str, std::size_t pos2);
    /// Replaces at most n characters from pos by the zero-terminated text s; throws std::out_of_range when pos is
    /// beyond the length.
    CString& replace(std::size_t pos, std::size_t n, char const* s);
    /// Exchanges the contents, each carried over up to its first zero byte.
    void swap(CString& other);

    /// First position at or after pos where the n bytes at s occur; npos when none. An empty s is found at pos when pos
    /// is within the string.
    std::size_t find(char const* s, std::size_t pos, std::size_t n) const;
    /// First position at or after pos of the zero-terminated text s; npos when none.
    std::size_t find(char const* s, std::size_t pos = 0) const;
    /// First position at or after pos of c; npos when none.
    std::size_t find(char c, std::size_t pos = 0) const;
    /// First position at or after pos of all of s; npos when none.
    std::size_t find(CString const& s, std::size_t pos = 0) const;
    /// Last position at or before pos where the n bytes at s occur; npos when none.
    std::size_t rfind(char const* s, std::size_t pos, std::size_t n) const;
    /// Last position at or before pos of the zero-terminated text s; npos when none.
    std::size_t rfind(char const* s, std::size_t pos = npos) const;
    /// Last position at or before pos of c; npos when none.
    std::size_t rfind(char c, std::size_t pos = npos) const;
    /// Last position at or before pos of all of s; npos when none.
    std::size_t rfind(CString const& s, std::size_t pos = npos) const;
    /// First position at or after pos of any of the n bytes at set; npos when none or when the set is empty.
    std::size_t find_first_of(char const* set, std::size_t pos, std::size_t n) const;
    /// First position at or after pos of any character of the zero-terminated text set; npos when none.
    std::size_t find_first_of(char const* set, std::size_t pos = 0) const;
    /// First position at or after pos of c; npos when none.
    std::size_t find_first_of(char c, std::size_t pos = 0) const;
    /// First position at or after pos of any character of set; npos when none.
    std::size_t find_first_of(CString const& set, std::size_t pos = 0) const;
    /// Last position at or before pos of any of the n bytes at set; npos when none or when the set is empty.
    std::size_t find_last_of(char const* set, std::size_t pos, std::size_t n) const;
    /// Last position at or before pos of any character of the zero-terminated text set; npos when none.
    std::size_t find_last_of(char const* set, std::size_t pos = npos) const;
    /// Last position at or before pos of c; npos when none.
    std::size_t find_last_of(char c, std::size_t pos = npos) const;
    /// Last position at or before pos of any character of set; npos when none.
    std::size_t find_last_of(CString const& set, std::size_t pos = npos) const;

    /// At most n characters from pos, ending early at a zero byte; throws std::out_of_range when pos is beyond the
    /// length.
    CString substr(std::size_t pos = 0, std::size_t n = npos) const;
    /// Compares at most n characters from pos with the slen bytes at s, as unsigned bytes (a prefix is less): negative,
    /// 0 or positive. Throws std::out_of_range when pos is beyond the length.
    int compare(std::size_t pos, std::size_t n, char const* s, std::size_t slen) const;
    /// Compares at most n characters from pos with the zero-terminated text s; throws std::out_of_range when pos is
    /// beyond the length.
    int compare(std::size_t pos, std::size_t n, char const* s) const;
    /// Compares at most n characters from pos with all of s; throws std::out_of_range when pos is beyond the length.
    int compare(std::size_t pos, std::size_t n, CString const& s) const;
    /// Compares at most n characters from pos with str's text from pos2 up to its first zero byte; pos2 beyond str's
    /// length ends the process through the assertion handler.
    int compare(std::size_t pos, std::size_t n, CString const& str, std::size_t pos2) const;
    /// Compares the whole string with the zero-terminated text s.
    int compare(char const* s) const;
    /// Compares the whole string with s up to its first zero byte.
    int compare(CString const& s) const;

    /// A new string: this one followed by all of s.
    CString operator+(CString const& s) const;
    /// A new string: this one followed by the zero-terminated text s.
    CString operator+(char const* s) const;

    /// compare(s) is 0.
    bool operator==(CString const& s) const;
    /// Not equal, as compare(s) tells.
    bool operator!=(CString const& s) const;
    /// compare(s) is negative.
    bool operator<(CString const& s) const;
    /// Not greater.
    bool operator<=(CString const& s) const;
    /// s is less than this string (s compared with this string's text).
    bool operator>(CString const& s) const;
    /// Not less.
    bool operator>=(CString const& s) const;
    /// compare(s) is 0.
    bool operator==(char const* s) const;
    /// compare(s) is not 0.
    bool operator!=(char const* s) const;
    /// compare(s) is negative.
    bool operator<(char const* s) const;
    /// compare(s) is not positive.
    bool operator<=(char const* s) const;
    /// compare(s) is positive.
    bool operator>(char const* s) const;
    /// compare(s) is not negative.
    bool operator>=(char const* s) const;

private:
    char* m_internal;  // the 32-byte storage record
};

}  // namespace Vedov
}  // namespace Corvane
