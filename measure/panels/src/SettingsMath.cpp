/*
 * Turns zoom factors and durations into slider positions and label text.
 */
#include "Panels/SettingsMath.h"

#include <cwchar>

namespace Panels {

int ZoomSliderPosition(double zoom) { return static_cast<int>(zoom * 100.0); }

std::wstring ZoomLabel(double zoom)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"1:%.2f", zoom);
    return text;
}

std::wstring VideoLengthText(int64_t duration)
{
    // Ten million units make a second: 36,610,000,000 is 3661 seconds, shown as 01:01:01.
    const int64_t total = duration / 10000000;
    const int64_t seconds = total % 60;
    const int64_t minutes = (total - seconds) % 3600 / 60;
    int64_t hours = (total - seconds - minutes * 60) / 3600;
    // From 100 hours on the hour field reads 00, which keeps it at two digits.
    if (hours >= 100)
        hours = 0;
    wchar_t text[32];
    std::swprintf(text, 32, L"%02d:%02d:%02d", static_cast<int>(hours), static_cast<int>(minutes),
                  static_cast<int>(seconds));
    return text;
}

}  // namespace Panels
