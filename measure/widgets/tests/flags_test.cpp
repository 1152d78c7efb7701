/*
 * Pins down how the library turns text into numbers, with expected results written out by hand.
 * Integers come first, then the table sizes, lists of names joined by bars, names too long to
 * hold, and the plain lookup in a small table. Throughout, input that can't be understood adds 0
 * and raises no error.
 */
#include <gtest/gtest.h>

#include <string>

#include "Qeno/QenoFlags.h"

namespace {

TEST(QenoIntValue, ReadsDecimalAndHexadecimal)
{
    struct Case {
        const wchar_t* text;
        int32_t expected;
    };
    // An x as the second character selects hexadecimal whatever stands before it: 7x1F gives 31,
    // but x1 gives 0. Reading stops at the first unfit character. Decimal stops at the 32-bit
    // limits, while hexadecimal keeps the low 32 bits, so 0x123456789 becomes 0x23456789 and
    // 0xFFFFFFFF becomes -1.
    const Case cases[] = {
        {L"0x10", 16},
        {L"0X10", 16},
        {L"16", 16},
        {L"x1", 0},
        {L"12abc", 12},
        {L"7x1F", 31},
        {L"0x1f", 31},
        {L"0xFFFFFFFF", -1},
        {L"0x1G", 16},
        {L"  -42", -42},
        {L"+7", 7},
        {L"", 0},
        {L"abc", 0},
        {L"99999999999", 2147483647},
        {L"-99999999999", -2147483647 - 1},
        {L"0x123456789", 0x23456789},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QenoParseIntValue(c.text), c.expected) << std::wstring(c.text).size();
    }
    EXPECT_EQ(QenoParseIntValue(nullptr), 0);
}

TEST(QenoFlags, TablesHoldEveryName)
{
    // Adding or removing a table entry means changing its count here too.
    EXPECT_EQ(g_QenoStyleFlagCount, 133);
    EXPECT_EQ(g_QenoExStyleFlagCount, 26);
    EXPECT_EQ(g_QenoAlignFlagCount, 17);
    EXPECT_EQ(g_QenoLayoutFlagCount, 10);
}

TEST(QenoFlags, ParsesListsOfNames)
{
    // The values are joined by OR: 0x40000000, 0x10000000 and 0x00010000 make 0x50010000.
    EXPECT_EQ(QenoParseStyle(L"WS_CHILD | WS_VISIBLE|WS_TABSTOP"), 0x50010000u);
    EXPECT_EQ(QenoParseStyle(L"WS_CHILD|WS_BOGUS"), 0x40000000u);
    EXPECT_EQ(QenoParseStyle(L"ws_child"), 0u);
    EXPECT_EQ(QenoParseStyle(L""), 0u);
    EXPECT_EQ(QenoParseStyle(L"|||"), 0u);
    EXPECT_EQ(QenoParseLayout(L"ALIGN_LEFT|ORDER_H_IMAGE_TEXT"), 0x11u);
    EXPECT_EQ(QenoParseLayout(L"ORDER_H_IMAGE_TEXT | ALIGN_LEFT"), 0x11u);
    EXPECT_EQ(QenoParseAlign(L"ALIGN_NONE"), 0u);
    EXPECT_EQ(QenoParseAlign(L"ALIGN_PARENT_LEFT|ALIGN_PARENT_WIDTH"), 0x11u);
    EXPECT_EQ(QenoParseExStyle(L"WS_EX_TOOLWINDOW|WS_EX_TOPMOST"), 0x88u);
    EXPECT_EQ(QenoParseFlags(L"WS_CHILD", 3), 0u);
    // Blanks inside a name are dropped like those around it.
    EXPECT_EQ(QenoParseStyle(L"WS_ CHILD"), 0x40000000u);
}

TEST(QenoFlags, NameTooLongForItsBufferIsUnknown)
{
    // A valid name behind 60 characters of padding must not match by being
    // cut, nor spill into the next name.
    std::wstring longName = std::wstring(60, L'X') + L"WS_CHILD";
    EXPECT_EQ(QenoParseStyle(longName.c_str()), 0u);
    EXPECT_EQ(QenoParseStyle((longName + L"|WS_VISIBLE").c_str()), 0x10000000u);
    // A name of exactly the permitted length is unknown but must leave the name after the bar
    // readable.
    std::wstring exact(kQenoMaxFlagName, L'A');
    EXPECT_EQ(QenoParseStyle((exact + L"|WS_CHILD").c_str()), 0x40000000u);
}

TEST(QenoFlags, LookupTakesTheFirstExactMatch)
{
    const QenoFlag table[] = {{L"A", 1}, {L"A", 2}, {L"a", 4}};
    EXPECT_EQ(QenoLookupFlag(table, 3, L"A"), 1u);
    EXPECT_EQ(QenoLookupFlag(table, 3, L"a"), 4u);
    EXPECT_EQ(QenoLookupFlag(table, 3, L"B"), 0u);
    EXPECT_EQ(QenoLookupFlag(table, 0, L"A"), 0u);
}

}  // namespace
