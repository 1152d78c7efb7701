// Links Renderkit through an import library that names no function, only
// ordinals, as the older SDK does; answers 0 when the calls arrive.
#include <cstdio>

#include "renderkit/Renderkit.h"

int main()
{
    HWND window =
        CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    const VR_OpenParam param{window, VR_RENDER_GDI, 16, 16};
    void* handle = nullptr;
    const int32_t opened = VR_Open(&param, &handle);
    const int32_t badType = [&] {
        VR_OpenParam other = param;
        other.renderType = 2;
        void* h = nullptr;
        return VR_Open(&other, &h);
    }();
    const int32_t closed = VR_Close(handle);
    int32_t height = 12;
    HFONT font = nullptr;
    const int32_t fontMade = VR_CreateFont(&height, &font);
    const int32_t fontGone = VR_DestroyFont(font);
    DestroyWindow(window);
    std::printf("open %d, type 2 %d, close %d, font %d %d\n", opened, badType, closed, fontMade, fontGone);
    return opened == 0 && badType == 3 && closed == 0 && fontMade == 0 && fontGone == 0 ? 0 : 1;
}
