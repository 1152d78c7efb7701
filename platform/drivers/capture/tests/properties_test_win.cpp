// The maker's private property sets as the DirectShow camera speaks them:
// one table of requests with their answers and the values they leave.
#include <gtest/gtest.h>

#include <cstring>

#include "SablonProperties.h"
#include "platform/drivers/capture/SimDevices.h"
#include "platform/drivers/capture/SimGuids.h"
#include "simcap_test_util_win.h"

namespace {

using namespace simcap;

// Sends property requests to the simulated cameras through IKsPropertySet and checks the result
// codes, the answers and the values kept. Dev selects the class to create and also serves as the
// index into the device array and a printed device number. Send builds a Buffer for a property
// set, passes it to Get or Set, and picks the answers out of the same bytes. In the table test the
// devices live through all rows, so the order of the rows matters; the other tests create their
// own.
enum Dev { Webcam, K1, K2, K13 };

const CLSID* ClsidOf(Dev dev)
{
    switch (dev) {
    case Webcam: return &CLSID_SimCamWebcam;
    case K1: return &CLSID_SimCamKind1;
    case K2: return &CLSID_SimCamKind2;
    case K13: return &CLSID_SimCamKind13;
    }
    return &GUID_NULL;
}

// A number outside 1 to 3 gives the null GUID, not a null pointer, so callers can dereference the
// result; the table uses kind 0 to name a set that no device has.
const GUID* SetOf(int kind)
{
    switch (kind) {
    case 1: return &PROPSETID_SablonKind1;
    case 2: return &PROPSETID_SablonKind2;
    case 3: return &PROPSETID_SablonKind3;
    }
    return &GUID_NULL;
}

HRESULT CreateDevice(Dev dev, IKsPropertySet** props)
{
    return CoCreateInstance(*ClsidOf(dev), nullptr, CLSCTX_INPROC_SERVER, IID_IKsPropertySet,
                            reinterpret_cast<void**>(props));
}

// Request layout: set GUID at 0, property id at 16, flags at 20, first value at 24, second at 28,
// and zeros up to 48. The geometry test puts three more values at 32.
struct Buffer {
    BYTE bytes[48] = {};
    Buffer(const GUID& set, uint32_t id, uint32_t flags, int32_t value, int32_t value2 = 0)
    {
        std::memcpy(bytes, &set, 16);
        std::memcpy(bytes + 16, &id, 4);
        std::memcpy(bytes + 20, &flags, 4);
        std::memcpy(bytes + 24, &value, 4);
        std::memcpy(bytes + 28, &value2, 4);
    }
    int32_t At(size_t offset) const
    {
        int32_t v;
        // Copying the bytes avoids reading an int32_t through a byte array; offset may be at most
        // 44.
        std::memcpy(&v, bytes + offset, 4);
        return v;
    }
};

// Sends one request the way the camera does: the buffer is both the
// instance data and the property data.
HRESULT Send(IKsPropertySet* props, int kind, uint32_t id, bool get, int32_t value, int32_t value2 = 0,
             int32_t* out24 = nullptr, int32_t* out28 = nullptr, DWORD size = kRequestSize)
{
    Buffer b(*SetOf(kind), id, get ? kFlagGet : kFlagSet, value, value2);
    HRESULT hr;
    if (get) {
        DWORD returned = 0;
        // The answer overwrites the request, since both pointers name the same bytes.
        hr = props->Get(*SetOf(kind), id, b.bytes, size, b.bytes, size, &returned);
    } else {
        hr = props->Set(*SetOf(kind), id, b.bytes, size, b.bytes, size);
    }
    // Filled in after a failure too, when the bytes may still be those of the request, so callers
    // look at the result first.
    if (out24 != nullptr)
        *out24 = b.At(24);
    if (out28 != nullptr)
        *out28 = b.At(28);
    return hr;
}

TEST(SimCapProperties, QuerySupportedAnswersPropertyZeroOfTheDevicesOwnSets)
{
    ComInit com;
    struct Case {
        Dev dev;
        bool kind1, kind2, kind3;
    } cases[] = {
        {Webcam, false, false, false},
        {K1, true, false, false},
        {K2, false, true, false},
        {K13, true, false, true},
    };
    for (const Case& c : cases) {
        ComPtr<IKsPropertySet> props;
        ASSERT_HRESULT_SUCCEEDED(CreateDevice(c.dev, &props));
        bool expected[] = {c.kind1, c.kind2, c.kind3};
        for (int kind = 1; kind <= 3; ++kind) {
            DWORD support = 0;
            HRESULT hr = props->QuerySupported(*SetOf(kind), 0, &support);
            // The camera takes exactly S_OK as a yes.
            EXPECT_EQ(hr == S_OK, expected[kind - 1]) << "device " << c.dev << " kind " << kind;
            if (hr == S_OK) {
                EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET));
            }
        }
    }
}

