// The skin of the program: its elements (Qeno/QenoSkin.h) read from the
// XML files of the skin archive with the platform's XML parser, and the
// archive itself for the pictures.
#pragma once

#include "Qeno/QenoException.h"
#include "Qeno/QenoSkin.h"

#include <objidl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct IXMLDOMNode;
struct IXMLDOMDocument;

// The XML parser the skin is read with: MSXML 3.0's DOM document.
extern const CLSID kQenoClsidDomDocument30;
extern const IID kQenoIidXmlDomDocument;

// A node of an MSXML document as the skin reads it; typed values convert
// by the platform's VARIANT rules.
class QenoXmlNode : public QenoSkinNode {
public:
    explicit QenoXmlNode(IXMLDOMNode* node);
    QenoXmlNode(const QenoXmlNode& other) : QenoXmlNode(other.m_node) {}
    QenoXmlNode& operator=(const QenoXmlNode&) = delete;
    ~QenoXmlNode() override;

    bool GetName(std::wstring& name) const override;
    bool HasAttributes() const override;
    bool GetAttribute(const wchar_t* name, std::wstring& value) const override;
    bool GetAttributes(AttributeList& attributes, long& count) const override;
    bool GetChildren(NodeList& children) const override;
    bool ToUnsigned(const std::wstring& text, uint32_t& value) const override;
    bool ToByte(const std::wstring& text, uint8_t& value) const override;
    bool ToFlag(const std::wstring& text, bool& value) const override;

private:
    IXMLDOMNode* m_node;
};

// The skin archive as the platform's streams: one ZIP file read through
// minizip, entries handed out in global memory blocks.
class ZipFile {
public:
    // Entries above this size are refused rather than allocated.
    static constexpr uint32_t kMaxEntrySize = QenoSkinArchive::kMaxEntrySize;

    ZipFile() = default;
    explicit ZipFile(const wchar_t* path) { Open(path); }
    virtual ~ZipFile() { Close(); }
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    void Open(const wchar_t* path);
    void Open(const char* path) { m_archive.Open(path); }
    void Close() { m_archive.Close(); }
    bool IsOpen() const { return m_archive.IsOpen(); }

    // A movable global block with the whole entry; the caller frees it.
    HGLOBAL ReadEntry(const char* name);
    HGLOBAL ReadEntry(const wchar_t* name);
    // A stream over the entry that frees its block on the final release.
    IStream* OpenStream(const char* name);
    IStream* OpenStream(const wchar_t* name);
    // The entry's size as the archive states it, before anything is read.
    uint64_t DeclaredSize(const wchar_t* name);

private:
    HGLOBAL ReadEntry(const char* name, size_t& entrySize);

    QenoSkinArchive m_archive;
};

class QenoUI : public QenoSkin {
public:
    static QenoUI* GetInstance();
    static void ReleaseInstance();

    QenoUI() = default;
    ~QenoUI() override;

    // Opens the archive and loads "Skin.xml" with everything it includes.
    virtual void Open(const wchar_t* path);
    void Clear() override;

    // A stream over an archive entry, for pictures; null only when the name
    // has no ANSI form. Throws QenoException code 2 for a missing entry.
    IStream* OpenSkinFile(const wchar_t* name);

protected:
    std::unique_ptr<QenoSkinNode> LoadDocument(const wchar_t* name) override;

private:
    ZipFile m_archive;
};
