// velcam: the effect plug-in with six image effects. The host finds the
// effects through the five C exports below and drives each object through
// the fixed slots of Quadrel::CEffect.
#include <windows.h>

#include <cstring>
#include <new>

#include "Quadrel/Effect.h"
#include "Quadrel/Image.h"
#include "velcam/Effects.h"

#define VELCAM_EXPORT extern "C" __declspec(dllexport)

namespace {

HMODULE g_module = nullptr;

// One row number stands for an effect throughout: in kGuids, both name tables, the N of its class
// and the makers of CreateEffect. A new effect needs a row in each, in the same order.
constexpr int kEffectCount = 6;
// Rows are filled up with zeros, so every name ends inside its row.
constexpr unsigned kNameLength = 64;

// These GUIDs are stored in every camera's configuration; never change them.
const GUID kGuids[kEffectCount] = {
    {0xD4ECDDA1, 0x4137, 0x4F8B, {0xB3, 0xAD, 0x64, 0xC8, 0xD3, 0x90, 0x4C, 0xB1}},
    {0xCFD51840, 0x1FB4, 0x4F6E, {0x8F, 0x04, 0xB5, 0x6B, 0x70, 0xF7, 0x5F, 0xC5}},
    {0x312BC3A7, 0x4AA6, 0x4163, {0xB7, 0x62, 0x59, 0xF1, 0x14, 0x38, 0xA3, 0xD1}},
    {0x749B109D, 0xD961, 0x415A, {0xA7, 0x7B, 0x32, 0x3C, 0x08, 0xC5, 0xCB, 0x83}},
    {0x939E5460, 0x479C, 0x4BE5, {0x89, 0xA8, 0x6A, 0xC7, 0xB1, 0x14, 0xED, 0x5C}},
    {0x598C0611, 0xD19E, 0x4E0B, {0xB1, 0xA4, 0x44, 0x54, 0xAC, 0x88, 0x48, 0xB2}},
};

const wchar_t kEnglish[kEffectCount][kNameLength] = {
    L"Sharpen", L"Negative", L"Solarize", L"rgb Splitter", L"Sepia", L"Threshold",
};

const wchar_t kChinese[kEffectCount][kNameLength] = {
    L"\u9510\u5316",     L"\u5e95\u7247",       L"\u66dd\u5149\u8fc7\u5ea6",
    L"\u5206\u79bb RGB", L"\u8001\u7167\u7247", L"\u4e8c\u503c\u5316",
};

// Only this exact value selects the Chinese names; any other language gets the English ones.
constexpr int kChineseLanguage = 2052;

// Serves both the object's GetName and the exported GetEffectName. A name too long for the buffer
// is cut and still ended with a zero: length 4 turns Sharpen into Sha. On failure the buffer is
// left as it was.
bool CopyName(unsigned index, wchar_t* buffer, unsigned length, int language)
{
    // A length below 2 has no room for a character and the terminator.
    if (index >= kEffectCount || buffer == nullptr || length < 2)
        return false;
    const wchar_t* name = language == kChineseLanguage ? kChinese[index] : kEnglish[index];
    unsigned i = 0;
    for (; i + 1 < length && name[i] != 0; ++i)
        buffer[i] = name[i];
    buffer[i] = 0;
    return true;
}

// Name, GUID and the fixed answers shared by all six effects; N is the row
// of the tables above.
template <int N>
class CEffectImpl : public Quadrel::CEffect {
public:
    HRESULT GetName(wchar_t* buffer, unsigned int length, int language) override
    {
        return CopyName(N, buffer, length, language) ? S_OK : E_FAIL;
    }
    HRESULT GetGUID(GUID* out) override
    {
        if (out == nullptr)
            return E_FAIL;
        *out = kGuids[N];
        return S_OK;
    }
    int ReservedA() override { return 1; }
    // Nothing goes to or comes from the registry key, so a new object keeps the strength of 500
    // until SetThreshold is called.
    HRESULT SaveSettings(HKEY) override { return S_OK; }
    HRESULT LoadSettings(HKEY) override { return S_OK; }
    HRESULT HasOptions(int* out) override
    {
        if (out != nullptr)
            *out = 0;
        return S_OK;
    }
    HRESULT ReservedB(int) override { return S_OK; }
    HRESULT ReservedC(int* out) override
    {
        if (out != nullptr)
            *out = 0;
        return S_OK;
    }
    // The settings panel changes the strength on the user-interface thread
    // while a capture thread processes frames with it.
    HRESULT GetThreshold(int* out) override
    {
        if (out != nullptr)
            *out = InterlockedExchangeAdd(&m_nThreshold, 0);
        return S_OK;
    }
    HRESULT SetThreshold(int value) override
    {
        InterlockedExchange(&m_nThreshold, value);
        return S_OK;
    }
    HRESULT Initialize() override { return S_OK; }
    HRESULT Uninitialize() override { return S_OK; }

protected:
    // Adding 0 reads the value atomically. Apply takes it once per frame, so a change made during
    // a frame shows from the next one on.
    int32_t Strength() { return InterlockedExchangeAdd(&m_nThreshold, 0); }

