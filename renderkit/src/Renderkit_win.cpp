/*
 * Turns each exported C call into work on a renderer object or on GDI objects. VR_Open picks the
 * renderer class and hands its address out as an opaque handle, which stays good until VR_Close
 * deletes the object. VR_Render and VR_SetDrawCallback go through that handle in between. The font
 * and text functions need no handle and work on the caller's own font and device context.
 */
#include <cwchar>
#include <new>

#include "D3DRender.h"
#include "GDIRender.h"

namespace {
IRenderkit* Renderer(void* handle) { return static_cast<IRenderkit*>(handle); }
}  // namespace

extern "C" {

int32_t WINAPI VR_Open(const VR_OpenParam* param, void** handle)
{
    if (!param || !handle || !param->window || param->width <= 0 || param->height <= 0 || !IsWindow(param->window))
        return VR_ERR_ARGUMENT;
    IRenderkit* renderer = nullptr;
    switch (param->renderType) {
    case VR_RENDER_D3D9: renderer = new (std::nothrow) CD3DRender; break;
    case VR_RENDER_GDI: renderer = new (std::nothrow) CGDIRender; break;
    default: return VR_ERR_CREATE;
    }
    // The nothrow new yields null when memory runs out, so no bad_alloc crosses the C boundary.
    if (!renderer)
        return VR_ERR_CREATE;
    // The handle is written after init succeeds; on failure the object is gone and *handle keeps
    // its old value.
    if (renderer->init(param->window, param->width, param->height) != VR_OK) {
        delete renderer;
        return VR_ERR_INIT;
    }
    *handle = renderer;
    return VR_OK;
}

int32_t WINAPI VR_Render(void* handle, const VR_Frame* frame)
{
    if (!handle || !frame || frame->width[0] <= 0 || frame->height[0] <= 0)
        return VR_ERR_ARGUMENT;
    return Renderer(handle)->render(frame);
}

int32_t WINAPI VR_Close(void* handle)
{
    if (!handle)
        return VR_ERR_ARGUMENT;
    IRenderkit* renderer = Renderer(handle);
    const int32_t result = renderer->close();
    delete renderer;
    return result;
}

int32_t WINAPI VR_SetDrawCallback(void* handle, VR_DrawCallback callback, void* user)
{
    if (!handle)
        return VR_ERR_ARGUMENT;
    Renderer(handle)->setDrawCallback(callback, user);
    return VR_OK;
}

int32_t WINAPI VR_CreateFont(const int32_t* height, HFONT* font)
{
    if (!height || !font)
        return VR_ERR_ARGUMENT;
    LOGFONTW logFont{};
    logFont.lfHeight = *height;
    logFont.lfWeight = FW_NORMAL;
    // The zeroed structure keeps the name terminated, as at most LF_FACESIZE - 1 characters are
    // copied.
    std::wcsncpy(logFont.lfFaceName, L"\u5B8B\u4F53", LF_FACESIZE - 1);  // SimSun
    HFONT created = CreateFontIndirectW(&logFont);
    if (!created)
        return VR_ERR_FONT;
    *font = created;
    return VR_OK;
}

int32_t WINAPI VR_DestroyFont(HFONT font)
{
    if (!font)
        return VR_ERR_ARGUMENT;
    DeleteObject(font);
    return VR_OK;
}

int32_t WINAPI VR_DrawText(HFONT font, HWND window, HDC dc, const char* text, int32_t length, COLORREF colour,
                           const int32_t* position)
{
    if (!font || !window || !dc || !text || !position || length <= 0)
        return VR_ERR_ARGUMENT;
    HGDIOBJ previousFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColour = SetTextColor(dc, colour);
    RECT area{};
    GetClientRect(window, &area);
    // Only the top left corner moves; right and bottom stay at the client edge, where DrawTextA
    // clips.
    area.left = position[0];
    area.top = position[1];
    DrawTextA(dc, text, length, &area, 0);
    SetTextColor(dc, previousColour);
    SelectObject(dc, previousFont);
    return VR_OK;
}

}  // extern "C"
