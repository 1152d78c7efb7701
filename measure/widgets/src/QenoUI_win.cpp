// The skin object: loads "Skin.xml" and its includes from the archive with
// MSXML; the elements are filed by the skin model.
#include "Qeno/QenoUI.h"

#include <atlbase.h>
#include <msxml2.h>

#include <cwchar>

// MSXML 3.0's DOM document, asked for by its own identifiers.
const CLSID kQenoClsidDomDocument30 = {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
const IID kQenoIidXmlDomDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

namespace {

// Created by the first GetInstance and owned here until ReleaseInstance, after which a new call
// builds a fresh object.
QenoUI* g_instance = nullptr;

// The root of a document that holds the document: once the skin has read
// its elements the whole tree goes with it.
class DocumentRoot : public QenoXmlNode {
public:
    DocumentRoot(IXMLDOMNode* root, IXMLDOMDocument* document) : QenoXmlNode(root), m_document(document) {}

private:
    CComPtr<IXMLDOMDocument> m_document;
};

}  // namespace

QenoUI* QenoUI::GetInstance()
{
    if (g_instance == nullptr)
        g_instance = new QenoUI();
    return g_instance;
}

void QenoUI::ReleaseInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

QenoUI::~QenoUI()
{
    Clear();
    m_archive.Close();
}

void QenoUI::Open(const wchar_t* path)
{
    // The archive is opened first because the documents are read from it; Clear then drops the
    // previous skin's elements before the new ones are filed.
    m_archive.Open(path);
    Clear();
    LoadFile(L"Skin.xml");
}

void QenoUI::Clear() { QenoSkin::Clear(); }

// Returns null when the document cannot be opened, read or created, or has no Skin root. Text that
// does not parse raises a QenoException instead.
std::unique_ptr<QenoSkinNode> QenoUI::LoadDocument(const wchar_t* name)
{
    // The declared size is checked before the stream is opened.
    CheckDocumentSize(name, m_archive.DeclaredSize(name));
    CComPtr<IStream> stream;
    // Attach takes over the reference that OpenStream returns, without adding another.
    stream.Attach(m_archive.OpenStream(name));
    if (!stream)
        return nullptr;
    {
        HGLOBAL block = nullptr;
        STATSTG stat = {};
        // The memory block stays the stream's property and is not freed here. The length comes
        // from Stat, since a global block can be larger than its content.
        if (FAILED(::GetHGlobalFromStream(stream, &block)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME))) {
            return nullptr;
        }
        const void* bytes = ::GlobalLock(block);
        if (bytes == nullptr)
            return nullptr;
        // CountDocument may throw, and the block must be unlocked on that path too.
        try {
            CountDocument(name, static_cast<const uint8_t*>(bytes), static_cast<size_t>(stat.cbSize.QuadPart));
        } catch (...) {
            ::GlobalUnlock(block);
            throw;
        }
        ::GlobalUnlock(block);
    }
    CComPtr<IXMLDOMDocument> document;
    if (FAILED(::CoCreateInstance(kQenoClsidDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kQenoIidXmlDomDocument,
                                  reinterpret_cast<void**>(&document))) ||
        !document) {
        return nullptr;
    }
    // With async off, load returns only when parsing has ended, so its result can be tested at
    // once.
    document->put_async(VARIANT_FALSE);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    CComVariant source(static_cast<IUnknown*>(stream));
    // A parse failure yields S_FALSE, which SUCCEEDED accepts, so the loaded flag has to be tested
    // as well.
    if (SUCCEEDED(document->load(source, &loaded)) && loaded == VARIANT_TRUE) {
        CComPtr<IXMLDOMNode> root;
        CComBSTR query(L"Skin");
        // No match is S_FALSE with a null node, hence the comparison with S_OK.
        if (document->selectSingleNode(query, &root) != S_OK || !root)
            return nullptr;
        return std::make_unique<DocumentRoot>(root.p, document.p);
    }
    CComPtr<IXMLDOMParseError> error;
    if (FAILED(document->get_parseError(&error)) || !error) {
        std::wstring message = L"Skin Parse Error: '" + std::wstring(name) + L"'";
        throw QenoException(-1, message.c_str());
    }
    CComBSTR source_text, reason;
    long line = 0, column = 0;
    error->get_srcText(&source_text);
    error->get_reason(&reason);
    error->get_line(&line);
    error->get_linepos(&column);
    const wchar_t* src = source_text.m_str ? source_text.m_str : L"";
    const wchar_t* why = reason.m_str ? reason.m_str : L"";
    // The 96 covers the fixed text, 52 characters, two numbers of up to 11 each and the
    // terminator: 75 in all.
    std::wstring message(std::wcslen(name) + std::wcslen(src) + std::wcslen(why) + 96, L'\0');
    int written = std::swprintf(&message[0], message.size(),
                                L"Skin Parse Error: '%ls'. Error Line=%ld, Error Column=%ld\n\n%ls\n\n%ls", name, line,
                                column, src, why);
    // Cuts off the unused padding; a failed format gives an empty message.
    message.resize(written > 0 ? static_cast<size_t>(written) : 0);
    throw QenoException(-1, message.c_str());
}

// The caller takes over the returned reference, as LoadDocument does.
IStream* QenoUI::OpenSkinFile(const wchar_t* name) { return m_archive.OpenStream(name); }
