// The skin: its elements (texts, colours, fonts, images, window
// descriptions) read from the XML files of the skin archive, filed by kind
// and language, and the archive itself for the pictures.
#pragma once

#include "Qeno/QenoException.h"

#include <objidl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct IXMLDOMNode;
struct IXMLDOMDocument;

enum class QenoElementKind : int32_t {
    Information = 1,
    Color = 2,
    Font = 3,
    Image = 4,
    Text = 5,
    Window = 6,
};

constexpr uint32_t kQenoDefaultLanguage = 1033;

// The XML parser the skin is read with: MSXML 3.0's DOM document.
extern const CLSID kQenoClsidDomDocument30;
extern const IID kQenoIidXmlDomDocument;

// Accessors of optional texts answer null for an empty one.
inline const wchar_t* QenoTextOrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

class QenoUiElement {
public:
    explicit QenoUiElement(QenoElementKind kind) : m_kind(kind) {}
    virtual ~QenoUiElement() = default;
    QenoUiElement(const QenoUiElement&) = delete;
    QenoUiElement& operator=(const QenoUiElement&) = delete;

    // Fills the element from one XML element node; the tag is its name.
    virtual bool Read(IXMLDOMNode* node);

    QenoElementKind GetKind() const { return m_kind; }
    const wchar_t* GetName() const { return m_name.c_str(); }
    bool IsNamed(const wchar_t* name) const;

protected:
    QenoElementKind m_kind;
    std::wstring m_name;
};

class QenoUiElementText : public QenoUiElement {
public:
    QenoUiElementText() : QenoUiElement(QenoElementKind::Text) {}
    bool Read(IXMLDOMNode* node) override;
    const wchar_t* GetText() const { return m_text.c_str(); }

private:
    std::wstring m_text;
};

class QenoUiElementInformation : public QenoUiElement {
public:
    QenoUiElementInformation() : QenoUiElement(QenoElementKind::Information) {}
    bool Read(IXMLDOMNode* node) override;
    const wchar_t* GetTitle() const { return QenoTextOrNull(m_title); }
    const wchar_t* GetDescription() const { return QenoTextOrNull(m_description); }
    const wchar_t* GetAuthor() const { return QenoTextOrNull(m_author); }
    const wchar_t* GetVersion() const { return QenoTextOrNull(m_version); }
    uint32_t GetLanguage() const { return m_language; }

private:
    std::wstring m_title, m_description, m_author, m_version;
    uint32_t m_language = kQenoDefaultLanguage;
};

class QenoUiElementColor : public QenoUiElement {
public:
    QenoUiElementColor() : QenoUiElement(QenoElementKind::Color) {}
    bool Read(IXMLDOMNode* node) override;
    BYTE GetRed() const { return m_red; }
    BYTE GetGreen() const { return m_green; }
    BYTE GetBlue() const { return m_blue; }
    BYTE GetAlpha() const { return m_alpha; }
    // Alpha in the top byte, as GDI+ takes it.
    uint32_t GetArgb() const {
        return (uint32_t(m_alpha) << 24) | (uint32_t(m_red) << 16) | (uint32_t(m_green) << 8) | m_blue;
    }

private:
    BYTE m_red = 0, m_green = 0, m_blue = 0, m_alpha = 255;
};

class QenoUiElementFont : public QenoUiElement {
public:
    QenoUiElementFont() : QenoUiElement(QenoElementKind::Font) {}
    bool Read(IXMLDOMNode* node) override;
    const wchar_t* GetFamilyName() const { return m_familyName.c_str(); }
    int32_t GetHeight() const { return m_height; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetWeight() const { return m_weight; }
    bool IsItalic() const { return m_italic; }
    bool IsUnderline() const { return m_underline; }

private:
    int32_t m_height = 18, m_width = 0, m_weight = 400;
    bool m_italic = false, m_underline = false;
    std::wstring m_familyName = L"Arial";
};

class QenoUiElementImage : public QenoUiElement {
public:
    QenoUiElementImage() : QenoUiElement(QenoElementKind::Image) {}
    bool Read(IXMLDOMNode* node) override;
    const wchar_t* GetKeyColorLow() const { return QenoTextOrNull(m_keyColorLow); }
    const wchar_t* GetKeyColorHigh() const { return QenoTextOrNull(m_keyColorHigh); }
    const wchar_t* GetFile() const { return QenoTextOrNull(m_file); }

private:
    std::wstring m_keyColorLow, m_keyColorHigh, m_file;
};

// A window description: its attributes as written and its child
// descriptions in document order.
class QenoUiWindow : public QenoUiElement {
public:
    class Attribute {
    public:
        Attribute(std::wstring name, std::wstring value) : m_name(std::move(name)), m_value(std::move(value)) {}
        virtual ~Attribute() = default;
        const wchar_t* GetName() const { return m_name.c_str(); }
        const wchar_t* GetValue() const { return m_value.c_str(); }
        int32_t GetIntValue() const;
        bool IsTrue() const;

