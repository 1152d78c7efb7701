/*
 * Loads pictures from the skin or from a path as 32-bit bitmaps that no longer depend on their
 * source. Both routes end in OwnCopy; the caller owns the result and must delete it, and null
 * means the picture could not be loaded.
 */
#include "Panels/PanelSkin.h"

#include "Qeno/QenoUI.h"

namespace {

// GDI+ keeps reading the source while a bitmap lives; a copy frees it.
Gdiplus::Bitmap* OwnCopy(Gdiplus::Bitmap* source)
{
    // Takes over the source and deletes it, also when it failed to load.
    if (source == nullptr)
        return nullptr;
    Gdiplus::Bitmap* copy = nullptr;
    if (source->GetLastStatus() == Gdiplus::Ok) {
        const UINT width = source->GetWidth(), height = source->GetHeight();
        copy = new Gdiplus::Bitmap(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(copy);
        // Sizes are given in pixels on both sides, as otherwise the picture's own resolution could
        // scale it.
        graphics.DrawImage(source, Gdiplus::Rect(0, 0, static_cast<INT>(width), static_cast<INT>(height)), 0, 0,
                           static_cast<INT>(width), static_cast<INT>(height), Gdiplus::UnitPixel);
    }
    delete source;
    return copy;
}

}  // namespace

Gdiplus::Bitmap* LoadSkinBitmap(const QenoUiElementImage* image)
{
    if (image == nullptr || image->GetFile() == nullptr)
        return nullptr;
    IStream* stream = nullptr;
    try {
        stream = QenoUI::GetInstance()->OpenSkinFile(image->GetFile());
    } catch (const QenoException&) {
        return nullptr;
    }
    if (stream == nullptr)
        return nullptr;
    Gdiplus::Bitmap* bitmap = OwnCopy(Gdiplus::Bitmap::FromStream(stream));
    // Released only after OwnCopy has deleted the bitmap that reads from it.
    stream->Release();
    return bitmap;
}

Gdiplus::Bitmap* LoadSkinBitmap(const wchar_t* imageName)
{
    return LoadSkinBitmap(QenoUI::GetInstance()->FindImage(imageName));
}

Gdiplus::Bitmap* LoadBitmapFile(const wchar_t* path)
{
    if (path == nullptr)
        return nullptr;
    return OwnCopy(Gdiplus::Bitmap::FromFile(path));
}
