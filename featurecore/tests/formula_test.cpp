/*
 * Checks that Formula parses a text, takes named variables and gives the result as a double and as
 * a 64-bit integer, with a state that tells why a text was refused. Table rows go through
 * evaluate(), which builds a new Formula for each text, so no row sees the variables of another.
 * Tests of rebinding keep one Formula and change its variables between calls.
 */
#include "featurecore/Formula.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace FeatureCore;

namespace {

struct Evaluated {
    std::int64_t integer;
    double real;
    int state;
};

// Binds the same three names for each text; a bound name that the text does not mention is no
// error. The state returned is the one left by evalInt(), the later of two evaluations.
Evaluated evaluate(std::string const& text)
{
    Formula formula(text.c_str());
    formula.setInt("MASK", -1);  // 0xFFFFFFFFFFFFFFFF
    // 2^62 + 1 needs 63 bits and a double keeps 53, so the final 1 survives only if the value
    // never passes through a double.
    formula.setInt("BIG", (std::int64_t(1) << 62) + 1);
    formula.setDouble("HALF", 0.5);
    Evaluated r;
    r.real = formula.evalDouble();
    r.integer = formula.evalInt();
    r.state = formula.state();
    return r;
}

// A count of 0 gives head + tail; repeated("(1", ",1", 2, ")") builds "(1,1,1)", three values from
// a count of two.
std::string repeated(std::string const& head, std::string const& piece, int count, std::string const& tail = "")
{
    std::string text = head;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text + tail;
}

}  // namespace

TEST(Formula, IntegersStayExactTo64Bits)
{
    std::int64_t const big = (std::int64_t(1) << 62) + 1;
    struct Case {
        char const* text;
        std::int64_t integer;
    } const cases[] = {
        {"9007199254740993", 9007199254740993},  // 2^53 + 1, which no double holds
        {"BIG", big},
        {"BIG - 1", big - 1},
        {"BIG & 0xFFFFFFFF", 1},
        {"BIG >> 62", 1},
        {"0xFFFFFFFFFFFFFFFF", -1},  // a mask of all 64 bits
        {"0x8000000000000000 = (1 << 63)", 1},
        {"MASK & 0xFF00000000000000", static_cast<std::int64_t>(0xFF00000000000000u)},
        {"(0x123456789ABCDEF0 >> 4) & 0xFFFFFFFFFFFFFFF", 0x0123456789ABCDEF},
        {"9223372036854775807 + 1", std::numeric_limits<std::int64_t>::min()},  // wraps
        {"(-9223372036854775807 - 1) % -1", 0},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},  // wider than 64 bits: a double
    };
    for (Case const& c : cases) {
        Evaluated const r = evaluate(c.text);
        EXPECT_EQ(r.state, formulaOk) << c.text;
        EXPECT_EQ(r.integer, c.integer) << c.text;
    }
    EXPECT_DOUBLE_EQ(evaluate("99999999999999999999").real, 1e20);
}

