/*
 * Pins down the behaviour of CString: its exact capacities, its treatment of zero bytes, its
 * searches, comparisons and errors. Fixed cases cover the boundaries, and a long random run
 * applies the same edits to a CString and a std::string and compares them after each step. Further
 * tests pass a string parts of itself, read shared strings from several threads, and check which
 * bad positions throw and which end the process.
 */
#include "Vedov/CString.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Corvane::Vedov::CString;

namespace {

// Builds from data and size, so zero bytes inside the text survive; going through c_str() would
// cut the result at the first one.
std::string str(CString const& s) { return std::string(s.data(), s.size()); }

std::size_t const npos = CString::npos;

}  // namespace

TEST(CString, HoldsOnePointerAndMarksNoPosition)
{
    // There is room for a pointer and nothing else, so adding a data member to the class fails
    // here.
    EXPECT_EQ(sizeof(CString), sizeof(void*));
    EXPECT_EQ(npos, static_cast<std::size_t>(-1));
}

TEST(CString, CapacityFollowsTheExactGrowthRules)
{
    // 31 characters is the most that fits inline; one more needs a block of its own.
    std::string const s31(31, 'x');
    CString inlineFull(s31.c_str());
    EXPECT_EQ(inlineFull.capacity(), 31u);
    EXPECT_STREQ(inlineFull.c_str(), s31.c_str());

    CString appended(inlineFull);
    appended.append("y");
    EXPECT_EQ(appended.capacity(), 32u);  // exact, not geometric
    appended.append("zz");
    EXPECT_EQ(appended.capacity(), 34u);

    CString pushed(inlineFull);
    // push_back doubles where append is exact: 31 becomes 62, and the next character then fits
    // without a new block.
    pushed.push_back('y');
    EXPECT_EQ(pushed.capacity(), 62u);
    pushed += 'z';
    EXPECT_EQ(pushed.capacity(), 62u);
    EXPECT_EQ(str(pushed), s31 + "yz");

    CString shrunk(std::string(40, 'a').c_str());
    EXPECT_EQ(shrunk.capacity(), 40u);
    // The size is now 35, so erasing 4 characters below lands exactly on the inline limit of 31.
    shrunk.resize(35);
    EXPECT_EQ(shrunk.capacity(), 40u);  // stays in its block above 31
    shrunk.erase(0, 4);
    EXPECT_EQ(shrunk.capacity(), 31u);  // back to inline at 31
    EXPECT_EQ(str(shrunk), std::string(31, 'a'));

    CString cleared(std::string(50, 'b').c_str());
    cleared.clear();
    EXPECT_EQ(cleared.capacity(), 31u);
    EXPECT_TRUE(cleared.empty());

    CString reserved("abc");
    // A request below the inline capacity changes nothing, so 10 still reports 31.
    reserved.reserve(10);
    EXPECT_EQ(reserved.capacity(), 31u);
    reserved.reserve(100);
    EXPECT_EQ(reserved.capacity(), 100u);
    reserved.reserve(50);  // never shrinks
    EXPECT_EQ(reserved.capacity(), 100u);
    EXPECT_EQ(str(reserved), "abc");
    // An impossible size has to throw before the string is touched; the text is checked again
    // afterwards.
    EXPECT_THROW(reserved.reserve(npos), std::length_error);
    EXPECT_EQ(str(reserved), "abc");

    CString ahead;
    ahead.reserve(64);
    ahead.append("abc");  // growing keeps the reserved block
    ahead += 'd';
    EXPECT_EQ(ahead.capacity(), 64u);
    ahead.erase(3);  // only a shrink returns to inline
    EXPECT_EQ(ahead.capacity(), 31u);
    EXPECT_EQ(str(ahead), "abc");
}

TEST(CString, CopyAssignmentKeepsOrReplacesTheBlock)
{
    CString big(std::string(100, 'b').c_str());
    CString source(std::string(40, 's').c_str());
    big = source;  // its own block is larger: kept
    EXPECT_EQ(big.capacity(), 100u);
    EXPECT_EQ(str(big), std::string(40, 's'));

    // A block of 35 cannot hold 40 characters, so it is replaced by one of the source's exact
    // size.
    CString small(std::string(35, 't').c_str());
    small = source;
    EXPECT_EQ(small.capacity(), 40u);

    CString shortSource("short");
    big = shortSource;  // an inline source makes an inline target
    EXPECT_EQ(big.capacity(), 31u);
    EXPECT_EQ(str(big), "short");

    // Assigning a string to itself must not release or overwrite the text before it is read.
    big = big;
    EXPECT_EQ(str(big), "short");

    CString sum = CString(std::string(20, 'l').c_str()) + std::string(20, 'r').c_str();
    EXPECT_EQ(sum.capacity(), 40u);
    EXPECT_EQ(str(sum), std::string(20, 'l') + std::string(20, 'r'));
}