TEST(SimCapProperties, RequestsAnswerAndKeepTheirValues)
{
    ComInit com;
    // Each row runs on a fresh device after the rows before it on the same
    // device: the "then get" column reads what the request left.
    struct Case {
        Dev dev;
        int kind;
        uint32_t id;
        bool get;
        int32_t value, value2;
        HRESULT result;
        int32_t answer;  // offset 24 after a get, or the value a get reads after a set
    } cases[] = {
        {K1, 1, kShutter, true, -1, 0, S_OK, 200},
        {K1, 1, kShutter, false, 500, 0, S_OK, 500},
        {K1, 1, kShutter, false, 0, 0, E_INVALIDARG, 500},  // below the shutter range: 500 stays
        {K1, 1, kShutterMin, true, -1, 0, S_OK, 1},
        {K1, 1, kShutterMax, true, -1, 0, S_OK, 10000},
        {K1, 1, kGain, false, 255, 0, S_OK, 255},
        {K1, 1, kGain, false, 256, 0, E_INVALIDARG, 255},
        {K1, 1, kMirrorH, false, 1, 0, S_OK, 1},
        {K1, 1, kMirrorV, false, 2, 0, E_INVALIDARG, 0},
        {K1, 1, kRed, false, 200, 0, S_OK, 200},
        {K1, 1, kHue, false, -90, 0, S_OK, -90},
        {K1, 1, kOptionCount, true, -1, 0, S_OK, 3},
        {K1, 1, kOptionCount, false, 7, 0, E_PROP_ID_UNSUPPORTED, 3},
        {K1, 1, kMaxWidth, true, -1, 0, S_OK, 1280},
        {K1, 1, kMaxHeight, true, -1, 0, S_OK, 960},
        {K1, 1, kImageW, true, -1, 0, S_OK, 640},
        {K1, 1, kImageH, true, -1, 0, S_OK, 480},
        {K1, 1, kAgc, false, 1, 0, S_OK, 1},
        {K1, 1, kSupportsAec, true, -1, 0, S_OK, 1},
        {K1, 1, kSerialNumber, true, -1, 0, S_OK, 12},
        {K1, 1, 5, true, -1, 0, E_PROP_ID_UNSUPPORTED, -1},    // a gap in the ids
        {K1, 1, 1000, false, 1, 0, E_PROP_ID_UNSUPPORTED, 0},  // far outside them
        {K1, 2, kShutter, true, -1, 0, E_PROP_SET_UNSUPPORTED, -1},
        {K2, 2, kGain, true, -1, 0, S_OK, 16},
        // Serial number and product id go through the first kind's set on
        // every camera of the maker; nothing else does.
        {K2, 1, kSerialNumber, false, 4711, 0, S_OK, 4711},
        {K2, 1, kProductId, false, 0, 0, S_OK, 0},
        {K2, 1, kGain, true, -1, 0, E_PROP_ID_UNSUPPORTED, -1},
        {K13, 3, kTimeout, false, 2500, 0, S_OK, 2500},
        {K13, 1, kTimeout, true, -1, 0, S_OK, 2500},  // one device behind both sets
        {Webcam, 1, kSerialNumber, true, -1, 0, E_PROP_SET_UNSUPPORTED, -1},
        {Webcam, 0, kRegisterWrite, false, 0x10, 5, E_PROP_SET_UNSUPPORTED, 0},
    };
    // Created once for the whole table, so values carry over: the second row sets the shutter to
    // 500, and the third, refused, must still find 500.
    ComPtr<IKsPropertySet> devices[4];
    for (int d = 0; d < 4; ++d)
        ASSERT_HRESULT_SUCCEEDED(CreateDevice(static_cast<Dev>(d), &devices[d]));
    for (const Case& c : cases) {
        IKsPropertySet* props = devices[c.dev].get();
        int32_t out = 0;
        HRESULT hr = Send(props, c.kind, c.id, c.get, c.value, c.value2, &out);
        EXPECT_EQ(hr, c.result) << "device " << c.dev << " kind " << c.kind << " id " << c.id;
        // The answer column of a refused get is not compared, so its value there has no effect.
        if (c.get && hr == S_OK) {
            EXPECT_EQ(out, c.answer) << "id " << c.id;
        }
        // Reads the value back after a set, whether it was accepted or refused. Product id and
        // register write are left out, and an answer below -1000 would switch the check off for a
        // row.
        if (!c.get && c.id != kProductId && c.id != kRegisterWrite && c.answer >= -1000) {
            int32_t stored = 0;
            // An id that cannot be read, such as 1000, is passed over. The -1 sent along is not a
            // stored value, so an unanswered buffer would stand out.
            if (SUCCEEDED(Send(props, c.kind, c.id, true, -1, 0, &stored))) {
                EXPECT_EQ(stored, c.answer) << "value kept for id " << c.id;
            }
        }
    }
}

