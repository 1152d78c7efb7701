/*
 * Checks the formula evaluator from text to result: a formula is parsed once into a handle,
 * variables are bound to it by name, and it is then evaluated as a real or as an integer, with a
 * state that tells success from the kind of failure. Tables of formulas go through one helper that
 * makes a fresh handle for each, so no variable carries over between rows. Tests that rebind
 * variables hold a handle of their own and must destroy it. Failing formulas are expected to give
 * 0, so the state has to be read to tell them from a true 0.
 */
#include "klgenapi/GenFormula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace KLGenApi;

namespace {

struct Evaluated {
    std::int64_t integer;
    double real;
    int state;
};

// Evaluates one formula both ways on the same handle and reads the state after the second
// evaluation, before the handle is destroyed. A null name binds nothing. Destroying must also null
// the handle variable, which is checked for each formula.
Evaluated evaluate(char const* text, char const* name = nullptr, std::int64_t value = 0)
{
    ExprHandle expr = exprCreate(text);
    if (name)
        exprSetIntVariable(expr, name, value);
    Evaluated r;
    r.real = exprEvalDouble(expr);
    r.integer = exprEvalInt(expr);
    r.state = exprState(expr);
    exprDestroy(expr);
    EXPECT_EQ(expr, nullptr);
    return r;
}

}  // namespace

TEST(Formula, ValuesKeepTheirKindThroughTheOperators)
{
    // The integer column is the real result cut toward zero: -7/2 is -3.5 and gives -3. Unary
    // minus binds tighter than the power, so -2**2 is 4, and powers group from the right, so
    // 2**3**2 is 2**9 = 512. "010" is octal, while "08" cannot be and is read as decimal. An
    // unbound x counts as 0, so "sin x + 1" is sin(0) + 1 = 1.
    struct Case {
        char const* text;
        double real;
        std::int64_t integer;
    } const cases[] = {
        {"7/2", 3.5, 3},
        {"7%2", 1, 1},
        {"-7/2", -3.5, -3},
        {"1e-3", 0.001, 0},
        {"2**0.5", 1.4142135623730951, 1},
        {"010", 8, 8},
        {"08", 8.0, 8},
        {"0x1F", 31, 31},
        {"1e3", 1000, 1000},
        {"-2**2", 4.0, 4},
        {"2**3**2", 512.0, 512},
        {"5 >> 1", 2, 2},
        {"-8 >> 1", -4, -4},
        {"-8 >> 64", -1, -1},
        {"1 << 64", 0, 0},
        {"1 << 63", -9223372036854775808.0, INT64_MIN},
        {"(3 + 4) * 2", 14, 14},
        {"7 - 2 - 1", 4, 4},
        {"~0", -1, -1},
        {"3 & 6 | 8 ^ 1", 11, 11},
        {"1 < 2 && 2 <= 2 && 3 >= 3 && 4 > 3 && 1 <> 2 && 2 = 2", 1, 1},
        {"0 || 0", 0, 0},
        {"1.5 = 1.5", 1, 1},
        {"sgn(-5) + sgn(0) + sgn 9", 0, 0},
        {"neg 2.5", -2.5, -2},
        {"abs(-3)", 3, 3},
        {"trunc(-2.7) + trunc(2.7)", 0, 0},
        {"floor(2.5) + ceil(2.5)", 5, 5},
        {"sqrt 16 + lg 100 + ln(exp(1))", 7, 7},
        {"sin x + 1", 1, 1},
        {"sin(cos(x))", std::sin(1.0), 0},
        {"sin(-x)", 0, 0},
        {"sin cos x", std::sin(1.0), 0},  // a function waits for its operand
        {"sin -x", 0, 0},
        {"~1 & 3", 2, 2},  // "~" binds as in C
        {"SQRT(4)", 2, 2},
        {"1 ? 2 : 3", 2, 2},
        {"0 ? 2 : 3", 3, 3},
        // Integer arithmetic wraps instead of overflowing.
        {"9223372036854775807 + 1", -9223372036854775808.0, INT64_MIN},
    };
    for (Case const& c : cases) {
        Evaluated const r = evaluate(c.text);
        EXPECT_EQ(r.state, exprOk) << c.text;
        EXPECT_DOUBLE_EQ(r.real, c.real) << c.text;
        EXPECT_EQ(r.integer, c.integer) << c.text;
    }
    // EXPECT_DOUBLE_EQ in the loop lets a few units in the last place pass; this one compares
    // exactly.
    EXPECT_EQ(evaluate("2**0.5").real, 1.4142135623730951);
}