TEST(CString, ZeroBytesCountButTextReadsStopAtThem)
{
    // The count of 3 is needed here: read as plain text, the literal would end at the zero after
    // "a".
    CString const azb("a\0b", 3);
    EXPECT_EQ(azb.size(), 3u);
    CString target("x");
    // Appending a CString takes its full size, so 1 + 3 gives 4, zero byte included.
    target.append(azb);
    EXPECT_EQ(target.size(), 4u);
    EXPECT_EQ(str(target), std::string("xa\0b", 4));

    CString const a("a");
    EXPECT_TRUE(a == azb);   // right operand read as the text "a"
    EXPECT_FALSE(azb == a);  // left operand compared in full
    EXPECT_FALSE(azb > a);   // greater is the swapped less: a against the text "a"
    // Not less: azb is compared with its full three bytes against "a", and the longer one is
    // greater.
    EXPECT_TRUE(azb >= a);
    // substr delivers only the text up to the first zero, so one of the three bytes remains.
    EXPECT_EQ(CString(azb).substr(0).size(), 1u);

    CString copied(azb);
    EXPECT_EQ(str(copied), std::string("a\0b", 3));
    CString swapped("zz");
    // swap passes texts as well: the copy held three bytes, but only "a" arrives on the other
    // side.
    swapped.swap(copied);
    EXPECT_EQ(str(swapped), "a");
    EXPECT_EQ(str(copied), "zz");

    // The character comes before the count here and in resize, the reverse of std::string. A
    // resize without a character fills with zeros, and those count towards the size.
    CString filled('q', 3);
    filled.resize(5);
    EXPECT_EQ(str(filled), std::string("qqq\0\0", 5));
    filled.resize('-', 7);
    EXPECT_EQ(str(filled), std::string("qqq\0\0--", 7));
}

