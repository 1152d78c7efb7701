// The skin object: loads "Skin.xml" and its includes from the archive and
// files every element by kind and language.
#include "Qeno/QenoUI.h"

#include <atlbase.h>
#include <msxml2.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>

// MSXML 3.0's DOM document, asked for by its own identifiers.
const CLSID kQenoClsidDomDocument30 = {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
const IID kQenoIidXmlDomDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

namespace {

QenoUI* g_instance = nullptr;

const wchar_t* const kSections[] = {L"Infoes", L"Colors", L"Fonts", L"Images", L"Text", L"Windows"};

int SectionKind(const wchar_t* name) {
    for (int i = 0; i < 6; ++i) {
        if (std::wcscmp(name, kSections[i]) == 0) return i + 1;
    }
    return 0;
}

bool IsComment(const wchar_t* name) { return ::_wcsicmp(name, L"#comment") == 0; }

std::wstring NodeName(IXMLDOMNode* node) {
    CComBSTR name;
    if (FAILED(node->get_nodeName(&name)) || !name.m_str) return std::wstring();
    return name.m_str;
}

bool Attribute(IXMLDOMNode* node, const wchar_t* name, std::wstring& value) {
    CComPtr<IXMLDOMNamedNodeMap> map;
    CComPtr<IXMLDOMNode> item;
    CComVariant text;
    CComBSTR bname(name);
    if (FAILED(node->get_attributes(&map)) || !map) return false;
    if (map->getNamedItem(bname, &item) != S_OK || !item) return false;
    if (FAILED(item->get_nodeValue(&text)) || text.vt != VT_BSTR) return false;
    value = text.bstrVal ? text.bstrVal : L"";
    return true;
}

// Walks the child nodes of a node; false when the list cannot be had.
template <class F>
bool ForEachChild(IXMLDOMNode* node, F&& visit) {
    CComPtr<IXMLDOMNodeList> children;
    long count = 0;
    if (node->get_childNodes(&children) != S_OK || !children || children->get_length(&count) != S_OK) return false;
    for (long i = 0; i < count; ++i) {
        CComPtr<IXMLDOMNode> child;
        if (children->get_item(i, &child) != S_OK || !child) continue;
        visit(static_cast<IXMLDOMNode*>(child));
    }
    return true;
}

std::wstring Upper(const std::wstring& text) {
    std::wstring out(text);
    for (auto& c : out) c = static_cast<wchar_t>(std::towupper(c));
    return out;
}

std::unique_ptr<QenoUiElement> MakeElement(int kind) {
    switch (static_cast<QenoElementKind>(kind)) {
        case QenoElementKind::Information: return std::make_unique<QenoUiElementInformation>();
        case QenoElementKind::Color: return std::make_unique<QenoUiElementColor>();
        case QenoElementKind::Font: return std::make_unique<QenoUiElementFont>();
        case QenoElementKind::Image: return std::make_unique<QenoUiElementImage>();
        case QenoElementKind::Text: return std::make_unique<QenoUiElementText>();
        case QenoElementKind::Window: return std::make_unique<QenoUiWindow>();
    }
    return nullptr;
}

}  // namespace

QenoUI* QenoUI::GetInstance() {
    if (g_instance == nullptr) g_instance = new QenoUI();
    return g_instance;
}

void QenoUI::ReleaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

QenoUI::~QenoUI() {
    Clear();
    m_archive.Close();
}

void QenoUI::Open(const wchar_t* path) {
    m_archive.Open(path);
    Clear();
    LoadFile(L"Skin.xml");
}

void QenoUI::Clear() {
    for (auto& map : m_elements) map.clear();
    for (IXMLDOMDocument* document : m_documents) document->Release();
    m_documents.clear();
    m_loading.clear();
}

void QenoUI::LoadFile(const wchar_t* name) {
    // An include that comes back to a file being loaded would never end.
    std::wstring key = Upper(name);
    if (std::find(m_loading.begin(), m_loading.end(), key) != m_loading.end()) {
        std::wstring message = L"Skin Include cycle: '" + std::wstring(name) + L"'";
        throw QenoException(-1, message.c_str());
    }
    CComPtr<IStream> stream;
    stream.Attach(m_archive.OpenStream(name));
    if (!stream) return;
    CComPtr<IXMLDOMDocument> document;
    if (FAILED(::CoCreateInstance(kQenoClsidDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kQenoIidXmlDomDocument,
                                  reinterpret_cast<void**>(&document))) ||
        !document) {
        return;
    }
    document->put_async(VARIANT_FALSE);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    CComVariant source(static_cast<IUnknown*>(stream));
    if (SUCCEEDED(document->load(source, &loaded)) && loaded == VARIANT_TRUE) {
        m_documents.push_back(document.p);
        document.p->AddRef();
        m_loading.push_back(key);
        try {
            ParseDocument(document);
        } catch (...) {
            m_loading.pop_back();
            throw;
        }
        m_loading.pop_back();
        return;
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
    std::wstring message(std::wcslen(name) + std::wcslen(src) + std::wcslen(why) + 96, L'\0');
    int written = std::swprintf(&message[0], message.size(),
                                L"Skin Parse Error: '%ls'. Error Line=%ld, Error Column=%ld\n\n%ls\n\n%ls", name, line,
                                column, src, why);
    message.resize(written > 0 ? static_cast<size_t>(written) : 0);
    throw QenoException(-1, message.c_str());
}

void QenoUI::ParseDocument(IXMLDOMDocument* document) {
    CComPtr<IXMLDOMNode> root;
    CComBSTR query(L"Skin");
    if (document->selectSingleNode(query, &root) != S_OK || !root) return;
    ForEachChild(root, [&](IXMLDOMNode* child) {
        std::wstring name = NodeName(child);
        if (::_wcsicmp(name.c_str(), L"Include") == 0) {
            std::wstring file;
            Attribute(child, L"File", file);
            LoadFile(file.c_str());
            return;
        }
        int kind = SectionKind(name.c_str());
        if (kind == static_cast<int>(QenoElementKind::Information)) AddElement(child, kind, kQenoDefaultLanguage);
        ForEachChild(child, [&](IXMLDOMNode* item) {
            std::wstring itemName = NodeName(item);
            if (IsComment(itemName.c_str())) return;
            if (itemName != L"Language") {
                AddElement(item, kind, kQenoDefaultLanguage);
                return;
            }
            std::wstring id;
            uint32_t language = kQenoDefaultLanguage;
            if (Attribute(item, L"Id", id)) language = static_cast<uint32_t>(std::wcstoul(id.c_str(), nullptr, 10));
            ForEachChild(item, [&](IXMLDOMNode* element) {
                if (!IsComment(NodeName(element).c_str())) AddElement(element, kind, language);
            });
        });
    });
}

void QenoUI::AddElement(IXMLDOMNode* node, int kind, uint32_t language) {
    if (kind < 1 || kind > 6) return;
    auto& list = m_elements[kind - 1][language];
    list.push_back(MakeElement(kind));
    // An element that fails to read stays, as the skin wrote it.
    list.back()->Read(node);
}

const QenoUI::ElementMap* QenoUI::MapOf(QenoElementKind kind) const {
    int index = static_cast<int>(kind);
    if (index < 1 || index > 6) return nullptr;
    return &m_elements[index - 1];
}

QenoUiElement* QenoUI::FindElementIn(const wchar_t* name, QenoElementKind kind, uint32_t language) const {
    const ElementMap* map = MapOf(kind);
    if (map == nullptr || name == nullptr) return nullptr;
    auto found = map->find(language);
    if (found == map->end()) return nullptr;
    for (const auto& element : found->second) {
        if (element->IsNamed(name)) return element.get();
    }
    return nullptr;
}

QenoUiElement* QenoUI::FindElement(const wchar_t* name, QenoElementKind kind) const {
    QenoUiElement* element = FindElementIn(name, kind, m_language);
    if (element == nullptr && m_language != kQenoDefaultLanguage) {
        element = FindElementIn(name, kind, kQenoDefaultLanguage);
    }
    return element;
}

QenoUiWindow* QenoUI::FindWindowByCommandIdIn(int id, uint32_t language) const {
    const ElementMap& map = m_elements[static_cast<int>(QenoElementKind::Window) - 1];
    auto found = map.find(language);
    if (found == map.end()) return nullptr;
    for (const auto& element : found->second) {
        auto* window = static_cast<QenoUiWindow*>(element.get());
        if (window->HasCommandId(id)) return window;
    }
    return nullptr;
}

QenoUiWindow* QenoUI::FindWindowByCommandId(int id) const {
    QenoUiWindow* window = FindWindowByCommandIdIn(id, m_language);
    if (window == nullptr && m_language != kQenoDefaultLanguage) {
        window = FindWindowByCommandIdIn(id, kQenoDefaultLanguage);
    }
    return window;
}

IStream* QenoUI::OpenSkinFile(const wchar_t* name) { return m_archive.OpenStream(name); }
