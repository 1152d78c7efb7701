/*
 * Turns the XML text of a device description into a flat list of node records in document order.
 * Both ParseDescription overloads first check the limits, then let pugixml build a tree, and hand
 * it to ReadDocument, which opens up the groups and passes each node element to a Reader. The
 * Reader appends records to a list sized beforehand by CountNodes. The parser leaves entities
 * alone, so decoding happens here while the values are copied out, and integer texts in
 * hexadecimal become decimal at the same point.
 */
#include "Description.h"

#include "GCBase/GCException.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <utility>

namespace GenApi {
namespace Detail {

namespace {

// Formula texts go out with their entities as written: the engines decode
// them once themselves, and decoding here as well would decode twice.
bool IsFormulaElement(const char* name)
{
    // All four names start with F or E, so this turns most other elements away before a full
    // comparison.
    if (name[0] != 'F' && name[0] != 'E')
        return false;
    return std::strcmp(name, "Formula") == 0 || std::strcmp(name, "FormulaTo") == 0 ||
           std::strcmp(name, "FormulaFrom") == 0 || std::strcmp(name, "Expression") == 0;
}

// Elements that hold one integer. The engines scan them with decimal formats,
// so a hexadecimal text would read as 0. ChunkID and EventID are absent on
// purpose: they are scanned as hexadecimal.
bool IsNumericElement(const char* name)
{
    // Sorted by first letter so that most names cost one comparison.
    switch (name[0]) {
    case 'A': return std::strcmp(name, "Address") == 0;
    case 'B': return std::strcmp(name, "Bit") == 0;
    case 'C': return std::strcmp(name, "CommandValue") == 0 || std::strcmp(name, "Constant") == 0;
    case 'I': return std::strcmp(name, "Inc") == 0;
    case 'L': return std::strcmp(name, "Length") == 0 || std::strcmp(name, "LSB") == 0;
    case 'M': return std::strcmp(name, "Min") == 0 || std::strcmp(name, "Max") == 0 || std::strcmp(name, "MSB") == 0;
    case 'N': return std::strcmp(name, "NumericValue") == 0;
    case 'O': return std::strcmp(name, "OnValue") == 0 || std::strcmp(name, "OffValue") == 0;
    case 'P': return std::strcmp(name, "PollingTime") == 0;
    case 'V':
        return std::strcmp(name, "Value") == 0 || std::strcmp(name, "ValueDefault") == 0 ||
               std::strcmp(name, "ValueIndexed") == 0;
    default: return false;
    }
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Text that is all white space gives an empty string: begin runs up to end and the second loop
// stops at once.
std::string Trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Expects a code point that DecodeCharRef has already checked: at most 0x10FFFF and no surrogate.
// For example 0xE9 takes the two-byte branch and gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A character reference "&#...;" starting at text[i]; false leaves it as written.
bool DecodeCharRef(const std::string& text, std::size_t i, std::string& out, std::size_t& consumed)
{
    // Skips the "&#", which the caller has already matched.
    std::size_t j = i + 2;
    bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
    if (hex)
        ++j;
    std::uint32_t cp = 0;
    std::size_t digits = 0;
    for (; j < text.size() && text[j] != ';'; ++j, ++digits) {
        char c = text[j];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        // Testing after each digit keeps cp small enough that the next multiplication by 16 cannot
        // overflow 32 bits, however many digits follow.
        if (cp > 0x10FFFF)
            return false;
    }
    // Refuses a reference without its semicolon or digits, the zero character and the surrogate
    // range. Up to here out and consumed are untouched, so the caller can copy the text unchanged.
    if (j >= text.size() || digits == 0 || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    AppendUtf8(out, cp);
    // Counts from the ampersand through the semicolon: for "&#65;" j is i + 4, which gives 5.
    consumed = j + 1 - i;
    return true;
}

std::string ElementText(const pugi::xml_node& element, bool formula)
{
    // Most elements hold one plain text: take it without building copies.
    pugi::xml_node only = element.first_child();
    // The short way needs exactly one child of plain text; mixed text and CDATA must be joined
    // below.
    if (only && !only.next_sibling() && only.type() == pugi::node_pcdata) {
        const char* begin = only.value();
        const char* end = begin + std::strlen(begin);
        while (begin < end && IsSpace(*begin))
            ++begin;
        while (end > begin && IsSpace(end[-1]))
            --end;
        // A formula goes out raw even with an ampersand in it; any other text holding one falls
        // through to be decoded.
        if (formula || !std::memchr(begin, '&', static_cast<std::size_t>(end - begin)))
            return std::string(begin, end);
    }
    // Joins the pieces in order. CDATA is appended as it stands because entities have no meaning
    // inside it, while plain text is decoded piece by piece. Trimming comes last, so white space
    // between two pieces survives.
    std::string text;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata)
            text += formula ? std::string(child.value()) : DecodeEntities(child.value());
        else if (child.type() == pugi::node_cdata)
            text += child.value();
    }
    return Trim(text);
}

Element MakeElement(const pugi::xml_node& xml, bool textNode)
{
    Element e;
    e.name = xml.name();
    e.value = ElementText(xml, IsFormulaElement(xml.name()));
    // Must follow the decoding and trimming in ElementText, since HexToDecimal accepts no
    // surrounding space. textNode exempts String nodes, whose Value "0x10" has to stay "0x10" and
    // not become "16".
    if (!textNode && IsNumericElement(xml.name()))
        e.value = HexToDecimal(e.value);
    if (pugi::xml_attribute a = xml.first_attribute())
        e.attribute = DecodeEntities(a.value());
    return e;
}

// Only a missing attribute throws; the message names the element's tag, as there is no node name
// to give.
std::string NameOf(const pugi::xml_node& xml)
{
    pugi::xml_attribute name = xml.attribute("Name");
    if (!name)
        throw GenIVoz::LogicalErrorException((std::string("A ") + xml.name() + " element has no Name").c_str(),
                                             __FILE__, __LINE__);
    return DecodeEntities(name.value());
}

// Appends the records of one node element per call of Node to a list it does not own. One element
// can give several records: an Enumeration adds one for each entry, a StructReg gives one for each
// StructEntry.
class Reader {
public:
    explicit Reader(std::vector<NodeRecord>& out) : m_out(out) {}

