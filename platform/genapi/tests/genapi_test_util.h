#pragma once

#include "GenApi/GenApi.h"

#include <functional>
#include <string>

namespace GenApiTest {

std::string DataPath(const std::string& name);
std::string ZippedPath(const std::string& name);

enum class Kind { None, Runtime, LogicalError, Access, DynamicCast, Generic, Other };
const char* KindName(Kind kind);

struct Thrown {
    Kind kind;
    std::string description;
};

// The most derived GenIVoz kind that `action` throws, with its description.
Thrown Catch(const std::function<void()>& action);

// Every node of the map: name, NodeType and each property with its texts,
// one line each, for comparing two maps.
std::string Dump(const GenApi::CNodeMapRef& map);

}  // namespace GenApiTest
