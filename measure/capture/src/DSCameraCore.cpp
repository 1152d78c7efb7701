/*
 * Pure helpers around a USB camera: matching device paths, packing and unpacking property
 * requests, choosing a video format and composing display text. The kind returned by
 * DecideDeviceKind is a valid index for PropertySetOfKind, whose set then heads the buffers filled
 * by BuildRequest and BuildGeometryRequest. Nothing here talks to a device, and the only static
 * data is a constant table, so calls don't depend on earlier ones.
 */
#include "measure/capture/DSCameraCore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

std::wstring Lower(const wchar_t* text)
{
    std::wstring copy(text);
    for (wchar_t& c : copy)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return copy;
}

// Writes the lowest byte first whatever the host byte order: 0x11223344 is stored as 44 33 22 11.
// ReadInt32 is the inverse.
void PutInt32(uint8_t* buffer, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Fills 16 bytes in the memory layout of a Windows GUID: the three integer fields are
// little-endian, while data4 is copied in order.
void PutSet(uint8_t* buffer, const dscam::PropertySetId& set)
{
    PutInt32(buffer, 0, set.data1);
    buffer[4] = static_cast<uint8_t>(set.data2);
    buffer[5] = static_cast<uint8_t>(set.data2 >> 8);
    buffer[6] = static_cast<uint8_t>(set.data3);
    buffer[7] = static_cast<uint8_t>(set.data3 >> 8);
    std::memcpy(buffer + 8, set.data4, 8);
}

}  // namespace

bool IsSablonCameraDevicePath(const wchar_t* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    const std::wstring lower = Lower(path);
    const size_t vendor = lower.find(L"vid_5e4b");
    if (vendor == std::wstring::npos)
        return false;
    // Starts behind the eight characters of the vendor match. The length test then guarantees four
    // characters after "pid_", so p[0] to p[3] below are real text and p[3] can't be the
    // terminator, which wcschr would also find.
    const size_t product = lower.find(L"pid_", vendor + 8);
    if (product == std::wstring::npos || lower.size() - (product + 4) < 4)
        return false;
    const wchar_t* p = lower.c_str() + product + 4;
    if (std::wcschr(L"02468", p[3]) == nullptr)
        return true;
    if (p[0] == L'3')
        return true;
    if (p[1] == L'1' && p[2] == L'3')
        return true;
    return std::wcsncmp(p, L"0780", 4) == 0;
}

namespace dscam {

// A kind outside 1 to 3 falls back to entry 0 instead of reading past the table. The table is
// static, so the returned reference stays valid.
const PropertySetId& PropertySetOfKind(int kind)
{
    static const PropertySetId sets[4] = {
        {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0x4F006584, 0x850C, 0x8110, {0xFB, 0xE9, 0xFF, 0xB8, 0x75, 0x54, 0xE6, 0xC3}},
        {0x4C108B48, 0x6AFC, 0x86B9, {0x2C, 0xC2, 0xAA, 0x6D, 0x13, 0x0E, 0xCD, 0xC6}},
        {0xAFF6C24E, 0xC57E, 0x85ED, {0x2B, 0xB9, 0xCD, 0xEC, 0xD7, 0x11, 0x6A, 0x8B}},
    };
    return sets[kind >= 1 && kind <= 3 ? kind : 0];
}

int DecideDeviceKind(bool answersKind1, bool answersKind2, bool answersKind3)
{
    // Later tests overwrite earlier ones, so the highest answering kind wins: answers from 1 and 3
    // give 3, and no answer gives 0.
    int kind = 0;
    if (answersKind1)
        kind = 1;
    if (answersKind2)
        kind = 2;
    if (answersKind3)
        kind = 3;
    return kind;
}

// The buffer must hold kRequestSize bytes. The set takes bytes 0 to 15, followed by four 32-bit
// fields at 16, 20, 24 and 28.
void BuildRequest(uint8_t* buffer, const PropertySetId& set, uint32_t id, uint32_t flags, int32_t value, int32_t second)
{
    std::memset(buffer, 0, kRequestSize);
    PutSet(buffer, set);
    PutInt32(buffer, 16, id);
    PutInt32(buffer, 20, flags);
    PutInt32(buffer, 24, static_cast<uint32_t>(value));
    PutInt32(buffer, 28, static_cast<uint32_t>(second));
}

// Shares the 24-byte header layout of BuildRequest, but five values follow it, at offsets 24 to
// 43. The buffer must hold kGeometryRequestSize bytes.
void BuildGeometryRequest(uint8_t* buffer, const PropertySetId& set, int32_t subSample, int32_t x, int32_t y,
                          int32_t width, int32_t height)
{
    std::memset(buffer, 0, kGeometryRequestSize);
    PutSet(buffer, set);
    PutInt32(buffer, 16, kPropGeometry);
    PutInt32(buffer, 20, kFlagSet);
    const int32_t values[5] = {subSample, x, y, width, height};
    for (int i = 0; i < 5; ++i)
        PutInt32(buffer, 24 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(values[i]));
}

int32_t ReadInt32(const uint8_t* buffer, size_t offset)
{
    // Assembled unsigned, because shifting a top byte of 0x80 or more by 24 would overflow a
    // signed int.
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(buffer[offset + i]) << (8 * i);
    return static_cast<int32_t>(value);
}

const wchar_t* SubtypeLabel(Subtype subtype)
{
    switch (subtype) {
    case Subtype::RGB8: return L"(RGB-8)";
    case Subtype::RGB565: return L"(RGB-565)";
    case Subtype::RGB555: return L"(RGB-555)";
    case Subtype::RGB24: return L"(RGB-24)";
    case Subtype::RGB32: return L"(RGB-32)";
    case Subtype::ARGB32:
    case Subtype::MJPG: return L"(RGB-32-A)";
    case Subtype::Other: break;
    }
    return nullptr;
}

void FormatName(wchar_t* out, size_t count, int width, int height, Subtype subtype)
{
    if (count == 0)
        return;
    const wchar_t* label = SubtypeLabel(subtype);
    // Height may be negative, as in top-down bitmaps, and is shown without its sign: 640, -480 and
    // RGB24 give "640 x 480(RGB-24)". A subtype without a label adds nothing.
    std::swprintf(out, count, L"%d x %d%ls", width, std::abs(height), label != nullptr ? label : L"");
    // Ensures termination even when the text didn't fit and swprintf reported failure.
    out[count - 1] = 0;
}

int FindFormatOfSize(const FormatSize* formats, int count, int imageW, int imageH)
{
    // The loop doesn't stop at a match, so the last of several formats with equal size is
    // returned, or -1 if there is none.
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (formats[i].width == imageW && std::abs(formats[i].height) == imageH)
            found = i;
    }
    return found;
}

