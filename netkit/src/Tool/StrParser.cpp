/*
 * Parses and edits a private copy of a text through a cursor. Attach copies the text in, the
 * Consume, Expect and Locate methods test or move the position, and the Replace methods change the
 * copy. Searches that fail mostly return -1 and leave the position alone, while the number readers
 * report through the status, because their return value may be a genuine number. Address parsing
 * goes through scanAddr, and number reading and replacing share GetDigitalEnd to find where a
 * number stops.
 */
#include "Netkit/StrParser.h"

#include "Netkit/SockAddr.h"
#include "Vedov/SystemCall.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

namespace Corvane {
namespace Netkit {

struct CStrParser::Internal {
    // Owned, allocated with calloc or realloc and released with free; null until a text is
    // attached or appended.
    char* text = nullptr;
    int length = 0;
    // Index of the next character to read; equal to length when everything is read.
    int position = 0;
    // 0 after success, -1 after a failed Attach or number read.
    int status = 0;
};

namespace {
// Zero bytes kept behind the text, so that it also ends like a C string.
int const kSpare = 10;

// Visible ASCII; space, control characters and bytes above 126 end a word.
bool isWordChar(unsigned char c) { return c >= 33 && c <= 126; }
bool isHex(unsigned char c) { return std::isxdigit(c) != 0; }
bool isAddrChar(unsigned char c) { return isHex(c) || c == ':' || c == '.' || c == '%'; }

// Copies count characters into out cut to outSize - 1 and terminated.
void copyOut(char const* from, int count, char* out, unsigned int outSize)
{
    if (out == nullptr || outSize == 0)
        return;
    unsigned int n = count < 0 ? 0u : static_cast<unsigned int>(count);
    if (n > outSize - 1)
        n = outSize - 1;
    std::memcpy(out, from, n);
    out[n] = '\0';
}

// Gives 0 for equal text and otherwise the difference of the first unlike pair in lower case. It
// ends early at a common zero byte.
int compareNoCase(char const* a, char const* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        int x = std::tolower(static_cast<unsigned char>(a[i]));
        int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x - y;
        if (x == 0)
            return 0;
    }
    return 0;
}

// Tries each start in turn and returns the first full match. Lengths are explicit, so zero bytes
// in the data are compared like others. An empty pattern finds nothing.
unsigned char* memSearch(unsigned char* data, int dataLen, unsigned char const* pattern, int patternLen,
                         bool ignoreCase)
{
    if (data == nullptr || pattern == nullptr || dataLen < 1 || patternLen < 1 || patternLen > dataLen)
        return nullptr;
    // The last start tried is dataLen - patternLen, which keeps data[i + j] inside the data.
    for (int i = 0; i + patternLen <= dataLen; ++i) {
        int j = 0;
        for (; j < patternLen; ++j) {
            unsigned char a = data[i + j];
            unsigned char b = pattern[j];
            if (ignoreCase ? std::toupper(a) != std::toupper(b) : a != b)
                break;
        }
        if (j == patternLen)
            return data + i;
    }
    return nullptr;
}

// Where an address lies in the text and where a scan of it ends.
struct AddrScan {
    int begin;  // first character of the address text
    int end;    // one past its last character
    int next;   // position after the scan
};

// Reads one decimal component of a dotted quad; false when none is there.
bool readComponent(char const* text, int length, int& i, long& value)
{
    if (i >= length || !std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
    value = 0;
    while (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Saturate far beyond any octet instead of overflowing.
        if (value < 100000000L)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    return true;
}

// Tries four forms in order: dotted quad, bracketed address, bare address with a colon, and host
// name up to a colon. The quad has to come first, because the third form would swallow the port
// after a quad and its colon. The out buffer gets the address text, while scan tells where it
// stood in the source.
int scanAddr(char const* text, int length, int pos, char* out, unsigned int outSize, AddrScan& scan)
{
    if (out == nullptr || outSize < 7 || pos >= length)
        return -1;
    std::memset(out, 0, outSize);
    // Four decimal numbers separated by full stops.
    {
        int i = pos;
        long parts[4];
        bool quad = true;
        for (int k = 0; k < 4 && quad; ++k) {
            if (k > 0) {
                if (i < length && text[i] == '.')
                    ++i;
                else
                    quad = false;
            }
            if (quad && !readComponent(text, length, i, parts[k]))
                quad = false;
        }
        if (quad) {
            // Four numbers of at most nine digits and three full stops take 39 characters.
            char buf[64];
            // Printing the numbers again drops leading zeros, so 010 becomes 10. The range of an
            // octet is not checked here.
            std::snprintf(buf, sizeof buf, "%ld.%ld.%ld.%ld", parts[0], parts[1], parts[2], parts[3]);
            copyOut(buf, static_cast<int>(std::strlen(buf)), out, outSize);
            int j = pos;
            // Measured in the source and not from buf, whose text may be shorter.
            while (j < length && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.'))
                ++j;
            scan = AddrScan{pos, j, j};
            return 0;
        }
    }
    if (text[pos] == '[') {
        int j = pos + 1;
        while (j < length && isAddrChar(static_cast<unsigned char>(text[j])))
            ++j;
        if (j >= length || text[j] != ']')
            return -1;
        copyOut(text + pos + 1, j - pos - 1, out, outSize);
        // The address lies between the brackets, but the scan goes on behind the closing one.
        scan = AddrScan{pos + 1, j, j + 1};
        return 0;
    }
    int j = pos;
    while (j < length && isAddrChar(static_cast<unsigned char>(text[j])))
        ++j;
    copyOut(text + pos, j - pos, out, outSize);
    // Without a colon the run may be just the start of a host name: cafe.local gives cafe. at this
    // point, and the loop below then takes the whole name.
    if (std::strchr(out, ':') != nullptr) {
        scan = AddrScan{pos, j, j};
        return 0;
    }
    j = pos;
    while (j < length && text[j] != ':' && isWordChar(static_cast<unsigned char>(text[j])))
        ++j;
    if (j == pos)
        return -1;
    // Wipes what the attempt above left behind.
    std::memset(out, 0, outSize);
    copyOut(text + pos, j - pos, out, outSize);
    scan = AddrScan{pos, j, j};
    return 0;
}
}  // namespace

CStrParser::CStrParser() : m_internal(new Internal()) {}

// A constructor cannot return the result of Attach; GetStatus tells whether it worked.
CStrParser::CStrParser(char const* text) : m_internal(new Internal()) { Attach(text); }

CStrParser::CStrParser(char const* text, unsigned int length) : m_internal(new Internal()) { Attach(text, length); }

CStrParser::~CStrParser()
{
    std::free(m_internal->text);
    delete m_internal;
}

int CStrParser::Attach(char const* text)
{
    VEDOV_ASSERT(text != nullptr);
    return Attach(text, static_cast<unsigned int>(std::strlen(text)));
}

// Replaces the old text and starts again at position 0. The old copy is freed first, so text must
// not point into this parser's own buffer. After a failure the parser is empty with status -1.
int CStrParser::Attach(char const* text, unsigned int length)
{
    VEDOV_ASSERT(text != nullptr);
    Internal& s = *m_internal;
    std::free(s.text);
    s.text = nullptr;
    s.length = 0;
    s.position = 0;
    s.status = 0;
    // Lengths beyond what an int position can address are refused.
    if (length > 0x7FFFFFF0u) {
        s.status = -1;
        return -1;
    }
    s.text = static_cast<char*>(std::calloc(static_cast<size_t>(length) + kSpare, 1));
    if (s.text == nullptr) {
        s.status = -1;
        return -1;
    }
    std::memcpy(s.text, text, length);
    s.length = static_cast<int>(length);
    return 0;
}

// Returns the new length, or -1 with the old text intact. The position stays, so a parser that had
// reached the end can read on. Pointers from GetString may be stale afterwards, and text must not
// be one of them.
int CStrParser::Append(char const* text)
{
    if (text == nullptr)
        return -1;
    Internal& s = *m_internal;
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(0x7FFFFFF0 - s.length))
        return -1;
    // With no text yet, realloc acts as malloc.
    char* grown = static_cast<char*>(std::realloc(s.text, static_cast<size_t>(s.length) + n + kSpare));
    if (grown == nullptr)
        return -1;
    std::memcpy(grown + s.length, text, n);
    s.length += static_cast<int>(n);
    // The grown area is not zeroed by realloc, so the terminator has to be written again.
    std::memset(grown + s.length, 0, kSpare);
    s.text = grown;
    return s.length;
}

char const* CStrParser::GetString() { return m_internal->text; }
int CStrParser::GetStringLen() { return m_internal->length; }
int CStrParser::GetCurOffset() { return m_internal->position; }
int CStrParser::GetStatus() { return m_internal->status; }

void CStrParser::ResetAll()
{
    m_internal->position = 0;
    m_internal->status = 0;
}

void CStrParser::ResetToLineHead() { m_internal->position = GetCurLineHead(); }

// Clamps to an existing character: in a text of 5 characters, offset 9 gives 4. The end position
// itself cannot be set this way.
int CStrParser::LocateOffset(int offset)
{
    Internal& s = *m_internal;
    if (s.length == 0)
        s.position = 0;
    else
        s.position = offset < 0 ? 0 : (offset > s.length - 1 ? s.length - 1 : offset);
    return s.position;
}

char CStrParser::GetCurChar()
{
    Internal& s = *m_internal;
    return s.position < s.length ? s.text[s.position] : '\0';
}

char CStrParser::CheckPrevChar()
{
    Internal& s = *m_internal;
    return s.position > 0 && s.position <= s.length ? s.text[s.position - 1] : '\0';
}

// Counts line feeds, so a last line without one is not included.
int CStrParser::GetLineNum()
{
    Internal& s = *m_internal;
    int n = 0;
    for (int i = 0; i < s.length; ++i)
        if (s.text[i] == '\n')
            ++n;
    return n;
}

// Index of the line feed that ends the current line, or of the last character when none follows.
// An empty text gives -1.
int CStrParser::GetCurLineTail()
{
    Internal& s = *m_internal;
    for (int i = s.position; i < s.length; ++i)
        if (s.text[i] == '\n')
            return i;
    return s.length - 1;
}

// Searches backwards for the line feed before the position. In "ab\ncd", position 4 gives 3 and
// position 2, the line feed itself, gives 0.
int CStrParser::GetCurLineHead()
{
    Internal& s = *m_internal;
    if (s.position == 0 || s.length == 0)
        return 0;
    int start = s.position < s.length ? s.position : s.length;
    // A line feed belongs to the line it ends, so the search must start before it.
    if (start < s.length && s.text[start] == '\n')
        --start;
    for (int i = start; i >= 0; --i)
        if (i < s.length && s.text[i] == '\n')
            return i + 1;
    return 0;
}

// Counts the whole line from its head, wherever the position is in it, without LF or CRLF. A CR is
// dropped only when a line feed follows.
unsigned int CStrParser::GetCurLinelength()
{
    Internal& s = *m_internal;
    int head = GetCurLineHead();
    int end = head;
    while (end < s.length && s.text[end] != '\n')
        ++end;
    int len = end - head;
    if (end < s.length && len > 0 && s.text[end - 1] == '\r')
        --len;
    return static_cast<unsigned int>(len);
}

// Only 0 has a clear meaning: -1 can stand for a text that is too short as well as for an
// ordering. The position does not move.
int CStrParser::Compare(char const* str)
{
    Internal& s = *m_internal;
    if (str == nullptr)
        return -1;
    size_t n = std::strlen(str);
    if (static_cast<size_t>(s.length - s.position) < n)
        return -1;
    return std::strncmp(s.text + s.position, str, n);
}

int CStrParser::CompareCase(char const* str)
{
    Internal& s = *m_internal;
    if (str == nullptr)
        return -1;
    size_t n = std::strlen(str);
    if (static_cast<size_t>(s.length - s.position) < n)
        return -1;
    return compareNoCase(s.text + s.position, str, n);
}

// Returns the position after the character, so success is at least 1.
int CStrParser::Expect(char c)
{
    Internal& s = *m_internal;
    if (s.position >= s.length || s.text[s.position] != c)
        return -1;
    return ++s.position;
}

// Accepts LF or CRLF. A CR followed by some other character does not count, and the position goes
// back to it.
int CStrParser::ExpectEOL()
{
    Internal& s = *m_internal;
    if (s.position >= s.length)
        return -1;
    int saved = s.position;
    if (s.text[s.position] == '\r')
        ++s.position;
    if (s.position >= s.length)
        return -1;
    if (s.text[s.position] == '\n')
        return ++s.position;
    s.position = saved;
    return -1;
}

int CStrParser::ConsumeWhitespace()
{
    Internal& s = *m_internal;
    int start = s.position;
    while (s.position < s.length && std::isspace(static_cast<unsigned char>(s.text[s.position])))
        ++s.position;
    return s.position - start;
}

int CStrParser::ConsumeWhitespaceInLine()
{
    Internal& s = *m_internal;
    // Taken before moving, since it depends on the position; it keeps the loop within the starting
    // line.
    int tail = GetCurLineTail();
    int start = s.position;
    while (s.position <= tail && s.position < s.length &&
           std::isspace(static_cast<unsigned char>(s.text[s.position]))) {
        // Leaves a CRLF unread, so that ExpectEOL can still match it.
        if (s.text[s.position] == '\r' && s.position + 1 < s.length && s.text[s.position + 1] == '\n')
            break;
        ++s.position;
    }
    return s.position - start;
}

// Returns the full length of the word even when out is too small and got only its start. A null
// out just skips the word.
int CStrParser::ConsumeWord(char* out, unsigned int outSize)
{
    Internal& s = *m_internal;
    int start = s.position;
    while (s.position < s.length && isWordChar(static_cast<unsigned char>(s.text[s.position])))
        ++s.position;
    copyOut(s.text + start, s.position - start, out, outSize);
    return s.position - start;
}

// Takes what is left when fewer than n characters remain, so the result may be below n.
int CStrParser::ConsumeLength(unsigned int n, char* out, unsigned int outSize)
{
    Internal& s = *m_internal;
    int start = s.position;
    unsigned int left = static_cast<unsigned int>(s.length - s.position);
    s.position += static_cast<int>(n < left ? n : left);
    copyOut(s.text + start, s.position - start, out, outSize);
    return s.position - start;
}

// Reads up to one of the delimiters and steps over it without counting it: "a,b" with a comma
// gives "a", returns 1 and leaves the position at 2. With no delimiter the rest is taken. When the
// count is 0, out is not written.
int CStrParser::ConsumeSentence(char const* delimiters, char* out, unsigned int outSize)
{
    Internal& s = *m_internal;
    if (delimiters == nullptr)
        return -1;
    int start = s.position;
    int i = start;
    // For a zero byte strchr would find the terminator of delimiters, so zero bytes in the text
    // are passed over explicitly.
    while (i < s.length && (s.text[i] == '\0' || std::strchr(delimiters, s.text[i]) == nullptr))
        ++i;
    int count = i - start;
    s.position = i < s.length ? i + 1 : s.length;
    if (count >= 1)
        copyOut(s.text + start, count, out, outSize);
    return count;
}

// Stops on the character and not behind it, and returns how many were skipped; 0 means that it is
// already there.
int CStrParser::ConsumeUntil(char c)
{
    Internal& s = *m_internal;
    for (int i = s.position; i < s.length; ++i) {
        if (s.text[i] == c) {
            int count = i - s.position;
            s.position = i;
            return count;
        }
    }
    return -1;
}

// The map is indexed by byte value and needs 256 entries; a nonzero entry stops the scan.
int CStrParser::ConsumeUntil(unsigned char const* stopMap)
{
    Internal& s = *m_internal;
    if (stopMap == nullptr)
        return -1;
    for (int i = s.position; i < s.length; ++i) {
        if (stopMap[static_cast<unsigned char>(s.text[i])] != 0) {
            int count = i - s.position;
            s.position = i;
            return count;
        }
    }
    return -1;
}

int CStrParser::ConsumeUntilinLine(char c)
{
    Internal& s = *m_internal;
    for (int i = s.position; i < s.length; ++i) {
        // Tested before the line feed, so that a search for the line feed itself succeeds.
        if (s.text[i] == c) {
            int count = i - s.position;
            s.position = i;
            return count;
        }
        if (s.text[i] == '\n')
            return -1;
    }
    return -1;
}

// Unlike the variant for one character, this also stops at a line feed and returns the count. The
// caller has to look at the current character to tell the two cases apart.
int CStrParser::ConsumeUntilinLine(unsigned char const* stopMap)
{
    Internal& s = *m_internal;
    if (stopMap == nullptr)
        return -1;
    for (int i = s.position; i < s.length; ++i) {
        if (stopMap[static_cast<unsigned char>(s.text[i])] != 0 || s.text[i] == '\n') {
            int count = i - s.position;
            s.position = i;
            return count;
        }
    }
    return -1;
}

int CStrParser::ConsumeUntilDigit()
{
    Internal& s = *m_internal;
    for (int i = s.position; i < s.length; ++i) {
        if (std::isdigit(static_cast<unsigned char>(s.text[i]))) {
            int count = i - s.position;
            s.position = i;
            return count;
        }
    }
    return -1;
}

int CStrParser::ConsumeUntilHexDigit()
{
    Internal& s = *m_internal;
    for (int i = s.position; i < s.length; ++i) {
        if (isHex(static_cast<unsigned char>(s.text[i]))) {
            int count = i - s.position;
            s.position = i;
            return count;
        }
    }
    return -1;
}

// From the start of "ab\ncd" it returns 3 and stands on c. For "ab\n" it returns 2 and stays on
// the line feed; a further call then returns 0, so a loop has to end on 0 as well as on -1.
int CStrParser::ConsumeUntilNextLine()
{
    Internal& s = *m_internal;
    int count = ConsumeUntil('\n');
    if (count < 0)
        return -1;
    // A closing line feed is kept under the position, like GetThru does;
    // the count is then the characters before it.
    if (s.position == s.length - 1)
        return count;
    ++s.position;
    return count + 1;
}

// Counts the found character too, unless it is the last of the text; then the position stays on it
// and it is left out of the count.
int CStrParser::GetThru(char c)
{
    Internal& s = *m_internal;
    for (int i = s.position; i < s.length; ++i) {
        if (s.text[i] == c) {
            int start = s.position;
            if (i == s.length - 1) {
                s.position = i;
                return i - start;
            }
            s.position = i + 1;
            return s.position - start;
        }
    }
    return -1;
}

int CStrParser::GetThruEOL() { return GetThru('\n'); }

// Returns the index of the last digit of a number at start, with end inclusive. A minus sign may
// lead and one full stop may follow a digit, so "-12.5x" gives 4. A trailing full stop is left
// out: "7." gives 0. Leading blanks or a plus sign give -1.
int CStrParser::GetDigitalEnd(int start, int end)
{
    Internal& s = *m_internal;
    if (start < 0 || start > end || end >= s.length)
        return -1;
    int i = start;
    if (s.text[i] == '-')
        ++i;
    bool digit = false;
    bool dot = false;
    int last = -1;
    while (i <= end) {
        char c = s.text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = true;
            last = i;
        } else if (c == '.' && !dot && digit) {
            dot = true;
        } else {
            break;
        }
        ++i;
    }
    return digit ? last : -1;
}

// The status separates a real -1 from a failure. In "12.5" the whole number is consumed, though
// strtoll yields 12. Values outside the range are clamped by strtoll and count as success.
Vedov::Int64 CStrParser::ConsumeInt64()
{
    Internal& s = *m_internal;
    s.status = -1;
    int e = GetDigitalEnd(s.position, s.length - 1);
    if (e < 0)
        return -1;
    // The copy ends at the number, so the conversion cannot read beyond what GetDigitalEnd
    // accepted.
    std::string number(s.text + s.position, static_cast<size_t>(e - s.position + 1));
    char* stop = nullptr;
    long long v = std::strtoll(number.c_str(), &stop, 10);
    if (stop == number.c_str())
        return -1;
    s.status = 0;
    s.position = e + 1;
    return v;
}

// The status speaks for the 64-bit read only, not for whether the value fits the narrower type.
int CStrParser::ConsumeInt32() { return static_cast<int>(ConsumeInt64()); }
short CStrParser::ConsumeInt16() { return static_cast<short>(ConsumeInt64()); }

// Failure returns 0, so the status has to be checked to tell it from a real zero. A minus sign is
// accepted, and strtoull then negates in unsigned arithmetic: -1 gives the largest value.
Vedov::UInt64 CStrParser::ConsumeUint64()
{
    Internal& s = *m_internal;
    s.status = -1;
    int e = GetDigitalEnd(s.position, s.length - 1);
    if (e < 0)
        return 0;
    std::string number(s.text + s.position, static_cast<size_t>(e - s.position + 1));
    char* stop = nullptr;
    unsigned long long v = std::strtoull(number.c_str(), &stop, 10);
    if (stop == number.c_str())
        return 0;
    s.status = 0;
    s.position = e + 1;
    return v;
}

unsigned int CStrParser::ConsumeUint32() { return static_cast<unsigned int>(ConsumeUint64()); }
unsigned short CStrParser::ConsumeUint16() { return static_cast<unsigned short>(ConsumeUint64()); }

// Exponents are not part of a number here: "1.5e3" gives 1.5 and leaves the position on the e.
double CStrParser::ConsumeDouble()
{
    Internal& s = *m_internal;
    s.status = -1;
    int e = GetDigitalEnd(s.position, s.length - 1);
    if (e < 0)
        return -1.0;
    std::istringstream in(std::string(s.text + s.position, static_cast<size_t>(e - s.position + 1)));
    // Keeps the full stop as decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    double v = 0;
    if (!(in >> v))
        return -1.0;
    s.status = 0;
    s.position = e + 1;
    return v;
}

float CStrParser::ConsumeFloat() { return static_cast<float>(ConsumeDouble()); }

// Takes no prefix: "0x1F" gives 0 and stops at the x, while "1F" gives 1 * 16 + 15 = 31. Beyond
// eight digits only the low 32 bits remain. The status is -1 only at the end of the text; without
// a hex digit the result is 0 with status 0.
unsigned int CStrParser::ConsumeHexUint32()
{
    Internal& s = *m_internal;
    if (s.position >= s.length) {
        s.status = -1;
        return 0;
    }
    unsigned int v = 0;
    while (s.position < s.length && isHex(static_cast<unsigned char>(s.text[s.position]))) {
        char c = s.text[s.position];
        unsigned int digit = std::isdigit(static_cast<unsigned char>(c))
                                 ? static_cast<unsigned int>(c - '0')
                                 : static_cast<unsigned int>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        v = v * 16u + digit;
        ++s.position;
    }
    s.status = 0;
    return v;
}

// Writes the address or host name to out and returns the length of what was written. If asked for,
// family becomes 4 or 6 when the matching SetIp accepts the text, and -1 otherwise, as a host name
// may cause.
int CStrParser::ConsumeIpAddr(char* out, unsigned int outSize, int* family)
{
    Internal& s = *m_internal;
    AddrScan scan;
    if (scanAddr(s.text, s.length, s.position, out, outSize, scan) != 0)
        return -1;
    s.position = scan.next;
    if (out[0] == '\0')
        return -1;
    if (family != nullptr) {
        CSockAddrIPv4 v4;
        CSockAddrIPv6 v6;
        if (v4.SetIp(out) == 0)
            *family = 4;
        else if (v6.SetIp(out) == 0)
            *family = 6;
        else
            *family = -1;
    }
    return static_cast<int>(std::strlen(out));
}

// Searches from inclusive to to exclusive and puts the position on the first character of the
// match. Repeating the search from there finds the same match, so the caller has to move on first.
int CStrParser::LocateString(char const* str, int from, int to)
{
    Internal& s = *m_internal;
    if (str == nullptr)
        return -1;
    int n = static_cast<int>(std::strlen(str));
    if (from < 0 || to > s.length || to - from < n || n == 0)
        return -1;
    unsigned char* hit = memSearch(reinterpret_cast<unsigned char*>(s.text + from), to - from,
                                   reinterpret_cast<unsigned char const*>(str), n, false);
    if (hit == nullptr)
        return -1;
    s.position = static_cast<int>(reinterpret_cast<char*>(hit) - s.text);
    return s.position;
}

int CStrParser::LocateStringCase(char const* str, int from, int to)
{
    Internal& s = *m_internal;
    if (str == nullptr)
        return -1;
    int n = static_cast<int>(std::strlen(str));
    if (from < 0 || to > s.length || to - from < n || n == 0)
        return -1;
    unsigned char* hit = memSearch(reinterpret_cast<unsigned char*>(s.text + from), to - from,
                                   reinterpret_cast<unsigned char const*>(str), n, true);
    if (hit == nullptr)
        return -1;
    s.position = static_cast<int>(reinterpret_cast<char*>(hit) - s.text);
    return s.position;
}

int CStrParser::LocateString(char const* str) { return LocateString(str, m_internal->position, m_internal->length); }

int CStrParser::LocateStringCase(char const* str)
{
    return LocateStringCase(str, m_internal->position, m_internal->length);
}

int CStrParser::LocateStringInLine(char const* str)
{
    // The tail is inclusive and the bound is not, hence the 1; a match may include the line feed.
    return LocateString(str, m_internal->position, GetCurLineTail() + 1);
}

int CStrParser::LocateStringInLineCase(char const* str)
{
    return LocateStringCase(str, m_internal->position, GetCurLineTail() + 1);
}

// Works on the caller's memory alone and leaves the attached text and position untouched.
unsigned char* CStrParser::MemMem(unsigned char* data, int dataLen, unsigned char* pattern, int patternLen)
{
    return memSearch(data, dataLen, pattern, patternLen, false);
}

unsigned char* CStrParser::MemMemCase(unsigned char* data, int dataLen, unsigned char* pattern, int patternLen)
{
    return memSearch(data, dataLen, pattern, patternLen, true);
}

namespace {
// Start of the first line a head search examines, or -1 when there is none.
int firstExaminedLine(char const* text, int length, int position)
{
    if (position == 0)
        return 0;
    // Starts one character back, so that a position already at a line start counts: in "ab\ncd",
    // position 3 finds the line feed at 2 and gives 3. From the middle of a line the search begins
    // with the next one. The result can equal length, which callers must check.
    for (int i = position - 1; i < length; ++i)
        if (text[i] == '\n')
            return i + 1;
    return -1;
}

int nextLine(char const* text, int length, int start)
{
    for (int i = start; i < length; ++i)
        if (text[i] == '\n')
            return i + 1;
    return -1;
}
}  // namespace

// Counts matching lines from the position on, with case respected, and does not move.
int CStrParser::GetLineNumWithHead(char const* head)
{
    Internal& s = *m_internal;
    if (head == nullptr)
        return -1;
    int n = static_cast<int>(std::strlen(head));
    int count = 0;
    for (int i = firstExaminedLine(s.text, s.length, s.position); i >= 0 && i < s.length;
         i = nextLine(s.text, s.length, i)) {
        // Later lines have even less text behind them, so none can match.
        if (s.length - i < n)
            break;
        if (std::strncmp(s.text + i, head, static_cast<size_t>(n)) == 0)
            ++count;
    }
    return count;
}

// Finds the next line that begins with head, copies it without its line end and moves past it. In
// "Host: a\r\nKey: b\r\n" the head "Key:" matches at 9; the line feed is at 16, the CR is dropped
// and 6 is returned. The result is the full length even when out is too small. Without out, a
// match returns 0 but the position still moves.
int CStrParser::GetLineWithHead(char const* head, char* out, unsigned int outSize)
{
    Internal& s = *m_internal;
    if (head == nullptr)
        return -1;
    int n = static_cast<int>(std::strlen(head));
    for (int i = firstExaminedLine(s.text, s.length, s.position); i >= 0 && i < s.length;
         i = nextLine(s.text, s.length, i)) {
        if (s.length - i < n)
            break;
        if (std::strncmp(s.text + i, head, static_cast<size_t>(n)) != 0)
            continue;
        int tail = i;
        while (tail < s.length && s.text[tail] != '\n')
            ++tail;
        int lineLen = tail - i;
        if (tail < s.length && lineLen > 0 && s.text[tail - 1] == '\r')
            --lineLen;
        if (tail >= s.length)
            tail = s.length - 1;
        // On the last line the position stays on the final character instead of going past the
        // end.
        s.position = tail < s.length - 1 ? tail + 1 : tail;
        if (out == nullptr || outSize == 0)
            return 0;
        copyOut(s.text + i, lineLen, out, outSize);
        return lineLen;
    }
    return -1;
}

// Replaces begin to end, both inclusive, and returns the length of str; end = begin - 1 inserts.
// Putting "25" over index 2 of "a=1\n" gives "a=25\n". The position is not adjusted, so a caller
// standing behind the stretch has to set it again. Growth moves the text to a new buffer, which
// makes earlier GetString pointers invalid.
int CStrParser::ReplaceInPlace(int begin, int end, char* str)
{
    Internal& s = *m_internal;
    if (begin < 0 || end >= s.length || str == nullptr || end < begin - 1)
        return -1;
    int n = static_cast<int>(std::strlen(str));
    int m = end - begin + 1;
    if (n == m) {
        std::memcpy(s.text + begin, str, static_cast<size_t>(n));
    } else if (n > m) {
        int newLength = s.length + n - m;
        // The 2 is room for the CRLF that may be added below.
        char* grown = static_cast<char*>(std::calloc(static_cast<size_t>(newLength) + 2 + kSpare, 1));
        if (grown == nullptr)
            return -1;
        std::memcpy(grown, s.text, static_cast<size_t>(begin));
        std::memcpy(grown + begin, str, static_cast<size_t>(n));
        std::memcpy(grown + begin + n, s.text + end + 1, static_cast<size_t>(s.length - end - 1));
        // A text that grows is closed with CRLF if it lacks a final line feed: "a=1" becomes
        // "a=25\r\n". The other two branches add nothing.
        if (newLength == 0 || grown[newLength - 1] != '\n') {
            grown[newLength++] = '\r';
            grown[newLength++] = '\n';
        }
        std::free(s.text);
        s.text = grown;
        s.length = newLength;
    } else {
        std::memcpy(s.text + begin, str, static_cast<size_t>(n));
        // Source and target overlap, so memcpy would not do here.
        std::memmove(s.text + begin + n, s.text + end + 1, static_cast<size_t>(s.length - end - 1));
        s.length -= m - n;
        s.text[s.length] = '\0';
    }
    return n;
}

// Overwrites n characters without changing the length of the text: "ab" over 4 leaves two spaces
// behind it, and a longer str is cut. A null str blanks the stretch. The position ends behind it.
int CStrParser::ReplaceLength(int n, char* str)
{
    Internal& s = *m_internal;
    char const* with = str != nullptr ? str : "";
    size_t withLen = std::strlen(with);
    int count = n < 0 ? 0 : n;
    if (count > s.length - s.position)
        count = s.length - s.position;
    for (int i = 0; i < count; ++i)
        s.text[s.position + i] = static_cast<size_t>(i) < withLen ? with[i] : ' ';
    s.position += count;
    return s.position;
}

// Brackets around the address stay, since the scan begins behind the opening one. The position
// does not move.
int CStrParser::ReplaceIpAddr(char* str)
{
    Internal& s = *m_internal;
    if (str == nullptr)
        return -1;
    char buf[128];
    AddrScan scan;
    if (scanAddr(s.text, s.length, s.position, buf, sizeof buf, scan) != 0 || buf[0] == '\0')
        return -1;
    // The whole address as written goes, also when its text was rewritten
    // shorter (leading zeros) or sat in brackets.
    return ReplaceInPlace(scan.begin, scan.end - 1, str);
}

// Replaces the number at the position, including a sign and fraction, so 7 over "12.5" leaves "7".
// The position stays at the start of the number, ready to read it back.
int CStrParser::replaceNumber(char const* formatted)
{
    Internal& s = *m_internal;
    int e = GetDigitalEnd(s.position, s.length - 1);
    if (e < 0)
        return -1;
    // The cast is harmless, because ReplaceInPlace only reads from str.
    return ReplaceInPlace(s.position, e, const_cast<char*>(formatted));
}

int CStrParser::ReplaceInt64(Vedov::Int64 v)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    return replaceNumber(buf);
}

int CStrParser::ReplaceInt32(int v) { return ReplaceInt64(v); }
int CStrParser::ReplaceInt16(short v) { return ReplaceInt64(v); }

int CStrParser::ReplaceUint64(Vedov::UInt64 v)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
    return replaceNumber(buf);
}

int CStrParser::ReplaceUint32(unsigned int v) { return ReplaceUint64(v); }
int CStrParser::ReplaceUint16(unsigned short v) { return ReplaceUint64(v); }

// Writes six decimals, so 1.5 becomes 1.500000.
int CStrParser::ReplaceDouble(double v)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%lf", v);
    return replaceNumber(buf);
}

int CStrParser::ReplaceFloat(float v)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
    return replaceNumber(buf);
}

}  // namespace Netkit
}  // namespace Corvane