TEST(Formula, OperatorsAndFunctions)
{
    // The integer is the real result cut toward zero: "-7/2" gives -3.5 and -3. A sign binds
    // tighter than "**", so "-2**2" is (-2)**2 = 4, and "**" groups from the right, so "2**3**2"
    // is 2**9 = 512. "%", "&&" and "?" cut their operands first: "7.9%3" is 7%3 = 1, and HALF
    // counts as 0, hence false.
    struct Case {
        char const* text;
        double real;
        std::int64_t integer;
    } const cases[] = {
        {"1+2*3", 7, 7},
        {"7/2", 3.5, 3},
        {"-7/2", -3.5, -3},
        {"7.9%3", 1, 1},
        {"-7%3", -1, -1},
        {"2**10", 1024, 1024},
        {"-2**2", 4, 4},
        {"2**3**2", 512, 512},
        {"2**-1", 0.5, 0},
        {"2--3", 5, 5},
        {"010 + 0x10", 24, 24},
        {"08", 8, 8},
        {"3. + 1e3 + 1E+3", 2003, 2003},
        {"1e-3", 0.001, 0},
        {"0.1 + 0.2", 0.1 + 0.2, 0},  // read to the nearest double
        {"1 << 64", 0, 0},
        {"1 << -1", 0, 0},
        {"-8 >> 64", -1, -1},
        {"-16 >> 2", -4, -4},
        {"~0", -1, -1},
        {"~1 & 3", 2, 2},  // "~" binds as in C
        {"~~5", 5, 5},
        {"-~5", 6, 6},
        {"3=3.0", 1, 1},
        {"HALF && 1", 0, 0},
        {"HALF ? 1 : 2", 2, 2},
        {"0?2:1?3:4", 3, 3},
        {"sgn(HALF) + sgn(-0.5) + sgn 0", 0, 0},
        {"sgn(HALF)", 1, 1},
        {"SIN(0) + Cos(0)", 1, 1},  // function names in any case
        {"sin sin 0", 0, 0},        // a function before a function or a sign waits for its operand
        {"sin -HALF", std::sin(-0.5), 0},
        {"abs(-2.5) + neg(2.5)", 0, 0},
        {"trunc(-2.7) + floor(-2.7) + ceil(2.1)", -2, -2},
        {"sqrt 16 + lg 100 + ln(exp(1))", 7, 7},
        {"3 & 6 | 8 ^ 1", 11, 11},
        {"1 < 2 && 2 <= 2 && 3 >= 3 && 4 > 3 && 1 <> 2", 1, 1},
        {"unset * 2 + 1", 1, 1},
    };
    // A leading 0 means octal where the digits allow it: "010 + 0x10" is 8 + 16, while "08" reads
    // as 8. Shift counts outside 0 to 63 have defined results here, unlike in C++: "1 << 64" is 0
    // and "-8 >> 64" keeps the sign, -1. A name never bound counts as 0.
    for (Case const& c : cases) {
        Evaluated const r = evaluate(c.text);
        EXPECT_EQ(r.state, formulaOk) << c.text;
        EXPECT_DOUBLE_EQ(r.real, c.real) << c.text;
        EXPECT_EQ(r.integer, c.integer) << c.text;
    }
}

TEST(Formula, RefusalsEvaluateToZeroWithTheirState)
{
    std::string const longest(kMaxFormulaName, 'v');
    // A comma needs parentheses around it: "1, 2" is unbalanced, whereas "(1, 2)" leaves two
    // values where one is due. Equality is a single "=", so "1 == 1" lacks an operand. 200 nested
    // parentheses still fit, but kMaxFormulaStack + 1 values in one pair do not.
    struct Case {
        std::string text;
        int state;
    } const cases[] = {
        {"", formulaEmpty},
        {"   ", formulaEmpty},
        {"(1 + 2", formulaUnbalanced},
        {"1 + 2)", formulaUnbalanced},
        {"1, 2", formulaUnbalanced},
        {"1 $ 2", formulaBadCharacter},
        {".5", formulaBadCharacter},
        {"1 \xC3\xA9 2", formulaBadCharacter},
        {"(1, 2)", formulaLeftOver},
        {"1.5e", formulaLeftOver},
        {"1 == 1", formulaMissingOperand},
        {"1/0", formulaDivideByZero},
        {"5%0", formulaDivideByZero},
        {"1.0/0", formulaDivideByZero},
        {longest + "w + 1", formulaTooLong},
        {repeated("1", "+1", int(kMaxFormulaTokens) / 2), formulaTooLong},
        {repeated("", "(", 200, "1") + repeated("", ")", 200), formulaOk},
        {repeated("(1", ",1", int(kMaxFormulaStack), ")"), formulaStackFull},
    };
    for (Case const& c : cases) {
        Evaluated const r = evaluate(c.text);
        EXPECT_EQ(r.state, c.state) << c.text.substr(0, 80);
        if (c.state != formulaOk) {
            EXPECT_EQ(r.integer, 0) << c.text.substr(0, 80);
            EXPECT_EQ(r.real, 0.0) << c.text.substr(0, 80);
        }
    }
    Formula none(nullptr);
    EXPECT_EQ(none.evalInt(), 0);
    EXPECT_EQ(none.state(), formulaEmpty);

    // At the bounds: a name of 63 characters, 999 tokens.
    Formula named((longest + " + 1").c_str());
    named.setInt(longest.c_str(), 41);
    EXPECT_EQ(named.evalInt(), 42);
    // The first 1 and 499 times "+1" sum to 500 in 999 tokens; one "+1" more makes the 1001 tokens
    // that the table expects to be refused.
    EXPECT_EQ(evaluate(repeated("1", "+1", (int(kMaxFormulaTokens) - 1) / 2)).integer, 500);
}

