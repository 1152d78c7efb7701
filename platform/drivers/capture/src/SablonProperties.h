// The maker's camera driver as the program speaks to it: one request
// buffer, passed as instance and as property data, carries the set, the
// property id, get or set, and the values. The store keeps a value per id
// and answers every request the way a camera would, refusing what a real
// driver would refuse.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <vector>

namespace simcap {

// Request layout (little-endian): set GUID at 0, id at 16, flags at 20
// (1 get, 2 set), value at 24, second value at 28. The geometry request
// has SubSample, ImageX, ImageY, ImageW, ImageH at 24..40 and 4 reserved
// bytes.
constexpr ULONG kRequestSize = 32;
constexpr ULONG kGeometryRequestSize = 48;
constexpr uint32_t kFlagGet = 1;
constexpr uint32_t kFlagSet = 2;

enum SablonPropertyId : uint32_t {
    kTrigger = 0,
    kTimeout = 1,
    kShutter = 2,
    kShutterMin = 3,
    kShutterMax = 4,
    kGain = 6,
    kGainMin = 7,
    kGainMax = 8,
    kMirrorH = 10,
    kMirrorV = 11,
    kAwb = 13,
    kRed = 14,
    kGreen = 15,
    kBlue = 16,
    kBrightness = 20,
    kContrast = 24,
    kSaturation = 28,
    kHue = 32,
    kOptionCount = 36,
    kMaxWidth = 38,
    kMaxHeight = 39,
    kImageX = 40,
    kImageY = 41,
    kImageW = 42,
    kImageH = 43,
    kGeometry = 44,
    kProductId = 47,
    kHalfClock = 49,
    kFeature1 = 51,
    kFeature2 = 52,
    kSupportsAgc = 53,
    kSupportsAec = 54,
    kAgc = 55,
    kAec = 56,
    kSerialNumber = 57,
    kRegisterWrite = 58,
    kRegisterRead = 59,
};

struct Geometry {
    int sub_sample;
    int x, y, width, height;
};

class SablonPropertyStore {
public:
    // sets: bit k answers the property set of kind k (1..3).
    SablonPropertyStore(unsigned sets, std::vector<unsigned> refused);

    HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) const;
    HRESULT Get(REFGUID set, DWORD id, void* data, DWORD size, DWORD* returned);
    HRESULT Set(REFGUID set, DWORD id, void* data, DWORD size);

    // The picture the camera delivers: the image rectangle, halved in each
    // direction per sub-sampling step.
    Geometry CurrentGeometry() const;
    int Value(uint32_t id) const;
    // How often the product id was switched (a real camera re-enumerates).
    int ProductIdChanges() const { return m_productIdChanges; }

private:
    // 0 for a set the device does not answer; else the kind the set names.
    int KindOf(REFGUID set) const;
    bool IsKnown(uint32_t id) const;
    bool Refused(uint32_t id) const;
    HRESULT Validate(REFGUID set, DWORD id, const void* data, DWORD size) const;

    unsigned m_sets;
    std::vector<unsigned> m_refused;
    std::map<uint32_t, int32_t> m_values;
    std::map<uint32_t, int32_t> m_registers;
    int32_t m_readAddress = 0;
    int m_productIdChanges = 0;
};

}  // namespace simcap
