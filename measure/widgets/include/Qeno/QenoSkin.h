// The skin's content apart from where it comes from: the elements (texts,
// colours, fonts, images, window descriptions) read from the nodes of the
// skin's XML documents, filed by kind and language, and the archive the
// documents and pictures are kept in. Pure code: the platform supplies the
// XML parser through QenoSkinNode, so this builds and is fuzzed natively too.
#pragma once

#include "Qeno/QenoException.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

enum class QenoElementKind : int32_t {
    Information = 1,
    Color = 2,
    Font = 3,
    Image = 4,
    Text = 5,
    Window = 6,
};

constexpr uint32_t kQenoDefaultLanguage = 1033;

// Accessors of optional texts answer null for an empty one.
inline const wchar_t* QenoTextOrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

// One node of a skin document as the XML parser gives it.
class QenoSkinNode {
public:
    using AttributeList = std::vector<std::pair<std::wstring, std::wstring>>;
    using NodeList = std::vector<std::unique_ptr<QenoSkinNode>>;

    virtual ~QenoSkinNode() = default;
    // False when the parser refuses the name.
    virtual bool GetName(std::wstring& name) const = 0;
    // False when the parser refuses the node's attributes.
    virtual bool HasAttributes() const = 0;
    // The text of the attribute of exactly this name; false when absent.
    virtual bool GetAttribute(const wchar_t* name, std::wstring& value) const = 0;
    // The attributes in document order, and how many the node has (some may
    // not be readable); false when the parser refuses them.
    virtual bool GetAttributes(AttributeList& attributes, long& count) const = 0;
    // The child nodes in document order; false when the parser refuses them.
    virtual bool GetChildren(NodeList& children) const = 0;

    // Typed attribute values, converted by the platform's rules; false when
    // the text does not convert. The plain forms take decimal numbers and
    // the words true and false.
    virtual bool ToUnsigned(const std::wstring& text, uint32_t& value) const;
    virtual bool ToByte(const std::wstring& text, uint8_t& value) const;
    virtual bool ToFlag(const std::wstring& text, bool& value) const;
};

class QenoUiElement {
public:
    explicit QenoUiElement(QenoElementKind kind) : m_kind(kind) {}
    virtual ~QenoUiElement() = default;
    QenoUiElement(const QenoUiElement&) = delete;
    QenoUiElement& operator=(const QenoUiElement&) = delete;

    // Fills the element from one XML element node; the tag is its name.
    virtual bool Read(const QenoSkinNode& node);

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
    bool Read(const QenoSkinNode& node) override;
    const wchar_t* GetText() const { return m_text.c_str(); }

private:
    std::wstring m_text;
};

class QenoUiElementInformation : public QenoUiElement {
public:
    QenoUiElementInformation() : QenoUiElement(QenoElementKind::Information) {}
    bool Read(const QenoSkinNode& node) override;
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
    bool Read(const QenoSkinNode& node) override;
    uint8_t GetRed() const { return m_red; }
    uint8_t GetGreen() const { return m_green; }
    uint8_t GetBlue() const { return m_blue; }
    uint8_t GetAlpha() const { return m_alpha; }
    // Alpha in the top byte, as GDI+ takes it.
    uint32_t GetArgb() const
    {
        return (uint32_t(m_alpha) << 24) | (uint32_t(m_red) << 16) | (uint32_t(m_green) << 8) | m_blue;
    }

private:
    uint8_t m_red = 0, m_green = 0, m_blue = 0, m_alpha = 255;
};

class QenoUiElementFont : public QenoUiElement {
public:
    QenoUiElementFont() : QenoUiElement(QenoElementKind::Font) {}
    bool Read(const QenoSkinNode& node) override;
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
    bool Read(const QenoSkinNode& node) override;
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
    // Descriptions nest no deeper than this; deeper ones are not read.
    static constexpr int kMaxDepth = 64;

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
    bool Read(const QenoSkinNode& node) override;

    int GetAttributeCount() const { return static_cast<int>(m_attributes.size()); }
    const Attribute* GetAttribute(int index) const;
    const Attribute* FindAttribute(const wchar_t* name) const;
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    QenoUiWindow* GetChild(int index) const;
    QenoUiWindow* FindChild(const wchar_t* name) const;
    QenoUiWindow* FindChildByCommandId(int id) const;
    bool HasCommandId(int id) const;

private:
    bool ReadAt(const QenoSkinNode& node, int depth);

    std::vector<std::unique_ptr<Attribute>> m_attributes;
    std::vector<std::unique_ptr<QenoUiWindow>> m_children;
};

// The skin archive: one ZIP file read through minizip.
class QenoSkinArchive {
public:
    // Entries above this size are refused rather than allocated.
    static constexpr uint32_t kMaxEntrySize = 64u << 20;

    QenoSkinArchive() = default;
    ~QenoSkinArchive() { Close(); }
    QenoSkinArchive(const QenoSkinArchive&) = delete;
    QenoSkinArchive& operator=(const QenoSkinArchive&) = delete;

    // Throws QenoException code 1 with the path when it is no archive.
    void Open(const char* path);
    void Close();
    bool IsOpen() const { return m_zip != nullptr; }

