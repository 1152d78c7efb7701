/*
 * Checks the formula evaluator through its handle functions, along with the entity decoder in
 * IGenValue. The table tests send a text through evaluate(), which creates a formula, evaluates it
 * once as an integer or a double, collects both result codes and destroys it. Tests with variables
 * hold the handle themselves, because values set by name stay with the formula between
 * evaluations. Two codes are kept apart throughout: the status tells whether the text was
 * accepted, the run result how the evaluation ended.
 */
#include "klsdk/GenFormula.h"
#include "klsdk/GenValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace formula_test {

using namespace Corvane::GenIVoz;

namespace {

// What one evaluation leaves behind. Only the number selected by isInt is filled in; the other
// keeps its zero.
struct Evaluated {
    bool isInt;  // compared as formulaEvalInt, else formulaEvalDouble
    std::int64_t i;
    double d;
    int status;
    int run;
};

Evaluated evaluate(char const* text, bool asInt)
{
    FormulaHandle f = formulaCreate(text);
    Evaluated e{asInt, 0, 0.0, 0, 0};
    if (asInt)
        e.i = formulaEvalInt(f);
    else
        e.d = formulaEvalDouble(f);
    // Both codes are read after the evaluation, since the run result describes it, and before the
    // handle is destroyed.
    e.status = formulaStatus(f);
    e.run = formulaRunResult(f);
    formulaDestroy(f);
    // formulaDestroy() must also clear the caller's handle, so a stale one cannot be used by
    // mistake.
    EXPECT_EQ(f, nullptr);
    return e;
}

struct IntCase {
    char const* text;
    std::int64_t value;
};

struct DoubleCase {
    char const* text;
    double value;
};

}  // namespace

TEST(Formula, IntegerResults)
{
    // Truth is tested on the truncated value, so 0.5 counts as false in "0.5&&1" and "0.5?1:2".
    // Negative quotients round towards zero: -7/2 is -3, not -4. A shift by 64, undefined in C++,
    // gives 0. Chained conditionals group from the right: "1?2:0?3:4" is 1?2:(0?3:4), which is 2.
    // The literal 9007199254740993 is 2^53+1, which a double cannot hold, so it must stay an
    // integer all the way. In "6&3|8^1", 6&3 is 2, 8^1 is 9, and 2|9 is 11.
    IntCase const cases[] = {
        {"1+2*3", 7},     {"7/2", 3},       {"-7/2", -3},     {"7.9%3", 1},      {"-7%3", -1},
        {"1<<4", 16},     {"-16>>2", -4},   {"1<<64", 0},     {"~0", -1},        {"3=3.0", 1},
        {"0.5&&1", 0},    {"0.5?1:2", 2},   {"0x10", 16},     {"010", 8},        {"2--3", 5},
        {"1?2:0?3:4", 2}, {"0?2:0?3:4", 4}, {"0?2:1?3:4", 3}, {"sgn(-0.5)", -1}, {"9007199254740993", 9007199254740993},
        {"3<>3", 0},      {"2>=2", 1},      {"1||0", 1},      {"6&3|8^1", 11},
    };
    for (IntCase const& c : cases) {
        Evaluated const e = evaluate(c.text, true);
        EXPECT_EQ(e.i, c.value) << c.text;
        EXPECT_EQ(e.status, formulaReady) << c.text;
        EXPECT_EQ(e.run, formulaRunOk) << c.text;
    }
}

TEST(Formula, DoubleResults)
{
    // The sign binds tighter than the power, so "-2**2" is (-2)**2 = 4. "08" is no valid octal
    // number and reads as decimal 8, whereas "010" above is 8 by octal. The minus in "1e-3"
    // belongs to the exponent, but the plus in "5.+1" is an addition. Here "7/2" keeps its
    // fraction, unlike in the integer evaluation.
    DoubleCase const cases[] = {
        {"7/2", 3.5},         {"2**10", 1024.0},  {"-2**2", 4.0},     {"2**-1", 0.5},        {"08", 8.0},
        {"3.", 3.0},          {"1e3", 1000.0},    {"1e-3", 0.001},    {"1E+3", 1000.0},      {"SIN(0)", 0.0},
        {"sin(sin(0))", 0.0}, {"abs(-2.5)", 2.5}, {"neg(2.5)", -2.5}, {"trunc(-2.7)", -2.0}, {"floor(-2.7)", -3.0},
        {"ceil(2.1)", 3.0},   {"sqrt(16)", 4.0},  {"lg(100)", 2.0},   {"ln(1)", 0.0},        {"5.+1", 6.0},
    };
    for (DoubleCase const& c : cases) {
        Evaluated const e = evaluate(c.text, false);
        // The tolerance absorbs rounding in the functions and in decimals such as 0.001.
        EXPECT_NEAR(e.d, c.value, 1e-12) << c.text;
        EXPECT_EQ(e.run, formulaRunOk) << c.text;
    }
}