// Falls back to the first format when no size matches; -1 means only that the list is empty.
int ChooseFormat(const FormatSize* formats, int count, int imageW, int imageH)
{
    if (count <= 0)
        return -1;
    const int match = FindFormatOfSize(formats, count, imageW, imageH);
    return match >= 0 ? match : 0;
}

bool ParseSerialNumber(const char* text, int32_t* value)
{
    if (text == nullptr)
        return false;
    const size_t length = std::strlen(text);
    // Nine digits at most keep the result at or below 999999999, so the int32_t accumulation below
    // can't overflow.
    if (length == 0 || length > 9)
        return false;
    int32_t result = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + (text[i] - '0');
    }
    *value = result;
    return true;
}

bool SerialIsShown(const wchar_t* serial)
{
    for (const wchar_t* c = serial; c != nullptr && *c != 0; ++c) {
        if (*c > L'0' && *c < L'9')
            return true;
    }
    return false;
}

// Joins name and serial with a hyphen if SerialIsShown accepts the serial: "Cam" and "12" give
// "Cam-12", while "Cam" and "000" give "Cam". When both inputs are null or empty it returns false
// and leaves the output untouched.
bool ComposeDisplayName(const wchar_t* name, const wchar_t* serial, std::wstring* out)
{
    const std::wstring base = name != nullptr ? name : L"";
    const std::wstring number = serial != nullptr ? serial : L"";
    if (base.empty() && number.empty())
        return false;
    std::wstring text = SerialIsShown(number.c_str()) ? base + L"-" + number : base;
    // The stored buffer holds at most 250 characters with its terminator.
    if (text.size() > 249)
        text.resize(249);
    *out = text;
    return true;
}

// Computes a * b / c in 64 bits, rounding halves away from zero: 7 * 4 / 8 is 3.5, and (28 + 4) /
// 8 gives 4. A zero divisor or a result outside int returns -1, which can't be told apart from a
// true -1.
int MulDivRound(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    // Widened before negating, since the negative of the smallest int doesn't fit an int.
    const long long divisor = c < 0 ? -static_cast<long long>(c) : c;
    const long long magnitude = product < 0 ? -product : product;
    long long result = (magnitude + divisor / 2) / divisor;
    if ((product < 0) != (c < 0))
        result = -result;
    if (result > 0x7FFFFFFF || result < -0x7FFFFFFFLL - 1)
        return -1;
    return static_cast<int>(result);
}

void PixelsToDialogUnits(int width, int height, int baseX, int baseY, int* unitsX, int* unitsY)
{
    *unitsX = MulDivRound(width, 4, baseX);
    *unitsY = MulDivRound(height, 8, baseY);
}

namespace {

// The text from `start` up to the first of `stops` (or the end).
std::wstring Segment(const std::wstring& text, size_t start, const wchar_t* stops)
{
    const size_t end = text.find_first_of(stops, start);
    return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

}  // namespace

// Splits a device path into lower-case parts: "usb#vid_1234&pid_5678&mi_00#7&ab#x" yields vendor
// 1234, product 5678 and instance "7&ab". The instance stays empty if no separator follows the
// product; on failure the output is unchanged.
bool ParseUsbIdentity(const wchar_t* path, UsbIdentity* identity)
{
    if (path == nullptr)
        return false;
    const std::wstring lower = Lower(path);
    const size_t vendor = lower.find(L"vid_");
    if (vendor == std::wstring::npos)
        return false;
    const size_t product = lower.find(L"pid_", vendor + 4);
    if (product == std::wstring::npos)
        return false;
    UsbIdentity id;
    id.vendor = Segment(lower, vendor + 4, L"&#\\");
    id.product = Segment(lower, product + 4, L"&#\\");
    if (id.vendor.empty() || id.product.empty())
        return false;
    // Further "&..." parts (revision, interface) belong to the id; the
    // instance follows the next separator.
    const size_t separator = lower.find_first_of(L"#\\", product + 4);
    if (separator != std::wstring::npos)
        id.instance = Segment(lower, separator + 1, L"#\\");
    *identity = id;
    return true;
}

bool SameUsbDevice(const wchar_t* a, const wchar_t* b)
{
    UsbIdentity first, second;
    if (!ParseUsbIdentity(a, &first) || !ParseUsbIdentity(b, &second))
        return false;
    if (first.vendor != second.vendor || first.product != second.product)
        return false;
    // A missing instance matches any other, so two paths lacking that detail compare by vendor and
    // product alone.
    return first.instance.empty() || second.instance.empty() || first.instance == second.instance;
}

}  // namespace dscam
