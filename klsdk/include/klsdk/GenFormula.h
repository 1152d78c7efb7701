#pragma once

// The evaluator of description formulas (SwissKnife, Converter and their
// integer forms): plain functions over an opaque handle, over the shared
// feature core's evaluator (featurecore/Formula.h, which says what a formula
// computes). A text is compiled once at the first evaluation and then
// evaluated with two kinds of value, signed 64-bit integers, kept exactly,
// and doubles.
//
// Every failure evaluates to 0; formulaStatus and formulaRunResult tell a
// failure from a true 0, so that callers need not report one as a value.

#include "klsdk/KLSDKConfig.h"

#include <cstdint>

namespace Corvane {
namespace GenIVoz {

struct SFormula;
typedef SFormula* FormulaHandle;

// The status of an evaluator.
enum EFormulaStatus {
    formulaReady = 0,
    formulaNotCompiled = 1,
    formulaEmpty = 2,         // no text, or a text without any token
    formulaUnbalanced = 3,    // parentheses, or a comma outside them
    formulaBadCharacter = 4,  // a character that begins no token
    formulaTooLong = 6,       // more than 1000 tokens, or a name of more than 63 characters
};

// What an evaluation reports; not kept as the status.
enum EFormulaRunResult {
    formulaRunOk = 0,
    formulaRunBadToken = 5,
    formulaRunMissingOperand = 7,
    formulaRunLeftOver = 8,  // not exactly one value at the end
    formulaRunDivideByZero = 9,
    formulaRunStackFull = 10,  // more than 128 values at once
};

FormulaHandle formulaCreate(char const* text);
// A null name does nothing. Integers are kept exactly.
void formulaSetDouble(FormulaHandle formula, char const* name, double value);
void formulaSetInt(FormulaHandle formula, char const* name, std::int64_t value);
double formulaEvalDouble(FormulaHandle formula);
std::int64_t formulaEvalInt(FormulaHandle formula);
void formulaDestroy(FormulaHandle& formula);

// The status (EFormulaStatus); and the result of the last evaluation
// (EFormulaRunResult), formulaRunOk before the first.
int formulaStatus(FormulaHandle formula);
int formulaRunResult(FormulaHandle formula);
// True when the last evaluation gave a value rather than a failure's 0.
bool formulaSucceeded(FormulaHandle formula);

// A double as a 64-bit integer: truncated toward zero, NaN as 0, values
// beyond the range saturated at its limits.
std::int64_t formulaTruncate(double value);

}  // namespace GenIVoz
}  // namespace Corvane
