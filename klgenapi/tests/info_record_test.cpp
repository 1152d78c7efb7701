/*
 * Checks a record of name/value pairs at two levels: CTLInfo with std::string, and CGenInfo with
 * CGenString and CGenVector. Tests build a record with addMeta, then read it back by index, by
 * name or as a list of names. A failed look-up has three effects that are checked together: a
 * false return, a last-error code with its message, and a warning line caught by LogLines. Code 1
 * stands for a bad index and code 2 for a missing name. The last-error value outlives a single
 * call, so some tests set it to 0 before the failure they check.
 */
#include "klgenapi/GenError.h"
#include "klgenapi/GenInfo.h"
#include "GenTL/TLInfo.h"
#include "infrakit/tests/log_lines.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using Corvane::Vedov::getErrMsg;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;
using Corvane::VQGenTL::CTLInfo;
using KLGenApi::CGenInfo;
using KLGenApi::CGenString;
using KLGenApi::CGenVector;

namespace {

// Pairs go in one by one in list order, repeats included, so a pair's place in the braces is its
// index for getMeta.
CTLInfo record(std::vector<std::pair<std::string, std::string>> const& pairs)
{
    CTLInfo info;
    for (auto const& pair : pairs)
        info.addMeta(pair.first, pair.second);
    return info;
}

}  // namespace

TEST(TLInfo, FailedLookupsReportTheirLineAndCode)
{
    LogLines log;
    CTLInfo const info = record({{"MAC", "00:11:22:33:44:55"}, {"IP Address", "192.168.1.10"}});
    // Both outputs start with a marker text, which shows that a failed look-up leaves the caller's
    // strings untouched.
    std::string name = "before", value = "before";

    setLastError(0);
    // With two pairs the valid indexes are 0 and 1, so the count itself, 2, is the first one out
    // of range.
    EXPECT_FALSE(info.getMeta(info.getCount(), name, value));
    EXPECT_EQ(1, getLastError());
    EXPECT_STREQ("metaIndex(2) invalid\n", getErrMsg(1));
    EXPECT_EQ("before", name);
    EXPECT_EQ("before", value);

    EXPECT_FALSE(CTLInfo().getMetaValue("Model", value));
    EXPECT_EQ(2, getLastError());
    EXPECT_STREQ("aName(Model) not exist\n", getErrMsg(2));
    EXPECT_EQ("before", value);

    // The line: the time, the level word, the source file and line, then the
    // source file, the qualified function, the line and the message.
    std::vector<std::string> const lines = log.lines();
    // Stops the test here on a wrong count, since lines[0] and lines[1] are read below.
    ASSERT_EQ(2u, lines.size());
    std::regex const form(
        R"(^\d\d:\d\d:\d\d\|warn TLInfo\.cpp \d+ TLInfo\.cpp\(Corvane::VQGenTL::CTLInfo::(\w+)\[\d+\]\),  (.*)\n$)");
    // The match holds iterators into the matched string, so lines has to stay alive and unchanged
    // while the groups are read.
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, form)) << lines[0];
    EXPECT_EQ("getMeta", match[1].str());
    EXPECT_EQ("metaIndex(2) invalid", match[2].str());
    ASSERT_TRUE(std::regex_match(lines[1], match, form)) << lines[1];
    EXPECT_EQ("getMetaValue", match[1].str());
}

TEST(TLInfo, LongMissingKeyMessageStaysInItsBuffer)
{
    // A key of some hundred characters is told whole; a longer one is cut
    // at the transport log's 1024 characters, never written past them.
    struct Case {
        std::size_t keyLength;
        // Counts the whole message: "aName(" is 6 characters and ") not exist" with its newline
        // 12, so 600 + 18 = 618. For 3000 the sum passes the limit, and 1023 characters plus the
        // closing null fill the 1024.
        std::size_t textLength;
    } const cases[] = {{600, 618}, {3000, 1023}};
    for (Case const& c : cases) {
        // Made anew for each case, so that the single line expected below is this case's own.
        LogLines log;
        CTLInfo info = record({{"MAC", "x"}});
        std::string const key(c.keyLength, 'k');
        std::string value;
        EXPECT_FALSE(info.updateMetaValue(key, "new"));
        EXPECT_EQ(2, getLastError());
        std::string const text = getErrMsg(2);
        EXPECT_EQ(c.textLength, text.size()) << c.keyLength;
        EXPECT_EQ(0u, text.find("aName(kkk"));
        ASSERT_EQ(1u, log.lines().size());
        // The 618-character text is looked for whole, newline included; of the cut one only the
        // first 1000 characters are compared.
        EXPECT_NE(std::string::npos, log.lines()[0].find(text.substr(0, 1000))) << c.keyLength;
        EXPECT_TRUE(info.getMetaValue("MAC", value));
        EXPECT_EQ("x", value);
    }
}