TEST(Formula, ParsedOnceAndEvaluatedWithNewVariables)
{
    Formula formula("a = b ? FROM * 1.5 : 20");
    EXPECT_EQ(formula.parseState(), formulaNotParsed);
    formula.setInt("a", 1);
    formula.setInt("b", 1);
    formula.setDouble("FROM", 3.0);
    EXPECT_DOUBLE_EQ(formula.evalDouble(), 4.5);
    EXPECT_EQ(formula.parseState(), formulaOk);
    formula.setInt("b", 2);
    EXPECT_EQ(formula.evalInt(), 20);
    // Now 2.0 = 2 holds, so the result is 3.0 * 1.5 = 4.5, cut to 4.
    formula.setDouble("a", 2.0);  // the other kind replaces the value
    EXPECT_EQ(formula.evalInt(), 4);
    formula.setInt(nullptr, 5);
    // If "A" were taken for "a", 7 = 2 would fail and the result would be 20.
    formula.setInt("A", 7);  // names keep their case
    EXPECT_EQ(formula.evalInt(), 4);

    // A text that failed stays failed.
    Formula bad("1 +");
    EXPECT_EQ(bad.evalInt(), 0);
    EXPECT_EQ(bad.state(), formulaMissingOperand);
    Formula unbalanced("(1");
    EXPECT_EQ(unbalanced.evalInt(), 0);
    EXPECT_EQ(unbalanced.evalInt(), 0);
    EXPECT_EQ(unbalanced.parseState(), formulaUnbalanced);
}

TEST(Formula, ThousandsOfVariablesEachBoundOnce)
{
    // A SwissKnife of a device description may list 20,000 variables, all
    // bound before the formula is evaluated.
    Formula formula("V0 + V12345 + V19999 + V7");
    for (int i = 0; i < 20000; ++i)
        formula.setInt(("V" + std::to_string(i)).c_str(), i);
    // Binding V7 again must replace its value; if the old 7 were still found, the sum would fall
    // short by 1,000,000.
    formula.setInt("V7", 1000007);
    EXPECT_EQ(formula.evalInt(), 12345 + 19999 + 1000007);
}

TEST(Formula, LiteralsReadTheSameInAnyLocale)
{
    // A program that set a locale with a decimal comma still reads "1.5".
    char const* const chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_DOUBLE_EQ(evaluate("1.5 * 2").real, 3.0);
    // setlocale returns null when the locale is not installed and then changes nothing. Otherwise
    // it holds for the whole process, so it is put back for the tests that follow.
    if (chosen)
        std::setlocale(LC_NUMERIC, "C");
}

TEST(Formula, TruncationClampsWhatNoIntegerHolds)
{
    EXPECT_EQ(truncateToInt64(2.9), 2);
    EXPECT_EQ(truncateToInt64(-2.9), -2);
    EXPECT_EQ(truncateToInt64(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(truncateToInt64(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(truncateToInt64(std::nan("")), 0);
    EXPECT_EQ(evaluate("1e400").integer, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(evaluate("1e-400").real, 0.0);
}

TEST(Formula, EntitiesDecodeInPasses)
{
    // "&amp;" decodes again while its result forms another one, so "&amp;amp;amp;" ends as "&".
    // "&gt;" is not tried again after that, so "&amp;gt;" stops at "&gt;".
    struct Case {
        char const* text;
        char const* decoded;
    } const cases[] = {
        {"a&gt;b", "a>b"},    {"a&lt;&lt;2", "a<<2"},       {"&amp;amp;amp;", "&"},
        {"&amp;gt;", "&gt;"}, {"x &amp;&amp; y", "x && y"}, {"&&amp;amp;", "&&"},
        {"plain", "plain"},   {"&g&gt;t;", "&g>t;"},        {"", ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(decodeEntities(c.text), c.decoded) << c.text;
    // A long encoded text decodes in one walk.
    EXPECT_EQ(decodeEntities(repeated("&", "amp;", 200000)), "&");
}
