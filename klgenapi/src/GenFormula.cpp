/*
 * Puts free functions around FeatureCore::Formula, reached through a handle. A null handle is
 * accepted by the setters, which then do nothing, and by evaluation, which gives 0.
 */
#include "klgenapi/GenFormula.h"

#include "featurecore/Formula.h"

namespace KLGenApi {

struct SExpr : FeatureCore::Formula {
    using FeatureCore::Formula::Formula;
};

// The caller owns the result and gives it back through exprDestroy.
ExprHandle exprCreate(char const* text) { return new SExpr(text); }

void exprSetIntVariable(ExprHandle expr, char const* name, std::int64_t value)
{
    if (expr)
        expr->setInt(name, value);
}

void exprSetDoubleVariable(ExprHandle expr, char const* name, double value)
{
    if (expr)
        expr->setDouble(name, value);
}

std::int64_t exprEvalInt(ExprHandle expr) { return expr ? expr->evalInt() : 0; }

double exprEvalDouble(ExprHandle expr) { return expr ? expr->evalDouble() : 0.0; }

int exprState(ExprHandle expr)
{
    if (!expr)
        return exprEmpty;
    // A parse failure outranks the evaluation state, which is reported only once the text has
    // parsed.
    return expr->parseState() == exprOk ? expr->state() : expr->parseState();
}

void exprDestroy(ExprHandle& expr)
{
    delete expr;
    expr = nullptr;
}

std::int64_t exprTruncate(double value) { return FeatureCore::truncateToInt64(value); }

}  // namespace KLGenApi