    void Node(const pugi::xml_node& xml)
    {
        if (std::strcmp(xml.name(), "StructReg") == 0)
            return StructReg(xml);
        NodeRecord record;
        record.name = NameOf(xml);
        record.type = xml.name();
        record.nameSpace = DecodeEntities(xml.attribute("NameSpace").value());
        // A String node's Value is a text, never a number.
        bool textNode = record.type == "String";
        bool enumeration = record.type == "Enumeration";
        // Counts children of every kind, so the count may exceed the elements kept but is never
        // too small, and the elements are not moved while being added.
        std::size_t count = 0;
        for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling())
            ++count;
        record.elements.reserve(count);
        std::vector<pugi::xml_node> entries;
        for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            // The entry is replaced, at its own place among the elements, by a link with the name
            // its record will get. The entry itself is set aside so that its record follows the
            // enumeration's.
            if (enumeration && std::strcmp(child.name(), "EnumEntry") == 0) {
                entries.push_back(child);
                Element link;
                link.name = "pEnumEntry";
                link.value = EntryName(record.name, child);
                record.elements.push_back(std::move(link));
                continue;
            }
            record.elements.push_back(MakeElement(child, textNode));
        }
        // Copied because the record is moved away on the next line and the entries still need the
        // name.
        std::string enumName = record.name;
        m_out.push_back(std::move(record));
        for (const pugi::xml_node& entry : entries) {
            NodeRecord e;
            e.name = EntryName(enumName, entry);
            e.type = "EnumEntry";
            e.nameSpace = DecodeEntities(entry.attribute("NameSpace").value());
            // An entry is never a text node, so its Value is converted to decimal if hexadecimal.
            for (pugi::xml_node child = entry.first_child(); child; child = child.next_sibling())
                if (child.type() == pugi::node_element)
                    e.elements.push_back(MakeElement(child, false));
            m_out.push_back(std::move(e));
        }
    }

private:
    // Used for both the link and the entry's record, which keeps the two names equal. Entry "Low"
    // of enumeration "Gain" becomes "EnumEntry_Gain_Low", so entries called "Low" in other
    // enumerations do not clash with it.
    static std::string EntryName(const std::string& enumName, const pugi::xml_node& entry)
    {
        return "EnumEntry_" + enumName + "_" + NameOf(entry);
    }

