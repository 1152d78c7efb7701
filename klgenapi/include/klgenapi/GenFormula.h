#pragma once

// The arithmetic of description formulas (SwissKnife, Converter and their
// integer forms). Values are typed: a signed 64-bit integer or a double;
// operators keep integer arithmetic where both operands are integers.
//
// A handle is created from the text, its variables bound, the text parsed
// once (at the first evaluation) and evaluated as often as needed. Any
// failure evaluates to 0; exprState tells a failure from a true 0. The
// handle is the shared feature core's evaluator (featurecore/Formula.h,
// which says what a formula computes).

#include <cstdint>

namespace KLGenApi {

struct SExpr;
typedef SExpr* ExprHandle;

enum EExprState {
    exprOk = 0,
    exprNotParsed = 1,
    exprEmpty = 2,         // no text, or a text without tokens
    exprUnbalanced = 3,    // parentheses, or a comma outside them
    exprBadCharacter = 4,  // a character that starts no token
    exprBadToken = 5,
    exprTooLong = 6,  // more than 1000 tokens, or a name of more than 63 characters
    exprMissingOperand = 7,
    exprLeftOver = 8,  // not exactly one value at the end
    exprDivideByZero = 9,
    exprStackFull = 10,
};

ExprHandle exprCreate(char const* text);
// A null name does nothing. Integers are kept exactly.
void exprSetIntVariable(ExprHandle expr, char const* name, std::int64_t value);
void exprSetDoubleVariable(ExprHandle expr, char const* name, double value);
std::int64_t exprEvalInt(ExprHandle expr);
double exprEvalDouble(ExprHandle expr);
// exprOk after a successful evaluation; otherwise the parse state or the
// error of the last evaluation.
int exprState(ExprHandle expr);
void exprDestroy(ExprHandle& expr);

// Doubles converted to integers: truncated toward zero, NaN as 0, values
// beyond the range clamped to it.
std::int64_t exprTruncate(double value);

}  // namespace KLGenApi
