// Arbitrary formula texts through the tokenizer, the parser and both
// evaluations, with the variables a description would bind. Nothing may
// crash, overflow or read past the text.
#include "klgenapi/GenFormula.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    KLGenApi::ExprHandle expr = KLGenApi::exprCreate(text.c_str());
    KLGenApi::exprSetIntVariable(expr, "FROM", size > 0 ? static_cast<std::int64_t>(data[0]) - 128 : 0);
    KLGenApi::exprSetIntVariable(expr, "A", INT64_MIN);
    KLGenApi::exprSetDoubleVariable(expr, "TO", size > 1 ? data[1] / 7.0 : 0.5);
    std::int64_t const integer = KLGenApi::exprEvalInt(expr);
    double const real = KLGenApi::exprEvalDouble(expr);
    // A failed evaluation is 0 in both forms.
    if (KLGenApi::exprState(expr) != KLGenApi::exprOk && (integer != 0 || real != 0.0))
        std::abort();
    KLGenApi::exprDestroy(expr);
    return 0;
}