    // The StructReg gives no record of its own and needs no Name; without a StructEntry it adds
    // nothing. Its other children are shared by the entries, each of which gets its own copy.
    void StructReg(const pugi::xml_node& xml)
    {
        std::vector<Element> shared;
        for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element && std::strcmp(child.name(), "StructEntry") != 0)
                shared.push_back(MakeElement(child, false));
        for (pugi::xml_node entry = xml.child("StructEntry"); entry; entry = entry.next_sibling("StructEntry")) {
            NodeRecord record;
            record.name = NameOf(entry);
            record.type = "StructReg";
            record.nameSpace = DecodeEntities(entry.attribute("NameSpace").value());
            std::vector<Element> own;
            for (pugi::xml_node child = entry.first_child(); child; child = child.next_sibling())
                if (child.type() == pugi::node_element)
                    own.push_back(MakeElement(child, false));
            // An entry's element displaces every shared element of the same name. With shared
            // Address and Length and an entry holding Length and LSB, the record gets the shared
            // Address, then the entry's Length and LSB.
            for (const Element& s : shared) {
                bool replaced = false;
                for (const Element& o : own)
                    replaced = replaced || o.name == s.name;
                if (!replaced)
                    record.elements.push_back(s);
            }
            for (Element& o : own)
                record.elements.push_back(std::move(o));
            m_out.push_back(std::move(record));
        }
    }

    // Refers to the caller's list, which must outlive the Reader.
    std::vector<NodeRecord>& m_out;
};

// The number of nodes the description will give, so that the records are
// placed once instead of being moved as the list grows.
std::size_t CountNodes(const pugi::xml_node& root)
{
    // Has to follow the same rules as Reader: an Enumeration with three entries counts as four, a
    // StructReg as the number of its entries. The result only reserves space, so a difference
    // would cost moves and not correctness.
    std::size_t count = 0;
    std::vector<pugi::xml_node> pending{root};
    while (!pending.empty()) {
        pugi::xml_node xml = pending.back();
        pending.pop_back();
        for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            const char* name = child.name();
            if (std::strcmp(name, "Group") == 0) {
                pending.push_back(child);
            } else if (std::strcmp(name, "StructReg") == 0) {
                for (pugi::xml_node e = child.child("StructEntry"); e; e = e.next_sibling("StructEntry"))
                    ++count;
            } else {
                ++count;
                if (std::strcmp(name, "Enumeration") == 0)
                    for (pugi::xml_node e = child.child("EnumEntry"); e; e = e.next_sibling("EnumEntry"))
                        ++count;
            }
        }
    }
    return count;
}

}  // namespace

// A lower-case p followed by a capital marks a link to another node: "pValue" passes, "p" and
// "pollingTime" do not. The "pEnumEntry" links that Reader makes pass as well.
bool IsPointerElement(const std::string& name)
{
    return name.size() >= 2 && name[0] == 'p' && name[1] >= 'A' && name[1] <= 'Z';
}

// Makes a single pass and does not look at its own output again, so "&amp;lt;" gives "&lt;" and
// not "<". An ampersand that starts no known entity or valid character reference is copied as it
// is.
std::string DecodeEntities(const std::string& text)
{
    if (text.find('&') == std::string::npos)
        return text;
    static const struct {
        const char* entity;
        char c;
    } kNamed[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool done = false;
        for (const auto& n : kNamed) {
            std::size_t len = std::strlen(n.entity);
            if (text.compare(i, len, n.entity) == 0) {
                out += n.c;
                i += len;
                done = true;
                break;
            }
        }
        std::size_t consumed = 0;
        if (!done && i + 1 < text.size() && text[i + 1] == '#' && DecodeCharRef(text, i, out, consumed)) {
            i += consumed;
            done = true;
        }
        if (!done)
            out += text[i++];
    }
    return out;
}

// Reads an optional sign, the prefix and the digits: "-0x10" gives "-16". Each early return hands
// back the whole text, sign included.
std::string HexToDecimal(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Asks for at least one digit after the prefix, so a bare "0x" is returned unchanged.
    if (text.size() < i + 3 || text[i] != '0' || (text[i + 1] != 'x' && text[i + 1] != 'X'))
        return text;
    i += 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return text;
        // Tested before the multiplication: if the top four bits are in use, another digit would
        // push them out. Leading zeros do no harm, since the value and not the digit count is
        // tested.
        if (value >> 60)
            return text;  // more than 64 bits
        value = value * 16 + d;
    }
    // Without a minus sign the value stays unsigned, so sixteen F digits give 18446744073709551615
    // and not -1.
    if (!negative)
        return std::to_string(value);
    // The lowest signed 64-bit number has the magnitude 2^63, which is still accepted here.
    if (value > (std::uint64_t(1) << 63))
        return text;
    // Keeps "-0x0" from becoming "-0".
    if (value == 0)
        return "0";
    return "-" + std::to_string(value);
}

