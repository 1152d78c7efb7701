// Arbitrary formula texts through the compiler and both evaluations, with
// the variables a description binds. Nothing may crash or overflow, and a
// failure evaluates to 0 in both forms.
#include "klsdk/GenFormula.h"
#include "klsdk/GenValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Corvane::GenIVoz;
    std::string text(reinterpret_cast<char const*>(data), size);
    // Formula texts arrive with their entities encoded.
    IGenValue::decodeEntities(text);
    FormulaHandle formula = formulaCreate(text.c_str());
    formulaSetInt(formula, "FROM", size > 0 ? static_cast<std::int64_t>(data[0]) - 128 : 0);
    formulaSetInt(formula, "A", INT64_MIN);
    formulaSetDouble(formula, "TO", size > 1 ? data[1] / 7.0 : 0.5);
    std::int64_t const integer = formulaEvalInt(formula);
    bool const intOk = formulaSucceeded(formula);
    double const real = formulaEvalDouble(formula);
    bool const realOk = formulaSucceeded(formula);
    if ((!intOk && integer != 0) || (!realOk && real != 0.0))
        std::abort();
    formulaDestroy(formula);
    return 0;
}
