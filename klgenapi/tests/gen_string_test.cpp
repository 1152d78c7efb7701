/*
 * Checks the library's string, vector and byte helpers by calling each with small literal inputs
 * and comparing exact results. The string and vector cases follow std::string and std::vector
 * conventions, except where erase reports a bad index by returning false. The three tests share no
 * state, so they can run in any order. Within the vector test the order matters, since each step
 * works on what the last one left.
 */
#include "klgenapi/GenString.h"
#include "klgenapi/GenUtils.h"
#include "klgenapi/GenVector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using KLGenApi::CGenString;
using KLGenApi::CGenVector;

TEST(GenString, TextsComparisonsAndSearches)
{
    EXPECT_STREQ("", CGenString(nullptr).c_str());
    EXPECT_TRUE(CGenString(nullptr).empty());

    // Assigning through a reference makes source and target the same object; an assignment that
    // released its buffer before copying would lose the text.
    CGenString self("keep");
    CGenString& alias = self;
    self = alias;
    EXPECT_STREQ("keep", self.c_str());

    EXPECT_TRUE(CGenString("abc") == "abc");
    EXPECT_FALSE(CGenString("abc") != CGenString("abc"));
    EXPECT_TRUE(CGenString("abc") < CGenString("abd"));
    EXPECT_TRUE(CGenString("ab") < CGenString("abc"));
    EXPECT_TRUE(CGenString("abd") > CGenString("abc"));
    EXPECT_FALSE(CGenString("abc") < CGenString("abc"));

    CGenString const text("a-b_c");
    EXPECT_EQ(CGenString::npos, text.find_first_of("xyz", 0));
    EXPECT_EQ(1u, text.find_first_of("_-", 0));
    EXPECT_EQ(3u, text.find_last_of("_-"));
    // The position caps a backward search: from 0 only the 'a' is examined, so the '-' at index 1
    // is not found.
    EXPECT_EQ(0u, text.find_last_of("a-", 0));
    EXPECT_EQ(2u, text.find("b_", 0));
    EXPECT_EQ(CGenString::npos, text.find("b_", 3));
    EXPECT_STREQ("b_c", text.substr(2).c_str());
    EXPECT_STREQ("b", text.substr(2, 1).c_str());
    // A start equal to the length (5) is valid and gives an empty string; only a start past it,
    // such as 6, throws.
    EXPECT_STREQ("", text.substr(5).c_str());
    EXPECT_THROW(text.substr(6), std::out_of_range);

    CGenString built("ab");
    // The chain needs append and replace to return the string itself: "abcdef" loses "bc" at index
    // 1 and gains "XYZ", leaving seven characters.
    built.append("cd").append(CGenString("ef")).replace(1, 2, "XYZ");
    EXPECT_STREQ("aXYZdef", built.c_str());
    EXPECT_EQ(7u, built.length());
}

TEST(GenVector, ElementsCopiesAndErase)
{
    CGenVector<CGenString> names;
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(names.push_back("one"));
    EXPECT_TRUE(names.push_back("two"));
    // size() is one past the last index, so erase refuses it and leaves both elements in place.
    EXPECT_FALSE(names.erase(names.size()));
    EXPECT_EQ(2u, names.size());

    {
        CGenVector<CGenString> copy(names);
        CGenVector<CGenString> assigned;
        assigned.push_back("old");
        assigned = names;
        EXPECT_EQ(2u, assigned.size());
        EXPECT_STREQ("two", assigned[1].c_str());
        copy[0] = "changed";
    }
    // The copies are gone; the source still holds and takes its own elements.
    EXPECT_STREQ("one", names[0].c_str());
    names.push_back("three");
    EXPECT_TRUE(names.erase(0));
    EXPECT_STREQ("two", names[0].c_str());
    names.clear();
    EXPECT_TRUE(names.empty());
}

TEST(GenUtils, SplitBytesAddressesAndUrlRegister)
{
    struct Split {
        char const* text;
        char const* delimiter;
        std::vector<std::string> pieces;
    } const splits[] = {
        {"a..b.", ".", {"a", "", "b", ""}},
        {"", ".", {}},
        {"abc", ",", {"abc"}},
        // The next search starts one byte after an occurrence's start.
        {"a::b", "::", {"a", ":b"}},
    };
    for (Split const& split : splits) {
        // The entry already in the list must survive, because splitString appends its pieces
        // instead of clearing first.
        std::vector<std::string> list{"kept"};
        KLGenApi::splitString(split.text, split.delimiter, list);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), split.pieces.begin(), split.pieces.end());
        EXPECT_EQ(expected, list) << split.text;
    }

    unsigned char const bytes[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    EXPECT_EQ(0x0000000100000002ull, KLGenApi::ntoh64(bytes));

    char buffer[16];
    // The longest dotted address has 15 characters plus the terminator, so 15 bytes are refused
    // even though this shorter address would fit.
    EXPECT_EQ(nullptr, KLGenApi::ipToString(0x0A01A8C0u, buffer, 15));
    EXPECT_EQ(nullptr, KLGenApi::ipToString(0x0A01A8C0u, nullptr, 16));
    // The lowest byte is printed first: 0xC0, 0xA8, 0x01, 0x0A become 192.168.1.10.
    ASSERT_EQ(buffer, KLGenApi::ipToString(0x0A01A8C0u, buffer, 16));
    EXPECT_STREQ("192.168.1.10", buffer);
    ASSERT_EQ(buffer, KLGenApi::ipToString(0xFFFFFFFFu, buffer, 16));
    EXPECT_STREQ("255.255.255.255", buffer);

    EXPECT_EQ(0x3412, KLGenApi::swap16(0x1234));
    EXPECT_EQ(0x78563412u, KLGenApi::swap32(0x12345678u));
    EXPECT_EQ(0x1234, KLGenApi::pass16(0x1234));
    EXPECT_EQ(0x12345678u, KLGenApi::pass32(0x12345678u));
    // Holds only on a little-endian host; a big-endian build would fail here.
    EXPECT_FALSE(KLGenApi::isBigEndian());

    EXPECT_EQ(0x200u, KLGenApi::getXmlUrlAddress(0));
    EXPECT_EQ(0x200u, KLGenApi::getXmlUrlAddress(1));
    EXPECT_EQ(0xFFFFFFFFu, KLGenApi::getXmlUrlAddress(2));
    EXPECT_EQ(0xFFFFFFFFu, KLGenApi::getXmlUrlAddress(-1));
}
