// The binary interface of pattern-recognition plug-ins. As with effects,
// slot 0 is an explicit deleting destructor so that the slot order does not
// depend on the compiler that built the plug-in.
#pragma once

#include <windows.h>

namespace Quadrel {

class CImage;

class CPattern {
public:
    virtual void* DeletingDestructor(unsigned int flags) = 0;
    // mode: 1 with each snapshot, 2 every frame, otherwise every interval.
    virtual HRESULT Process(CImage* frame, int mode, int frameCount, int frameCountWraps) = 0;
    // Slots 2 to 4 and 7 are never called; they keep the later slots in place.
    virtual HRESULT ReservedA() = 0;
    virtual HRESULT ReservedB() = 0;
    virtual HRESULT ReservedC() = 0;
    virtual HRESULT SaveSettings(HKEY key) = 0;
    virtual HRESULT LoadSettings(HKEY key) = 0;
    virtual HRESULT ReservedD() = 0;
    virtual HRESULT SetMainWindow(HWND window) = 0;
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Uninitialize() = 0;

protected:
    ~CPattern() = default;
};

extern "C" {
typedef int(__cdecl* GetPatternNameProc)(wchar_t* buffer, int length);
typedef int(__cdecl* GetPatternGUIDProc)(GUID* out);
typedef CPattern*(__cdecl* CreatePatternProc)();
typedef void(__cdecl* ClosePatternProc)(CPattern* pattern);
}

}  // namespace Quadrel
