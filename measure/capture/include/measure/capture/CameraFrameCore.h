#pragma once
// The arithmetic of the camera's per-frame routine, apart from any device,
// lock or window: the frames-per-second window and its title, which
// interval-driven work is due, the effect ping-pong, and the names a camera
// lends to files and registry keys. The camera feeds it a millisecond clock,
// so tests can drive it with a fake one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "measure/settings/SettingsNames.h"

namespace Quadrel {
class CImage;
}

namespace camcore {

// Counters and texts of the frames-per-second window.
struct FrameClock {
    uint32_t startTime = 0;
    uint32_t lastFpsTime = 0;
    uint64_t frameCount = 0;
    uint32_t framesSince = 0;
    double fps = 0.0;
    wchar_t title[64] = {};
    wchar_t hours[8] = {};
    wchar_t minutes[8] = {};
    wchar_t seconds[8] = {};

    // A new run: the window, the counters and the start move to now.
    void Restart(uint32_t now);
    // Counts one frame; at most once a second refreshes fps and the title and
    // returns the title, otherwise null.
    const wchar_t* Count(uint32_t now, const wchar_t* name);
};

// Hours, minutes and seconds texts of a run that has lasted `elapsedMs`;
// hours above 99 start again at 0.
void FormatRunTime(uint32_t elapsedMs, wchar_t hours[8], wchar_t minutes[8], wchar_t seconds[8]);

// "%s-%.2f - %s:%s:%s" into `out` of `count` characters, cut to fit; a long
// name is cut rather than the text running past the buffer.
void FormatTitle(wchar_t* out, size_t count, const wchar_t* name, double fps, const wchar_t* hours,
                 const wchar_t* minutes, const wchar_t* seconds);

// The clock wraps after 49 days; differences are taken unsigned.
inline bool IsDue(uint32_t now, uint32_t last, uint32_t interval) { return now - last >= interval; }

// The flags the frame thread copies under the state lock.
struct FrameRequests {
    int snapshot = 0;
    int patternEnabled = 0;
    int patternMode = 0;
    int startRecording = 0;
    int autoSnap = 0;
    int trigger = 0;
    int deadPixels = 0;
    int triggerSave = 0;
};

// What one frame has to do besides counting, decided from the requests and
// the timers (which it moves on).
struct FramePlan {
    int intervalPattern = 0;      // 1 when the pattern runs on this frame by itself
    int intervalPatternKind = 0;  // the kind it is handed then
    int snapshot = 0;             // 1 when the frame goes to the main frame
    int snapshotFlag = 0;         // the snapshot message's flag
    int snapshotPattern = 0;      // 1 when the pattern runs with the snapshot
};

struct FrameTimers {
    uint32_t lastPattern = 0;
    uint32_t lastAutoSnap = 0;
    uint32_t patternInterval = 3000;
    uint32_t autoSnapInterval = 3000;
};

FramePlan PlanFrame(const FrameRequests& requests, FrameTimers& timers, uint32_t now);

// Runs `count` effects alternately from the frame image into the work image
// and back; returns the image that holds the result (the frame image when
// count is 0).
template <class ProcessFn>
Quadrel::CImage* RunPingPong(Quadrel::CImage* frame, Quadrel::CImage* work, int count, ProcessFn&& process)
{
    Quadrel::CImage* current = frame;
    for (int i = 0; i < count; ++i) {
        Quadrel::CImage* source = (i % 2 == 0) ? frame : work;
        Quadrel::CImage* destination = (i % 2 == 0) ? work : frame;
        process(i, destination, source);
        current = destination;
    }
    return current;
}

// Recording seconds from the configuration's Duration, as milliseconds.
int64_t RecordingMilliseconds(int duration);

// A camera name made safe for a file name or one registry key level.
using settingscore::SafeNameForPath;

// "%s\%s-%d.%d-%d;%d;%d;%d.avi"; empty when the name is missing or the
// folder has at most one character.
std::wstring RecordingPath(const wchar_t* folder, const wchar_t* name, int month, int day, int hour, int minute,
                           int second, int millisecond);

// The bytes one frame of `format` occupies per pixel (4 for BGRA, 1 for
// Bayer and grey, 2 for UYVY), 0 for an unknown code.
int FrameBytesPerPixel(int format);

}  // namespace camcore
