#pragma once
// Where the program's start spends its time and memory, for whoever measures
// it (tools/startup/measure_startup.sh): when the environment variable
// LENSMARK_STARTUP_LOG names a file, each step of the start appends a line
// to it; without the variable nothing is written and nothing changes.
//
//   mark SECONDS WORKING_SET_KB STEP      seconds since 1970, wall clock
//   module BASE SIZE NAME                 each loaded module's image (hex)

inline constexpr wchar_t kStartupLogVariable[] = L"LENSMARK_STARTUP_LOG";

// Notes that `step` (one word) has ended; with `modules`, also lists the
// modules loaded by then. Any thread may call it.
void StartupMark(const char* step, bool modules = false);

// The first camera frame the frame is handed: marked once per process.
void StartupMarkFirstFrame();
