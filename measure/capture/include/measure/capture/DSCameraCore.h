#pragma once
// What the DirectShow camera decides without a device: its kind from the
// maker's property sets it answers, the request buffers of those sets, the
// names of capture formats, the Sablon path test, the display name with the
// serial number, dialog units, and whether two USB paths name one device.
#include <cstddef>
#include <cstdint>
#include <string>

// True when a device path names one of the maker's cameras that the device
// layer drives itself (vendor 5e4b; the product id's digit rule).
bool IsSablonCameraDevicePath(const wchar_t* path);

namespace dscam {

// The maker's property-set identifiers, laid out like a GUID.
struct PropertySetId {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(PropertySetId) == 16, "a property set is a GUID");

// Index k is the set of device kind k (1..3); index 0 is all zero.
const PropertySetId& PropertySetOfKind(int kind);

// The kind of a device from whether it answers the sets of kinds 1, 2 and 3
// (asked in that order): the last set answered wins; 0 without any.
int DecideDeviceKind(bool answersKind1, bool answersKind2, bool answersKind3);

constexpr size_t kRequestSize = 32;
constexpr size_t kGeometryRequestSize = 48;
constexpr uint32_t kFlagGet = 1;
constexpr uint32_t kFlagSet = 2;

enum PropertyId : uint32_t {
    kPropTrigger = 0,
    kPropTimeout = 1,
    kPropShutter = 2,
    kPropShutterMin = 3,
    kPropShutterMax = 4,
    kPropGain = 6,
    kPropGainMin = 7,
    kPropGainMax = 8,
    kPropMirrorH = 10,
    kPropMirrorV = 11,
    kPropAwb = 13,
    kPropRed = 14,
    kPropGreen = 15,
    kPropBlue = 16,
    kPropBrightness = 20,
    kPropContrast = 24,
    kPropSaturation = 28,
    kPropHue = 32,
    kPropOptionCount = 36,
    kPropMaxWidth = 38,
    kPropMaxHeight = 39,
    kPropImageX = 40,
    kPropImageY = 41,
    kPropImageW = 42,
    kPropImageH = 43,
    kPropGeometry = 44,
    kPropProductId = 47,
    kPropHalfClock = 49,
    kPropFeature1 = 51,
    kPropFeature2 = 52,
    kPropSupportsAgc = 53,
    kPropSupportsAec = 54,
    kPropAgc = 55,
    kPropAec = 56,
    kPropSerialNumber = 57,
    kPropRegisterWrite = 58,
    kPropRegisterRead = 59,
};

// A plain request of kRequestSize bytes, little-endian: set at 0, id at 16,
// flags at 20, value at 24, second value at 28.
void BuildRequest(uint8_t* buffer, const PropertySetId& set, uint32_t id, uint32_t flags, int32_t value,
                  int32_t second);
// The geometry request of kGeometryRequestSize bytes: the same head, then
// SubSample, x, y, width and height at 24..40 and four zero bytes.
void BuildGeometryRequest(uint8_t* buffer, const PropertySetId& set, int32_t subSample, int32_t x, int32_t y,
                          int32_t width, int32_t height);
int32_t ReadInt32(const uint8_t* buffer, size_t offset);

// The capture formats the camera can take, by media subtype.
enum class Subtype { RGB8, RGB565, RGB555, RGB24, RGB32, ARGB32, MJPG, Other };

// The label a format's name ends in; null for a subtype the camera skips.
const wchar_t* SubtypeLabel(Subtype subtype);
// "%d x %d" of the width and the absolute height, then the label, in a
// buffer of `count` characters (always terminated).
void FormatName(wchar_t* out, size_t count, int width, int height, Subtype subtype);

struct FormatSize {
    int width;
    int height;  // may be negative (top-down)
};
// The current format of a list: the first, unless a later one is exactly
// imageW by imageH (absolute height), where the last such wins; -1 for an
// empty list.
int ChooseFormat(const FormatSize* formats, int count, int imageW, int imageH);
// The last format of exactly imageW by imageH, or -1 when none is.
int FindFormatOfSize(const FormatSize* formats, int count, int imageW, int imageH);

// A serial number as the camera stores it: one to nine decimal digits.
// Anything else (empty, other characters, ten digits or more) gives false.
bool ParseSerialNumber(const char* text, int32_t* value);
// The serial is shown in the display name when one of its characters lies
// strictly between '0' and '9'.
bool SerialIsShown(const wchar_t* serial);
// The display name of a device: "name-serial" when the serial is shown,
// else the name, cut to 250 characters. False (nothing to store) when both
// are empty.
bool ComposeDisplayName(const wchar_t* name, const wchar_t* serial, std::wstring* out);

// MulDiv as Windows computes it: a × b / c rounded half away from zero; -1
// when c is 0 or the result does not fit.
int MulDivRound(int a, int b, int c);
// A page size in pixels as dialog units of the given base units.
void PixelsToDialogUnits(int width, int height, int baseX, int baseY, int* unitsX, int* unitsY);

// The USB identity inside a device path: vendor and product id, and the
// instance part when the form carries one. Understands the hardware and
// instance ids ("USB\VID_5E4B&PID_0012&REV_0100", "USB\VID_..&PID_..\6&..")
// and DirectShow's interface paths ("\\?\usb#vid_5e4b&pid_0780#7&..#{..}").
struct UsbIdentity {
    std::wstring vendor;
    std::wstring product;
    std::wstring instance;
};
bool ParseUsbIdentity(const wchar_t* path, UsbIdentity* identity);
// Two paths name one USB device: same vendor and product, and the same
// instance where both name one.
bool SameUsbDevice(const wchar_t* a, const wchar_t* b);

}  // namespace dscam
