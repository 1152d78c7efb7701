/*
 * Maps camera settings to numeric codes and dialog resources through fixed tables, and builds a
 * camera's display name from a base name and its serial. The functions keep no state, and an
 * unknown input gives a fallback value instead of an error.
 */
#include "measure/capture/SablonCameraCore.h"

#include <cwchar>

namespace sabloncam {

namespace {

struct ColorEntry {
    int code;
    uint8_t red, green, blue;
};

const ColorEntry kColors[] = {
    {1, 0, 0, 0},      {2, 255, 255, 0},   {3, 255, 0, 0},      {4, 0, 0, 255},    {5, 0, 255, 0},
    {6, 128, 64, 0},   {7, 128, 128, 128}, {8, 0, 128, 255},    {9, 128, 0, 255},  {10, 255, 128, 255},
    {11, 128, 128, 0}, {12, 128, 0, 64},   {13, 128, 255, 255}, {14, 255, 128, 0}, {15, 64, 128, 128},
};

constexpr size_t kMaxNameLength = 250;

}  // namespace

// Alpha is ignored and the match must be exact: 0xFF0000FF gives 4, and a colour outside the table
// gives 0.
int CrossColorCode(uint32_t argb)
{
    const uint8_t red = static_cast<uint8_t>(argb >> 16);
    const uint8_t green = static_cast<uint8_t>(argb >> 8);
    const uint8_t blue = static_cast<uint8_t>(argb);
    for (const ColorEntry& entry : kColors) {
        if (entry.red == red && entry.green == green && entry.blue == blue)
            return entry.code;
    }
    return 0;
}

uint32_t CrossColorFromCode(int code)
{
    for (const ColorEntry& entry : kColors) {
        if (entry.code == code) {
            return 0xFF000000u | static_cast<uint32_t>(entry.red) << 16 | static_cast<uint32_t>(entry.green) << 8 |
                   entry.blue;
        }
    }
    // Opaque white stands for an unknown code. It is not in the table, so CrossColorCode turns it
    // into 0.
    return 0xFFFFFFFFu;
}

std::string SerialText(const char* raw, size_t size)
{
    std::string text;
    if (raw == nullptr)
        return text;
    // The last byte is left out even without a terminator: the four bytes "ABCD" give "ABC".
    for (size_t i = 0; i + 1 < size && raw[i] != '\0'; ++i)
        text.push_back(raw[i]);
    return text;
}

std::wstring CameraName(const wchar_t* base, const std::string& serial)
{
    std::wstring name = base != nullptr ? base : L"";
    if (name.empty() && serial.empty())
        return name;
    bool counts = false;
    // A serial is appended only if it has a digit from 1 to 8. "0000" leaves "Cam" as it is, while
    // "0012" gives "Cam-0012".
    for (char c : serial)
        counts = counts || (c >= '1' && c <= '8');
    if (counts) {
        name += L'-';
        // Serial bytes are single-byte text; each stands for itself.
        for (char c : serial)
            name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    return name;
}

int SetupDialogResource(int cameraType)
{
    switch (cameraType) {
    case 42: return 217;
    case 39: return 216;
    case 57: return 220;
    case 54: return 221;
    case 75:
    case 76:
    case 78:
    case 79:
    case 80:
    case 81:
    case 83: return 224;
    default: return 0;
    }
}

// Types 54 and 57 have a resource in SetupDialogResource but give false here, so a new type has to
// be considered in both lists.
bool NeedsSetupDialog(int cameraType)
{
    switch (cameraType) {
    case 39:
    case 42:
    case 75:
    case 76:
    case 78:
    case 79:
    case 80:
    case 81:
    case 83: return true;
    default: return false;
    }
}

bool HasSpecialSettings(int cameraType)
{
    return cameraType == 39 || cameraType == 42 || cameraType == 54 || cameraType == 57;
}

}  // namespace sabloncam
