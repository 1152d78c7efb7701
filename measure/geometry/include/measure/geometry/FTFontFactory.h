#pragma once
#include "FTFont.h"

class FTFontFactoryPrivate;

// Shares one open font per file and size among all its users; a font is
// closed when its last user gives it back, or when the factory goes.
class FTFontFactory {
public:
    FTFontFactory();
    virtual ~FTFontFactory();
    FTFontFactory(const FTFontFactory&) = delete;
    FTFontFactory& operator=(const FTFontFactory&) = delete;

    // Null when the file cannot be opened (the user has been told).
    FTFont* GetFont(const wchar_t* fontFile, int size, int b, int c, unsigned char d);
    FTFont* GetFont(const wchar_t* fontFile, const FTLogFontW* description);
    void ReleaseFont(FTFont* font);

private:
    FTFontFactoryPrivate* m_private;
};
