/*
 * Holds the bookkeeping around a camera's frames: the rate and run time in the title, the pictures
 * and patterns each frame asks for, and the length and path of a recording. Count is fed one tick
 * value per frame and hands back a title about once a second, built by FormatRunTime and
 * FormatTitle. PlanFrame turns the current requests and the caller's timers into a plan and moves
 * the timers forward itself, so one call per frame is expected. Ticks are passed in as 32-bit
 * milliseconds; the code here reads no clock.
 */
#include "measure/capture/CameraFrameCore.h"

#include <cstdio>
#include <cwchar>

namespace camcore {

namespace {

void PutTwoDigits(wchar_t out[8], unsigned value)
{
    char text[16];
    // Values up to 9 get a leading zero, so 7 gives "07" and 12 gives "12". The copy stops after
    // seven characters to leave room for the terminator.
    std::snprintf(text, sizeof(text), value <= 9 ? "0%u" : "%u", value);
    size_t i = 0;
    for (; text[i] != 0 && i < 7; ++i)
        out[i] = static_cast<wchar_t>(text[i]);
    out[i] = 0;
}

void Append(wchar_t* out, size_t count, size_t& used, const wchar_t* text)
{
    if (text == nullptr)
        return;
    // Stops one short of count so the terminator fits; text that is too long is cut.
    for (; *text != 0 && used + 1 < count; ++text)
        out[used++] = *text;
    out[used] = 0;
}

}  // namespace

void FrameClock::Restart(uint32_t now)
{
    startTime = now;
    lastFpsTime = now;
    frameCount = 0;
    framesSince = 0;
}

const wchar_t* FrameClock::Count(uint32_t now, const wchar_t* name)
{
    ++frameCount;
    ++framesSince;
    // Unsigned subtraction keeps the window right when the tick counter wraps past its 32-bit end.
    const uint32_t window = now - lastFpsTime;
    if (window < 1000)
        return nullptr;
    // Divides by the real window, not by 1000: 30 frames in 1200 ms give 25.00.
    fps = framesSince * 1000.0 / window;
    lastFpsTime = now;
    framesSince = 0;
    FormatRunTime(now - startTime, hours, minutes, seconds);
    FormatTitle(title, sizeof(title) / sizeof(title[0]), name, fps, hours, minutes, seconds);
    return title;
}

void FormatRunTime(uint32_t elapsedMs, wchar_t hours[8], wchar_t minutes[8], wchar_t seconds[8])
{
    const uint32_t s = elapsedMs / 1000;
    const uint32_t sec = s % 60;
    // For 3725 s: sec is 5, min is (3720 % 3600) / 60 = 2 and hour is 3600 / 3600 = 1.
    const uint32_t min = ((s - sec) % 3600) / 60;
    uint32_t hour = (s - sec - 60 * min) / 3600;
    // From 100 hours on the hour field shows 00, while minutes and seconds go on counting.
    if (hour > 99)
        hour = 0;
    PutTwoDigits(hours, hour);
    PutTwoDigits(minutes, min);
    PutTwoDigits(seconds, sec);
}

void FormatTitle(wchar_t* out, size_t count, const wchar_t* name, double fps, const wchar_t* hours,
                 const wchar_t* minutes, const wchar_t* seconds)
{
    if (out == nullptr || count == 0)
        return;
    size_t used = 0;
    out[0] = 0;
    char number[64];
    std::snprintf(number, sizeof(number), "%.2f", fps);
    wchar_t wide[64];
    size_t i = 0;
    for (; number[i] != 0 && i < 63; ++i)
        wide[i] = static_cast<wchar_t>(number[i]);
    wide[i] = 0;
    // The name goes first and may fill the buffer: cut it so that the rate
    // and the time still show.
    std::wstring tail = std::wstring(L"-") + wide + L" - " + (hours ? hours : L"") + L":" + (minutes ? minutes : L"") +
                        L":" + (seconds ? seconds : L"");
    // A tail such as "-12.50 - 00:01:05" takes 17 characters, so a buffer of 64 leaves 46 for the
    // name. A tail longer than the buffer leaves no name, and Append cuts the tail.
    size_t nameRoom = count - 1 > tail.size() ? count - 1 - tail.size() : 0;
    if (name != nullptr) {
        for (; *name != 0 && used < nameRoom; ++name)
            out[used++] = *name;
        out[used] = 0;
    }
    Append(out, count, used, tail.c_str());
}

FramePlan PlanFrame(const FrameRequests& r, FrameTimers& t, uint32_t now)
{
    FramePlan plan;
    // Mode 1 is left out here because its pattern goes with a snapshot, decided at the end. Mode 2
    // runs on each frame; the other modes wait for their interval.
    if (r.patternEnabled && r.patternMode != 1) {
        if (r.patternMode == 2) {
            plan.intervalPattern = 1;
            plan.intervalPatternKind = 2;
        } else if (IsDue(now, t.lastPattern, t.patternInterval)) {
            t.lastPattern = now;
            plan.intervalPattern = 1;
            plan.intervalPatternKind = r.patternMode;
        }
    }
    // An explicit snapshot outranks a trigger, and both outrank the automatic one, whose timer
    // then stays untouched and still due.
    if (r.snapshot) {
        plan.snapshot = 1;
    } else if (r.trigger) {
        plan.snapshot = 1;
        plan.snapshotFlag = r.triggerSave ? 1 : 0;
    } else if (r.autoSnap && IsDue(now, t.lastAutoSnap, t.autoSnapInterval)) {
        plan.snapshot = 1;
        t.lastAutoSnap = now;
        t.lastPattern = now;
    }
    plan.snapshotPattern = plan.snapshot && r.patternEnabled && r.patternMode == 1;
    return plan;
}

int64_t RecordingMilliseconds(int duration)
{
    if (duration < 2)
        duration = 2;
    if (duration > 60)
        duration = 60;
    return static_cast<int64_t>(duration) * 1000;
}

std::wstring RecordingPath(const wchar_t* folder, const wchar_t* name, int month, int day, int hour, int minute,
                           int second, int millisecond)
{
    if (name == nullptr || name[0] == 0 || folder == nullptr || std::wcslen(folder) <= 1)
        return {};
    char stamp[96];
    // Numbers are not padded: "-3.7-14;5;9;42.avi". Semicolons part the time because Windows file
    // names cannot hold colons.
    std::snprintf(stamp, sizeof(stamp), "-%d.%d-%d;%d;%d;%d.avi", month, day, hour, minute, second, millisecond);
    std::wstring path = folder;
    path += L'\\';
    path += SafeNameForPath(name);
    for (const char* p = stamp; *p != 0; ++p)
        path.push_back(static_cast<wchar_t>(*p));
    return path;
}

int FrameBytesPerPixel(int format)
{
    switch (format) {
    case 0: return 4;
    case 1:
    case 2:
    case 4: return 1;
    case 3: return 2;
    default: return 0;
    }
}

}  // namespace camcore
