// The binary interface between the measuring program and its effect
// plug-ins. Plug-ins are built separately (and not necessarily with this
// compiler), so the table of virtual functions is fixed slot by slot:
// slot 0 is an explicit deleting destructor instead of a C++ virtual
// destructor, which this compiler would lay out as two slots.
#pragma once

#include <windows.h>

namespace Quadrel {

class CImage;

class CEffect {
public:
    // Slot 0: destroys the object; flags bit 0 also frees its memory.
    virtual void* DeletingDestructor(unsigned int flags) = 0;
    virtual HRESULT GetName(wchar_t* buffer, unsigned int length, int language) = 0;
    virtual HRESULT GetGUID(GUID* out) = 0;
    virtual int ReservedA() = 0;
    virtual HRESULT SaveSettings(HKEY key) = 0;
    virtual HRESULT LoadSettings(HKEY key) = 0;
    virtual HRESULT HasOptions(int* out) = 0;
    // Slot 7: a plug-in whose HasOptions answers nonzero opens its own
    // settings dialog here, owned by the window whose handle the value holds
    // (window handles keep to 32 bits on 64-bit Windows). Others return S_OK
    // and ignore it. Call it through ShowOptions.
    virtual HRESULT ReservedB(int value) = 0;
    virtual HRESULT ReservedC(int* out) = 0;
    virtual HRESULT GetThreshold(int* out) = 0;
    virtual HRESULT SetThreshold(int value) = 0;
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Uninitialize() = 0;
    virtual HRESULT Process(CImage* destination, const CImage* source, int reserved1, int reserved2) = 0;

    // Opens the effect's settings dialog over the owner window.
    HRESULT ShowOptions(HWND owner) { return ReservedB(static_cast<int>(HandleToLong(owner))); }

protected:
    ~CEffect() = default;
};

// Exports every effect plug-in offers (C names, cdecl).
extern "C" {
typedef int(__cdecl* GetEffectCountProc)();
typedef int(__cdecl* GetEffectNameProc)(int index, wchar_t* buffer, unsigned int length, int language);
typedef int(__cdecl* GetEffectGUIDProc)(int index, GUID* out);
typedef CEffect*(__cdecl* CreateEffectProc)(const GUID* id);
typedef void(__cdecl* CloseEffectProc)(CEffect* effect);
}

}  // namespace Quadrel