TEST(Formula, FailuresGiveZeroWithTheirStatus)
{
    // A text refused at creation keeps formulaRunOk, so the run result alone does not prove
    // success. A comma needs brackets: "1,2" is refused, while "(1,2)" is accepted and then fails
    // because two values remain where one is expected. "1.0/0" is an error too, not an infinity.
    struct Case {
        char const* text;
        int status;
        int run;
    } const cases[] = {
        {"", formulaEmpty, formulaRunOk},
        {"   ", formulaEmpty, formulaRunOk},
        {"(1", formulaUnbalanced, formulaRunOk},
        {"1)", formulaUnbalanced, formulaRunOk},
        {"1,2", formulaUnbalanced, formulaRunOk},
        {"1 $ 2", formulaBadCharacter, formulaRunOk},
        {"(1,2)", formulaReady, formulaRunLeftOver},
        {"1.5e", formulaReady, formulaRunLeftOver},
        {"sin", formulaReady, formulaRunMissingOperand},
        {"1/0", formulaReady, formulaRunDivideByZero},
        {"5%0", formulaReady, formulaRunDivideByZero},
        {"1.0/0", formulaReady, formulaRunDivideByZero},
    };
    // Each text goes through both evaluators, because the zero on failure has to hold for either
    // kind.
    for (Case const& c : cases) {
        Evaluated const i = evaluate(c.text, true);
        Evaluated const d = evaluate(c.text, false);
        EXPECT_EQ(i.i, 0) << c.text;
        EXPECT_EQ(d.d, 0.0) << c.text;
        EXPECT_EQ(i.status, c.status) << c.text;
        EXPECT_EQ(i.run, c.run) << c.text;
    }
    // Null text counts as empty text, and the handle that comes back must still be accepted by the
    // other functions.
    FormulaHandle none = formulaCreate(nullptr);
    EXPECT_EQ(formulaEvalInt(none), 0);
    EXPECT_EQ(formulaStatus(none), formulaEmpty);
    EXPECT_FALSE(formulaSucceeded(none));
    formulaDestroy(none);
}

TEST(Formula, StackLimitAndLongFormulas)
{
    // 129 values on the stack at once: every literal of a comma list stays.
    std::string list = "(1";
    // The list already holds one literal; 128 more make 129.
    for (int i = 1; i < 129; ++i)
        list += ",1";
    list += ")";
    Evaluated const full = evaluate(list.c_str(), true);
    EXPECT_EQ(full.i, 0);
    // The overflow shows up as a run result, not as a status: the text itself is acceptable.
    EXPECT_EQ(full.run, formulaRunStackFull);

    // Up to 1000 tokens, names of up to 63 characters; beyond, a refusal.
    std::string sum = "0";
    // Each "+1" adds two tokens, so 499 of them after the "0" make 999, which is accepted. One
    // more makes 1001 and is refused.
    for (int i = 0; i < 499; ++i)
        sum += "+1";
    EXPECT_EQ(evaluate(sum.c_str(), true).i, 499);
    sum += "+1";
    Evaluated const tooLong = evaluate(sum.c_str(), true);
    EXPECT_EQ(tooLong.i, 0);
    EXPECT_EQ(tooLong.status, formulaTooLong);

    std::string const name(63, 'v');
    FormulaHandle f = formulaCreate((name + "*2").c_str());
    formulaSetInt(f, name.c_str(), 21);
    EXPECT_EQ(formulaEvalInt(f), 42);
    formulaDestroy(f);
    // The extra letter makes a name of 64 characters, which is refused with the same status as too
    // many tokens.
    EXPECT_EQ(evaluate((name + "w*2").c_str(), true).status, formulaTooLong);
}