TEST(Formula, FailuresEvaluateToZeroAndLeaveTheirState)
{
    // Equality is a single "=", so the second one in "1 == 1" finds no operand. A comma outside
    // brackets counts as unbalanced, while "(1, 2)" parses but leaves two values where one is
    // expected. Real division by zero fails like the integer one instead of giving infinity.
    struct Case {
        char const* text;
        int state;
    } const cases[] = {
        {"sin", exprMissingOperand},
        {"1 +", exprMissingOperand},
        {".5", exprBadCharacter},
        {"1 $ 2", exprBadCharacter},
        {"1 == 1", exprMissingOperand},
        {"(1 + 2", exprUnbalanced},
        {"1 + 2)", exprUnbalanced},
        {"1, 2", exprUnbalanced},
        {"(1, 2)", exprLeftOver},
        {"1 2", exprLeftOver},
        {"", exprEmpty},
        {"   ", exprEmpty},
        {"1/0", exprDivideByZero},
        {"1%0", exprDivideByZero},
        {"1.0/0.0", exprDivideByZero},
    };
    for (Case const& c : cases) {
        Evaluated const r = evaluate(c.text);
        EXPECT_EQ(r.state, c.state) << c.text;
        EXPECT_EQ(r.integer, 0) << c.text;
        EXPECT_EQ(r.real, 0.0) << c.text;
    }
    EXPECT_EQ(evaluate(nullptr).state, exprEmpty);

    // Beyond the limits: a name of 64 characters, more than 1000 tokens,
    // more than 128 values on the stack.
    EXPECT_EQ(evaluate((std::string(64, 'v') + " + 1").c_str()).state, exprTooLong);
    // The hexadecimal literal sets all 64 bits, so the mask must return x unchanged. A double
    // would round INT64_MIN + 5 to INT64_MIN, so the result also shows that integers stay
    // integers.
    EXPECT_EQ(evaluate("0xFFFFFFFFFFFFFFFF & x", "x", INT64_MIN + 5).integer, INT64_MIN + 5);
    // 62 + 1 = 63 characters, the longest name accepted.
    EXPECT_EQ(evaluate((std::string(62, 'v') + "w + 1").c_str(), (std::string(62, 'v') + "w").c_str(), 1).integer, 2);
    std::string sum = "1";
    // 1 + 500 * 2 = 1001 tokens, one over the limit.
    for (int i = 0; i < 500; ++i)
        sum += "+1";
    EXPECT_EQ(evaluate(sum.c_str()).state, exprTooLong);
    std::string deep = "1";
    // Each level leaves a 1 waiting for its sum, so 129 levels and the innermost 1 need 130
    // values. The text has only 1 + 129 * 4 = 517 tokens, which keeps the token limit from
    // stopping it first.
    for (int i = 0; i < 129; ++i)
        deep = "1+(" + deep + ")";
    EXPECT_EQ(evaluate(deep.c_str()).state, exprStackFull);
    // The most negative integer divided by -1 has no integer remainder to trap on.
    EXPECT_EQ(evaluate("(-9223372036854775807 - 1) % -1").state, exprOk);
}

TEST(Formula, VariablesAreBoundByNameAndKeptExactly)
{
    // A variable never bound evaluates as 0 and is no error.
    EXPECT_EQ(evaluate("x*2").integer, 0);
    EXPECT_EQ(evaluate("x*2", "x", 21).integer, 42);
    EXPECT_EQ(evaluate("x*2", "X", 21).integer, 0);  // names are case-sensitive

    // 2^60 + 1 needs 61 significant bits and a double has 53, so a detour through a double would
    // lose the final 1.
    std::int64_t const big = (std::int64_t(1) << 60) + 1;
    EXPECT_EQ(evaluate("x", "x", big).integer, big);
    EXPECT_EQ(evaluate("x - 1", "x", big).integer, big - 1);

    // Equality binds tighter than the conditional: this reads as (a = b) ? 10 : 20, and does not
    // assign to a.
    ExprHandle expr = exprCreate("a = b ? 10 : 20");
    exprSetIntVariable(expr, "a", 1);
    exprSetIntVariable(expr, "b", 1);
    EXPECT_EQ(exprEvalInt(expr), 10);
    // Parsed once; variables may change between evaluations.
    exprSetIntVariable(expr, "b", 2);
    EXPECT_EQ(exprEvalInt(expr), 20);
    // Binding again may change the kind: the real 2.0 replaces the integer 1 and compares equal to
    // the integer 2 in b.
    exprSetDoubleVariable(expr, "a", 2.0);
    EXPECT_EQ(exprEvalInt(expr), 10);
    // A null name is ignored.
    exprSetIntVariable(expr, nullptr, 5);
    exprDestroy(expr);

    ExprHandle converter = exprCreate("FROM * 1.5");
    exprSetDoubleVariable(converter, "FROM", 3.0);
    EXPECT_DOUBLE_EQ(exprEvalDouble(converter), 4.5);
    exprDestroy(converter);
}

TEST(Formula, TruncationClampsWhatNoIntegerHolds)
{
    EXPECT_EQ(exprTruncate(2.9), 2);
    EXPECT_EQ(exprTruncate(-2.9), -2);
    // Converting such a value with a plain cast is undefined in C++, so it is clamped to the
    // nearest limit; NaN has no nearest one and gives 0.
    EXPECT_EQ(exprTruncate(1e300), INT64_MAX);
    EXPECT_EQ(exprTruncate(-1e300), INT64_MIN);
    EXPECT_EQ(exprTruncate(std::nan("")), 0);
    EXPECT_EQ(evaluate("1e300").integer, INT64_MAX);
}

TEST(Formula, ThousandsOfVariablesEachBoundOnce)
{
    // A SwissKnife of a device description may list 20,000 variables, all
    // bound before the formula is evaluated.
    int const count = 20000;
    ExprHandle expr = exprCreate("V0 + V12345 + V19999 + V7");
    for (int i = 0; i < count; ++i)
        exprSetIntVariable(expr, ("V" + std::to_string(i)).c_str(), i);
    exprSetIntVariable(expr, "V7", 1000007);  // bound again: replaces the value
    // V0 adds 0. Had the first binding of V7 been kept, the last term would be 7 and not 1000007.
    EXPECT_EQ(exprEvalInt(expr), 12345 + 19999 + 1000007);
    EXPECT_EQ(exprState(expr), exprOk);
    exprDestroy(expr);
}