namespace {

// Start tags in the text, counted before the parser builds a node for each.
std::size_t CountStartTags(const char* data, std::size_t size)
{
    std::size_t count = 0;
    for (const char* p = static_cast<const char*>(std::memchr(data, '<', size)); p;) {
        std::size_t at = static_cast<std::size_t>(p - data) + 1;
        // End tags, comments, CDATA openings, the doctype and processing instructions are not
        // counted. A "<" inside CDATA or a comment may be, as the scan knows no context.
        if (at < size && data[at] != '/' && data[at] != '!' && data[at] != '?')
            ++count;
        if (at >= size)
            break;
        p = static_cast<const char*>(std::memchr(data + at, '<', size - at));
    }
    return count;
}

// Must run before the parser, whose tree needs memory for each element. The byte limit is tested
// first, so an oversized text is not scanned at all.
void CheckSize(const char* data, std::size_t size, const std::string& source)
{
    if (size > kMaxDescriptionBytes || CountStartTags(data, size) > kMaxDescriptionElements)
        throw GenIVoz::RuntimeException(("'" + source + "' is larger than a device description can be").c_str(),
                                        __FILE__, __LINE__);
}

// Declared ahead because both ParseDescription overloads end in it.
std::vector<NodeRecord> ReadDocument(pugi::xml_document& doc, pugi::xml_parse_result parsed, const std::string& source);

}  // namespace

// Entities stay as written so that formula texts can go out undecoded;
// every other text is decoded by hand.
static const unsigned kParseFlags = pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute;

std::vector<NodeRecord> ParseDescription(const char* data, std::size_t size, const std::string& source)
{
    CheckSize(data, size, source);
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(data, size, kParseFlags, pugi::encoding_auto);
    return ReadDocument(doc, parsed, source);
}

std::vector<NodeRecord> ParseDescription(std::string& text, const std::string& source)
{
    CheckSize(text.data(), text.size(), source);
    pugi::xml_document doc;
    // The tree points into text from here on, so text must stay unchanged until ReadDocument
    // returns. The records hold copies and do not depend on the buffer.
    pugi::xml_parse_result parsed = doc.load_buffer_inplace(&text[0], text.size(), kParseFlags, pugi::encoding_auto);
    return ReadDocument(doc, parsed, source);
}

namespace {

std::vector<NodeRecord> ReadDocument(pugi::xml_document& doc, pugi::xml_parse_result parsed, const std::string& source)
{
    if (!parsed)
        throw GenIVoz::RuntimeException(
            ("Cannot parse '" + source + "': " + parsed.description() + " at offset " + std::to_string(parsed.offset))
                .c_str(),
            __FILE__, __LINE__);
    pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "RegisterDescription") != 0)
        throw GenIVoz::RuntimeException(
            ("'" + source + "' is not a device description (its root element is '" + root.name() + "')").c_str(),
            __FILE__, __LINE__);

    std::vector<NodeRecord> records;
    records.reserve(CountNodes(root));
    Reader reader(records);
    // Groups nest without limit: walk them with a stack of our own.
    std::vector<pugi::xml_node> pending;
    // Pushed last to first, so that the stack gives the children back in document order.
    for (pugi::xml_node child = root.last_child(); child; child = child.previous_sibling())
        pending.push_back(child);
    while (!pending.empty()) {
        pugi::xml_node xml = pending.back();
        pending.pop_back();
        if (xml.type() != pugi::node_element)
            continue;
        // A group leaves no record; its children take its place on top of the stack. A, Group(B,
        // C), D therefore comes out as A, B, C, D.
        if (std::strcmp(xml.name(), "Group") == 0) {
            for (pugi::xml_node child = xml.last_child(); child; child = child.previous_sibling())
                pending.push_back(child);
            continue;
        }
        reader.Node(xml);
    }
    return records;
}

}  // namespace

}  // namespace Detail
}  // namespace GenApi
