// CString against std::string on the paths the stack uses most: building a
// text bit by bit and searching it.
#include "Vedov/CString.h"

#include <benchmark/benchmark.h>

#include <string>

using Corvane::Vedov::CString;

namespace {

template <class S>
void appendChunks(benchmark::State& state)
{
    for (auto _ : state) {
        // Built anew in each iteration, so growth from empty and the final release are both timed.
        S s;
        for (int i = 0; i < state.range(0); ++i)
            s.append("chunk-");
        benchmark::DoNotOptimize(s.c_str());
    }
}

template <class S>
void appendReserved(benchmark::State& state)
{
    for (auto _ : state) {
        S s;
        // The 6 is the length of "chunk-" and must change with it: 256 rounds reserve 1536
        // characters, so the appends need not regrow the storage.
        s.reserve(static_cast<std::size_t>(state.range(0)) * 6);
        for (int i = 0; i < state.range(0); ++i)
            s.append("chunk-");
        benchmark::DoNotOptimize(s.c_str());
    }
}

template <class S>
void shortCopies(benchmark::State& state)
{
    // These 18 characters exceed the 15 that libstdc++ keeps inline, so there each std::string
    // copy allocates.
    S const source("VQGenTL::Interface");
    for (auto _ : state) {
        S copy(source);
        benchmark::DoNotOptimize(copy.c_str());
    }
}

template <class S>
void findText(benchmark::State& state)
{
    // The filler has no 'n', so the only match sits at its end: for 64, at index 64 of 70
    // characters.
    std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    text += "needle";
    S const s(text.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(s.find("needle"));
}

}  // namespace

BENCHMARK_TEMPLATE(appendChunks, CString)->Arg(16)->Arg(256);
BENCHMARK_TEMPLATE(appendChunks, std::string)->Arg(16)->Arg(256);
// Same count as the larger appendChunks run, so the difference shows the cost of regrowth.
BENCHMARK_TEMPLATE(appendReserved, CString)->Arg(256);
BENCHMARK_TEMPLATE(appendReserved, std::string)->Arg(256);
BENCHMARK_TEMPLATE(shortCopies, CString);
BENCHMARK_TEMPLATE(shortCopies, std::string);
BENCHMARK_TEMPLATE(findText, CString)->Arg(64)->Arg(4096);
BENCHMARK_TEMPLATE(findText, std::string)->Arg(64)->Arg(4096);

BENCHMARK_MAIN();