TEST(SimCapProperties, RegisterWriteThenReadGivesTheValueBack)
{
    ComInit com;
    ComPtr<IKsPropertySet> props;
    ASSERT_HRESULT_SUCCEEDED(CreateDevice(K2, &props));
    // A write carries the address in the first value and the data in the second.
    ASSERT_EQ(Send(props.get(), 2, kRegisterWrite, false, 0x1234, 77), S_OK);
    ASSERT_EQ(Send(props.get(), 2, kRegisterWrite, false, 0x20, -5), S_OK);
    // Both writes come before the first read, so the registers must be kept apart; 0x99 was never
    // written and reads as 0.
    for (auto [address, value] : {std::pair<int32_t, int32_t>{0x1234, 77}, {0x20, -5}, {0x99, 0}}) {
        // Reading takes two requests: a set that leaves the address at offset 28, then a get that
        // returns the data at the same offset.
        ASSERT_EQ(Send(props.get(), 2, kRegisterRead, false, 0, address), S_OK);
        int32_t out28 = -1;
        // The 123 sent in the answer's place matches none of the expected values, so an untouched
        // buffer fails the check.
        EXPECT_EQ(Send(props.get(), 2, kRegisterRead, true, 0, 123, nullptr, &out28), S_OK);
        EXPECT_EQ(out28, value) << "address " << address;
    }
}

TEST(SimCapProperties, MalformedRequestsAreRefusedWithoutHarm)
{
    ComInit com;
    ComPtr<IKsPropertySet> props;
    ASSERT_HRESULT_SUCCEEDED(CreateDevice(K1, &props));
    // Too short for a plain request, and the geometry request in a plain buffer.
    EXPECT_EQ(Send(props.get(), 1, kShutter, true, 0, 0, nullptr, nullptr, 16), E_INVALIDARG);
    EXPECT_EQ(Send(props.get(), 1, kGeometry, false, 0, 0, nullptr, nullptr, kRequestSize), E_INVALIDARG);
    // A buffer that names another property than the call.
    Buffer b(PROPSETID_SablonKind1, kGain, kFlagSet, 100);
    // The buffer names the gain and the call the shutter; the mismatch is refused and does not
    // follow either of them.
    EXPECT_EQ(props->Set(PROPSETID_SablonKind1, kShutter, b.bytes, kRequestSize, b.bytes, kRequestSize), E_INVALIDARG);
    EXPECT_EQ(props->Set(PROPSETID_SablonKind1, kShutter, nullptr, 0, nullptr, 0), E_POINTER);
    DWORD returned = 0;
    EXPECT_EQ(props->Get(PROPSETID_SablonKind1, kShutter, nullptr, 0, nullptr, 0, &returned), E_POINTER);
    int32_t shutter = 0;
    ASSERT_EQ(Send(props.get(), 1, kShutter, true, -1, 0, &shutter), S_OK);
    // A new device starts with a shutter of 200, so none of the refused requests changed it.
    EXPECT_EQ(shutter, 200);
}

