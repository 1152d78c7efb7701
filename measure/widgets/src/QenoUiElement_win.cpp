// Reading skin elements from the nodes of the skin's XML documents.
#include "Qeno/QenoFlags.h"
#include "Qeno/QenoUI.h"

#include <atlbase.h>
#include <msxml2.h>

#include <cwchar>
#include <string>

namespace {

// The attributes of one element node, with typed reading. A value that does
// not convert is reported as the library's exception naming the element and
// the attribute, so that the program's start can show it.
class NodeAttributes {
public:
    // Nodes that are not elements, such as text, have no attribute map; m_map is then null and
    // Valid returns false.
    NodeAttributes(IXMLDOMNode* node, const std::wstring& element) : m_element(element) {
        if (FAILED(node->get_attributes(&m_map))) m_map.Release();
    }
    bool Valid() const { return m_map != nullptr; }

    // When the attribute is missing, out is left as it was, and the readers below rely on that for
    // their defaults.
    bool GetString(const wchar_t* name, std::wstring& out) const {
        CComVariant value;
        if (!GetValue(name, value) || value.vt != VT_BSTR) return false;
        out = value.bstrVal ? value.bstrVal : L"";
        return true;
    }
    // Numbers pass through an unsigned 32-bit conversion: a negative text
    // does not convert.
    bool GetNumber(const wchar_t* name, int32_t& out) const {
        CComVariant value;
        if (!GetValue(name, value)) return false;
        Convert(value, VT_UI4, name);
        // The bits are kept in the cast, so the text 4294967295 arrives as -1.
        out = static_cast<int32_t>(value.ulVal);
        return true;
    }
    bool GetByte(const wchar_t* name, BYTE& out) const {
        CComVariant value;
        if (!GetValue(name, value)) return false;
        // The text goes through a 16-bit number and then to a byte, which checks the range: 300
        // passes the first step, fails the second and raises the exception.
        Convert(value, VT_I2, name);
        Convert(value, VT_UI1, name);
        out = value.bVal;
        return true;
    }
    bool GetFlag(const wchar_t* name, bool& out) const {
        CComVariant value;
        if (!GetValue(name, value)) return false;
        Convert(value, VT_BOOL, name);
        // A true VARIANT_BOOL is -1, not 1, so the test is against VARIANT_FALSE.
        out = value.boolVal != VARIANT_FALSE;
        return true;
    }

private:
    bool GetValue(const wchar_t* name, CComVariant& value) const {
        if (!m_map) return false;
        CComPtr<IXMLDOMNode> item;
        CComBSTR bname(name);
        // A missing attribute gives S_FALSE and a null item, which a plain FAILED test would let
        // through.
        if (m_map->getNamedItem(bname, &item) != S_OK || !item) return false;
        return SUCCEEDED(item->get_nodeValue(&value));
    }
    void Convert(CComVariant& value, VARTYPE type, const wchar_t* name) const {
        // The value is converted in place, so the caller reads the union member of the new type
        // afterwards.
        if (SUCCEEDED(::VariantChangeType(&value, &value, 0, type))) return;
        std::wstring message = L"Skin value of attribute '" + std::wstring(name) + L"' of element '" + m_element +
                               L"' is not valid";
        throw QenoException(-1, message.c_str());
    }

    CComPtr<IXMLDOMNamedNodeMap> m_map;
    // Held by reference: the name must outlive this object. The readers below pass their own
    // m_name, set by the base Read just before.
    const std::wstring& m_element;
};

bool EqualNoCase(const wchar_t* a, const wchar_t* b) { return ::_wcsicmp(a, b) == 0; }

}  // namespace

bool QenoUiElement::IsNamed(const wchar_t* name) const {
    // The null test has to come before wcslen. Case is ignored, and a null name matches nothing.
    return name != nullptr && m_name.size() == std::wcslen(name) && EqualNoCase(m_name.c_str(), name);
}

// Fills in the name that the derived readers use in their error messages, so they call it first
// and stop if it fails.
bool QenoUiElement::Read(IXMLDOMNode* node) {
    CComBSTR name;
    if (node == nullptr || FAILED(node->get_nodeName(&name))) return false;
    m_name = name.m_str ? name.m_str : L"";
    return true;
}

bool QenoUiElementText::Read(IXMLDOMNode* node) {
    if (!QenoUiElement::Read(node)) return false;
    NodeAttributes attributes(node, m_name);
    if (!attributes.Valid()) return true;
    // A missing Text empties the member, so reading into a used object leaves no old text behind.
    // A node without an attribute map returns earlier and keeps it.
    if (!attributes.GetString(L"Text", m_text)) m_text.clear();
    return true;
}

bool QenoUiElementInformation::Read(IXMLDOMNode* node) {
    if (!QenoUiElement::Read(node)) return false;
    NodeAttributes attributes(node, m_name);
    if (!attributes.Valid()) return true;
    if (!attributes.GetString(L"Title", m_title)) m_title.clear();
    if (!attributes.GetString(L"Description", m_description)) m_description.clear();
    if (!attributes.GetString(L"Author", m_author)) m_author.clear();
    if (!attributes.GetString(L"Version", m_version)) m_version.clear();
    int32_t language = 0;
    // Unlike the strings above, a missing Language leaves the former value in place.
    if (attributes.GetNumber(L"Language", language)) m_language = static_cast<uint32_t>(language);
    return true;
}

