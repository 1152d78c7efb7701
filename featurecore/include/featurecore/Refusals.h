#pragma once

// The texts of the engine's refusals, alike in both SDKs: each names the
// call, the feature and the cause in a caller's words (no inner numbers,
// no pointers). Each SDK gives them with its own codes.

#include <cstdint>
#include <string>

namespace FeatureCore {

// A node's kind as a caller reads it: "an integer feature (IntReg)".
std::string kindText(std::uint32_t kind);

// "<call>: <feature> is <kindText>, which this call does not read or write"
std::string wrongKindText(char const* call, std::string const& feature, std::uint32_t kind);
// "<call>: <feature> cannot be read"
std::string notReadableText(char const* call, std::string const& feature);
// "<call>: <feature> cannot be written"
std::string notWritableText(char const* call, std::string const& feature);

// "value(<value>) of feature(<feature>) is outside its bounds [<minimum>,
// <maximum>]" (the bounds in either order, a double shown with 10
// significant digits); empty for a value within them.
std::string boundsRefusal(std::string const& feature, std::int64_t value, std::int64_t minimum, std::int64_t maximum);
std::string boundsRefusal(std::string const& feature, double value, double minimum, double maximum);

// A value in fixed notation with decimals digits after the point, whole
// however long ("%.*f"): a feature's value as text.
std::string fixedText(double value, int decimals);

}  // namespace FeatureCore
