/*
 * Declares a cursor over one held text. Scans, searches, tests and replacements all work on the
 * same text and position, so the result of a call depends on the calls before it: a search decides
 * where the next test or replacement applies. The class itself holds a single pointer, and all
 * parsing state is reached through it.
 */
#pragma once

// Reads and edits line-oriented protocol text in place: a private copy of
// the text and a current position; scans consume from the position,
// searches move it, tests compare at it, replacements rewrite the text.
// Operations whose names end in Case ignore the case of letters.

#include "Netkit/Config.h"

namespace Corvane {
namespace Netkit {

class CStrParser {
public:
    CStrParser();
    // Being explicit, this keeps a plain string from silently turning into a temporary parser
    // where a parser is expected.
    explicit CStrParser(char const* text);
    CStrParser(char const* text, unsigned int length);
    ~CStrParser();
    // A member-wise copy would leave two objects holding the same raw m_internal pointer, so
    // copying is ruled out.
    CStrParser(CStrParser const&) = delete;
    CStrParser& operator=(CStrParser const&) = delete;

    int Attach(char const* text);
    int Attach(char const* text, unsigned int length);
    int Append(char const* text);
    char const* GetString();
    int GetStringLen();
    int GetCurOffset();
    int GetStatus();
    void ResetAll();
    void ResetToLineHead();
    int LocateOffset(int offset);

    char GetCurChar();
    char CheckPrevChar();
    int GetLineNum();
    unsigned int GetCurLinelength();

    int Compare(char const* s);
    int CompareCase(char const* s);
    int Expect(char c);
    int ExpectEOL();

    int ConsumeWhitespace();
    int ConsumeWhitespaceInLine();
    int ConsumeWord(char* out, unsigned int outSize);
    int ConsumeLength(unsigned int n, char* out, unsigned int outSize);
    int ConsumeSentence(char const* delimiters, char* out, unsigned int outSize);
    int ConsumeUntil(char c);
    // The argument type picks the overload: ':' selects the single-character form and an unsigned
    // char array the map form, while a string literal matches neither.
    int ConsumeUntil(unsigned char const* stopMap);
    int ConsumeUntilinLine(char c);
    int ConsumeUntilinLine(unsigned char const* stopMap);
    int ConsumeUntilDigit();
    int ConsumeUntilHexDigit();
    int ConsumeUntilNextLine();
    int GetThru(char c);
    int GetThruEOL();

    // The result type has no spare value to mark a failed read, so the returned number alone
    // cannot prove that one was read.
    Vedov::Int64 ConsumeInt64();
    int ConsumeInt32();
    short ConsumeInt16();
    Vedov::UInt64 ConsumeUint64();
    unsigned int ConsumeUint32();
    unsigned short ConsumeUint16();
    double ConsumeDouble();
    float ConsumeFloat();
    unsigned int ConsumeHexUint32();
    // family receives 4, 6 or -1; the result is the length of out or -1.
    int ConsumeIpAddr(char* out, unsigned int outSize, int* family);

    int LocateString(char const* s);
    int LocateStringCase(char const* s);
    int LocateStringInLine(char const* s);
    int LocateStringInLineCase(char const* s);
    // Static, so it works on the caller's buffer and cannot move a parser's position.
    static unsigned char* MemMem(unsigned char* data, int dataLen, unsigned char* pattern, int patternLen);
    static unsigned char* MemMemCase(unsigned char* data, int dataLen, unsigned char* pattern, int patternLen);
    int GetLineNumWithHead(char const* head);
    int GetLineWithHead(char const* head, char* out, unsigned int outSize);

    // The parameter is not const, so a string literal cannot be passed directly.
    int ReplaceLength(int n, char* s);
    int ReplaceIpAddr(char* s);
    int ReplaceInt64(Vedov::Int64 v);
    int ReplaceInt32(int v);
    int ReplaceInt16(short v);
    int ReplaceUint64(Vedov::UInt64 v);
    int ReplaceUint32(unsigned int v);
    int ReplaceUint16(unsigned short v);
    int ReplaceDouble(double v);
    int ReplaceFloat(float v);

private:
    int GetCurLineTail();
    int GetCurLineHead();
    int LocateString(char const* s, int from, int to);
    int LocateStringCase(char const* s, int from, int to);
    int GetDigitalEnd(int start, int end);
    int ReplaceInPlace(int begin, int end, char* s);
    int replaceNumber(char const* formatted);

    // Only declared here, so its fields can change without recompiling the users of this header.
    struct Internal;
    Internal* m_internal;
};

}  // namespace Netkit
}  // namespace Corvane
