/*
 * Times two stages of drawing a wavy polyline of 10000 points. The first benchmark builds the path
 * once and times only the stroker, pulling the outline vertex by vertex. The second creates,
 * fills, tessellates and destroys a path in each iteration, so its time includes building the
 * points.
 */
#include "measure/geometry/PPath.h"
#include "measure/geometry/PStroke.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A wavy measurement polyline of n points.
template <class Store>
void AddPolyline(Store& s, int n)
{
    for (int i = 0; i < n; ++i) {
        double x = i * 0.5;
        double y = 40 * std::sin(i * 0.05);
        if (i == 0)
            s.MoveTo(x, y);
        else
            s.LineTo(x, y);
    }
}

void StrokePolyline(benchmark::State& state)
{
    PPath* path = CreatePath();
    AddPolyline(*path, int(state.range(0)));
    for (auto _ : state) {
        PConvStroke stroke(path);
        stroke.width(5);
        stroke.line_join(PRoundJoin);
        stroke.line_cap(PRoundCap);
        stroke.Rewind();
        double x, y;
        unsigned count = 0;
        while (stroke.Vertex(&x, &y) != PCmdStop)
            ++count;
        // The count is handed over so that the optimiser cannot treat the vertex loop's result as
        // unused and drop the work being timed.
        benchmark::DoNotOptimize(count);
    }
    DestroyPath(path);
}
BENCHMARK(StrokePolyline)->Arg(10000);

void StrokeAndTessellatePolyline(benchmark::State& state)
{
    for (auto _ : state) {
        PPath* path = CreatePath();
        path->SetWidth(3);
        AddPolyline(*path, int(state.range(0)));
        path->Tessellate();
        benchmark::DoNotOptimize(path->GetTriangleCount());
        DestroyPath(path);
    }
}
BENCHMARK(StrokeAndTessellatePolyline)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
