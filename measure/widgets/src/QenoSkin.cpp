// Reading skin elements from the nodes of the skin's XML documents, filing
// them by kind and language, and reading the skin archive.
#include "Qeno/QenoSkin.h"

#include "Qeno/QenoFlags.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

// Both pointers must be non-null. Strings of different length differ where the shorter one ends,
// so neither is read past its terminator.
bool EqualNoCase(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        wint_t x = std::towlower(static_cast<wint_t>(*a)), y = std::towlower(static_cast<wint_t>(*b));
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

std::wstring Upper(const std::wstring& text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return out;
}

// Text of nothing but white space gives an empty string, since first then reaches last.
std::wstring Trimmed(const std::wstring& text)
{
    size_t first = 0, last = text.size();
    while (first < last && std::iswspace(static_cast<wint_t>(text[first])))
        ++first;
    while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// The attributes of one element node, with typed reading. A value that does
// not convert is reported as the library's exception naming the element and
// the attribute, so that the program's start can show it.
class NodeAttributes {
public:
    // Both arguments are kept as references, so the node and the name must outlive this object;
    // the Read methods use it as a local.
    NodeAttributes(const QenoSkinNode& node, const std::wstring& element) : m_node(node), m_element(element) {}

    bool GetString(const wchar_t* name, std::wstring& out) const { return m_node.GetAttribute(name, out); }
    // Numbers pass through an unsigned 32-bit conversion: a negative text
    // does not convert.
    bool GetNumber(const wchar_t* name, int32_t& out) const
    {
        std::wstring text;
        // A missing attribute returns false and leaves out untouched, so the caller's present
        // value stands. Only a value that is there but does not convert throws.
        if (!m_node.GetAttribute(name, text))
            return false;
        uint32_t value = 0;
        if (!m_node.ToUnsigned(text, value))
            Refuse(name);
        // Values above 2147483647 come out negative: 4294967295 gives -1.
        out = static_cast<int32_t>(value);
        return true;
    }
    bool GetByte(const wchar_t* name, uint8_t& out) const
    {
        std::wstring text;
        if (!m_node.GetAttribute(name, text))
            return false;
        // ToByte refuses anything above 255, so 256 throws rather than wrapping to 0.
        if (!m_node.ToByte(text, out))
            Refuse(name);
        return true;
    }
    bool GetFlag(const wchar_t* name, bool& out) const
    {
        std::wstring text;
        if (!m_node.GetAttribute(name, text))
            return false;
        if (!m_node.ToFlag(text, out))
            Refuse(name);
        return true;
    }

private:
    [[noreturn]] void Refuse(const wchar_t* name) const
    {
        std::wstring message =
            L"Skin value of attribute '" + std::wstring(name) + L"' of element '" + m_element + L"' is not valid";
        throw QenoException(-1, message.c_str());
    }

    const QenoSkinNode& m_node;
    const std::wstring& m_element;
};

bool IsComment(const std::wstring& name) { return EqualNoCase(name.c_str(), L"#comment"); }

// A node that gives no name is treated as having an empty one, which matches neither a section nor
// a comment.
std::wstring NodeName(const QenoSkinNode& node)
{
    std::wstring name;
    if (!node.GetName(name))
        name.clear();
    return name;
}

// The order is fixed: SectionKind turns an index into a kind by adding 1, and that kind selects
// both the class in MakeElement and the map in AddElement.
const wchar_t* const kSections[] = {L"Infoes", L"Colors", L"Fonts", L"Images", L"Text", L"Windows"};

// Section names must match in case, unlike Include. The result 0 means no known section, and
// AddElement drops whatever comes with it.
int SectionKind(const std::wstring& name)
{
    for (int i = 0; i < 6; ++i) {
        if (name == kSections[i])
            return i + 1;
    }
    return 0;
}

std::unique_ptr<QenoUiElement> MakeElement(int kind)
{
    switch (static_cast<QenoElementKind>(kind)) {
    case QenoElementKind::Information: return std::make_unique<QenoUiElementInformation>();
    case QenoElementKind::Color: return std::make_unique<QenoUiElementColor>();
    case QenoElementKind::Font: return std::make_unique<QenoUiElementFont>();
    case QenoElementKind::Image: return std::make_unique<QenoUiElementImage>();
    case QenoElementKind::Text: return std::make_unique<QenoUiElementText>();
    case QenoElementKind::Window: return std::make_unique<QenoUiWindow>();
    }
    // Reached only for a kind outside the cases above; AddElement checks the range before it calls
    // and then uses the result without a null test.
    return nullptr;
}

}  // namespace

// Accepts decimal digits with white space around them, and no sign. On failure value is left as it
// was.
bool QenoSkinNode::ToUnsigned(const std::wstring& text, uint32_t& value) const
{
    std::wstring digits = Trimmed(text);
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum. Leading zeros count
    // too, so eleven characters are refused whatever their value.
    if (digits.empty() || digits.size() > 10)
        return false;
    uint64_t number = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return false;
        number = number * 10 + static_cast<uint64_t>(c - L'0');
    }
    // Catches ten-digit texts beyond the range, such as 4294967296.
    if (number > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

bool QenoSkinNode::ToByte(const std::wstring& text, uint8_t& value) const
{
    uint32_t number = 0;
    if (!ToUnsigned(text, number) || number > 255)
        return false;
    value = static_cast<uint8_t>(number);
    return true;
}

bool QenoSkinNode::ToFlag(const std::wstring& text, bool& value) const
{
    std::wstring word = Trimmed(text);
    // The words are tried before numbers: "True" gives true, "0" gives false, "2" gives true, and
    // "yes" fails in ToUnsigned.
    if (EqualNoCase(word.c_str(), L"true") || EqualNoCase(word.c_str(), L"false")) {
        value = EqualNoCase(word.c_str(), L"true");
        return true;
    }
    uint32_t number = 0;
    if (!ToUnsigned(word, number))
        return false;
    value = number != 0;
    return true;
}

bool QenoUiElement::IsNamed(const wchar_t* name) const
{
    // A null name matches nothing. Comparing the lengths first also keeps a stored name with an
    // embedded null from matching on its first part.
    return name != nullptr && m_name.size() == std::wcslen(name) && EqualNoCase(m_name.c_str(), name);
}

// Derived readers call this first, because m_name is what NodeAttributes puts in its error
// messages.
bool QenoUiElement::Read(const QenoSkinNode& node) { return node.GetName(m_name); }

bool QenoUiElementText::Read(const QenoSkinNode& node)
{
    if (!QenoUiElement::Read(node))
        return false;
    // An element without attributes still counts as read; its fields keep the values they had.
    if (!node.HasAttributes())
        return true;
    NodeAttributes attributes(node, m_name);
    // Cleared when the attribute is missing, so that reading again does not keep an older text.
    if (!attributes.GetString(L"Text", m_text))
        m_text.clear();
    return true;
}

bool QenoUiElementInformation::Read(const QenoSkinNode& node)
{
    if (!QenoUiElement::Read(node))
        return false;
    if (!node.HasAttributes())
        return true;
    NodeAttributes attributes(node, m_name);
    if (!attributes.GetString(L"Title", m_title))
        m_title.clear();
    if (!attributes.GetString(L"Description", m_description))
        m_description.clear();
    if (!attributes.GetString(L"Author", m_author))
        m_author.clear();
    if (!attributes.GetString(L"Version", m_version))
        m_version.clear();
    int32_t language = 0;
    // Unlike the texts above, a missing language keeps the present value.
    if (attributes.GetNumber(L"Language", language))
        m_language = static_cast<uint32_t>(language);
    return true;
}

bool QenoUiElementColor::Read(const QenoSkinNode& node)
{
    if (!QenoUiElement::Read(node))
        return false;
    if (!node.HasAttributes())
        return true;
    NodeAttributes attributes(node, m_name);
    // The results are ignored on purpose of keeping defaults: a missing channel leaves its field
    // alone, while a bad one throws out of Read and the channels after it stay unread.
    attributes.GetByte(L"Red", m_red);
    attributes.GetByte(L"Green", m_green);
    attributes.GetByte(L"Blue", m_blue);
    attributes.GetByte(L"Alpha", m_alpha);
    return true;
}

bool QenoUiElementFont::Read(const QenoSkinNode& node)
{
    if (!QenoUiElement::Read(node))
        return false;
    if (!node.HasAttributes())
        return true;
    NodeAttributes attributes(node, m_name);
    attributes.GetString(L"FamilyName", m_familyName);
    // A negative height can only be written in its unsigned form: 4294967284 gives -12.
    attributes.GetNumber(L"Height", m_height);
    attributes.GetNumber(L"Width", m_width);
    attributes.GetNumber(L"Weight", m_weight);
    attributes.GetFlag(L"Italic", m_italic);
    attributes.GetFlag(L"Underline", m_underline);
    return true;
}

bool QenoUiElementImage::Read(const QenoSkinNode& node)
{
    if (!QenoUiElement::Read(node))
        return false;
    if (!node.HasAttributes())
        return true;
    NodeAttributes attributes(node, m_name);
    // These values are stored as text without any check, so a malformed key colour does not stop
    // the reading here.
    attributes.GetString(L"KeyColorLow", m_keyColorLow);
    attributes.GetString(L"KeyColorHigh", m_keyColorHigh);
    attributes.GetString(L"File", m_file);
    return true;
}

bool QenoUiWindow::Read(const QenoSkinNode& node) { return ReadAt(node, 0); }

bool QenoUiWindow::ReadAt(const QenoSkinNode& node, int depth)
{
    if (!QenoUiElement::Read(node))
        return false;
    // Emptied before the checks below, so reading again does not append, and a window that fails
    // has its name but no attributes or children.
    m_attributes.clear();
    m_children.clear();
    QenoSkinNode::AttributeList attributes;
    long count = 0;
    // A node with fewer than two attributes is not taken as a window.
    if (!node.GetAttributes(attributes, count) || count < 2)
        return false;
    // A description nested deeper than any window holds is not read: its
    // children would be read by a recursion as deep as the document.
    if (depth > kMaxDepth)
        return false;
    // The strings are moved out of the local list. Each attribute has its own allocation, so
    // pointers handed out by GetAttribute do not depend on the vector's storage.
    for (auto& attribute : attributes) {
        m_attributes.push_back(std::make_unique<Attribute>(std::move(attribute.first), std::move(attribute.second)));
    }
    QenoSkinNode::NodeList children;
    // No child list is not a failure: the window is complete with its attributes.
    if (!node.GetChildren(children))
        return true;
    for (const auto& child : children) {
        std::wstring name;
        if (!child->GetName(name) || IsComment(name))
            continue;
        auto window = std::make_unique<QenoUiWindow>();
        // A child that fails is dropped with everything below it, while its siblings and this
        // window stay. The outermost window has depth 0, so windows at depth kMaxDepth are still
        // read.
        if (window->ReadAt(*child, depth + 1))
            m_children.push_back(std::move(window));
    }
    return true;
}

int32_t QenoUiWindow::Attribute::GetIntValue() const { return QenoParseIntValue(m_value.c_str()); }

// Stricter than ToFlag: "1" and " true" both count as false here.
bool QenoUiWindow::Attribute::IsTrue() const { return EqualNoCase(m_value.c_str(), L"true"); }

// The window keeps ownership of the result; an index out of range gives null.
const QenoUiWindow::Attribute* QenoUiWindow::GetAttribute(int index) const
{
    if (index < 0 || index >= GetAttributeCount())
        return nullptr;
    return m_attributes[static_cast<size_t>(index)].get();
}

// When a name occurs more than once, regardless of case, the first in the list wins.
const QenoUiWindow::Attribute* QenoUiWindow::FindAttribute(const wchar_t* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& attribute : m_attributes) {
        if (EqualNoCase(attribute->GetName(), name))
            return attribute.get();
    }
    return nullptr;
}

QenoUiWindow* QenoUiWindow::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount())
        return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

