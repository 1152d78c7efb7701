/*
 * Declares the font object the factory shares: a face, the stream it reads from, a lazily filled
 * glyph table and the drawing state. Open has to come before measuring or drawing, and SetTarget
 * before drawing. Target, colour, options and callback are stored in the object, so holders of the
 * same shared font also share those settings and should set them before they draw.
 */
#pragma once
#include "measure/geometry/FTFont.h"
#include "measure/geometry/FTStream.h"

#include <ft2build.h>
#include FT_FREETYPE_H

// One FreeType face at one pixel size, with its rendered glyphs.
class FTFontImpl : public FTFont {
public:
    FTFontImpl(FT_Library library, const wchar_t* path, int size, int b, int c, unsigned char d);
    ~FTFontImpl() override;
    // The object owns its path, glyphs, face and stream through raw pointers, so a copy would free
    // them twice.
    FTFontImpl(const FTFontImpl&) = delete;
    FTFontImpl& operator=(const FTFontImpl&) = delete;

    // Throws FTFont::Status when the file is missing. A file FreeType cannot
    // use leaves the font without a face: it measures and draws nothing.
    void Open();
    void Close();
    bool Matches(const wchar_t* path, int size, int b, int c, unsigned char d) const;
    int AddRef() { return ++m_refCount; }
    // Reports the remaining references and does not delete anything; the owner of the object acts
    // on 0. The count does not go below 0.
    int Release()
    {
        if (m_refCount > 0)
            --m_refCount;
        return m_refCount;
    }

    void GetDescription(FTLogFontW* out) override;
    const FTFaceChar* GetFaceName() override { return m_description.lfFaceName; }
    const wchar_t* GetFontFile() override { return m_path; }
    FTGlyph* GetGlyph(wchar_t code) override;
    int DrawText(const wchar_t* text, int count, int x, int y) override;
    int DrawTextBlended(const wchar_t* text, int count, int x, int y) override;
    void SetTarget(unsigned char* pixels, int width, int height, int pitch) override;
    void MeasureText(const wchar_t* text, int count, int* width, int* height) override;
    void SetOptions(const FTFontOptions* options) override;
    FTFontOptions* GetOptions() override { return &m_options; }
    int GetHeight() override { return m_height; }
    int SetUserData(int value) override;
    void SetColorCallback(FTColorCallback callback) override { m_colorCallback = callback; }
    void SetColor(unsigned char r, unsigned char g, unsigned char b) override;

    bool HasFace() const { return m_face != nullptr; }
    int GetAscent() const { return m_ascent; }
    int GetUnderlineThickness() const { return m_underlineThickness; }

private:
    enum { GlyphTableSize = 0xFFFF };

    void Load(FTStream* stream, bool owns);
    FTGlyph* FindGlyph(unsigned code, unsigned wanted);
    bool LoadGlyph(unsigned code, FTGlyph* glyph, unsigned wanted);
    FTGlyph* DrawableGlyph(wchar_t code);
    int ClampCount(const wchar_t* text, int count) const;
    int Kerning(unsigned previous, unsigned index) const;
    void Underline(int x, int y, int advance);
    template <bool Blend>
    int Draw(const wchar_t* text, int count, int x, int y);

    wchar_t* m_path = nullptr;
    FTLogFontW m_description;
    int m_userData = 0;
    FTColorCallback m_colorCallback = nullptr;
    unsigned char m_red = 255, m_green = 255, m_blue = 255;
    // Borrowed: it must stay alive until Close has released the face.
    FT_Library m_library;
    // Starts at 1 for whoever creates the font, so the first user does not call AddRef.
    int m_refCount = 1;
    FT_Face m_face = nullptr;
    FT_Fixed m_scale = 0;
    int m_height = 0, m_ascent = 0, m_descent = 0, m_underlineThickness = 0;
    int m_fixedSizeIndex = 0;
    bool m_kerning = false;
    FTStream* m_stream = nullptr;
    bool m_ownsStream = false;
    // Allocated separately and handed to FreeType, so it must live as long as m_face.
    FT_StreamRec* m_ftStream = nullptr;
    FT_Open_Args m_openArgs;
    // Null until a character is first asked for. With 8-byte pointers the table takes about 512
    // KB, so the object belongs on the heap.
    FTGlyph* m_glyphs[GlyphTableSize];
    FTFontOptions m_options;
    unsigned char* m_pixels = nullptr;
    int m_pitch = 0, m_width = 0, m_targetHeight = 0;
};
