#pragma once
// The simulated Sablon USB cameras as a library of their own, which the
// measuring program loads only when it is asked to run on a simulated camera:
// the program itself carries no simulator. The library makes a simulated
// driver with one camera of a model; the program installs it as its driver
// back end (SetSablonDriverAccess) and hands it back to be destroyed.

#include "SablonDriverAccess.h"

// The library's file name, looked for beside the program.
inline constexpr wchar_t kSimSablonModuleName[] = L"simsablon.dll";

// Whether the simulation knows the model of that type id: 1 or 0.
using SimSablonHasModelFn = int (*)(int type);
// A driver with one camera of the model, its picture moving `motion` sensor
// columns a frame, delivering at most kSimSablonFrameRate frames a second;
// null for a model the simulation does not know.
using SimSablonCreateDriverFn = ISablonDriverAccess* (*)(int type, int motion);
using SimSablonDestroyDriverFn = void (*)(ISablonDriverAccess* driver);

// A USB 2 camera's pace at full resolution with a measuring exposure (and
// the live view's cost under a software renderer stays a fraction of a
// processor).
inline constexpr int kSimSablonFrameRate = 10;

inline constexpr char kSimSablonHasModel[] = "SimSablonHasModel";
inline constexpr char kSimSablonCreateDriver[] = "SimSablonCreateDriver";
inline constexpr char kSimSablonDestroyDriver[] = "SimSablonDestroyDriver";
