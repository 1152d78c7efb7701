// GDI+ encoding details shared by the writers and their tests.
#pragma once

#include <windows.h>
// Lean Windows headers leave out the COM types GDI+ declares with.
#include <objidl.h>
#include <gdiplus.h>

namespace Quadrel {

// Index of the first installed encoder whose MIME type equals mime (exact,
// case-sensitive), its class id in out; -1 when there is none.
int GetEncoderClsid(const wchar_t* mime, CLSID* out);

// The encoder parameters a writer passes to GDI+: JPEG writers one
// encoder-quality value of 100, PNG writers none (null).
struct WriterParameters {
    Gdiplus::EncoderParameters params;
    ULONG quality;
    const Gdiplus::EncoderParameters* Get(bool jpeg);
};

}  // namespace Quadrel