TEST(SimCapProperties, GeometryChangesTheImageRectangleWithinTheSensor)
{
    ComInit com;
    ComPtr<IKsPropertySet> props;
    ASSERT_HRESULT_SUCCEEDED(CreateDevice(K1, &props));
    auto geometry = [&](int sub, int x, int y, int w, int h) {
        Buffer b(PROPSETID_SablonKind1, kGeometry, kFlagSet, sub, x);
        int32_t rest[] = {y, w, h};
        // Puts y, width and height at 32, 36 and 40, behind the sub value and x that the
        // constructor placed at 24 and 28.
        std::memcpy(b.bytes + 32, rest, sizeof(rest));
        return props->Set(PROPSETID_SablonKind1, kGeometry, b.bytes, kGeometryRequestSize, b.bytes,
                          kGeometryRequestSize);
    };
    // 100 + 1200 is 1300 and exceeds the width of 1280, while 50 + 900 is 950 and fits the height
    // of 960, so the width alone causes the refusal.
    EXPECT_EQ(geometry(0, 100, 50, 1200, 900), E_INVALIDARG);  // past the sensor's right edge
    // The rectangle itself would fit, so it is the first value, 3, that is refused.
    EXPECT_EQ(geometry(3, 0, 0, 640, 480), E_INVALIDARG);
    EXPECT_EQ(geometry(1, 64, 32, 800, 600), S_OK);
    int32_t values[4] = {};
    // Relies on the ids of x, y, width and height following one another in this order.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Send(props.get(), 1, kImageX + i, true, -1, 0, &values[i]), S_OK);
    EXPECT_EQ(values[0], 64);
    EXPECT_EQ(values[1], 32);
    // The rectangle is kept in full sensor pixels even with the first value 1, which halves the
    // delivered frames in the graph test.
    EXPECT_EQ(values[2], 800);
    EXPECT_EQ(values[3], 600);
}

TEST(SimCapProperties, TheControlKeyMakesADeviceRefuseRequests)
{
    ComInit com;
    ControlKey control;
    // A list of property ids separated by semicolons; the requests for gain and serial number
    // below must then fail.
    control.SetText(L"Sablon DS Camera K1", L"Refuse", L"6;57");
    // Bit n stands for the set of kind n, so 1u << 2 leaves this camera only the second kind in
    // place of its own first.
    control.SetDword(L"Sablon DS Camera K1", L"Sets", 1u << 2);
    ComPtr<IKsPropertySet> props;
    ASSERT_HRESULT_SUCCEEDED(CreateDevice(K1, &props));
    EXPECT_EQ(Send(props.get(), 2, kGain, true, -1), HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
    // Sent through the first kind's set, which is switched off here; the configured refusal still
    // answers, and not the code for an unknown set.
    EXPECT_EQ(Send(props.get(), 1, kSerialNumber, true, -1), HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
    // An id outside the list works through the second set, so the refusal concerns single
    // properties and not the device.
    EXPECT_EQ(Send(props.get(), 2, kShutter, true, -1), S_OK);
    DWORD support = 0;
    EXPECT_NE(props->QuerySupported(PROPSETID_SablonKind1, 0, &support), S_OK);
    EXPECT_EQ(props->QuerySupported(PROPSETID_SablonKind2, 0, &support), S_OK);
}

}  // namespace