// Looks at direct children only and returns the first match; a caller that wants deeper windows
// must descend itself.
QenoUiWindow* QenoUiWindow::FindChild(const wchar_t* name) const
{
    for (const auto& child : m_children) {
        if (child->IsNamed(name))
            return child.get();
    }
    return nullptr;
}

// A window without the attribute matches no id, not even 0.
bool QenoUiWindow::HasCommandId(int id) const
{
    const Attribute* attribute = FindAttribute(L"CommandID");
    return attribute != nullptr && attribute->GetIntValue() == id;
}

QenoUiWindow* QenoUiWindow::FindChildByCommandId(int id) const
{
    for (const auto& child : m_children) {
        if (child->HasCommandId(id))
            return child.get();
    }
    return nullptr;
}

// The archive.

namespace {

// Code -1 marks an entry that exists but cannot be used; Open throws 1 for the archive itself, and
// Locate throws 2 for a missing name.
[[noreturn]] void ThrowDamaged(const char* name, const char* what)
{
    std::string message = std::string("Skin archive entry '") + name + "' " + what;
    throw QenoException(-1, message.c_str());
}

// Names compare as minizip compares them without regard to case: ASCII
// letters only.
std::string FoldedName(const char* name)
{
    // Used both for storing and for looking up, so the two must fold alike. Bytes outside A to Z
    // pass unchanged, whatever the locale.
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

void QenoSkinArchive::Open(const char* path)
{
    // Closing first releases the earlier archive, so a failed open leaves this object closed and
    // not on the old file.
    Close();
    m_zip = path ? unzOpen(path) : nullptr;
    if (m_zip == nullptr)
        throw QenoException(1, path ? path : "");
    // A directory that ends early leaves the entries read so far; the
    // others are missing, as a name search would find them.
    char name[1024];
    // The directory is walked once and each position is remembered, so Locate can jump to an entry
    // without searching the archive again.
    for (int status = unzGoToFirstFile(m_zip); status == UNZ_OK; status = unzGoToNextFile(m_zip)) {
        unz_file_info info;
        unz_file_pos position;
        if (unzGetCurrentFileInfo(m_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos(m_zip, &position) != UNZ_OK) {
            break;
        }
        // A longer name is cut by minizip; no entry of the skin is named so.
        if (info.size_filename >= sizeof name)
            continue;
        // emplace keeps the first of several entries whose folded names are equal, so the earliest
        // one in the directory wins.
        m_entries.emplace(FoldedName(name), EntryPosition{position.pos_in_zip_directory, position.num_of_file});
    }
}

void QenoSkinArchive::Close()
{
    if (m_zip != nullptr)
        unzClose(m_zip);
    // A null handle makes a second Close do nothing and makes Locate report every name as missing.
    m_zip = nullptr;
    m_entries.clear();
}

// Makes the entry minizip's current file, which DeclaredSize and Read depend on right afterwards.
// The name must not be null; both callers replace null beforehand.
void QenoSkinArchive::Locate(const char* name)
{
    auto entry = m_zip != nullptr ? m_entries.find(FoldedName(name)) : m_entries.end();
    if (entry == m_entries.end())
        throw QenoException(2, name);
    unz_file_pos position;
    position.pos_in_zip_directory = entry->second.directoryOffset;
    position.num_of_file = entry->second.number;
    if (unzGoToFilePos(m_zip, &position) != UNZ_OK)
        ThrowDamaged(name, "cannot be read");
}

// Reads only the entry's directory information and unpacks nothing, so it costs little even for a
// large entry.
uint64_t QenoSkinArchive::DeclaredSize(const char* name)
{
    if (name == nullptr)
        name = "";
    Locate(name);
    unz_file_info info;
    if (unzGetCurrentFileInfo(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        ThrowDamaged(name, "cannot be read");
    }
    return info.uncompressed_size;
}

std::vector<uint8_t> QenoSkinArchive::Read(const char* name)
{
    if (name == nullptr)
        name = "";
    Locate(name);
    unz_file_info info;
    if (unzGetCurrentFileInfo(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        ThrowDamaged(name, "cannot be read");
    }
    // The declared size comes from the file: never allocate on its word alone.
    if (info.uncompressed_size > kMaxEntrySize)
        ThrowDamaged(name, "is too large");
    std::vector<uint8_t> bytes(info.uncompressed_size);
    bool ok = unzOpenCurrentFile(m_zip) == UNZ_OK;
    if (ok) {
        unsigned size = static_cast<unsigned>(bytes.size());
        // An empty entry skips this read. An error comes back negative and so fails the comparison
        // with size below.
        int read = size ? unzReadCurrentFile(m_zip, bytes.data(), size) : 0;
        // Reading on to the end lets minizip compare the CRC at closing.
        char probe;
        // An entry that declares 100 bytes but yields 80 fails here. The extra read must return 0,
        // meaning the end was reached.
        ok = read == static_cast<int>(size) && unzReadCurrentFile(m_zip, &probe, 1) == 0;
        // The close stands before ok in the condition so that it runs even after a failed read; a
        // wrong CRC shows up as its status.
        ok = unzCloseCurrentFile(m_zip) == UNZ_OK && ok;
    }
    if (!ok)
        ThrowDamaged(name, "is damaged");
    return bytes;
}

// The skin.

void QenoSkin::Clear()
{
    // Together with the elements go the include stack and the running totals, so the next load
    // starts with its full allowance. The chosen language stays.
    for (auto& map : m_elements)
        map.clear();
    m_loading.clear();
    m_documentsRead = 0;
    m_bytesRead = 0;
    m_markupRead = 0;
}

namespace {

bool StartsWith(const uint8_t* bytes, size_t size, size_t at, const char* text)
{
    // at must not be beyond size, or the unsigned subtraction wraps round.
    const size_t length = std::strlen(text);
    return size - at >= length && std::memcmp(bytes + at, text, length) == 0;
}

// Where `end` next ends, from `at`; the document's size when it never does.
size_t After(const uint8_t* bytes, size_t size, size_t at, const char* end)
{
    // The result lies just behind the end mark: in "a-->b", searched from 0, the mark starts at 1
    // and the result is 4.
    for (; at < size; ++at) {
        if (StartsWith(bytes, size, at, end))
            return at + std::strlen(end);
    }
    return size;
}

// The most attributes an element of the document carries: each '=' in a
// tag outside the quoted values; comments, character data and processing
// instructions carry none.
size_t MostAttributes(const uint8_t* bytes, size_t size)
{
    size_t most = 0;
    size_t i = 0;
    while (i < size) {
        if (bytes[i] != '<') {
            ++i;
            continue;
        }
        // The search starts behind the four opening characters, so their own dashes cannot serve
        // as part of the end mark.
        if (StartsWith(bytes, size, i, "<!--")) {
            i = After(bytes, size, i + 4, "-->");
            continue;
        }
        if (StartsWith(bytes, size, i, "<![CDATA[")) {
            i = After(bytes, size, i + 9, "]]>");
            continue;
        }
        if (StartsWith(bytes, size, i, "<?")) {
            i = After(bytes, size, i + 2, "?>");
            continue;
        }
        size_t attributes = 0;
        uint8_t quote = 0;
        for (++i; i < size; ++i) {
            const uint8_t c = bytes[i];
            // Only the quote that opened a value closes it, so a="it's=1" b='2' counts two
            // attributes.
            if (quote != 0) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++attributes;
            } else if (c == '>' || c == '<') {
                // A '<' also ends the tag, and it is not consumed, so the outer loop starts a new
                // tag there. Only '>' is stepped over.
                break;
            }
        }
        most = std::max(most, attributes);
        if (i < size && bytes[i] == '>')
            ++i;
    }
    return most;
}

}  // namespace

void QenoSkin::CountDocument(const wchar_t* name, const uint8_t* bytes, size_t size)
{
    // Counts the bytes that open tags or may assign attributes, quoted or not: <a b="c"/> gives 2.
    size_t markup = 0;
    for (size_t i = 0; i < size; ++i)
        markup += bytes[i] == '<' || bytes[i] == '=';
    // The totals run over all documents since Clear, so many small files reach the limits as one
    // large file would. The attribute limit applies to each element on its own.
    m_bytesRead += size;
    m_markupRead += markup;
    if (m_bytesRead > kMaxDocumentBytes || m_markupRead > kMaxMarkup)
        RefuseDocument(name);
    if (MostAttributes(bytes, size) > kMaxAttributes)
        RefuseDocument(name);
}

void QenoSkin::CheckDocumentSize(const wchar_t* name, uint64_t declared) const
{
    // The first test keeps the subtraction from wrapping. Subtracting instead of adding means a
    // huge declared size cannot overflow the sum and slip under the limit.
    if (m_bytesRead > kMaxDocumentBytes || declared > kMaxDocumentBytes - m_bytesRead)
        RefuseDocument(name);
}

void QenoSkin::RefuseDocument(const wchar_t* name)
{
    std::wstring message = L"Skin files are too large: '" + std::wstring(name ? name : L"") + L"'";
    throw QenoException(-1, message.c_str());
}

void QenoSkin::LoadFile(const wchar_t* name)
{
    // An include that comes back to a file being loaded would never end.
    std::wstring key = Upper(name);
    // The list holds only the files now open, one inside the other. A file may therefore be
    // included twice side by side, but not from within itself. Keys are upper case, so "Main.xml"
    // and "MAIN.XML" are the same file.
    if (std::find(m_loading.begin(), m_loading.end(), key) != m_loading.end()) {
        std::wstring message = L"Skin Include cycle: '" + std::wstring(name) + L"'";
        throw QenoException(-1, message.c_str());
    }
    // Counted before loading and not lowered afterwards, so a document that yields no root uses up
    // the allowance too.
    if (++m_documentsRead > kMaxDocuments) {
        std::wstring message = L"Skin includes too many files: '" + std::wstring(name) + L"'";
        throw QenoException(-1, message.c_str());
    }
    std::unique_ptr<QenoSkinNode> root = LoadDocument(name);
    if (!root)
        return;
    // Pushed before parsing, because ParseDocument calls back into LoadFile for each Include and
    // must find this file in the list.
    m_loading.push_back(key);
    try {
        ParseDocument(*root);
    } catch (...) {
        // Keeps the list matched to the files really open when a nested file or an element throws.
        m_loading.pop_back();
        throw;
    }
    m_loading.pop_back();
}

void QenoSkin::ParseDocument(const QenoSkinNode& root)
{
    QenoSkinNode::NodeList children;
    if (!root.GetChildren(children))
        return;
    for (const auto& child : children) {
        std::wstring name = NodeName(*child);
        // The included file is read in place, so its elements come before those of later sections
        // here. As lookups take the first match, the order of includes decides which of two equal
        // names wins.
        if (EqualNoCase(name.c_str(), L"Include")) {
            std::wstring file;
            child->GetAttribute(L"File", file);
            LoadFile(file.c_str());
            continue;
        }
        int kind = SectionKind(name);
        // This section's own node is stored as an element, since its attributes carry the data;
        // its child items are still handled below.
        if (kind == static_cast<int>(QenoElementKind::Information))
            AddElement(*child, kind, kQenoDefaultLanguage);
        QenoSkinNode::NodeList items;
        if (!child->GetChildren(items))
            continue;
        for (const auto& item : items) {
            std::wstring itemName = NodeName(*item);
            if (IsComment(itemName))
                continue;
            // An item outside a Language group is filed under the default language, where
            // FindElement falls back to.
            if (itemName != L"Language") {
                AddElement(*item, kind, kQenoDefaultLanguage);
                continue;
            }
            std::wstring id;
            uint32_t language = kQenoDefaultLanguage;
            // An Id of "1033" files the group's elements under 1033; without an Id they go under
            // the default language.
            if (item->GetAttribute(L"Id", id))
                language = static_cast<uint32_t>(std::wcstoul(id.c_str(), nullptr, 10));
            QenoSkinNode::NodeList elements;
            if (!item->GetChildren(elements))
                continue;
            for (const auto& element : elements) {
                if (!IsComment(NodeName(*element)))
                    AddElement(*element, kind, language);
            }
        }
    }
}

void QenoSkin::AddElement(const QenoSkinNode& node, int kind, uint32_t language)
{
    // Guards the array index below, and this is where the items of an unknown section, kind 0, are
    // dropped.
    if (kind < 1 || kind > 6)
        return;
    // The index operator creates the list when a language is first used.
    auto& list = m_elements[kind - 1][language];
    list.push_back(MakeElement(kind));
    // An element that fails to read stays, as the skin wrote it.
    list.back()->Read(node);
}

const QenoSkin::ElementMap* QenoSkin::MapOf(QenoElementKind kind) const
{
    int index = static_cast<int>(kind);
    if (index < 1 || index > 6)
        return nullptr;
    return &m_elements[index - 1];
}

// Returns the first match in reading order. The skin keeps ownership, and the pointer ends with
// the elements when Clear runs.
QenoUiElement* QenoSkin::FindElementIn(const wchar_t* name, QenoElementKind kind, uint32_t language) const
{
    const ElementMap* map = MapOf(kind);
    if (map == nullptr || name == nullptr)
        return nullptr;
    auto found = map->find(language);
    if (found == map->end())
        return nullptr;
    for (const auto& element : found->second) {
        if (element->IsNamed(name))
            return element.get();
    }
    return nullptr;
}

QenoUiElement* QenoSkin::FindElement(const wchar_t* name, QenoElementKind kind) const
{
    QenoUiElement* element = FindElementIn(name, kind, m_language);
    // Falls back one element at a time, so a partly translated skin still works. The test avoids
    // searching the same list twice when the default language is chosen.
    if (element == nullptr && m_language != kQenoDefaultLanguage) {
        element = FindElementIn(name, kind, kQenoDefaultLanguage);
    }
    return element;
}

QenoUiWindow* QenoSkin::FindWindowByCommandIdIn(int id, uint32_t language) const
{
    const ElementMap& map = m_elements[static_cast<int>(QenoElementKind::Window) - 1];
    auto found = map.find(language);
    if (found == map.end())
        return nullptr;
    for (const auto& element : found->second) {
        // The cast holds because AddElement files elements by kind, and for the window kind
        // MakeElement creates nothing else. Only top-level windows are searched, not their
        // children.
        auto* window = static_cast<QenoUiWindow*>(element.get());
        if (window->HasCommandId(id))
            return window;
    }
    return nullptr;
}

// A match in the chosen language wins even when the default language has a window with the same
// id.
QenoUiWindow* QenoSkin::FindWindowByCommandId(int id) const
{
    QenoUiWindow* window = FindWindowByCommandIdIn(id, m_language);
    if (window == nullptr && m_language != kQenoDefaultLanguage) {
        window = FindWindowByCommandIdIn(id, kQenoDefaultLanguage);
    }
    return window;
}
