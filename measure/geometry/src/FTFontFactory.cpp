/*
 * Hands out shared fonts: a request that matches an open font gets that font with one more
 * reference, otherwise a new one is opened. One FreeType library serves them, and the list in
 * FTFontFactoryPrivate owns the objects, so callers return a font through ReleaseFont instead of
 * deleting it.
 */
#include "measure/geometry/FTFontFactory.h"

#include "FTFontImpl.h"

#include <list>

class FTFontFactoryPrivate {
public:
    FTFontFactoryPrivate()
    {
        // A failed start leaves a null library: every font opened later
        // simply has no face.
        if (FT_Init_FreeType(&m_library))
            m_library = nullptr;
    }
    virtual ~FTFontFactoryPrivate()
    {
        // Fonts go before the library, whatever their reference counts: FT_Done_FreeType destroys
        // faces that are still open, and closing a font after that would free its face twice.
        for (FTFontImpl* font : m_fonts) {
            font->Close();
            delete font;
        }
        m_fonts.clear();
        if (m_library)
            FT_Done_FreeType(m_library);
    }

    FT_Library m_library = nullptr;
    std::list<FTFontImpl*> m_fonts;  // oldest first
};

FTFontFactory::FTFontFactory() : m_private(new FTFontFactoryPrivate) {}

FTFontFactory::~FTFontFactory() { delete m_private; }

FTFont* FTFontFactory::GetFont(const wchar_t* fontFile, int size, int b, int c, unsigned char d)
{
    for (FTFontImpl* font : m_private->m_fonts) {
        if (font->Matches(fontFile, size, b, c, d)) {
            font->AddRef();
            return font;
        }
    }
    FTFontImpl* font = nullptr;
    // A new font starts with the caller's reference. It is listed last, so after a throw the list
    // does not know it and the delete is enough.
    try {
        font = new FTFontImpl(m_private->m_library, fontFile, size, b, c, d);
        font->Open();
        m_private->m_fonts.push_back(font);
    } catch (...) {
        delete font;
        return nullptr;
    }
    return font;
}

FTFont* FTFontFactory::GetFont(const wchar_t* fontFile, const FTLogFontW* description)
{
    if (!description)
        return nullptr;
    return GetFont(fontFile, description->lfHeight, description->lfWidth, description->lfOrientation,
                   description->lfCharSet);
}

void FTFontFactory::ReleaseFont(FTFont* font)
{
    if (!font)
        return;
    // A pointer that is not in the list is ignored.
    for (auto it = m_private->m_fonts.begin(); it != m_private->m_fonts.end(); ++it) {
        if (*it != font)
            continue;
        FTFontImpl* impl = *it;
        if (impl->Release() > 0)
            return;
        impl->Close();
        delete impl;
        m_private->m_fonts.erase(it);
        return;
    }
}
