// The renderer behind a Renderkit handle.
#pragma once

#include "renderkit/Renderkit.h"

class IRenderkit {
public:
    virtual ~IRenderkit() = default;
    // 0 when frames of width × height can be drawn into the window.
    virtual int32_t init(HWND window, int32_t width, int32_t height) = 0;
    virtual int32_t render(const VR_Frame* frame) = 0;
    virtual int32_t close() = 0;
    virtual int32_t setDrawCallback(VR_DrawCallback callback, void* user) = 0;
};

// Diagnostics go to the debugger output only, at most 255 characters a line.
void RenderkitTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
