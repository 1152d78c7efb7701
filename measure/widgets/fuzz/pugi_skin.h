// A skin read with pugixml in MSXML's stead (comments kept, white space
// between elements dropped, as the program loads its skin), from an archive
// or from the text of "Skin.xml" alone; each document is freed once read.
// The skin fuzzer and the hostile-input benchmark read skins with it.
#pragma once

#include "Qeno/QenoSkin.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pugi_skin {

// Wraps pugixml nodes as QenoSkinNode and supplies QenoSkin with its documents through the
// LoadDocument override. Open and OpenText set the source, clear the skin and then load
// "Skin.xml"; LoadDocument takes the bytes from the open archive, else from m_text, and returns
// the document's Skin element. A PugiNode is only a handle into the tree, so nodes from
// GetChildren must not be used after the PugiRoot owning their document is gone.
class PugiNode : public QenoSkinNode {
public:
    explicit PugiNode(pugi::xml_node node) : m_node(node) {}

    bool GetName(std::wstring& name) const override
    {
        switch (m_node.type()) {
        case pugi::node_comment: name = L"#comment"; break;
        case pugi::node_pcdata: name = L"#text"; break;
        case pugi::node_cdata: name = L"#cdata-section"; break;
        default: name = pugi::as_wide(m_node.name()); break;
        }
        return true;
    }
    bool HasAttributes() const override { return m_node.type() == pugi::node_element; }
    bool GetAttribute(const wchar_t* name, std::wstring& value) const override
    {
        // A missing attribute leaves value untouched, while one present but empty gives true and
        // an empty string.
        pugi::xml_attribute attribute = m_node.attribute(pugi::as_utf8(name).c_str());
        if (!attribute)
            return false;
        value = pugi::as_wide(attribute.value());
        return true;
    }
    bool GetAttributes(AttributeList& attributes, long& count) const override
    {
        // Set before the element test, so a comment or text node reports 0 along with false.
        count = 0;
        if (!HasAttributes())
            return false;
        for (pugi::xml_attribute attribute : m_node.attributes()) {
            attributes.emplace_back(pugi::as_wide(attribute.name()), pugi::as_wide(attribute.value()));
            ++count;
        }
        return true;
    }
    bool GetChildren(NodeList& children) const override
    {
        for (pugi::xml_node child : m_node.children())
            children.push_back(std::make_unique<PugiNode>(child));
        return true;
    }

private:
    pugi::xml_node m_node;
};

// The root of a document that holds the document, freed once read.
class PugiRoot : public PugiNode {
public:
    // Moving the pointer leaves the document at its heap address, so root stays valid.
    PugiRoot(std::unique_ptr<pugi::xml_document> document, pugi::xml_node root)
        : PugiNode(root), m_document(std::move(document))
    {}

private:
    std::unique_ptr<pugi::xml_document> m_document;
};

// Null gives an empty string, and each unit from 0x80 up becomes '?': "é.png" gives "?.png".
inline std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

class ArchiveSkin : public QenoSkin {
public:
    void Open(const char* path)
    {
        m_archive.Open(path);
        Clear();
        LoadFile(L"Skin.xml");
    }
    // A skin of one document and no archive.
    void OpenText(const uint8_t* data, size_t size)
    {
        m_text.assign(data, data + size);
        Clear();
        LoadFile(L"Skin.xml");
    }
    QenoSkinArchive& Archive() { return m_archive; }

protected:
    std::unique_ptr<QenoSkinNode> LoadDocument(const wchar_t* name) override
    {
        std::string entry = Narrow(name);
        if (entry.empty())
            return nullptr;
        // Without an archive, "Skin.xml" is the only document there is; any other name throws.
        if (!m_archive.IsOpen() && entry != "Skin.xml")
            throw QenoException(2, entry.c_str());
        // The declared size is checked before the entry is read, and the real size is counted
        // before parsing.
        if (m_archive.IsOpen())
            CheckDocumentSize(name, m_archive.DeclaredSize(entry.c_str()));
        std::vector<uint8_t> bytes = m_archive.IsOpen() ? m_archive.Read(entry.c_str()) : m_text;
        CountDocument(name, bytes.data(), bytes.size());
        auto document = std::make_unique<pugi::xml_document>();
        // load_buffer parses its own copy, so bytes may go when this function returns.
        if (!document->load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments)) {
            std::wstring message = L"Skin Parse Error: '" + std::wstring(name) + L"'";
            throw QenoException(-1, message.c_str());
        }
        pugi::xml_node root = document->child("Skin");
        // XML that parses but has no top-level Skin element gives null, not an exception.
        if (!root)
            return nullptr;
        return std::make_unique<PugiRoot>(std::move(document), root);
    }

private:
    QenoSkinArchive m_archive;
    std::vector<uint8_t> m_text;
};

}  // namespace pugi_skin
