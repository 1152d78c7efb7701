/*
 * Holds the slide show's settings and its arithmetic: limits, registry storage, the video's file
 * name, and the times of frames. Transition progress runs in percent, and the step per frame
 * follows from the frame rate and the transition's length.
 */
#include "measure/shell/SlideShowTiming.h"

#include <algorithm>
#include <cwctype>

#include "measure/settings/WinRegistry.h"

namespace {

struct SlideValue {
    const wchar_t* name;
    unsigned SlideOptions::*field;
};

// Loading and storing both walk this table, so a new setting needs only one more row.
const SlideValue kSlideValues[] = {
    {L"Duration", &SlideOptions::duration}, {L"Transition", &SlideOptions::transition}, {L"Fps", &SlideOptions::fps},
    {L"Width", &SlideOptions::width},       {L"Height", &SlideOptions::height},
};

}  // namespace

void LimitSlideOptions(SlideOptions* options)
{
    options->duration = std::clamp(options->duration, 50u, 9000u);
    options->transition = std::clamp(options->transition, 100u, 2000u);
    options->fps = std::clamp(options->fps, 15u, 100u);
    options->width = std::clamp(options->width, 160u, 1600u);
    options->height = std::clamp(options->height, 120u, 1200u);
}

// A value absent from the registry leaves the option as it was, so defaults are set beforehand.
// Nothing is limited here; LimitSlideOptions does that.
void LoadSlideOptions(SlideOptions* options, const wchar_t* key)
{
    CWinRegistry registry(HKEY_CURRENT_USER, key, 1, 1);
    for (const SlideValue& value : kSlideValues) {
        DWORD stored = 0;
        if (registry.QueryDword(value.name, &stored))
            options->*value.field = stored;
    }
}

void StoreSlideOptions(const SlideOptions& options, const wchar_t* key)
{
    CWinRegistry registry(HKEY_CURRENT_USER, key, 1, 1);
    for (const SlideValue& value : kSlideValues)
        registry.SetDword(value.name, options.*value.field);
}

std::wstring SlideVideoName(const std::wstring& name)
{
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && name.size() - dot == 4 && std::towlower(name[dot + 1]) == L'a' &&
        std::towlower(name[dot + 2]) == L'v' && std::towlower(name[dot + 3]) == L'i')
        return name;
    return name + L".avi";
}

// At rate 30 and 1000 ms the interval is 33 ms and the step 3.3 + 0.5, cut to 3 percent. A
// transition time of 0 or less gives the largest step, 30.
SlideTiming ComputeSlideTiming(int rate, int transitionMs)
{
    SlideTiming timing;
    timing.rate = std::clamp(rate, 10, 100);
    timing.frameInterval = std::max(1000 / timing.rate, 3);
    const int step = transitionMs > 0 ? static_cast<int>(timing.frameInterval * 100.0 / transitionMs + 0.5) : 30;
    timing.step = std::clamp(step, 1, 30);
    return timing;
}

// Rounds up: step 30 shows progress 0, 30, 60 and 90, and (100 + 29) / 30 is 4.
int TransitionFrameCount(int step)
{
    if (step <= 0)
        return 0;
    return (100 + step - 1) / step;
}

// Progress -1 marks the full picture. One slide with step 30, interval 33 and 1000 ms gives frames
// at 0, 33, 66 and 99, the picture at 132 and its repeat at 1132.
std::vector<SlideFrame> BurnTimeline(int slides, const SlideTiming& timing, int photoDurationMs)
{
    std::vector<SlideFrame> frames;
    int64_t time = 0;
    for (int slide = 0; slide < slides; ++slide) {
        for (int progress = 0; progress <= 99; progress += timing.step) {
            frames.push_back({time, slide, progress});
            time += timing.frameInterval;
        }
        frames.push_back({time, slide, -1});
        time += photoDurationMs;
    }
    // The last picture again where its time ends: what makes it written.
    if (slides > 0)
        frames.push_back({time, slides - 1, -1});
    return frames;
}

DWORD NextTransitionWait(DWORD now, DWORD lastStep, int frameInterval)
{
    // Unsigned difference: right across the millisecond clock's wrap.
    const DWORD passed = now - lastStep;
    // A negative interval counts as 0, so no wait results. With 33 ms and 10 passed the answer is
    // 23.
    const DWORD interval = static_cast<DWORD>(std::max(frameInterval, 0));
    return passed >= interval ? 0 : interval - passed;
}
