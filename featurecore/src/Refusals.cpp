#include "featurecore/Refusals.h"

#include "featurecore/NodeKinds.h"

namespace FeatureCore {

std::string kindText(std::uint32_t kind)
{
    static char const* const families[] = {
        nullptr,     "an integer feature", "a float feature", "an enumeration", "a boolean feature", "a string feature",
        "a command", "a category",         "a register",      "a port"};
    std::uint32_t const family = kind >> 28;
    if (family == 0 || family >= sizeof families / sizeof families[0])
        return "a node of no kind the engine computes";
    std::string const type = nodeTypeOf(kind);
    return std::string(families[family]) + (type.empty() ? "" : " (" + type + ")");
}

std::string wrongKindText(char const* call, std::string const& feature, std::uint32_t kind)
{
    return std::string(call) + ": " + feature + " is " + kindText(kind) + ", which this call does not read or write";
}

std::string notReadableText(char const* call, std::string const& feature)
{
    return std::string(call) + ": " + feature + " cannot be read";
}

std::string notWritableText(char const* call, std::string const& feature)
{
    return std::string(call) + ": " + feature + " cannot be written";
}

}  // namespace FeatureCore
