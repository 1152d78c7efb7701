// Skin document nodes from MSXML.
#include "Qeno/QenoUI.h"

#include <atlbase.h>
#include <msxml2.h>

QenoXmlNode::QenoXmlNode(IXMLDOMNode* node) : m_node(node)
{
    if (m_node)
        m_node->AddRef();
}

QenoXmlNode::~QenoXmlNode()
{
    if (m_node)
        m_node->Release();
}

bool QenoXmlNode::GetName(std::wstring& name) const
{
    CComBSTR text;
    if (m_node == nullptr || FAILED(m_node->get_nodeName(&text)))
        return false;
    name = text.m_str ? text.m_str : L"";
    return true;
}

bool QenoXmlNode::HasAttributes() const
{
    CComPtr<IXMLDOMNamedNodeMap> map;
    return m_node != nullptr && SUCCEEDED(m_node->get_attributes(&map)) && map;
}

bool QenoXmlNode::GetAttribute(const wchar_t* name, std::wstring& value) const
{
    CComPtr<IXMLDOMNamedNodeMap> map;
    CComPtr<IXMLDOMNode> item;
    CComVariant text;
    CComBSTR bname(name);
    if (m_node == nullptr || FAILED(m_node->get_attributes(&map)) || !map)
        return false;
    if (map->getNamedItem(bname, &item) != S_OK || !item)
        return false;
    if (FAILED(item->get_nodeValue(&text)) || text.vt != VT_BSTR)
        return false;
    value = text.bstrVal ? text.bstrVal : L"";
    return true;
}

bool QenoXmlNode::GetAttributes(AttributeList& attributes, long& count) const
{
    CComPtr<IXMLDOMNamedNodeMap> map;
    count = 0;
    if (m_node == nullptr || FAILED(m_node->get_attributes(&map)) || !map || FAILED(map->get_length(&count))) {
        return false;
    }
    // The attributes as a selection, walked once: the attribute map's items,
    // by index or by its iterator, are found from the start of the list in
    // some parsers, which makes an element of many attributes cost their
    // number squared.
    CComPtr<IXMLDOMNodeList> list;
    if (FAILED(m_node->selectNodes(CComBSTR(L"@*"), &list)) || !list)
        return false;
    for (;;) {
        CComPtr<IXMLDOMNode> item;
        if (list->nextNode(&item) != S_OK || !item)
            break;
        CComBSTR name;
        CComVariant value;
        if (FAILED(item->get_nodeName(&name)) || FAILED(item->get_nodeValue(&value)) || value.vt != VT_BSTR)
            continue;
        attributes.emplace_back(name.m_str ? name.m_str : L"", value.bstrVal ? value.bstrVal : L"");
    }
    return true;
}

bool QenoXmlNode::GetChildren(NodeList& children) const
{
    // Sibling by sibling: a node list's item by index walks the list from
    // its start in some parsers, which makes a section of many elements
    // cost their number squared.
    CComPtr<IXMLDOMNode> child;
    if (m_node == nullptr || FAILED(m_node->get_firstChild(&child)))
        return false;
    while (child) {
        children.push_back(std::make_unique<QenoXmlNode>(child.p));
        CComPtr<IXMLDOMNode> next;
        if (FAILED(child->get_nextSibling(&next)))
            return false;
        child = next;
    }
    return true;
}

namespace {

bool Convert(const std::wstring& text, VARTYPE type, CComVariant& value)
{
    value = text.c_str();
    return SUCCEEDED(::VariantChangeType(&value, &value, 0, type));
}

}  // namespace

bool QenoXmlNode::ToUnsigned(const std::wstring& text, uint32_t& value) const
{
    CComVariant converted;
    if (!Convert(text, VT_UI4, converted))
        return false;
    value = converted.ulVal;
    return true;
}

bool QenoXmlNode::ToByte(const std::wstring& text, uint8_t& value) const
{
    CComVariant converted;
    if (!Convert(text, VT_I2, converted) || FAILED(::VariantChangeType(&converted, &converted, 0, VT_UI1))) {
        return false;
    }
    value = converted.bVal;
    return true;
}

bool QenoXmlNode::ToFlag(const std::wstring& text, bool& value) const
{
    CComVariant converted;
    if (!Convert(text, VT_BOOL, converted))
        return false;
    value = converted.boolVal != VARIANT_FALSE;
    return true;
}
