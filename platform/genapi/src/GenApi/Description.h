#pragma once

// Reading a device description into plain node records. Kept apart from the
// node classes so that the fuzzers and the benchmark reach it directly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace GenApi {
namespace Detail {

struct Element {
    std::string name;
    std::string value;
    std::string attribute;  // the element's first attribute value, or empty
};

struct NodeRecord {
    std::string name;
    std::string type;       // the node's element name, "StructReg" for struct entries
    std::string nameSpace;  // the NameSpace attribute as written
    std::vector<Element> elements;
};

// What a node map holds at most. A description is text of at most
// kMaxDescriptionBytes with at most kMaxDescriptionElements elements (far
// above any real camera's), so that a small zipped or crafted file cannot
// make the parser take gigabytes; a register is at most kMaxRegisterLength
// bytes long.
constexpr std::size_t kMaxDescriptionBytes = std::size_t(64) << 20;
constexpr std::size_t kMaxDescriptionElements = std::size_t(1) << 20;
constexpr std::uint64_t kMaxRegisterLength = std::uint64_t(16) << 20;

// Throws RuntimeException for text that is not a well-formed description or
// is larger than the limits above, and LogicalErrorException for node
// elements without a name. `source` names the input in messages.
std::vector<NodeRecord> ParseDescription(const char* data, std::size_t size, const std::string& source);
// The same, parsing in the text's own buffer (which it changes) instead of
// a copy of it.
std::vector<NodeRecord> ParseDescription(std::string& text, const std::string& source);

// The first entry whose name ends in ".xml" (any case). Throws
// RuntimeException when the bytes are no zip archive, hold no such entry or
// the entry cannot be inflated or inflates to more than kMaxDescriptionBytes.
std::string ExtractDescriptionFromZip(const char* data, std::size_t size, const std::string& source);

// Throws RuntimeException when the file cannot be read or is larger than
// limit.
std::string ReadWholeFile(const std::string& path, std::size_t limit);

// Helpers, exposed for the tests.
bool IsPointerElement(const std::string& name);
std::string DecodeEntities(const std::string& text);
// "0x1F" gives "31"; any text that is not a hexadecimal number is returned as it is.
std::string HexToDecimal(const std::string& text);

}  // namespace Detail
}  // namespace GenApi