    private:
        std::wstring m_name, m_value;
    };

    QenoUiWindow() : QenoUiElement(QenoElementKind::Window) {}
    bool Read(IXMLDOMNode* node) override;

    int GetAttributeCount() const { return static_cast<int>(m_attributes.size()); }
    const Attribute* GetAttribute(int index) const;
    const Attribute* FindAttribute(const wchar_t* name) const;
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    QenoUiWindow* GetChild(int index) const;
    QenoUiWindow* FindChild(const wchar_t* name) const;
    QenoUiWindow* FindChildByCommandId(int id) const;
    bool HasCommandId(int id) const;

private:
    std::vector<std::unique_ptr<Attribute>> m_attributes;
    std::vector<std::unique_ptr<QenoUiWindow>> m_children;
};

// The skin archive: one ZIP file read through minizip.
class ZipFile {
public:
    // Entries above this size are refused rather than allocated.
    static constexpr uint32_t kMaxEntrySize = 64u << 20;

    ZipFile() = default;
    explicit ZipFile(const wchar_t* path) { Open(path); }
    virtual ~ZipFile() { Close(); }
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    void Open(const wchar_t* path);
    void Open(const char* path);
    void Close();
    bool IsOpen() const { return m_hZip != nullptr; }

    // A movable global block with the whole entry; the caller frees it.
    HGLOBAL ReadEntry(const char* name);
    HGLOBAL ReadEntry(const wchar_t* name);
    // A stream over the entry that frees its block on the final release.
    IStream* OpenStream(const char* name);
    IStream* OpenStream(const wchar_t* name);

private:
    HGLOBAL ReadEntry(const char* name, size_t& entrySize);

    void* m_hZip = nullptr;
};

class QenoUI {
public:
    static QenoUI* GetInstance();
    static void ReleaseInstance();

    QenoUI() = default;
    virtual ~QenoUI();
    QenoUI(const QenoUI&) = delete;
    QenoUI& operator=(const QenoUI&) = delete;

    // Opens the archive and loads "Skin.xml" with everything it includes.
    virtual void Open(const wchar_t* path);
    void Clear();

    void SetLanguage(uint32_t language) { m_language = language; }
    uint32_t GetLanguage() const { return m_language; }

    QenoUiElement* FindElement(const wchar_t* name, QenoElementKind kind) const;
    QenoUiElement* FindElementIn(const wchar_t* name, QenoElementKind kind, uint32_t language) const;
    QenoUiWindow* FindWindowByCommandId(int id) const;
    QenoUiWindow* FindWindowByCommandIdIn(int id, uint32_t language) const;

    // The typed look-ups most callers want.
    QenoUiElementText* FindText(const wchar_t* name) const {
        return static_cast<QenoUiElementText*>(FindElement(name, QenoElementKind::Text));
    }
    QenoUiElementColor* FindColor(const wchar_t* name) const {
        return static_cast<QenoUiElementColor*>(FindElement(name, QenoElementKind::Color));
    }
    QenoUiElementFont* FindFont(const wchar_t* name) const {
        return static_cast<QenoUiElementFont*>(FindElement(name, QenoElementKind::Font));
    }
    QenoUiElementImage* FindImage(const wchar_t* name) const {
        return static_cast<QenoUiElementImage*>(FindElement(name, QenoElementKind::Image));
    }
    QenoUiWindow* FindDescription(const wchar_t* name) const {
        return static_cast<QenoUiWindow*>(FindElement(name, QenoElementKind::Window));
    }

    // A stream over an archive entry, for pictures; null only when the name
    // has no ANSI form. Throws QenoException code 2 for a missing entry.
    IStream* OpenSkinFile(const wchar_t* name);

private:
    using ElementMap = std::map<uint32_t, std::vector<std::unique_ptr<QenoUiElement>>>;

    void LoadFile(const wchar_t* name);
    void ParseDocument(IXMLDOMDocument* document);
    void AddElement(IXMLDOMNode* node, int kind, uint32_t language);
    const ElementMap* MapOf(QenoElementKind kind) const;

    uint32_t m_language = kQenoDefaultLanguage;
    ZipFile m_archive;
    std::vector<IXMLDOMDocument*> m_documents;
    ElementMap m_elements[6];
    // Entries being loaded, to refuse an include cycle.
    std::vector<std::wstring> m_loading;
};
