/*
 * Checks a text parser that holds a string and a current position, with calls that read, search,
 * compare and replace text, most of them starting at that position. Within a test the calls share
 * one parser, so an expected value often depends on where the call before it stopped, and the
 * lines cannot be reordered freely. Table rows each get a new parser instead. Return values differ
 * by call: some are counts, some are positions, and -1 usually means failure.
 */
#include "Netkit/StrParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Corvane::Netkit::CStrParser;

namespace {

// The string is built from pointer and length, not up to the first null byte, so a wrong length
// shows up in the comparison.
std::string text(CStrParser& p) { return std::string(p.GetString(), static_cast<size_t>(p.GetStringLen())); }

TEST(StrParser, AttachPositionAndLines)
{
    CStrParser p("abc");
    EXPECT_EQ(p.GetStringLen(), 3);
    EXPECT_EQ(p.GetCurChar(), 'a');
    EXPECT_EQ(p.CheckPrevChar(), '\0');
    // Offsets outside the text are clamped: 99 lands on the last character at 2, and -5 lands on
    // 0.
    EXPECT_EQ(p.LocateOffset(99), 2);
    EXPECT_EQ(p.CheckPrevChar(), 'b');
    EXPECT_EQ(p.LocateOffset(-5), 0);
    // Append returns the new total length, 3 + 6 = 9, and leaves the position at 0.
    EXPECT_EQ(p.Append("\r\ndef\n"), 9);
    EXPECT_EQ(p.GetString()[9], '\0');
    // The last line feed ends the second line and does not begin a third. Line lengths leave out
    // the line end and cover the whole line, even when the position is in its middle.
    EXPECT_EQ(p.GetLineNum(), 2);
    EXPECT_EQ(p.GetCurLinelength(), 3u);
    p.LocateOffset(6);
    EXPECT_EQ(p.GetCurLinelength(), 3u);
    p.ResetToLineHead();
    EXPECT_EQ(p.GetCurOffset(), 5);
    EXPECT_EQ(p.Append(nullptr), -1);

    CStrParser empty;
    EXPECT_EQ(empty.GetCurChar(), '\0');
    EXPECT_EQ(empty.LocateOffset(3), 0);
    // With an explicit length a null byte is ordinary text, and the search goes on past it.
    CStrParser withNul("a\0b", 3);
    EXPECT_EQ(withNul.GetStringLen(), 3);
    EXPECT_EQ(withNul.LocateString("b"), 2);
}

TEST(StrParser, Numbers)
{
    CStrParser p("12 34");
    EXPECT_EQ(p.ConsumeInt32(), 12);
    EXPECT_EQ(p.GetStatus(), 0);
    EXPECT_EQ(p.GetCurOffset(), 2);
    EXPECT_EQ(p.ConsumeWhitespace(), 1);
    EXPECT_EQ(p.ConsumeInt32(), 34);
    EXPECT_EQ(p.GetCurOffset(), 5);
    // The value -1 could also be a parsed number, so only GetStatus tells a failure from a result.
    EXPECT_EQ(p.ConsumeInt32(), -1);  // at the end
    EXPECT_EQ(p.GetStatus(), -1);

    CStrParser x("x");
    EXPECT_EQ(x.ConsumeInt64(), -1);
    EXPECT_EQ(x.GetStatus(), -1);
    EXPECT_EQ(x.ConsumeUint64(), 0u);
    EXPECT_EQ(x.GetStatus(), -1);
    // Unlike the decimal calls, the hex call treats a missing digit as 0 with a good status.
    EXPECT_EQ(x.ConsumeHexUint32(), 0u);
    EXPECT_EQ(x.GetStatus(), 0);
    EXPECT_EQ(x.GetCurOffset(), 0);

    CStrParser hex("ff7G");
    EXPECT_EQ(hex.ConsumeHexUint32(), 0xFF7u);
    EXPECT_EQ(hex.GetCurChar(), 'G');

    struct Case {
        char const* text;
        long long i64;
        unsigned long long u64;
        double d;
        int end;  // position after the number
    } const cases[] = {
        {"-12.5x", -12, 18446744073709551604ull, -12.5, 5},
        {"7.", 7, 7, 7.0, 1},
        {"1.5", 1, 1, 1.5, 3},
        {"99999999999999999999", 9223372036854775807ll, 18446744073709551615ull, 1e20, 20},
    };
    // Integer reads move past the fraction too: "-12.5x" gives -12 and ends at 5, before the x. As
    // unsigned it wraps to 2^64 - 12. In "7." no digit follows the dot, so the dot is left unread
    // and the end is 1. Twenty nines are held at the largest value of the type.
    for (auto const& c : cases) {
        CStrParser a(c.text);
        EXPECT_EQ(a.ConsumeInt64(), c.i64) << c.text;
        EXPECT_EQ(a.GetCurOffset(), c.end) << c.text;
        CStrParser b(c.text);
        EXPECT_EQ(b.ConsumeUint64(), c.u64) << c.text;
        EXPECT_EQ(b.GetCurOffset(), c.end) << c.text;
        CStrParser d(c.text);
        EXPECT_DOUBLE_EQ(d.ConsumeDouble(), c.d) << c.text;
    }
    CStrParser minus("-");
    // A lone minus sign is no number: the result is -1.0 and the position stays.
    EXPECT_EQ(minus.ConsumeDouble(), -1.0);
    EXPECT_EQ(minus.GetCurOffset(), 0);
}

TEST(StrParser, TestsAtThePosition)
{
    CStrParser p("host: x");
    // The comparisons cover only the length of the argument and do not move the position, so
    // several can be made on the same spot.
    EXPECT_EQ(p.CompareCase("HOST"), 0);
    EXPECT_NE(p.Compare("HOST"), 0);
    EXPECT_EQ(p.Compare("host"), 0);
    EXPECT_EQ(p.Compare("host: x and more"), -1);
    EXPECT_EQ(p.Expect('h'), 1);
    // The first Expect moved on to the o, so the same character no longer matches.
    EXPECT_EQ(p.Expect('h'), -1);

    CStrParser eol("a\r\nb\rc\r");
    eol.LocateOffset(1);
    // The return value 3 is the position after the line end, not the two characters passed.
    EXPECT_EQ(eol.ExpectEOL(), 3);
    eol.LocateOffset(4);
    EXPECT_EQ(eol.ExpectEOL(), -1);  // carriage return without line feed
    EXPECT_EQ(eol.GetCurOffset(), 4);
    eol.LocateOffset(6);
    EXPECT_EQ(eol.ExpectEOL(), -1);  // text ends after the carriage return
    EXPECT_EQ(eol.GetCurOffset(), 7);
}

TEST(StrParser, Consuming)
{
    CStrParser p("  GET /index\t \r\nnext");
    EXPECT_EQ(p.ConsumeWhitespaceInLine(), 2);
    char word[4];
    EXPECT_EQ(p.ConsumeWord(word, sizeof word), 3);
    EXPECT_STREQ(word, "GET");
    EXPECT_EQ(p.ConsumeWhitespace(), 1);
    char cut[4];
    // The buffer keeps three characters and the terminator, but the whole word is passed and
    // counted: 6 for "/index".
    EXPECT_EQ(p.ConsumeWord(cut, sizeof cut), 6);
    EXPECT_STREQ(cut, "/in");
    EXPECT_EQ(p.ConsumeWhitespaceInLine(), 2);  // stops before \r\n
    EXPECT_EQ(p.GetCurChar(), '\r');
    EXPECT_EQ(p.ConsumeUntilNextLine(), 2);
    EXPECT_EQ(p.GetCurChar(), 'n');
    EXPECT_EQ(p.ConsumeUntilNextLine(), -1);

    CStrParser s("key=value;rest");
    char out[16];
    EXPECT_EQ(s.ConsumeSentence("=;", out, sizeof out), 3);
    EXPECT_STREQ(out, "key");
    // The first call also stepped over the equals sign without counting it. Otherwise this call
    // would begin with that sign and return 6.
    EXPECT_EQ(s.ConsumeSentence(";", out, sizeof out), 5);
    EXPECT_STREQ(out, "value");
    EXPECT_EQ(s.ConsumeSentence(";", out, sizeof out), 4);
    EXPECT_EQ(s.GetCurOffset(), 14);
    EXPECT_EQ(s.ConsumeSentence(nullptr, out, sizeof out), -1);

    CStrParser u("ab\ncd:");
    unsigned char map[256] = {};
    // The table has one entry per byte value, and a nonzero entry marks a character to stop at.
    map[static_cast<unsigned char>(':')] = 1;
    EXPECT_EQ(u.ConsumeUntilinLine(':'), -1);
    EXPECT_EQ(u.GetCurOffset(), 0);
    // With no colon in the line, the table form moves to the line end and returns 2, whereas the
    // character form above failed and stayed at 0.
    EXPECT_EQ(u.ConsumeUntilinLine(map), 2);
    EXPECT_EQ(u.ConsumeUntil(':'), 3);
    EXPECT_EQ(u.ConsumeUntil(static_cast<unsigned char const*>(nullptr)), -1);
    // A length beyond the text is cut to what is left, here the single colon.
    EXPECT_EQ(u.ConsumeLength(50, out, sizeof out), 1);
    EXPECT_STREQ(out, ":");

    CStrParser g("a,b,");
    EXPECT_EQ(g.GetThru(','), 2);
    EXPECT_EQ(g.GetThru(','), 1);  // last character: the position stays on it
    EXPECT_EQ(g.GetCurOffset(), 3);
    EXPECT_EQ(g.GetThru(';'), -1);

    CStrParser last("x\n");
    // A closing line feed has no line after it, so the position stops on the line feed itself.
    EXPECT_EQ(last.ConsumeUntilNextLine(), 1);
    EXPECT_EQ(last.GetCurOffset(), 1);

    CStrParser d("abc12f");
    // The letter a is already a hex digit, so nothing is passed; the decimal search has to go on
    // to the 1.
    EXPECT_EQ(d.ConsumeUntilHexDigit(), 0);
    EXPECT_EQ(d.ConsumeUntilDigit(), 3);
    EXPECT_EQ(d.GetThruEOL(), -1);
}

TEST(StrParser, Searching)
{
    CStrParser p("Host: a\r\nPort: 5\r\nport: 6\r\n");
    EXPECT_EQ(p.GetLineNumWithHead("Port"), 1);
    char line[64];
    // The copy and its length of 7 leave out the line end, while the position goes to the start of
    // the next line, at 9.
    EXPECT_EQ(p.GetLineWithHead("Host", line, 64), 7);
    EXPECT_STREQ(line, "Host: a");
    EXPECT_EQ(p.GetCurOffset(), 9);
    EXPECT_EQ(p.GetLineWithHead("Host", line, 64), -1);  // the walk starts at this line
    EXPECT_EQ(p.GetCurOffset(), 9);
    EXPECT_EQ(p.GetLineWithHead("Port", nullptr, 0), 0);
    EXPECT_EQ(p.GetLineNumWithHead(nullptr), -1);

    p.ResetAll();
    EXPECT_EQ(p.LocateStringInLine("Port"), -1);
    // Ignoring case finds "Port" at 9; the exact search then goes on to "port" at 18. Results
    // count from the start of the text, and a failed search leaves the position alone.
    EXPECT_EQ(p.LocateStringCase("PORT"), 9);
    EXPECT_EQ(p.LocateString("port"), 18);
    EXPECT_EQ(p.LocateString("absent"), -1);
    EXPECT_EQ(p.GetCurOffset(), 18);
    EXPECT_EQ(p.LocateStringInLineCase("6"), 24);

    unsigned char data[] = "abcABC";
    unsigned char pat[] = "cab";
    unsigned char longPat[] = "abcABCabc";
    // Ignoring case, "cab" matches the bytes "cAB" across the change of case, so the result points
    // at index 2.
    EXPECT_EQ(CStrParser::MemMemCase(data, 6, pat, 3), data + 2);
    EXPECT_EQ(CStrParser::MemMem(data, 6, pat, 3), nullptr);
    EXPECT_EQ(CStrParser::MemMem(data, 6, longPat, 9), nullptr);
    EXPECT_EQ(CStrParser::MemMem(nullptr, 6, pat, 3), nullptr);
}

TEST(StrParser, Addresses)
{
    struct Case {
        char const* text;
        int result;
        char const* address;
        int family;
        char next;  // character under the position afterwards
    } const cases[] = {
        {"010.001.002.003:80", 8, "10.1.2.3", 4, ':'},
        {"[fe80::1]:80", 7, "fe80::1", 6, ':'},
        {"::1 rest", 3, "::1", 6, ' '},
        {"localhost:80", 9, "localhost", 4, ':'},
        {"[fe80::1", -1, "", 0, '['},
        {"[]:80", -1, "", 0, ':'},
        {":", 1, ":", -1, '\0'},
    };
    for (auto const& c : cases) {
        CStrParser p(c.text);
        char out[64];
        int family = 0;
        EXPECT_EQ(p.ConsumeIpAddr(out, sizeof out, &family), c.result) << c.text;
        if (c.result > 0) {
            EXPECT_STREQ(out, c.address) << c.text;
            EXPECT_EQ(family, c.family) << c.text;
        }
        EXPECT_EQ(p.GetCurChar(), c.next) << c.text;
    }
    CStrParser small("1.2.3.4");
    char out[6];
    // The address needs 8 bytes with its terminator. Where ConsumeWord would shorten the text,
    // this call fails.
    EXPECT_EQ(small.ConsumeIpAddr(out, sizeof out, nullptr), -1);
}

TEST(StrParser, Replacing)
{
    struct Case {
        char const* text;
        int at;
        int value;
        int result;
        char const* after;
    } const cases[] = {
        {"v=1\r\n", 2, 1234, 4, "v=1234\r\n"}, {"v=1", 2, 1234, 4, "v=1234\r\n"},  // grown text gets a line end
        {"n=12345", 2, 7, 1, "n=7"},           {"n=12345;", 2, 99999, 5, "n=99999;"}, {"n=x", 2, 5, -1, "n=x"},
    };
    // The result is the number of digits written. A longer number moves the rest along and makes
    // sure that the text ends in a line end, once only; a shorter one or one of equal width adds
    // nothing. Without a number at the position the text is unchanged.
    for (auto const& c : cases) {
        CStrParser p(c.text);
        p.LocateOffset(c.at);
        EXPECT_EQ(p.ReplaceInt32(c.value), c.result) << c.text;
        EXPECT_EQ(text(p), c.after) << c.text;
        EXPECT_EQ(p.GetString()[p.GetStringLen()], '\0') << c.text;
        EXPECT_EQ(p.GetCurOffset(), c.at) << c.text;
    }

    CStrParser u("a=-5 b");
    u.LocateOffset(2);
    // The old minus sign belongs to the number and is replaced with it, even by an unsigned value.
    EXPECT_EQ(u.ReplaceUint16(65535), 5);
    EXPECT_EQ(text(u), "a=65535 b\r\n");

    CStrParser f("f=0.5;");
    f.LocateOffset(2);
    // The value is written with six decimals, so 2.25 takes 8 characters.
    EXPECT_EQ(f.ReplaceDouble(2.25), 8);
    EXPECT_EQ(text(f), "f=2.250000;\r\n");

    CStrParser r("abcdef");
    r.LocateOffset(1);
    char xy[] = "XY";
    // A replacement shorter than the length is filled up with blanks. The result is the new
    // position, 1 + 4 = 5.
    EXPECT_EQ(r.ReplaceLength(4, xy), 5);
    EXPECT_EQ(text(r), "aXY  f");
    // From position 5 only the f is left, so the length of 10 is cut to 1, and null text writes
    // blanks only.
    EXPECT_EQ(r.ReplaceLength(10, nullptr), 6);
    EXPECT_EQ(text(r), "aXY   ");
}

TEST(StrParser, ReplaceIpAddrTakesTheWholeAddressAsWritten)
{
    struct Case {
        char const* text;
        char const* after;
    } const cases[] = {
        {"c=010.001.002.003:80\r\n", "c=192.168.0.1:80\r\n"},
        {"c=10.1.2.3:80\r\n", "c=192.168.0.1:80\r\n"},
        {"c=[fe80::1]:80\r\n", "c=[192.168.0.1]:80\r\n"},
    };
    for (auto const& c : cases) {
        CStrParser p(c.text);
        p.LocateOffset(2);
        char replacement[] = "192.168.0.1";
        // The result 11 is the length of the new address. The first row must remove all 15
        // characters of the old one; removing only the 8 of its short form would leave digits
        // behind. Brackets around an address stay in the text.
        EXPECT_EQ(p.ReplaceIpAddr(replacement), 11) << c.text;
        EXPECT_EQ(text(p), c.after) << c.text;
    }
    CStrParser none("c= ");
    none.LocateOffset(2);
    char replacement[] = "1.1.1.1";
    EXPECT_EQ(none.ReplaceIpAddr(replacement), -1);
    EXPECT_EQ(none.ReplaceIpAddr(nullptr), -1);
}

}  // namespace
