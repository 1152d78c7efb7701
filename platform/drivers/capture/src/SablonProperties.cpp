/*
 * Keeps a simulated camera's property values in memory and answers property-set requests on them.
 * A constant table gives each property's access, starting value and range; the constructor copies
 * the starting values into m_values, which later calls read and change. Get and Set both go
 * through Validate, which relies on QuerySupported and KindOf, so the set, id, buffer and refusal
 * list are checked before a value moves. CurrentGeometry and Value read the resulting state
 * without a request buffer.
 */
#include "SablonProperties.h"

#include <dshow.h>
#include <ks.h>
#include <cstring>
#include <utility>

#include "platform/drivers/capture/SimGuids.h"

#ifndef KSPROPERTY_SUPPORT_GET
#define KSPROPERTY_SUPPORT_GET 1
#define KSPROPERTY_SUPPORT_SET 2
#endif

namespace simcap {

namespace {

// Bit flags: kGetSet is 1 | 2, so each direction can be tested with a mask.
enum Access { kGetOnly = 1, kSetOnly = 2, kGetSet = 3 };

struct Property {
    uint32_t id;
    Access access;
    int32_t initial;
    int32_t min, max;  // for sets; min > max: any value
};

// A sensor of 1280 x 960 that starts on a VGA window.
const Property kProperties[] = {
    {kTrigger, kGetSet, 0, 0, 2},
    {kTimeout, kGetSet, 1000, 0, 60000},
    {kShutter, kGetSet, 200, 1, 10000},
    {kShutterMin, kGetOnly, 1, 1, 0},
    {kShutterMax, kGetOnly, 10000, 1, 0},
    {kGain, kGetSet, 16, 0, 255},
    {kGainMin, kGetOnly, 0, 1, 0},
    {kGainMax, kGetOnly, 255, 1, 0},
    {kMirrorH, kGetSet, 0, 0, 1},
    {kMirrorV, kGetSet, 0, 0, 1},
    {kAwb, kGetSet, 0, 0, 1},
    {kRed, kGetSet, 64, 0, 255},
    {kGreen, kGetSet, 64, 0, 255},
    {kBlue, kGetSet, 64, 0, 255},
    {kBrightness, kGetSet, 128, 0, 255},
    {kContrast, kGetSet, 128, 0, 255},
    {kSaturation, kGetSet, 128, 0, 255},
    {kHue, kGetSet, 0, -180, 180},
    {kOptionCount, kGetOnly, 3, 1, 0},
    {kMaxWidth, kGetOnly, 1280, 1, 0},
    {kMaxHeight, kGetOnly, 960, 1, 0},
    {kImageX, kGetOnly, 0, 1, 0},
    {kImageY, kGetOnly, 0, 1, 0},
    {kImageW, kGetOnly, 640, 1, 0},
    {kImageH, kGetOnly, 480, 1, 0},
    {kGeometry, kSetOnly, 0, 1, 0},
    {kProductId, kSetOnly, 0, 1, 0},
    {kHalfClock, kGetSet, 0, 0, 1},
    {kFeature1, kGetOnly, 1, 1, 0},
    {kFeature2, kGetOnly, 0, 1, 0},
    {kSupportsAgc, kGetOnly, 1, 1, 0},
    {kSupportsAec, kGetOnly, 1, 1, 0},
    {kAgc, kGetSet, 0, 0, 1},
    {kAec, kGetSet, 0, 0, 1},
    {kSerialNumber, kGetSet, 12, 1, 0},
    {kRegisterWrite, kSetOnly, 0, 1, 0},
    {kRegisterRead, kGetSet, 0, 1, 0},
};

const Property* Find(uint32_t id)
{
    for (const Property& p : kProperties) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

int32_t ReadInt(const void* data, size_t offset)
{
    int32_t value;
    std::memcpy(&value, static_cast<const BYTE*>(data) + offset, sizeof(value));
    return value;
}

void WriteInt(void* data, size_t offset, int32_t value)
{
    std::memcpy(static_cast<BYTE*>(data) + offset, &value, sizeof(value));
}

}  // namespace

SablonPropertyStore::SablonPropertyStore(unsigned sets, std::vector<unsigned> refused)
    : m_sets(sets), m_refused(std::move(refused))
{
    // Seeding every table id means later lookups by a known id, such as m_values.at in
    // CurrentGeometry, find an entry.
    for (const Property& p : kProperties)
        m_values[p.id] = p.initial;
}

// Bit k of m_sets stands for kind k: with m_sets 4 (bit 2) the second set gives 2 and the third
// gives 0, meaning not answered.
int SablonPropertyStore::KindOf(REFGUID set) const
{
    const GUID* sets[] = {&PROPSETID_SablonKind1, &PROPSETID_SablonKind2, &PROPSETID_SablonKind3};
    for (int kind = 1; kind <= 3; ++kind) {
        if (IsEqualGUID(set, *sets[kind - 1]) && (m_sets & (1u << kind)) != 0)
            return kind;
    }
    // Every camera of the maker speaks the first kind's set for its serial
    // number and product id, whatever kind it is.
    if (m_sets != 0 && IsEqualGUID(set, PROPSETID_SablonKind1))
        return 1;
    return 0;
}

bool SablonPropertyStore::IsKnown(uint32_t id) const { return Find(id) != nullptr; }

bool SablonPropertyStore::Refused(uint32_t id) const
{
    for (unsigned r : m_refused) {
        if (r == id)
            return true;
    }
    return false;
}

HRESULT SablonPropertyStore::QuerySupported(REFGUID set, DWORD id, DWORD* support) const
{
    if (support == nullptr)
        return E_POINTER;
    // With m_sets 4 the first set still yields kind 1 although bit 1 is clear; the test below uses
    // that to tell this narrow case from a real first-kind camera.
    int kind = KindOf(set);
    if (kind == 0)
        return E_PROP_SET_UNSUPPORTED;
    const Property* p = Find(id);
    // Only the serial number and the product id answer through the first
    // kind's set on a camera of another kind.
    if (p == nullptr || ((m_sets & (1u << kind)) == 0 && id != kSerialNumber && id != kProductId)) {
        return E_PROP_ID_UNSUPPORTED;
    }
    *support =
        (p->access & kGetOnly ? KSPROPERTY_SUPPORT_GET : 0) | (p->access & kSetOnly ? KSPROPERTY_SUPPORT_SET : 0);
    return S_OK;
}

// Checks run from property to buffer to refusal, so an unknown id reports as unsupported even when
// it is listed as refused.
HRESULT SablonPropertyStore::Validate(REFGUID set, DWORD id, const void* data, DWORD size) const
{
    DWORD support = 0;
    HRESULT hr = QuerySupported(set, id, &support);
    if (FAILED(hr))
        return hr;
    if (data == nullptr)
        return E_POINTER;
    // The size has to be settled before the reads below, which take 16 bytes of GUID and then the
    // id at offset 16.
    if (size < (id == kGeometry ? kGeometryRequestSize : kRequestSize))
        return E_INVALIDARG;
    // The request names its property itself; a buffer for another one is
    // the caller's mistake, never something to act on.
    GUID inBuffer;
    std::memcpy(&inBuffer, data, sizeof(inBuffer));
    if (!IsEqualGUID(inBuffer, set) || static_cast<DWORD>(ReadInt(data, 16)) != id)
        return E_INVALIDARG;
    if (Refused(id))
        return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    return S_OK;
}

HRESULT SablonPropertyStore::Get(REFGUID set, DWORD id, void* data, DWORD size, DWORD* returned)
{
    HRESULT hr = Validate(set, id, data, size);
    if (FAILED(hr))
        return hr;
    if ((Find(id)->access & kGetOnly) == 0)
        return E_PROP_ID_UNSUPPORTED;
    // A register read takes two requests: Set stores the address from offset 28, then Get puts
    // that register's value at the same offset, or 0 if it was never written.
    if (id == kRegisterRead) {
        auto it = m_registers.find(static_cast<uint32_t>(m_readAddress));
        WriteInt(data, 28, it == m_registers.end() ? 0 : it->second);
    } else {
        WriteInt(data, 24, m_values[id]);
    }
    if (returned != nullptr)
        *returned = kRequestSize;
    return S_OK;
}

HRESULT SablonPropertyStore::Set(REFGUID set, DWORD id, void* data, DWORD size)
{
    HRESULT hr = Validate(set, id, data, size);
    if (FAILED(hr))
        return hr;
    const Property* p = Find(id);
    if ((p->access & kSetOnly) == 0)
        return E_PROP_ID_UNSUPPORTED;
    int32_t value = ReadInt(data, 24);
    switch (id) {
    case kGeometry: {
        Geometry g{ReadInt(data, 24), ReadInt(data, 28), ReadInt(data, 32), ReadInt(data, 36), ReadInt(data, 40)};
        // The position is compared with the room left, because adding it to the size could
        // overflow. For width 640 on 1280 the largest x is 640; a width of 1281 leaves -1, which
        // no x from 0 up can meet.
        if (g.sub_sample < 0 || g.sub_sample > 2 || g.x < 0 || g.y < 0 || g.width < 16 || g.height < 16 ||
            g.x > m_values[kMaxWidth] - g.width || g.y > m_values[kMaxHeight] - g.height) {
            return E_INVALIDARG;
        }
        m_values[kImageX] = g.x;
        m_values[kImageY] = g.y;
        m_values[kImageW] = g.width;
        m_values[kImageH] = g.height;
        m_values[kGeometry] = g.sub_sample;
        return S_OK;
    }
    // Only the number of product id writes is kept; the value sent is dropped.
    case kProductId: ++m_productIdChanges; return S_OK;
    case kRegisterWrite: m_registers[static_cast<uint32_t>(value)] = ReadInt(data, 28); return S_OK;
    case kRegisterRead: m_readAddress = ReadInt(data, 28); return S_OK;
    default: break;
    }
    int32_t min = p->min, max = p->max;
    // The limits come from the values reported for kShutterMin and kShutterMax, so callers can
    // read the same bounds that are enforced here.
    if (id == kShutter)
        min = m_values[kShutterMin], max = m_values[kShutterMax];
    if (id == kGain)
        min = m_values[kGainMin], max = m_values[kGainMax];
    if (min <= max && (value < min || value > max))
        return E_INVALIDARG;
    m_values[id] = value;
    return S_OK;
}

// Width and height are the stored window shifted right by the sub-sampling step: 640 x 480 with
// step 1 gives 320 x 240. Set keeps the step within 0 to 2, and x and y stay unscaled.
Geometry SablonPropertyStore::CurrentGeometry() const
{
    auto value = [this](uint32_t id) { return m_values.at(id); };
    int sub = value(kGeometry);
    return {sub, value(kImageX), value(kImageY), value(kImageW) >> sub, value(kImageH) >> sub};
}

int SablonPropertyStore::Value(uint32_t id) const
{
    auto it = m_values.find(id);
    return it == m_values.end() ? 0 : it->second;
}

}  // namespace simcap
