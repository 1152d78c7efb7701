/*
 * Times a thousand short labels per iteration, plain and blended, drawn into one 1600 x 1200
 * buffer. Font and buffer are set up outside the timed loop, and the buffer is not cleared between
 * iterations.
 */
#include "measure/geometry/FTFontFactory.h"
#include "measure/geometry/FTStream.h"

#include <benchmark/benchmark.h>

#include <cwchar>
#include <vector>

namespace {

// Replaces the message box, which would halt an unattended run if the font were missing.
void Quiet(const wchar_t*) {}

// A thousand measurement labels into one view-sized picture, as on a busy
// measuring view.
template <bool Blend>
void RasteriseLabels(benchmark::State& state)
{
    FTSetFileMissingHandler(&Quiet);
    FTFontFactory factory;
    FTFont* font = factory.GetFont(L"" LENSMARK_FONT_DIR "/DejaVuSans.ttf", 16, 0, 0, 0);
    if (!font) {
        state.SkipWithError("font missing");
        return;
    }
    const int w = 1600, h = 1200;
    std::vector<unsigned char> pixels(size_t(w) * h * 4);
    font->SetTarget(pixels.data(), w, h, w * 4);
    wchar_t label[32];
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            std::swprintf(label, 32, L"%d.%03dmm", i, (i * 37) % 1000);
            // Scatters the labels repeatably: i = 12 gives x = 1572 % 1480 = 92 and y = 852.
            int x = (i * 131) % (w - 120), y = (i * 71) % (h - 20);
            if (Blend)
                font->DrawTextBlended(label, -1, x, y);
            else
                font->DrawText(label, -1, x, y);
        }
    }
    factory.ReleaseFont(font);
}
BENCHMARK_TEMPLATE(RasteriseLabels, false)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RasteriseLabels, true)->Unit(benchmark::kMillisecond);

}  // namespace