    // The whole entry, located regardless of case. Throws QenoException
    // code 2 with the name when there is no such entry, and code -1 when
    // the entry is too large or damaged.
    std::vector<uint8_t> Read(const char* name);
    // The entry's size as its directory states it, what Read will inflate;
    // throws as Read does for a missing entry.
    uint64_t DeclaredSize(const char* name);

private:
    // The named entry made current; throws as Read does.
    void Locate(const char* name);

    // Where each entry's directory record is, by its name in lower case
    // (the first of equal names wins): the directory is walked once, at
    // opening, not once for every entry read.
    struct EntryPosition {
        unsigned long directoryOffset;
        unsigned long number;
    };

    void* m_zip = nullptr;
    std::unordered_map<std::string, EntryPosition> m_entries;
};

// The elements of a skin filed by kind and language; where the documents
// come from is the platform's part (LoadDocument).
class QenoSkin {
public:
    // Documents one load reads at most, includes counted each time: files
    // that include each other several times over would otherwise be read
    // a number of times exponential in the depth of their includes.
    static constexpr int kMaxDocuments = 1024;
    // What the documents of one load may hold together, includes counted
    // each time they are read: their bytes, and their markup (each '<' and
    // '=', so every node and attribute the parser makes counts). The
    // program's own skin is some 90 KB with 5,000 such signs, read within
    // a second; at these bounds a load still ends in seconds. Without them
    // a small archive of documents that compress well, included many times,
    // has the parser build gigabytes.
    static constexpr size_t kMaxDocumentBytes = size_t(8) << 20;
    static constexpr size_t kMaxMarkup = 200000;
    // The attributes one element may carry. The program's skin writes at
    // most nine; the parser's work on one element grows much faster than its
    // attributes (one of 100,000, well inside the budget above, holds the
    // program's parser for most of a minute).
    static constexpr size_t kMaxAttributes = 256;

    QenoSkin() = default;
    virtual ~QenoSkin() = default;
    QenoSkin(const QenoSkin&) = delete;
    QenoSkin& operator=(const QenoSkin&) = delete;

    virtual void Clear();

    void SetLanguage(uint32_t language) { m_language = language; }
    uint32_t GetLanguage() const { return m_language; }

    QenoUiElement* FindElement(const wchar_t* name, QenoElementKind kind) const;
    QenoUiElement* FindElementIn(const wchar_t* name, QenoElementKind kind, uint32_t language) const;
    QenoUiWindow* FindWindowByCommandId(int id) const;
    QenoUiWindow* FindWindowByCommandIdIn(int id, uint32_t language) const;

    // The typed look-ups most callers want.
    QenoUiElementText* FindText(const wchar_t* name) const
    {
        return static_cast<QenoUiElementText*>(FindElement(name, QenoElementKind::Text));
    }
    QenoUiElementColor* FindColor(const wchar_t* name) const
    {
        return static_cast<QenoUiElementColor*>(FindElement(name, QenoElementKind::Color));
    }
    QenoUiElementFont* FindFont(const wchar_t* name) const
    {
        return static_cast<QenoUiElementFont*>(FindElement(name, QenoElementKind::Font));
    }
    QenoUiElementImage* FindImage(const wchar_t* name) const
    {
        return static_cast<QenoUiElementImage*>(FindElement(name, QenoElementKind::Image));
    }
    QenoUiWindow* FindDescription(const wchar_t* name) const
    {
        return static_cast<QenoUiWindow*>(FindElement(name, QenoElementKind::Window));
    }

    // Every element of a kind, by language, in reading order.
    using ElementMap = std::map<uint32_t, std::vector<std::unique_ptr<QenoUiElement>>>;
    const ElementMap* MapOf(QenoElementKind kind) const;

protected:
    // Loads the named document and everything it includes.
    void LoadFile(const wchar_t* name);
    // The root element "Skin" of the named document, or null when the
    // document adds nothing. Throws QenoException when the document is
    // missing or does not parse.
    // The returned root keeps its document alive; the document is freed
    // with it once read, so only the elements stay.
    virtual std::unique_ptr<QenoSkinNode> LoadDocument(const wchar_t* name) = 0;
    // Counts a document's bytes and markup against what one load may read;
    // LoadDocument calls it before parsing. Throws QenoException -1 naming
    // the document when the load would read more.
    void CountDocument(const wchar_t* name, const uint8_t* bytes, size_t size);
    // Refuses, as CountDocument would, a document whose size as its archive
    // states it is beyond what the load may still read; LoadDocument calls
    // it before the document is inflated, so a large one costs no memory.
    void CheckDocumentSize(const wchar_t* name, uint64_t declared) const;

private:
    [[noreturn]] static void RefuseDocument(const wchar_t* name);
    void ParseDocument(const QenoSkinNode& root);
    void AddElement(const QenoSkinNode& node, int kind, uint32_t language);

    uint32_t m_language = kQenoDefaultLanguage;
    ElementMap m_elements[6];
    // Documents being loaded, to refuse an include cycle.
    std::vector<std::wstring> m_loading;
    int m_documentsRead = 0;
    size_t m_bytesRead = 0;
    size_t m_markupRead = 0;
};
