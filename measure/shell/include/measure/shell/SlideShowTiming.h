#pragma once
// The slide show's numbers: the options the user sets (remembered under the
// program's "Slide" key), the pace of a transition, the video file name of
// a burned show and the time line a burned show writes.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "measure/settings/Configuration.h"

#define LENSMARK_SLIDE_KEY LENSMARK_REGISTRY_KEY L"\\Slide"

struct SlideOptions {
    unsigned duration = 800;    // ms a picture stays
    unsigned transition = 300;  // ms a transition takes
    unsigned fps = 30;          // frames per second of a transition
    unsigned width = 800;
    unsigned height = 600;
};

// The limits the options dialog applies when it closes, OK or Cancel.
void LimitSlideOptions(SlideOptions* options);
// A missing value keeps what options holds; the key is created when missing.
void LoadSlideOptions(SlideOptions* options, const wchar_t* key = LENSMARK_SLIDE_KEY);
void StoreSlideOptions(const SlideOptions& options, const wchar_t* key = LENSMARK_SLIDE_KEY);

// The video file of a burned show: a name that does not end in a dot and
// "avi" (any letter case) gets ".avi" appended.
std::wstring SlideVideoName(const std::wstring& name);

struct SlideTiming {
    int rate = 30;           // kept in 10..100
    int frameInterval = 33;  // ms between two transition frames, at least 3
    int step = 11;           // progress per transition frame, 1..30 percent
};

// What setting the rate does; the step depends on the transition duration.
SlideTiming ComputeSlideTiming(int rate, int transitionMs);

// Frames a transition shows: one per step while the progress (from 0)
// stays below 100.
int TransitionFrameCount(int step);

// A frame of a burned show: a blend on its way to slide `slide`, or the
// slide itself when progress is -1.
struct SlideFrame {
    int64_t time;  // ms from the start of the video
    int slide;     // 0-based
    int progress;  // 0..99, or -1 for the still picture
};

// The frames a burned show of `slides` pictures hands to the recorder, with
// the time stamps a playing show would have shown them at: each transition
// frame one frame interval after the last, each picture for the photo
// duration before the next transition begins. The last picture comes once
// more at the end of its duration: the recorder writes a frame when the
// next one arrives.
std::vector<SlideFrame> BurnTimeline(int slides, const SlideTiming& timing, int photoDurationMs);

// How long the playing show sleeps before its next transition frame, so
// that it keeps the frame interval without polling.
DWORD NextTransitionWait(DWORD now, DWORD lastStep, int frameInterval);
