// Numbers and texts of the settings panels that need no window.
#pragma once

#include <cstdint>
#include <string>

namespace Panels {

// The zoom slider's position (percent, truncated) for a zoom factor.
int ZoomSliderPosition(double zoom);
// The zoom label: "1:<zoom with two decimals>".
std::wstring ZoomLabel(double zoom);
// A video's length given in 100-nanosecond units as "hh:mm:ss"; a length
// of 100 hours or more shows 0 hours.
std::wstring VideoLengthText(int64_t duration);

}  // namespace Panels