TEST(Formula, SaturatingConversions)
{
    std::int64_t const top = std::numeric_limits<std::int64_t>::max();
    std::int64_t const bottom = std::numeric_limits<std::int64_t>::min();
    // The literal is beyond the largest 64-bit integer, about 9.22e18, and must stop at that limit
    // rather than wrap.
    EXPECT_EQ(evaluate("99999999999999999999", true).i, top);
    EXPECT_EQ(evaluate("1e300", true).i, top);
    EXPECT_EQ(evaluate("-1e300", true).i, bottom);
    EXPECT_EQ(evaluate("0.0/0.0+1", true).i, 0);  // a division by zero
    // The lowest integer modulo -1 is undefined in C++ because the matching quotient overflows.
    // The evaluator has to return 0 here as a proper result, and since failures return 0 as well,
    // formulaSucceeded() is what tells the two apart.
    FormulaHandle f = formulaCreate("a%b");
    formulaSetInt(f, "a", bottom);
    formulaSetInt(f, "b", -1);
    EXPECT_EQ(formulaEvalInt(f), 0);
    EXPECT_TRUE(formulaSucceeded(f));
    formulaDestroy(f);
    EXPECT_EQ(formulaTruncate(std::nan("")), 0);
}

TEST(Formula, Variables)
{
    FormulaHandle f = formulaCreate("x+unset");
    EXPECT_EQ(formulaEvalInt(f), 0);  // never set: the integer 0
    formulaSetInt(f, "x", 3);
    EXPECT_EQ(formulaEvalInt(f), 3);
    // The other kind replaces the value.
    formulaSetDouble(f, "x", 3.5);
    EXPECT_EQ(formulaEvalDouble(f), 3.5);
    formulaDestroy(f);

    f = formulaCreate("x=3");
    formulaSetInt(f, "x", 3);
    formulaSetDouble(f, "x", 3.0);
    // Whichever kind was stored last, the comparison goes by value, so 3.0 equals the literal 3.
    EXPECT_EQ(formulaEvalInt(f), 1);
    formulaDestroy(f);

    f = formulaCreate("x*1");
    formulaSetInt(f, "x", 3);
    formulaSetDouble(f, "x", 3.0);
    formulaSetDouble(f, "X", 7.0);  // names keep their case
    // Had "X" been taken for "x", the result would be 7.
    EXPECT_EQ(formulaEvalDouble(f), 3.0);
    formulaSetDouble(f, "x", 2.5);
    EXPECT_EQ(formulaEvalDouble(f), 2.5);
    // A null name must do no harm: the same formula is set and evaluated again below.
    formulaSetDouble(f, nullptr, 1.0);
    // Integers above 2^53 are kept exactly.
    formulaSetInt(f, "x", 9007199254740993);
    // x last held a double, so this also checks that setting an integer brings back integer
    // arithmetic; through a double the result would end in 992.
    EXPECT_EQ(formulaEvalInt(f), 9007199254740993);
    formulaDestroy(f);
}

TEST(Formula, EntitiesDecodeInPasses)
{
    // The ampersand pass sees its own output again, so "&amp;amp;" shrinks to "&amp;" and then to
    // "&". The "&gt;" that emerges from "&amp;gt;" stays, because that entity's turn is already
    // over.
    struct Case {
        char const* text;
        char const* decoded;
    } const cases[] = {
        {"a&gt;b", "a>b"},    {"a&lt;&lt;2", "a<<2"},       {"&amp;amp;", "&"},
        {"&amp;gt;", "&gt;"}, {"x &amp;&amp; y", "x && y"}, {"plain", "plain"},
    };
    for (Case const& c : cases) {
        // Decoding changes the string in place, hence the copy of the literal.
        std::string text = c.text;
        IGenValue::decodeEntities(text);
        EXPECT_EQ(text, c.decoded) << c.text;
    }
}

TEST(Formula, NestedConditionalsWithVariables)
{
    FormulaHandle f = formulaCreate("(E > 0) ? ((1000000 / E < RATE) ? (1000000 / E) : RATE) : RATE");
    formulaSetDouble(f, "E", 10000.0);
    formulaSetDouble(f, "RATE", 10.0);
    // 1000000 / 10000 is 100, which is not below 10, so RATE is chosen. With RATE at 1000 the
    // quotient is the smaller and 100 comes out.
    EXPECT_EQ(formulaEvalDouble(f), 10.0);
    formulaSetDouble(f, "RATE", 1000.0);
    EXPECT_EQ(formulaEvalDouble(f), 100.0);
    formulaDestroy(f);

    // Function names are recognised in any case: a variable named EXP is
    // the function, and the formula fails.
    f = formulaCreate("(EXP > 0) ? 1 : 2");
    formulaSetDouble(f, "EXP", 10000.0);
    EXPECT_EQ(formulaEvalDouble(f), 0.0);
    // A value of 0 could also be a real result, so the run result has to show that the function
    // found no operand, as with the bare "sin" above.
    EXPECT_EQ(formulaRunResult(f), formulaRunMissingOperand);
    formulaDestroy(f);
}

}  // namespace formula_test
