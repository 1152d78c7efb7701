// A SwissKnife formula of 20 tokens, parsed once and evaluated a million
// times with one variable changing, against the same expression compiled as
// C++. The ratio is the price of evaluating descriptions at run time.
#include "klgenapi/GenFormula.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace {

char const kFormula[] = "(W * H * ((P >> 16) & 255)) / 8 + -O";
int const kEvaluations = 1000000;

void BM_FormulaAgainstCpp(benchmark::State& state)
{
    KLGenApi::ExprHandle expr = KLGenApi::exprCreate(kFormula);
    KLGenApi::exprSetIntVariable(expr, "W", 1920);
    KLGenApi::exprSetIntVariable(expr, "H", 1080);
    KLGenApi::exprSetIntVariable(expr, "P", 0x01100003);
    volatile std::int64_t w = 1920, h = 1080, p = 0x01100003;
    double formulaSeconds = 0, cppSeconds = 0;
    double sink = 0;
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEvaluations; ++i) {
            KLGenApi::exprSetIntVariable(expr, "O", i);
            sink += KLGenApi::exprEvalDouble(expr);
        }
        auto const middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kEvaluations; ++i)
            sink += static_cast<double>(w * h * ((p >> 16) & 255)) / 8 + -static_cast<double>(i);
        auto const end = std::chrono::steady_clock::now();
        formulaSeconds += std::chrono::duration<double>(middle - start).count();
        cppSeconds += std::chrono::duration<double>(end - middle).count();
    }
    benchmark::DoNotOptimize(sink);
    KLGenApi::exprDestroy(expr);
    double const runs = static_cast<double>(state.iterations()) * kEvaluations;
    state.counters["formula_ns"] = formulaSeconds * 1e9 / runs;
    state.counters["cpp_ns"] = cppSeconds * 1e9 / runs;
    state.counters["ratio"] = cppSeconds > 0 ? formulaSeconds / cppSeconds : 0;
}

}  // namespace

BENCHMARK(BM_FormulaAgainstCpp)->Unit(benchmark::kMillisecond)->Iterations(3);
