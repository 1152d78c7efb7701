#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

class QenoUiElementImage;

// A skin picture decoded into a bitmap of its own (the archive stream is
// released before returning); null when the skin lacks the image or its
// file.
Gdiplus::Bitmap* LoadSkinBitmap(const wchar_t* imageName);
Gdiplus::Bitmap* LoadSkinBitmap(const QenoUiElementImage* image);
// A picture file decoded the same way; null when GDI+ cannot read it.
Gdiplus::Bitmap* LoadBitmapFile(const wchar_t* path);
