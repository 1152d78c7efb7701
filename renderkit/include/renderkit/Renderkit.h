// Renderkit: shows planar YUV 4:2:0 camera frames in a window with Direct3D 9,
// or with GDI where Direct3D cannot be had, and lets the caller draw on each
// frame. Seven functions, exported by ordinal (1 to 7) and by name.
#pragma once

#include <windows.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes: 0 is success.
enum {
    VR_OK = 0,
    VR_ERR_ARGUMENT = 1,  // null pointer, size not positive, not a window, length not positive
    VR_ERR_CREATE = 3,    // unknown render type, or no memory for the renderer or its buffers
    VR_ERR_INIT = 4,      // the renderer could not be set up (or set up again while rendering)
    VR_ERR_PRESENT = 5,   // Direct3D presentation failed
    VR_ERR_GDI = 6,       // no device context or DIB section for the GDI renderer
    VR_ERR_FONT = 7       // the font could not be created
};

enum { VR_RENDER_D3D9 = 0, VR_RENDER_GDI = 1 };

typedef struct VR_OpenParam {
    HWND window;
    int32_t renderType;
    int32_t width;
    int32_t height;
} VR_OpenParam;

// One I420 frame; every triple in the order Y, U, V.
typedef struct VR_Frame {
    unsigned char* plane[3];
    int32_t pitch[3];
    int32_t width[3];
    int32_t height[3];
} VR_Frame;

// Called inside VR_Render with a device context of the picture about to be
// shown, so that the caller can draw over the frame.
typedef void(WINAPI* VR_DrawCallback)(HWND window, HDC dc, void* user);

int32_t WINAPI VR_Open(const VR_OpenParam* param, void** handle);
int32_t WINAPI VR_Render(void* handle, const VR_Frame* frame);
int32_t WINAPI VR_Close(void* handle);
int32_t WINAPI VR_SetDrawCallback(void* handle, VR_DrawCallback callback, void* user);
int32_t WINAPI VR_CreateFont(const int32_t* height, HFONT* font);
int32_t WINAPI VR_DestroyFont(HFONT font);
int32_t WINAPI VR_DrawText(HFONT font, HWND window, HDC dc, const char* text, int32_t length, COLORREF colour,
                           const int32_t* position);

#ifdef __cplusplus
}

// 32-bit clients lay these records out with 32-bit window and plane fields.
static_assert(sizeof(void*) != 4 || sizeof(VR_OpenParam) == 16, "VR_OpenParam layout");
static_assert(sizeof(void*) != 4 || sizeof(VR_Frame) == 48, "VR_Frame layout");
#endif