TEST(TLInfo, EqualityLookupsAndNames)
{
    LogLines log;
    struct Case {
        char const* what;
        CTLInfo left;
        CTLInfo right;
        // Equal means the same pairs the same number of times, whatever their order, so a repeated
        // name cannot be settled by its first value alone.
        bool equal;
    } const cases[] = {
        {"empty", CTLInfo(), CTLInfo(), true},
        {"any order", record({{"a", "1"}, {"b", "2"}}), record({{"b", "2"}, {"a", "1"}}), true},
        {"one value differs", record({{"a", "1"}, {"b", "2"}}), record({{"a", "1"}, {"b", "3"}}), false},
        {"a key missing", record({{"a", "1"}, {"b", "2"}}), record({{"a", "1"}, {"c", "2"}}), false},
        {"counts differ", record({{"a", "1"}}), record({{"a", "1"}, {"a", "1"}}), false},
        {"repeated keys", record({{"a", "1"}, {"a", "2"}}), record({{"a", "1"}, {"a", "2"}}), true},
        {"repeated keys, other order", record({{"a", "2"}, {"a", "1"}}), record({{"a", "1"}, {"a", "2"}}), true},
        // Both directions agree.
        {"repeated against distinct", record({{"a", "1"}, {"a", "1"}}), record({{"a", "1"}, {"b", "2"}}), false},
        {"distinct against repeated", record({{"a", "1"}, {"b", "2"}}), record({{"a", "1"}, {"a", "1"}}), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.equal, c.left == c.right) << c.what;

    // A key the other record lacks goes through its failing look-up.
    Corvane::Vedov::setLastError(0);
    // Both records hold one pair, so the counts agree and the comparison has to go on to the
    // names.
    EXPECT_FALSE(record({{"a", "1"}}) == record({{"b", "1"}}));
    EXPECT_EQ(2, getLastError());

    CTLInfo repeated = record({{"a", "1"}, {"b", "2"}, {"a", "3"}});
    std::string value;
    EXPECT_TRUE(repeated.getMetaValue("a", value));
    EXPECT_EQ("1", value);
    // Reading and updating by name both act on the first match: index 0 turns from 1 to 9, while
    // the second "a" at index 2 keeps 3.
    EXPECT_TRUE(repeated.updateMetaValue("a", "9"));
    std::string name;
    EXPECT_TRUE(repeated.getMeta(0, name, value));
    EXPECT_EQ("a", name);
    EXPECT_EQ("9", value);
    EXPECT_TRUE(repeated.getMeta(2, name, value));
    EXPECT_EQ("3", value);

    std::vector<std::string> names{"x", "y"};
    // Names are appended after what the vector already holds, one for each pair, so "a" comes out
    // twice.
    repeated.getMetaNames(names);
    EXPECT_EQ((std::vector<std::string>{"x", "y", "a", "b", "a"}), names);
}

TEST(GenInfo, ForwardsToTheTransportRecord)
{
    LogLines log;
    CGenInfo info;
    info.addMeta("Description", "Loopback card");
    info.addMeta("IP Address", "192.168.1.10");
    EXPECT_EQ(2, info.getCount());

    CGenString name("unchanged"), value("unchanged");
    setLastError(0);
    EXPECT_FALSE(info.getMeta(info.getCount(), name, value));
    EXPECT_EQ(1, getLastError());
    EXPECT_STREQ("unchanged", name.c_str());
    EXPECT_FALSE(info.getMetaValue("Gateway", value));
    EXPECT_EQ(2, getLastError());
    EXPECT_STREQ("unchanged", value.c_str());
    EXPECT_TRUE(info.getMetaValue("IP Address", value));
    EXPECT_STREQ("192.168.1.10", value.c_str());
    EXPECT_TRUE(info.getMeta(0, name, value));
    EXPECT_STREQ("Description", name.c_str());

    CGenVector<CGenString> names;
    names.push_back("first");
    names.push_back("second");
    info.getMetaNames(names);
    // Two names were there before and two are added, 2 + 2 = 4; the assertion guards the indexing
    // below.
    ASSERT_EQ(4u, names.size());
    EXPECT_STREQ("second", names[1].c_str());
    EXPECT_STREQ("Description", names[2].c_str());
    EXPECT_STREQ("IP Address", names[3].c_str());

    // Equality compares every pair, so an assignment copies whenever any
    // pair differs.
    CGenInfo other(info);
    EXPECT_TRUE(other == info);
    // Same names and count as info but in reverse order, with only the Description value
    // different.
    CGenInfo changed;
    changed.addMeta("IP Address", "192.168.1.10");
    changed.addMeta("Description", "Another card");
    EXPECT_FALSE(changed == info);
    other = changed;
    EXPECT_TRUE(other.getMetaValue("Description", value));
    EXPECT_STREQ("Another card", value.c_str());
    // Self-assignment must not empty the record before copying from it; both pairs remain.
    other = other;
    EXPECT_EQ(2, other.getCount());

    CGenVector<CGenInfo> list;
    list.push_back(info);
    list.push_back(changed);
    CGenVector<CGenInfo> copy(list);
    EXPECT_TRUE(copy[1] == changed);
}