bool QenoUiElementColor::Read(IXMLDOMNode* node) {
    if (!QenoUiElement::Read(node)) return false;
    NodeAttributes attributes(node, m_name);
    if (!attributes.Valid()) return true;
    // The results are ignored on purpose: a missing channel keeps the value the element already
    // had, while a channel that is not a byte throws.
    attributes.GetByte(L"Red", m_red);
    attributes.GetByte(L"Green", m_green);
    attributes.GetByte(L"Blue", m_blue);
    attributes.GetByte(L"Alpha", m_alpha);
    return true;
}

bool QenoUiElementFont::Read(IXMLDOMNode* node) {
    if (!QenoUiElement::Read(node)) return false;
    NodeAttributes attributes(node, m_name);
    if (!attributes.Valid()) return true;
    // Missing attributes keep the font's present values, so a skin may name just those it changes.
    attributes.GetString(L"FamilyName", m_familyName);
    attributes.GetNumber(L"Height", m_height);
    attributes.GetNumber(L"Width", m_width);
    attributes.GetNumber(L"Weight", m_weight);
    attributes.GetFlag(L"Italic", m_italic);
    attributes.GetFlag(L"Underline", m_underline);
    return true;
}

bool QenoUiElementImage::Read(IXMLDOMNode* node) {
    if (!QenoUiElement::Read(node)) return false;
    NodeAttributes attributes(node, m_name);
    if (!attributes.Valid()) return true;
    // The key colours are stored as text here and are not checked or converted.
    attributes.GetString(L"KeyColorLow", m_keyColorLow);
    attributes.GetString(L"KeyColorHigh", m_keyColorHigh);
    attributes.GetString(L"File", m_file);
    return true;
}

bool QenoUiWindow::Read(IXMLDOMNode* node) {
    if (!QenoUiElement::Read(node)) return false;
    // Emptied before anything can fail, so a failed Read leaves no attributes or children from an
    // earlier one.
    m_attributes.clear();
    m_children.clear();
    CComPtr<IXMLDOMNamedNodeMap> map;
    long count = 0;
    // A window needs at least two attributes. A node with fewer, or a text node, which has no map,
    // is refused, and its parent then drops it with everything beneath it.
    if (FAILED(node->get_attributes(&map)) || !map || FAILED(map->get_length(&count)) || count < 2) return false;
    for (long i = 0; i < count; ++i) {
        CComPtr<IXMLDOMNode> item;
        CComBSTR name;
        CComVariant value;
        // An attribute that cannot be read is skipped, so the stored count can be lower than the
        // map's.
        if (FAILED(map->get_item(i, &item)) || !item) continue;
        if (FAILED(item->get_nodeName(&name)) || FAILED(item->get_nodeValue(&value)) || value.vt != VT_BSTR) continue;
        m_attributes.push_back(std::make_unique<Attribute>(name.m_str ? name.m_str : L"",
                                                           value.bstrVal ? value.bstrVal : L""));
    }
    CComPtr<IXMLDOMNodeList> children;
    long childCount = 0;
    // Without a readable child list the window still counts as read and keeps its attributes.
    if (FAILED(node->get_childNodes(&children)) || !children || FAILED(children->get_length(&childCount))) return true;
    for (long i = 0; i < childCount; ++i) {
        CComPtr<IXMLDOMNode> child;
        CComBSTR childName;
        if (FAILED(children->get_item(i, &child)) || !child || FAILED(child->get_nodeName(&childName))) continue;
        if (childName.m_str && EqualNoCase(childName.m_str, L"#comment")) continue;
        auto window = std::make_unique<QenoUiWindow>();
        // Read calls itself for the children, so the whole subtree is built here, and each parent
        // owns its children. A refused child is left out without failing the parent.
        if (window->Read(child)) m_children.push_back(std::move(window));
    }
    return true;
}

int32_t QenoUiWindow::Attribute::GetIntValue() const { return QenoParseIntValue(m_value.c_str()); }

// Just the word true counts, in upper or lower case. The text 1 is false here, although GetFlag
// above would accept it.
bool QenoUiWindow::Attribute::IsTrue() const { return EqualNoCase(m_value.c_str(), L"true"); }

const QenoUiWindow::Attribute* QenoUiWindow::GetAttribute(int index) const {
    // An index out of range, negative ones included, gives null. The returned pointer is owned by
    // the window and ends with its next Read.
    if (index < 0 || index >= GetAttributeCount()) return nullptr;
    return m_attributes[static_cast<size_t>(index)].get();
}

const QenoUiWindow::Attribute* QenoUiWindow::FindAttribute(const wchar_t* name) const {
    if (name == nullptr) return nullptr;
    for (const auto& attribute : m_attributes) {
        // XML can hold two names that differ only in case; the first one stored wins.
        if (EqualNoCase(attribute->GetName(), name)) return attribute.get();
    }
    return nullptr;
}

QenoUiWindow* QenoUiWindow::GetChild(int index) const {
    if (index < 0 || index >= GetChildCount()) return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

QenoUiWindow* QenoUiWindow::FindChild(const wchar_t* name) const {
    // Looks at direct children and not deeper, and returns the first match.
    for (const auto& child : m_children) {
        if (child->IsNamed(name)) return child.get();
    }
    return nullptr;
}

bool QenoUiWindow::HasCommandId(int id) const {
    const Attribute* attribute = FindAttribute(L"CommandID");
    // A window without a CommandID matches no id, not even 0.
    return attribute != nullptr && attribute->GetIntValue() == id;
}

QenoUiWindow* QenoUiWindow::FindChildByCommandId(int id) const {
    // As in FindChild, the search stays at one level, and with duplicate ids the first child is
    // returned.
    for (const auto& child : m_children) {
        if (child->HasCommandId(id)) return child.get();
    }
    return nullptr;
}