    // The starting value gives level 128, 50 percent and the green channel in SplitRGB.
    volatile LONG m_nThreshold = 500;
};

// The host hands over whatever images it holds: an effect writes only into a
// destination of its source's size, and leaves anything else untouched.
HRESULT CheckImages(const Quadrel::CImage* dst, const Quadrel::CImage* src)
{
    if (dst == nullptr || src == nullptr || dst->m_pBits == nullptr || src->m_pBits == nullptr)
        return E_POINTER;
    // Each effect takes its loop bounds from only one of the two images, so a size mismatch would
    // run past the other's pixels.
    if (dst->m_nWidth <= 0 || dst->m_nHeight <= 0 || dst->m_nWidth != src->m_nWidth || dst->m_nHeight != src->m_nHeight)
        return E_INVALIDARG;
    return S_OK;
}

// Process and the destructor slot are written once here and reach the concrete class by a static
// cast, so Derived must be the very class that inherits this. Apply is found at compile time and
// adds no virtual slot to the layout the host relies on.
template <typename Derived, int N>
class CEffectBase : public CEffectImpl<N> {
public:
    HRESULT Process(Quadrel::CImage* dst, const Quadrel::CImage* src, int, int) override
    {
        const HRESULT checked = CheckImages(dst, src);
        if (checked == S_OK)
            static_cast<Derived*>(this)->Apply(*dst, *src);
        return checked;
    }
    // Bit 0 of flags asks for the memory to be freed as well; without it only the destructor runs.
    // The returned pointer is then just an address, no longer a live object.
    void* DeletingDestructor(unsigned int flags) override
    {
        auto* self = static_cast<Derived*>(this);
        self->~Derived();
        if (flags & 1)
            ::operator delete(self);
        return self;
    }
};

// The strength can be set but has no influence here, nor in CNegative.
class CSharpen final : public CEffectBase<CSharpen, 0> {
public:
    void Apply(Quadrel::CImage& dst, const Quadrel::CImage& src) { velcam::Sharpen(dst, src); }
};

class CNegative final : public CEffectBase<CNegative, 1> {
public:
    void Apply(Quadrel::CImage& dst, const Quadrel::CImage& src) { velcam::Negative(dst, src); }
};

class CSolarize final : public CEffectBase<CSolarize, 2> {
public:
    void Apply(Quadrel::CImage& dst, const Quadrel::CImage& src) { velcam::Solarize(dst, src, Strength()); }
};

class CSplitterRGB final : public CEffectBase<CSplitterRGB, 3> {
public:
    void Apply(Quadrel::CImage& dst, const Quadrel::CImage& src) { velcam::SplitRGB(dst, src, Strength()); }
};

class CSepia final : public CEffectBase<CSepia, 4> {
public:
    void Apply(Quadrel::CImage& dst, const Quadrel::CImage& src) { velcam::Sepia(dst, src, Strength()); }
};

class CThreshold final : public CEffectBase<CThreshold, 5> {
public:
    void Apply(Quadrel::CImage& dst, const Quadrel::CImage& src) { velcam::Threshold(dst, src, Strength()); }
};

// Memory running out gives a null pointer, not an exception crossing the C boundary.
template <typename T>
Quadrel::CEffect* Make()
{
    return new (std::nothrow) T();
}

}  // namespace

VELCAM_EXPORT int __cdecl GetEffectCount() { return kEffectCount; }

VELCAM_EXPORT int __cdecl GetEffectName(unsigned index, wchar_t* buffer, unsigned length, int language)
{
    return CopyName(index, buffer, length, language) ? 1 : 0;
}

VELCAM_EXPORT int __cdecl GetEffectGUID(unsigned index, GUID* out)
{
    if (index >= kEffectCount || out == nullptr)
        return 0;
    *out = kGuids[index];
    return 1;
}

// The caller gets an object it must hand back to CloseEffect. Null means a null or unknown id, or
// no memory.
VELCAM_EXPORT Quadrel::CEffect* __cdecl CreateEffect(const GUID* id)
{
    if (id == nullptr)
        return nullptr;
    static Quadrel::CEffect* (*const makers[kEffectCount])() = {
        Make<CSharpen>, Make<CNegative>, Make<CSolarize>, Make<CSplitterRGB>, Make<CSepia>, Make<CThreshold>,
    };
    for (int i = 0; i < kEffectCount; ++i) {
        if (std::memcmp(id, &kGuids[i], sizeof(GUID)) == 0)
            return makers[i]();
    }
    return nullptr;
}

// Destroying through the object's own slot frees the memory with the operator delete of this
// module, which allocated it; null is accepted.
VELCAM_EXPORT void __cdecl CloseEffect(Quadrel::CEffect* effect)
{
    if (effect != nullptr)
        effect->DeletingDestructor(1);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH)
        g_module = instance;
    return TRUE;
}
