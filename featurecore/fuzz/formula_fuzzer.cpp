// Arbitrary formula texts, entities encoded as descriptions carry them,
// through the decoding, the tokenizer, the parser and both evaluations, with
// the variables a description would bind. Nothing may crash, overflow or
// read past the text; a failure is 0 in both forms, and a second evaluation
// gives what the first gave.
#include "featurecore/Formula.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string const text = FeatureCore::decodeEntities(std::string(reinterpret_cast<char const*>(data), size));
    FeatureCore::Formula formula(text.c_str());
    formula.setInt("FROM", size > 0 ? static_cast<std::int64_t>(data[0]) - 128 : 0);
    formula.setInt("A", INT64_MIN);
    formula.setInt("MASK", -1);
    formula.setDouble("TO", size > 1 ? data[1] / 7.0 : 0.5);
    std::int64_t const integer = formula.evalInt();
    int const state = formula.state();
    double const real = formula.evalDouble();
    if (formula.state() != state)
        std::abort();
    if (state != FeatureCore::formulaOk && (integer != 0 || real != 0.0))
        std::abort();
    if (formula.evalInt() != integer)
        std::abort();
    double const again = formula.evalDouble();
    if (std::memcmp(&again, &real, sizeof real) != 0)
        std::abort();
    return 0;
}
