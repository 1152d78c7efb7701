/*
 * Wraps FeatureCore::Formula in plain functions over a handle: create it from text, set the
 * variables, evaluate, ask for the outcome, destroy it. Each function that takes a handle accepts
 * null.
 */
#include "klsdk/GenFormula.h"

#include "featurecore/Formula.h"

namespace Corvane {
namespace GenIVoz {

struct SFormula : FeatureCore::Formula {
    using FeatureCore::Formula::Formula;
};

// The caller owns the result and has to release it with formulaDestroy.
FormulaHandle formulaCreate(char const* text) { return new SFormula(text); }

void formulaSetDouble(FormulaHandle formula, char const* name, double value)
{
    if (formula)
        formula->setDouble(name, value);
}

void formulaSetInt(FormulaHandle formula, char const* name, std::int64_t value)
{
    if (formula)
        formula->setInt(name, value);
}

// A null handle also gives 0; formulaSucceeded tells that from a computed zero.
double formulaEvalDouble(FormulaHandle formula) { return formula ? formula->evalDouble() : 0.0; }

std::int64_t formulaEvalInt(FormulaHandle formula) { return formula ? formula->evalInt() : 0; }

void formulaDestroy(FormulaHandle& formula)
{
    // The handle comes by reference and is nulled, so a second call deletes null, which does
    // nothing.
    delete formula;
    formula = nullptr;
}

int formulaStatus(FormulaHandle formula) { return formula ? formula->parseState() : formulaEmpty; }

int formulaRunResult(FormulaHandle formula)
{
    // A text that did not compile never ran.
    return formula && formula->parseState() == formulaReady ? formula->state() : formulaRunOk;
}

bool formulaSucceeded(FormulaHandle formula)
{
    // Stricter than formulaRunResult, which gives formulaRunOk for a null or uncompiled formula
    // too.
    return formula && formula->parseState() == formulaReady && formula->state() == formulaRunOk;
}

std::int64_t formulaTruncate(double value) { return FeatureCore::truncateToInt64(value); }

}  // namespace GenIVoz
}  // namespace Corvane
