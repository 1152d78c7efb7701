#pragma once
// The first Direct3D object is the dearest part of the view's start: making
// it loads and probes the whole graphics stack (seconds under Wine). The
// program makes it on a thread of its own while it reads its settings and
// builds its windows, and the view's first device takes it from there.

struct IDirect3D9;

// Starts making the object on a thread of its own; a second call while one
// is made or waiting does nothing.
void StartDirect3DWarmUp();

// The object the warm-up made, once: waits for it while it is still being
// made. Null when no warm-up was started, when it failed, or when it was
// taken already. The caller owns the reference.
IDirect3D9* TakeWarmDirect3D();

// Waits for a warm-up that nobody took and releases what it made.
void EndDirect3DWarmUp();
