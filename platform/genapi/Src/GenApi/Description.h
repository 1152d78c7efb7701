#pragma once

// Reading a device description into plain node records. Kept apart from the
// node classes so that the fuzzers and the benchmark reach it directly.

#include <cstddef>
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

// Throws RuntimeException for text that is not a well-formed description and
// LogicalErrorException for node elements without a name. `source` names the
// input in messages.
std::vector<NodeRecord> ParseDescription(const char* data, std::size_t size, const std::string& source);

// The first entry whose name ends in ".xml" (any case). Throws
// RuntimeException when the bytes are no zip archive, hold no such entry or
// the entry cannot be inflated.
std::string ExtractDescriptionFromZip(const char* data, std::size_t size, const std::string& source);

// Throws RuntimeException when the file cannot be read.
std::string ReadWholeFile(const std::string& path);

// Helpers, exposed for the tests.
bool IsPointerElement(const std::string& name);
std::string DecodeEntities(const std::string& text);
// "0x1F" gives "31"; any text that is not a hexadecimal number is returned as it is.
std::string HexToDecimal(const std::string& text);

} // namespace Detail
} // namespace GenApi
