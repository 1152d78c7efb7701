/*
 * Implements a byte string that keeps short text inside a small allocated record and longer text
 * in a separate heap block. Members read through lengthOf and chars, which hide the storage mode,
 * while edits of the text funnel into replaceRange, and plain cuts and clear go to setLength. A
 * change may move the characters between record and block, so a pointer or reference into the text
 * holds only until the next change. Lengths are counted, so zero bytes can be stored, but the
 * overloads that take a bare char pointer measure it with strlen and need a non-null, terminated
 * text. Positions past the end either throw std::out_of_range or, in the overloads using
 * VEDOV_ASSERT, end the process.
 */
#include "Vedov/CString.h"

#include "Vedov/SystemCall.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace Corvane {
namespace Vedov {

// Storage record: 32 bytes told apart by the last one.
//  - Inline (0 to 31 characters): the characters in bytes 0 to 30, the last
//    byte holds 31 minus the length, so a full record ends in its own zero.
//  - Heap: the first word points to a Block, the last byte is 32.
// Every change writes the terminating zero, so c_str never writes and
// concurrent readers of one string never race.
namespace {

const std::size_t recordSize = 32;
const std::size_t inlineCapacity = 31;
// One more than the largest inline value of the last byte (31, for an empty string), so the two
// modes cannot be confused.
const unsigned char heapMarker = 32;

// Header of a heap allocation; the characters follow it directly in the same allocation, so one
// delete frees both.
struct Block {
    char* end;     // end of the characters
    char* capEnd;  // end of the capacity; one spare byte for the zero follows
};

// Leaves room for the header and the terminating zero, so the size computed in newBlock cannot
// overflow.
const std::size_t maxSize = static_cast<std::size_t>((std::numeric_limits<std::ptrdiff_t>::max)()) - sizeof(Block) - 1;

inline bool isHeap(char const* r) { return static_cast<unsigned char>(r[inlineCapacity]) == heapMarker; }

// Valid only in heap mode; inline, these bytes are characters. The pointer is copied out with
// memcpy because the record is a plain char array and holds no Block* object to read directly.
inline Block* blockOf(char const* r)
{
    Block* b;
    std::memcpy(&b, r, sizeof b);
    return b;
}

inline char* charsOf(Block* b) { return reinterpret_cast<char*>(b + 1); }

inline char* chars(char* r) { return isHeap(r) ? charsOf(blockOf(r)) : r; }

inline std::size_t lengthOf(char const* r)
{
    if (isHeap(r)) {
        Block* b = blockOf(r);
        return static_cast<std::size_t>(b->end - charsOf(b));
    }
    // A last byte of 26 means 31 - 26 = 5 characters.
    return inlineCapacity - static_cast<unsigned char>(r[inlineCapacity]);
}

inline std::size_t capacityOf(char const* r)
{
    if (isHeap(r)) {
        Block* b = blockOf(r);
        return static_cast<std::size_t>(b->capEnd - charsOf(b));
    }
    return inlineCapacity;
}

// Returns an empty, terminated block that the caller must hand to a record or delete. The size
// check comes before the allocation, so a failure leaves nothing behind.
Block* newBlock(std::size_t capacity)
{
    if (capacity > maxSize)
        throw std::length_error("");
    Block* b = static_cast<Block*>(::operator new(sizeof(Block) + capacity + 1));
    b->end = charsOf(b);
    b->capEnd = charsOf(b) + capacity;
    *b->end = 0;
    return b;
}

inline void setInline(char* r, std::size_t length)
{
    // For 5 characters, byte 31 becomes 26 and byte 5 the zero. For 31 characters, both writes hit
    // byte 31 and both store 0.
    r[inlineCapacity] = static_cast<char>(inlineCapacity - length);
    r[length] = 0;
}

// Overwrites the record's first word without freeing anything, so a block already held there must
// be released first.
inline void setHeap(char* r, Block* b)
{
    std::memcpy(r, &b, sizeof b);
    r[inlineCapacity] = static_cast<char>(heapMarker);
}

// Sets the length after the characters are in place and writes the zero. A
// heap string that shrinks to 31 characters or fewer returns to inline mode;
// one that grows keeps its block (it may have been reserved ahead).
void setLength(char* r, std::size_t length, bool shrinking)
{
    if (!isHeap(r)) {
        setInline(r, length);
        return;
    }
    Block* b = blockOf(r);
    b->end = charsOf(b) + length;
    *b->end = 0;
    if (shrinking && length <= inlineCapacity) {
        // The record's first bytes hold the block pointer and are about to receive characters, so
        // the text waits on the stack while the block is freed.
        char saved[inlineCapacity];
        std::memcpy(saved, charsOf(b), length);
        ::operator delete(b);
        std::memcpy(r, saved, length);
        setInline(r, length);
    }
}

// Moves the characters to a heap block of exactly this capacity.
void moveToBlock(char* r, std::size_t capacity)
{
    // The capacity must be at least the current length, which reserve ensures by calling this only
    // to grow. The new block is allocated and filled before the old one is released, so a failed
    // allocation leaves the string unchanged.
    std::size_t const length = lengthOf(r);
    Block* b = newBlock(capacity);
    std::memcpy(charsOf(b), chars(r), length);
    b->end = charsOf(b) + length;
    *b->end = 0;
    if (isHeap(r))
        ::operator delete(blockOf(r));
    setHeap(r, b);
}

// Frees the block, if there is one, and then the record. The record must not be null, as its last
// byte is read first.
void freeStorage(char* r)
{
    if (isHeap(r))
        ::operator delete(blockOf(r));
    delete[] r;
}

char* newRecord()
{
    char* r = new char[recordSize];
    std::memset(r, 0, recordSize);
    // Needed after the zero fill: a last byte of 0 would mean a full string of 31 characters, not
    // an empty one.
    setInline(r, 0);
    return r;
}

[[noreturn]] void outOfRange() { throw std::out_of_range(""); }

// Limits a count to what is left after pos, which is how npos comes to mean "to the end": length
// 10, pos 7 and npos give 3. The caller must have checked pos <= length, or the subtraction wraps
// round.
inline std::size_t clip(std::size_t n, std::size_t length, std::size_t pos)
{
    return n < length - pos ? n : length - pos;
}

// Replaces n1 characters at pos by the n2 bytes at s (which may lie inside
// the string itself). Growth beyond the capacity is exact.
void replaceRange(char* r, std::size_t pos, std::size_t n1, char const* s, std::size_t n2)
{
    // The callers guarantee pos + n1 <= length. Everything that can throw happens before the first
    // write to the string, so a failure leaves it as it was. Replacing 3 characters at 2 of
    // "abcdef" by "XY" gives length 6 - 3 + 2 = 5 and moves the "f" from 5 to 4: "abXYf".
    std::size_t const length = lengthOf(r);
    // Phrased as a subtraction so that the sum of the lengths cannot overflow before it is
    // checked.
    if (n2 > maxSize - (length - n1))
        throw std::length_error("");
    std::size_t const newLength = length - n1 + n2;
    char* const here = chars(r);
    std::vector<char> aliased;
    // The addresses are compared as integers because ordering pointers into unrelated arrays has
    // no dependable result.
    std::uintptr_t const from = reinterpret_cast<std::uintptr_t>(s);
    std::uintptr_t const start = reinterpret_cast<std::uintptr_t>(here);
    // A source inside this string is copied aside first, since moving the tail below could
    // overwrite it before it is read. This is what lets a string be appended to or inserted into
    // itself.
    if (n2 > 0 && from >= start && from <= start + capacityOf(r)) {
        aliased.assign(s, s + n2);
        s = aliased.data();
    }
    if (newLength > capacityOf(r)) {
        Block* b = newBlock(newLength);
        char* const to = charsOf(b);
        std::memcpy(to, here, pos);
        // erase passes a null source with a zero count, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (n2 > 0)
            std::memcpy(to + pos, s, n2);
        std::memcpy(to + pos + n2, here + pos + n1, length - pos - n1);
        // The old block goes only now, because here still pointed into it for the copies above.
        if (isHeap(r))
            ::operator delete(blockOf(r));
        setHeap(r, b);
    } else {
        // The tail moves before the new bytes are written, or a longer replacement would overwrite
        // it. Source and target can overlap, hence memmove.
        std::memmove(here + pos + n2, here + pos + n1, length - pos - n1);
        if (n2 > 0)
            std::memcpy(here + pos, s, n2);
    }
    // Completes both branches: a new block still has its end at the start, and the terminating
    // zero has not been written yet.
    setLength(r, newLength, newLength < length);
}

void fillRange(char* r, std::size_t pos, char c, std::size_t n)
{
    // Builds the whole run in a temporary buffer, so filling costs n extra bytes for a moment and
    // can fail before the string is touched.
    std::vector<char> fill(n, c);
    replaceRange(r, pos, 0, fill.data(), n);
}

// Orders by unsigned byte value, so bytes from 0x80 up sort after ASCII even where char is signed.
// When one text begins the other, the shorter comes first: "ab" against "abc" gives -1. Zero bytes
// are compared like others.
int compareBytes(char const* a, std::size_t alen, char const* b, std::size_t blen)
{
    std::size_t const n = alen < blen ? alen : blen;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char const x = static_cast<unsigned char>(a[i]);
        unsigned char const y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (alen == blen)
        return 0;
    return alen < blen ? -1 : 1;
}

bool inSet(char c, char const* set, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (set[i] == c)
            return true;
    return false;
}

}  // namespace

// The largest size_t; as a count, clip cuts it down to the rest of the string, and as a search
// result it means not found.
const std::size_t CString::npos = static_cast<std::size_t>(-1);

// --- construction and assignment --------------------------------------------

CString::CString() : m_internal(newRecord()) {}

CString::CString(CString const& s) : m_internal(newRecord())
{
    try {
        assign(s.data(), s.size());
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the record has to
        // be freed here. The other constructors that fill the string do the same.
        freeStorage(m_internal);
        throw;
    }
}

// The record is allocated only after pos has been checked, so the out-of-range throw has nothing
// to free.
CString::CString(CString const& s, std::size_t pos, std::size_t n) : m_internal(nullptr)
{
    std::size_t const length = s.size();
    if (pos > length)
        outOfRange();
    m_internal = newRecord();
    try {
        assign(s.data() + pos, clip(n, length, pos));
    } catch (...) {
        freeStorage(m_internal);
        throw;
    }
}

CString::CString(char const* s) : m_internal(newRecord())
{
    try {
        assign(s, std::strlen(s));
    } catch (...) {
        freeStorage(m_internal);
        throw;
    }
}

CString::CString(char const* s, std::size_t n) : m_internal(newRecord())
{
    try {
        assign(s, n);
    } catch (...) {
        freeStorage(m_internal);
        throw;
    }
}

CString::CString(char c, std::size_t n) : m_internal(newRecord())
{
    try {
        fillRange(m_internal, 0, c, n);
    } catch (...) {
        freeStorage(m_internal);
        throw;
    }
}

CString::~CString() { freeStorage(m_internal); }

CString& CString::operator=(CString const& s)
{
    if (this != &s)
        assign(s.data(), s.size());
    return *this;
}

CString& CString::operator=(char const* s) { return assign(s, std::strlen(s)); }

// A zero character is stored like any other and gives a string of length 1, not an empty one.
CString& CString::operator=(char c) { return assign(&c, 1); }

CString& CString::assign(CString const& s)
{
    if (this != &s)
        assign(s.data(), s.size());
    return *this;
}

CString& CString::assign(CString const& s, std::size_t pos, std::size_t n)
{
    std::size_t const sz = s.size();
    // Unlike the constructor with the same arguments, a pos past the end stops the process here
    // instead of throwing.
    VEDOV_ASSERT(sz >= pos);
    return assign(s.data() + pos, clip(n, sz, pos));
}

// Replaces the whole text, so s may point into this string. Shortening to 31 characters or fewer
// also gives up a heap block, including one reserved ahead.
CString& CString::assign(char const* s, std::size_t n)
{
    replaceRange(m_internal, 0, lengthOf(m_internal), s, n);
    return *this;
}

CString& CString::assign(char const* s) { return assign(s, std::strlen(s)); }

// --- size and capacity --------------------------------------------------------

std::size_t CString::size() const { return lengthOf(m_internal); }

std::size_t CString::length() const { return lengthOf(m_internal); }

void CString::resize(std::size_t n) { resize('\0', n); }

void CString::resize(char c, std::size_t n)
{
    std::size_t const length = lengthOf(m_internal);
    // An n equal to the current length takes the other branch, which counts as shrinking: a
    // 5-character string with 100 reserved drops back to inline storage on resize(5).
    if (n > length)
        fillRange(m_internal, length, c, n - length);
    else
        setLength(m_internal, n, true);
}

std::size_t CString::capacity() const { return capacityOf(m_internal); }

// Only ever grows, and to exactly n; a smaller request is ignored.
void CString::reserve(std::size_t n)
{
    if (n > maxSize)
        throw std::length_error("");
    if (n > capacityOf(m_internal))
        moveToBlock(m_internal, n);
}

// Also releases a heap block, so the capacity returns to 31 and an earlier reserve has to be
// repeated.
void CString::clear() { setLength(m_internal, 0, true); }

bool CString::empty() const { return lengthOf(m_internal) == 0; }

// --- element access -----------------------------------------------------------

char& CString::operator[](std::size_t i) { return chars(m_internal)[i]; }

// The index is not checked. At size() it reaches the terminating zero, which can be read but must
// not be changed through the non-const form.
char const& CString::operator[](std::size_t i) const { return chars(m_internal)[i]; }

char& CString::at(std::size_t i)
{
    if (i >= lengthOf(m_internal))
        outOfRange();
    return chars(m_internal)[i];
}

char const& CString::at(std::size_t i) const
{
    if (i >= lengthOf(m_internal))
        outOfRange();
    return chars(m_internal)[i];
}

char const* CString::c_str() const { return chars(m_internal); }

char const* CString::data() const { return chars(m_internal); }

// Writes no terminating zero; the caller terminates dst from the returned count if it needs to.
std::size_t CString::copy(char* dst, std::size_t n, std::size_t pos) const
{
    std::size_t const length = lengthOf(m_internal);
    if (pos > length)
        outOfRange();
    std::size_t const count = clip(n, length, pos);
    std::memcpy(dst, chars(m_internal) + pos, count);
    return count;
}

// --- changing the contents ------------------------------------------------------

CString& CString::operator+=(CString const& s) { return append(s); }

CString& CString::operator+=(char const* s) { return append(s); }

CString& CString::operator+=(char c)
{
    push_back(c);
    return *this;
}

// Appending a string to itself works: size and data are taken before the change, and replaceRange
// copies the overlapping source aside.
CString& CString::append(CString const& s) { return append(s.data(), s.size()); }

CString& CString::append(CString const& s, std::size_t pos, std::size_t n)
{
    std::size_t const sz = s.size();
    VEDOV_ASSERT(sz >= pos);
    return append(s.data() + pos, clip(n, sz, pos));
}

CString& CString::append(char const* s, std::size_t n)
{
    replaceRange(m_internal, lengthOf(m_internal), 0, s, n);
    return *this;
}

CString& CString::append(char const* s) { return append(s, std::strlen(s)); }

void CString::push_back(char c)
{
    std::size_t const length = lengthOf(m_internal);
    std::size_t const cap = capacityOf(m_internal);
    // Doubles the capacity (31, 62, 124 and so on), because replaceRange alone would grow by one
    // byte and reallocate at each further character. At maxSize, reserve does nothing and
    // replaceRange then throws.
    if (length == cap)
        reserve(cap > maxSize / 2 ? maxSize : (cap == 0 ? 1 : cap * 2));
    replaceRange(m_internal, length, 0, &c, 1);
}

CString& CString::insert(std::size_t pos, CString const& s) { return insert(pos, s.data(), s.size()); }

CString& CString::insert(std::size_t pos, CString const& s, std::size_t pos2, std::size_t n)
{
    std::size_t const sz = s.size();
    VEDOV_ASSERT(sz >= pos2);
    return insert(pos, s.data() + pos2, clip(n, sz, pos2));
}

CString& CString::insert(std::size_t pos, char const* s, std::size_t n)
{
    // A pos equal to the length is allowed and appends.
    if (pos > lengthOf(m_internal))
        outOfRange();
    replaceRange(m_internal, pos, 0, s, n);
    return *this;
}

CString& CString::insert(std::size_t pos, char const* s) { return insert(pos, s, std::strlen(s)); }

CString& CString::insert(std::size_t pos, char c, std::size_t n)
{
    if (pos > lengthOf(m_internal))
        outOfRange();
    fillRange(m_internal, pos, c, n);
    return *this;
}

CString& CString::insert(std::size_t pos, char c) { return insert(pos, c, 1); }

CString& CString::erase(std::size_t pos, std::size_t n)
{
    std::size_t const length = lengthOf(m_internal);
    if (pos > length)
        outOfRange();
    // With nothing to insert, the tail simply closes the gap; a pos equal to the length erases
    // nothing.
    replaceRange(m_internal, pos, clip(n, length, pos), nullptr, 0);
    return *this;
}

// The replacement runs up to its first zero byte, as the overload called here measures it with
// strlen; insert and append of a CString use its stored length instead.
CString& CString::replace(std::size_t pos, std::size_t n, CString const& s) { return replace(pos, n, s.c_str()); }

CString& CString::replace(std::size_t pos, std::size_t n, CString const& str, std::size_t pos2)
{
    VEDOV_ASSERT(pos2 <= str.length());
    return replace(pos, n, str.c_str() + pos2);
}

CString& CString::replace(std::size_t pos, std::size_t n, char const* s)
{
    std::size_t const length = lengthOf(m_internal);
    if (pos > length)
        outOfRange();
    replaceRange(m_internal, pos, clip(n, length, pos), s, std::strlen(s));
    return *this;
}

void CString::swap(CString& other)
{
    if (this == &other)
        return;
    // Exchanges the texts by copying rather than by trading records, so it can allocate and throw,
    // and each side is read as a zero-terminated text.
    CString const mine(c_str());
    assign(other.c_str());
    other.assign(mine.c_str());
}

// --- search ---------------------------------------------------------------------

std::size_t CString::find(char const* s, std::size_t pos, std::size_t n) const
{
    std::size_t const length = lengthOf(m_internal);
    // An empty text is found at pos itself, the end of the string included.
    if (n == 0)
        return pos <= length ? pos : npos;
    // n is checked first so that length - n cannot wrap.
    if (n > length || pos > length - n)
        return npos;
    char const* const here = chars(m_internal);
    // The last start at which n bytes still fit: for length 10 and n 3, index 7. Stopping there
    // keeps memcmp inside the text.
    char const* const last = here + (length - n);
    // Candidates are the places of the first byte; each is compared in full.
    for (char const* p = here + pos; p <= last; ++p) {
        p = static_cast<char const*>(std::memchr(p, s[0], static_cast<std::size_t>(last - p) + 1));
        if (p == nullptr)
            return npos;
        if (std::memcmp(p, s, n) == 0)
            return static_cast<std::size_t>(p - here);
    }
    return npos;
}

std::size_t CString::find(char const* s, std::size_t pos) const { return find(s, pos, std::strlen(s)); }

std::size_t CString::find(char c, std::size_t pos) const { return find(&c, pos, 1); }

std::size_t CString::find(CString const& s, std::size_t pos) const { return find(s.data(), pos, s.size()); }

std::size_t CString::rfind(char const* s, std::size_t pos, std::size_t n) const
{
    std::size_t const length = lengthOf(m_internal);
    if (n > length)
        return npos;
    // Starts at pos or at the last place where the text fits, whichever is lower. Searching
    // "abcabc" for "abc" starts at 3 with npos and finds 3; with pos 2 it tries 2, 1 and 0 and
    // finds 0.
    std::size_t i = pos < length - n ? pos : length - n;
    char const* const here = chars(m_internal);
    for (;; --i) {
        if (std::memcmp(here + i, s, n) == 0)
            return i;
        // i is unsigned, so zero must be tested before the decrement; a loop condition of i >= 0
        // would hold for good.
        if (i == 0)
            return npos;
    }
}

std::size_t CString::rfind(char const* s, std::size_t pos) const { return rfind(s, pos, std::strlen(s)); }

std::size_t CString::rfind(char c, std::size_t pos) const { return rfind(&c, pos, 1); }

std::size_t CString::rfind(CString const& s, std::size_t pos) const { return rfind(s.data(), pos, s.size()); }

std::size_t CString::find_first_of(char const* set, std::size_t pos, std::size_t n) const
{
    std::size_t const length = lengthOf(m_internal);
    if (n == 0)
        return npos;
    char const* const here = chars(m_internal);
    for (std::size_t i = pos; i < length; ++i)
        if (inSet(here[i], set, n))
            return i;
    return npos;
}

std::size_t CString::find_first_of(char const* set, std::size_t pos) const
{
    return find_first_of(set, pos, std::strlen(set));
}

std::size_t CString::find_first_of(char c, std::size_t pos) const { return find_first_of(&c, pos, 1); }

std::size_t CString::find_first_of(CString const& set, std::size_t pos) const
{
    return find_first_of(set.data(), pos, set.size());
}

std::size_t CString::find_last_of(char const* set, std::size_t pos, std::size_t n) const
{
    std::size_t const length = lengthOf(m_internal);
    // An empty string has to leave here, since length - 1 below would wrap to a huge index.
    if (length == 0 || n == 0)
        return npos;
    char const* const here = chars(m_internal);
    for (std::size_t i = pos < length - 1 ? pos : length - 1;; --i) {
        if (inSet(here[i], set, n))
            return i;
        if (i == 0)
            return npos;
    }
}

std::size_t CString::find_last_of(char const* set, std::size_t pos) const
{
    return find_last_of(set, pos, std::strlen(set));
}

std::size_t CString::find_last_of(char c, std::size_t pos) const { return find_last_of(&c, pos, 1); }

std::size_t CString::find_last_of(CString const& set, std::size_t pos) const
{
    return find_last_of(set.data(), pos, set.size());
}

// --- substring, comparison, operators ---------------------------------------------

CString CString::substr(std::size_t pos, std::size_t n) const
{
    std::size_t const length = lengthOf(m_internal);
    if (pos > length)
        outOfRange();
    char const* const from = chars(m_internal) + pos;
    std::size_t const count = clip(n, length, pos);
    // The result ends at the first zero byte in the range: five characters "ab", zero, "cd" taken
    // whole give "ab".
    char const* const zero = static_cast<char const*>(std::memchr(from, 0, count));
    return CString(from, zero != nullptr ? static_cast<std::size_t>(zero - from) : count);
}

int CString::compare(std::size_t pos, std::size_t n, char const* s, std::size_t slen) const
{
    std::size_t const length = lengthOf(m_internal);
    if (pos > length)
        outOfRange();
    // Only this string's range is clipped; all slen bytes of s take part, so a range shorter than
    // s can match its beginning and still compare as less.
    return compareBytes(chars(m_internal) + pos, clip(n, length, pos), s, slen);
}

int CString::compare(std::size_t pos, std::size_t n, char const* s) const { return compare(pos, n, s, std::strlen(s)); }

int CString::compare(std::size_t pos, std::size_t n, CString const& s) const
{
    return compare(pos, n, s.data(), s.size());
}

int CString::compare(std::size_t pos, std::size_t n, CString const& str, std::size_t pos2) const
{
    VEDOV_ASSERT(pos2 <= str.size());
    return compare(pos, n, str.c_str() + pos2);
}

int CString::compare(char const* s) const { return compare(0, npos, s); }

int CString::compare(CString const& s) const { return compare(0, npos, s.c_str()); }

CString CString::operator+(CString const& s) const
{
    CString result;
    // Reserving the sum once spares the two appends a reallocation: 20 and 20 characters get one
    // block of 40, while a sum up to 31 stays inline.
    result.reserve(size() + s.size());
    result.append(*this);
    result.append(s);
    return result;
}

CString CString::operator+(char const* s) const
{
    std::size_t const n = std::strlen(s);
    CString result;
    result.reserve(size() + n);
    result.append(*this);
    result.append(s, n);
    return result;
}

// The operators all come down to compare, so equality and order change together when it changes.
bool CString::operator==(CString const& s) const { return compare(s) == 0; }
bool CString::operator!=(CString const& s) const { return !(*this == s); }
bool CString::operator<(CString const& s) const { return compare(s) < 0; }
bool CString::operator>(CString const& s) const { return s < *this; }
bool CString::operator<=(CString const& s) const { return !(*this > s); }
bool CString::operator>=(CString const& s) const { return !(*this < s); }
bool CString::operator==(char const* s) const { return compare(s) == 0; }
bool CString::operator!=(char const* s) const { return !(*this == s); }
bool CString::operator<(char const* s) const { return compare(s) < 0; }
bool CString::operator>(char const* s) const { return compare(s) > 0; }
bool CString::operator<=(char const* s) const { return !(*this > s); }
bool CString::operator>=(char const* s) const { return !(*this < s); }

}  // namespace Vedov
}  // namespace Corvane
