/*
 * Builds the texts that explain why a feature was refused, and formats doubles with a fixed number
 * of decimals. The integer and double forms of the bounds check share one template, and for them
 * an empty string means the value is accepted.
 */
#include "featurecore/Refusals.h"

#include "featurecore/NodeKinds.h"

#include <cstdio>
#include <utility>

namespace FeatureCore {

std::string kindText(std::uint32_t kind)
{
    static char const* const families[] = {
        nullptr,     "an integer feature", "a float feature", "an enumeration", "a boolean feature", "a string feature",
        "a command", "a category",         "a register",      "a port"};
    // The family is the top four bits and indexes the list: 0x20000000 >> 28 is 2, a float
    // feature. Family 0 and those past the list are caught first, which keeps the null entry from
    // being made into a string.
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

namespace {

std::string shown(std::int64_t value) { return std::to_string(value); }

std::string shown(double value)
{
    // Ten significant digits hide binary noise: 0.1 is shown as 0.1, and 123456789012 as
    // 1.23456789e+11.
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Bounds may come in either order, as a converter with a falling formula yields them: 10 and 1 are
// taken as 1 to 10. Both ends are allowed. A NaN fails both comparisons and is refused.
template <typename T>
std::string outside(std::string const& feature, T value, T minimum, T maximum)
{
    if (minimum > maximum)
        std::swap(minimum, maximum);
    if (value >= minimum && value <= maximum)
        return std::string();
    return "value(" + shown(value) + ") of feature(" + feature + ") is outside its bounds [" + shown(minimum) + ", " +
           shown(maximum) + "]";
}

}  // namespace

std::string boundsRefusal(std::string const& feature, std::int64_t value, std::int64_t minimum, std::int64_t maximum)
{
    return outside(feature, value, minimum, maximum);
}

std::string boundsRefusal(std::string const& feature, double value, double minimum, double maximum)
{
    return outside(feature, value, minimum, maximum);
}

std::string fixedText(double value, int decimals)
{
    // The first call only measures. The buffer gets one byte more for the terminator, which is cut
    // off afterwards. A negative decimals counts as not given, so printf uses six.
    int const length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%.*f", decimals, value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace FeatureCore