TEST(CString, Searches)
{
    CString const s("abcdefabc");
    CString const empty;
    struct Case {
        char const* what;
        std::function<std::size_t()> call;
        std::size_t expected;
    };
    // The positions in s are a0 b1 c2 d3 e4 f5 a6 b7 c8. An empty text is found at the start
    // position itself while that is within the length, so 3 gives 3 and 7 in a text of 6 gives
    // npos; rfind from npos is brought back to 6. Backward searches include their start: the last
    // of "ad" from 5 passes f and e and stops at 3.
    Case const cases[] = {
        {"find empty at 3", [&] { return CString("abcdef").find("", 3); }, 3},
        {"find empty past end", [&] { return CString("abcdef").find("", 7); }, npos},
        {"rfind empty from npos", [&] { return CString("abcdef").rfind("", npos); }, 6},
        {"find text", [&] { return s.find("abc", 1); }, 6},
        {"find text from 0", [&] { return s.find("abc"); }, 0},
        {"find text too long", [&] { return s.find("abcdefabcd"); }, npos},
        {"find char", [&] { return s.find('c', 3); }, 8},
        {"find CString", [&] { return s.find(CString("fa")); }, 5},
        {"find counted", [&] { return s.find("cdx", 0, 2); }, 2},
        {"find near end", [&] { return s.find("bc", 8); }, npos},
        {"rfind text", [&] { return s.rfind("abc"); }, 6},
        {"rfind text before", [&] { return s.rfind("abc", 5); }, 0},
        {"rfind char", [&] { return s.rfind('a', 5); }, 0},
        {"rfind too long", [&] { return CString("ab").rfind("abc"); }, npos},
        {"rfind missing", [&] { return s.rfind("zz"); }, npos},
        {"first_of", [&] { return s.find_first_of("fe"); }, 4},
        {"first_of from", [&] { return s.find_first_of("ab", 2); }, 6},
        {"first_of empty set", [&] { return s.find_first_of(""); }, npos},
        {"first_of past end", [&] { return s.find_first_of("a", 9); }, npos},
        {"first_of char", [&] { return s.find_first_of('d'); }, 3},
        {"last_of", [&] { return s.find_last_of("ad"); }, 6},
        {"last_of before", [&] { return s.find_last_of("ad", 5); }, 3},
        {"last_of CString", [&] { return s.find_last_of(CString("xb")); }, 7},
        {"last_of empty string", [&] { return empty.find_last_of("a"); }, npos},
        {"last_of empty set", [&] { return s.find_last_of("", npos, 0); }, npos},
        {"find zero byte", [&] { return CString("a\0b", 3).find(CString("\0b", 2)); }, 1},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
}

TEST(CString, CompareAndOperators)
{
    // After a plain text the last argument is a count, so "ab" meets the first two characters of
    // "abc" and is equal. In the next line "abc" is one character longer than "ab", hence 1.
    EXPECT_EQ(CString("ab").compare(0, npos, "abc", 2), 0);
    EXPECT_EQ(CString("abc").compare(0, npos, "abc", 2), 1);
    EXPECT_EQ(CString("ab").compare("abc"), -1);
    EXPECT_GT(CString("ab\x80").compare("ab\x7f"), 0);  // bytes are unsigned
    EXPECT_LT(CString("abc").compare("abd"), 0);
    EXPECT_EQ(CString("xabcx").compare(1, 3, CString("abc")), 0);
    // After a CString the same last argument is a start position: 2 skips "zz" and leaves "abc".
    EXPECT_EQ(CString("xabcx").compare(1, 3, CString("zzabc"), 2), 0);

    CString const a("apple"), b("banana");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(a >= a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == "apple");
    EXPECT_TRUE(a < "b");
    EXPECT_TRUE(b > "apple");
    EXPECT_FALSE(b <= "apple");
    EXPECT_TRUE(b >= "banana");
    EXPECT_TRUE(a != "apples");
}

TEST(CString, PositionsBeyondTheLengthThrowAndChangeNothing)
{
    struct Case {
        char const* what;
        std::function<void(CString&)> call;
    };
    char buffer[8];
    // Position 7 is the first one out of range for the six characters, because 6, the end itself,
    // is allowed. at() needs an existing character, so it already throws at 6.
    Case const cases[] = {
        {"part ctor", [](CString& s) { CString part(s, 7, 1); }},
        {"at", [](CString& s) { s.at(6); }},
        {"at const", [](CString& s) { static_cast<CString const&>(s).at(6); }},
        {"copy", [&](CString& s) { s.copy(buffer, 1, 7); }},
        {"insert", [](CString& s) { s.insert(7, "x"); }},
        {"insert chars", [](CString& s) { s.insert(7, 'x', 2); }},
        {"erase", [](CString& s) { s.erase(7, 1); }},
        {"replace", [](CString& s) { s.replace(7, 1, "x"); }},
        {"compare", [](CString& s) { s.compare(7, 1, "x"); }},
        {"substr", [](CString& s) { s.substr(7, 2); }},
    };
    for (Case const& c : cases) {
        CString s("abcdef");
        try {
            c.call(s);
            ADD_FAILURE() << c.what << " did not throw";
        } catch (std::out_of_range const& e) {
            // The exception carries an empty message, and that is part of what is checked.
            EXPECT_STREQ(e.what(), "") << c.what;
        }
        EXPECT_EQ(str(s), "abcdef") << c.what;
    }
    CString s("abcdef");
    // The end is a valid position with nothing behind it, so the result is empty instead of an
    // exception.
    EXPECT_EQ(str(s.substr(6, 2)), "");
    // The count comes first, then the position: 8 characters are asked for from 4 on, and only
    // "ef" is there.
    EXPECT_EQ(s.copy(buffer, 8, 4), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    s.c_str();
    EXPECT_EQ(s[6], '\0');
}

TEST(CString, EditsAgreeWithStdString)
{
    // The fixed seed gives the same sequence in each run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(12345);
    // Gives 0 to n with n included, so a position can also be the end of the string.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % (n + 1)); };
    auto text = [&] {
        // Lengths run from 0 to 45, on both sides of the inline limit of 31.
        std::string t(pick(45), 'a');
        for (char& c : t)
            c = static_cast<char>('a' + rng() % 26);
        return t;
    };
    CString s;
    std::string model;
    for (int step = 0; step < 4000; ++step) {
        std::string const t = text();
        std::size_t const pos = pick(model.size());
        // Can reach 3 past the size, so erase and replace also get counts that must be cut off at
        // the end.
        std::size_t const n = pick(model.size() + 3);
        switch (rng() % 9) {
        case 0:
            s.append(t.c_str());
            model.append(t);
            break;
        case 1:
            s.insert(pos, t.c_str());
            model.insert(pos, t);
            break;
        case 2:
            s.erase(pos, n);
            model.erase(pos, n);
            break;
        case 3:
            s.replace(pos, n, t.c_str());
            model.replace(pos, n, t);
            break;
        case 4:
            s.assign(t.c_str());
            model.assign(t);
            break;
        case 5:
            s.push_back(t.empty() ? 'z' : t[0]);
            model.push_back(t.empty() ? 'z' : t[0]);
            break;
        case 6:
            // CString takes the character before the count, std::string the count before the
            // character; the two calls mean the same edit.
            s.insert(pos, 'c', n % 5);
            model.insert(pos, n % 5, 'c');
            break;
        case 7:
            s.resize('r', n);
            model.resize(n, 'r');
            break;
        default:
            // Clears only long strings, so the text keeps growing through many steps and now and
            // then falls back to empty.
            if (model.size() > 200) {
                s.clear();
                model.clear();
            }
            break;
        }
        ASSERT_EQ(str(s), model) << "step " << step;
        ASSERT_EQ(std::string(s.c_str()), model) << "step " << step;
        ASSERT_GE(s.capacity(), s.size());
        // Nothing here calls reserve, so a size of 31 or less has to mean inline storage, also
        // after a shrink from a larger block.
        if (s.size() <= 31) {
            ASSERT_EQ(s.capacity(), 31u) << "step " << step;
        }
        ASSERT_EQ(s.find(t.c_str()), model.find(t)) << "step " << step;
        ASSERT_EQ(s.rfind(t.c_str(), pos), model.rfind(t, pos)) << "step " << step;
    }
}

TEST(CString, SourcesInsideTheStringItself)
{
    std::string model("0123456789012345678901234567");  // 28 characters, inline
    CString s(model.c_str());
    s.append(s.c_str());  // moves to a heap block while copying from itself
    // The model works from a separate copy, so its result does not depend on how std::string
    // treats a source inside itself.
    model += std::string(model);
    EXPECT_EQ(str(s), model);
    // The string holds 56 characters, so this moves its last 6 to the front. Making room shifts
    // the very characters being inserted, and a late read would pick up the wrong ones.
    s.insert(0, s.c_str() + 50, 6);
    model.insert(0, std::string(model, 50, 6));
    EXPECT_EQ(str(s), model);
    s.append(s.data(), s.size());
    model += std::string(model);
    EXPECT_EQ(str(s), model);
    // The size is 62 doubled, 124, so the source is the last 24 characters. Replacing 10 by 24
    // moves the tail that is being copied.
    s.replace(0, 10, s.c_str() + 100);
    model.replace(0, 10, std::string(model, 100));
    EXPECT_EQ(str(s), model);
}

TEST(CString, SwapExchangesTexts)
{
    std::string const forty(40, 'f');
    // One string is inline and the other has its own block, so the exchange crosses the two kinds
    // of storage.
    CString x("x"), big(forty.c_str());
    x.swap(big);
    EXPECT_EQ(x.size(), 40u);
    EXPECT_EQ(big.size(), 1u);
    EXPECT_EQ(str(x), forty);
    EXPECT_EQ(str(big), "x");
}

// Readers share one string without a lock; none of them may write to it (the
// ThreadSanitizer build reports it if one does).
TEST(CString, ConcurrentReadersShareOneString)
{
    CString const shortText("camera");
    // 53 characters, beyond the inline limit, while the other string stays inline; both kinds are
    // read at once.
    CString const longText("VQGenTL::Interface of the GigE Vision transport layer");
    std::vector<std::thread> readers;
    // Each thread adds only to its own element, so the counters need no lock and are read after
    // the joins.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                CString const copy(longText);
                bool const ok = std::string(shortText.c_str()) == "camera" && longText.find("GigE") == 26 &&
                                copy == longText && std::string(longText.c_str()).size() == longText.size();
                good[static_cast<std::size_t>(t)] += ok ? 1 : 0;
            }
        });
    }
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(good, std::vector<int>(4, 500));
}

using CStringDeathTest = ::testing::Test;

// A bad position in the source string ends the process by assertion, whereas one in the string
// itself throws. The DeathTest ending makes GoogleTest run this suite ahead of the others, before
// the reader threads of the test above exist.
TEST(CStringDeathTest, PositionPreconditionsEndTheProcess)
{
    CString const source("abc");
    CString s("xyz");
    // The source has 3 characters, so 4 is the first bad position. Each statement runs in a child
    // process, which leaves s as it was for the next line.
    EXPECT_DEATH(s.assign(source, 4, 1), "assertion \\(sz >= pos\\) failed");
    EXPECT_DEATH(s.append(source, 4, 1), "assertion \\(sz >= pos\\) failed");
    EXPECT_DEATH(s.insert(0, source, 4, 1), "assertion \\(sz >= pos2\\) failed");
    EXPECT_DEATH(s.replace(0, 1, source, 4), "assertion \\(pos2 <= str.length\\(\\)\\) failed");
    EXPECT_DEATH(s.compare(0, 1, source, 4), "assertion \\(pos2 <= str.size\\(\\)\\) failed");
}
