// The SATA grabber models whose behaviour lies in their settings and in the
// sensor registers they program between frames.

#include <algorithm>

#include "device/models/sata/MirelSataModels.h"

using namespace mirel;

namespace {

// The constants in which one model differs from another. The constructors fill it by position from
// a plain brace list, so a field that is added, removed or moved changes the meaning of every
// Shape() call below.
struct ModelShape {
    int sensorWidth, sensorHeight;
    // Loaded as the width and height of the raw window until a region setter replaces them. For
    // some models they are one less than the sensor size, for others the full size.
    int rawEndX, rawEndY;
    int gainMin, gainMax, gainDef;  // gainMax 0: not supported
    int shutterMin, shutterMax, shutterDef;
    bool subSample, mirrors, trigger, strobe;
};

// What the model properties share: their record shapes and region rules.
class CSataModelProperty : public CMirelDevicePropertyImplSATA {
protected:
    // Runs in the constructor of each model. ClampedROI, FullSensorROI and ClampedShutter read
    // m_shape, which is all zeros before this call.
    void Shape(const ModelShape& m)
    {
        m_shape = m;
        // Positions run to the last pixel and sizes to the full sensor: a sensor 2048 wide gets
        // 2047 for x and 2048 for the width.
        m_records[kSettingRegionX] = {0, m.sensorWidth - 1, 0, 0, 1, 0};
        m_records[kSettingRegionY] = {0, m.sensorHeight - 1, 0, 0, 1, 0};
        m_records[kSettingRegionWidth] = {1, m.sensorWidth, m.sensorWidth, m.sensorWidth, 1, 0};
        m_records[kSettingRegionHeight] = {1, m.sensorHeight, m.sensorHeight, m.sensorHeight, 1, 0};
        SetRawWindow(0, 0, m.rawEndX, m.rawEndY);
        MirelSettingRecord& gain = m_records[kSettingDigitalGlobalGain];
        // A model without gain only has the record marked unsupported; its range keeps whatever
        // the base class put there.
        gain.supported = m.gainMax ? 1 : 0;
        if (m.gainMax) {
            gain.minimum = m.gainMin;
            gain.maximum = m.gainMax;
            gain.def = m.gainDef;
        }
        MirelSettingRecord& shutter = m_records[kSettingShutter];
        shutter.minimum = m.shutterMin;
        shutter.maximum = m.shutterMax;
        shutter.def = m.shutterDef;
        shutter.supported = 1;
        Flag(kSettingSubSampleX, m.subSample, 2);
        Flag(kSettingSubSampleY, m.subSample, 2);
        Flag(kSettingHorMirror, m.mirrors, 1);
        Flag(kSettingVerMirror, m.mirrors, 1);
        Flag(kSettingExtTrigger, m.trigger, 1);
        Flag(kSettingStrobe, m.strobe, 1);
    }

    // Replaces the whole record, so anything stored in it before is lost. An unsupported setting
    // also gets 0 as its maximum.
    void Flag(int id, bool supported, int maximum)
    {
        m_records[id] = {0, supported ? maximum : 0, 0, 0, supported ? 1 : 0, 0};
    }

    // Start clamped to the last even position that leaves two pixels, sizes
    // odd and within the sensor; tiny regions are ignored.
    HRESULT ClampedROI(int x, int y, int w, int h)
    {
        // This returns success, so the caller gets no sign that the earlier region stays in force.
        if (w <= 2 || h <= 2)
            return kOk;
        // On a sensor 2048 wide, x = 2600 becomes 2045 here and 2044 once made even. That leaves 4
        // columns, so a width of 100 is cut to 4 and then to 3.
        x = std::min(std::max(x, 0), m_shape.sensorWidth - 3);
        y = std::min(std::max(y, 0), m_shape.sensorHeight - 3);
        const int rawX = x & ~1, rawY = y & ~1;
        // The room left is measured from the rounded start, not from the requested one, so that
        // start plus size cannot pass the sensor edge.
        w = std::min(w, m_shape.sensorWidth - rawX);
        h = std::min(h, m_shape.sensorHeight - rawY);
        // Sizes are made odd by shrinking, which keeps them inside the limit just applied. At
        // least 3 pixels remain in each direction, so the result never drops below 3.
        if ((w & 1) == 0)
            --w;
        if ((h & 1) == 0)
            --h;
        // The raw window and the base class receive the same adjusted numbers, not the ones the
        // caller asked for.
        SetRawWindow(rawX, rawY, w, h);
        return CMirelDevicePropertyImplSATA::SetROI(rawX, rawY, w, h);
    }

    // For models with a fixed region. The raw window is not touched and keeps the values Shape()
    // gave it, which may be one less than the size passed here.
    HRESULT FullSensorROI()
    {
        return CMirelDevicePropertyImplSATA::SetROI(0, 0, m_shape.sensorWidth, m_shape.sensorHeight);
    }

    int Value(int id) const { return m_records[id].value; }
    int ClampedShutter() const
    {
        // With a range of 8 to 1068, a value of 3 gives 8 and 5000 gives 1068.
        return std::min(std::max(Value(kSettingShutter), m_shape.shutterMin), m_shape.shutterMax);
    }
    // Register bits replaced in a read-modify-write.
    int UpdateRegister(int address, int keepMask, int bits)
    {
        int old = 0;
        ReadRegister16(address, &old);
        // The new bits are not trimmed, so they must lie outside keepMask or they mix with the old
        // ones. Old 0xAB3F with mask 0xFF00 and bits 2 gives 0xAB02.
        return WriteRegister16(address, (old & keepMask) | bits);
    }
    // Any nonzero value of on sets the bit; the other bits of the register are written back as
    // they were read.
    int WriteBit(int address, int bit, int on) { return UpdateRegister(address, ~(1 << bit), on ? 1 << bit : 0); }

    ModelShape m_shape{};
};

// The two gain and shutter appliers of the models with extended registers.
class CSataExtProperty : public CSataModelProperty {
public:
    int ApplyGain() override
    {
        const int gain = Value(kSettingDigitalGlobalGain);
        // Ten bits are split over two registers, the low six in 6 and the upper four in 7: a gain
        // of 200 is sent as 8 and 3. The single & evaluates both sides, so one write returning 0
        // does not suppress the other.
        return WriteExtRegister(6, gain & 0x3F) & WriteExtRegister(7, (gain >> 6) & 0xF);
    }
    int ApplyShutter() override
    {
        const int shutter = ClampedShutter();
        // The same split with six bits in each half: 1068 is sent as 44 and 16. Twelve bits reach
        // 4095, well above the largest shutter limit of the models that use this.
        return WriteExtRegister(158, shutter & 0x3F) & WriteExtRegister(159, (shutter >> 6) & 0x3F);
    }
};

}  // namespace

class CMirelDeviceSataQ001::CPropertyImpl : public CSataModelProperty {
public:
    CPropertyImpl() { Shape({2048, 1536, 2047, 1535, 1, 63, 60, 1, 6400, 300, true, true, true, true}); }
    HRESULT SetROI(int x, int y, int w, int h) override { return ClampedROI(x, y, w, h); }
    int ApplyRegion() override
    {
        // The row start goes to register 1 and the column start to register 2, each with a fixed
        // offset, so a region at 0, 0 is written as 20 and 32. The height likewise comes before
        // the width.
        return WriteRegister16(1, m_rawWindow[1] + 20) & WriteRegister16(2, m_rawWindow[0] + 32) &
               WriteRegister16(3, m_rawWindow[3]) & WriteRegister16(4, m_rawWindow[2]) & WriteRegister16(5, 21) &
               WriteRegister16(6, 3);
    }
    int ApplySubSample() override
    {
        const int y = Value(kSettingSubSampleY), x = Value(kSettingSubSampleX);
        // With subsampling on, the whole low byte is replaced; with it off, only the low six bits
        // are cleared. A register holding 0x12FF becomes 0x1202 for 2 and 0x12C0 for 0.
        return UpdateRegister(34, y ? 0xFF00 : 0xFFC0, y) & UpdateRegister(35, x ? 0xFF00 : 0xFFC0, x);
    }
    // Trigger and strobe are bits 0 and 1 of the same register, so each is set by a
    // read-modify-write that leaves the other alone.
    int AfterSetup() override { return WriteBit(30, 0, Value(kSettingExtTrigger)) & ApplyStrobe(); }
    int ApplyStrobe() override { return WriteBit(30, 1, Value(kSettingStrobe)); }
};

class CMirelDeviceSataQ003::CPropertyImpl : public CSataModelProperty {
public:
    CPropertyImpl() { Shape({752, 480, 751, 479, 1, 63, 60, 1, 6400, 300, true, true, false, false}); }
    HRESULT SetROI(int x, int y, int w, int h) override { return ClampedROI(x, y, w, h); }
    // Once either axis is subsampled, the stored region is ignored and the scaled full sensor is
    // reported: x at 2 and y at 0 give 188 by 480.
    HRESULT GetROI(int* x, int* y, int* w, int* h) override
    {
        const int sx = Value(kSettingSubSampleX), sy = Value(kSettingSubSampleY);
        if (!sx && !sy)
            return CSataModelProperty::GetROI(x, y, w, h);
        *x = *y = 0;
        *w = 752 / (sx == 1 ? 2 : sx == 2 ? 4 : 1);
        *h = 480 / (sy == 1 ? 2 : sy == 2 ? 4 : 1);
        return kOk;
    }
    int ApplyRegion() override
    {
        const int rawWidth = m_rawWindow[2];
        // Here the column start comes first and without an offset. Register 5 makes up for narrow
        // windows: a raw width of 321 gives 525, so that both add up to 846, while from 640 on it
        // stays at 94.
        return WriteRegister16(1, m_rawWindow[0]) & WriteRegister16(2, m_rawWindow[1]) &
               WriteRegister16(3, m_rawWindow[3]) & WriteRegister16(4, rawWidth) &
               WriteRegister16(5, rawWidth >= 640 ? 94 : 846 - rawWidth) & WriteRegister16(6, 45);
    }
    int ApplySubSample() override
    {
        // Two bits for each axis, x above y: x = 1 and y = 2 give 6. The mask must keep the upper
        // bits, since the mirror flags live in bits 4 and 5 of this register.
        return UpdateRegister(13, ~0x0F, (Value(kSettingSubSampleX) & 3) << 2 | (Value(kSettingSubSampleY) & 3));
    }
    int ApplyGain() override
    {
        return WriteRegister16(175, 0) & WriteRegister16(53, Value(kSettingDigitalGlobalGain) & 0xFF);
    }
    int ApplyShutter() override { return WriteRegister16(175, 0) & WriteRegister16(11, Value(kSettingShutter)); }
    int ApplyVerMirror() override { return WriteBit(13, 4, Value(kSettingVerMirror)); }
    int ApplyHorMirror() override { return WriteBit(13, 5, Value(kSettingHorMirror)); }
};

class CMirelDeviceSataQ004::CPropertyImpl : public CSataModelProperty {
public:
    // The three zeros for gain mark it as unsupported, and the raw window has the full sensor
    // size.
    CPropertyImpl() { Shape({1280, 1024, 1280, 1024, 0, 0, 0, 1, 6400, 300, false, false, false, false}); }
    HRESULT SetROI(int, int, int, int) override { return FullSensorROI(); }
    int ApplyShutter() override { return WriteRegister16(175, 0) & WriteRegister16(82, Value(kSettingShutter)); }
};

class CMirelDeviceSataQ005::CPropertyImpl : public CSataModelProperty {
public:
    CPropertyImpl()
    {
        Shape({3264, 2448, 3263, 2447, 1, 63, 60, 1, 6400, 300, true, true, false, false});
        // The shutter register of this model, 12646, does not fit into an eight-bit address.
        m_wideAddresses = true;
    }
    HRESULT SetROI(int x, int y, int w, int h) override { return ClampedROI(x, y, w, h); }
    int ApplyShutter() override { return WriteRegister16(12646, Value(kSettingShutter)); }
};

class CMirelDeviceSataQ006::CPropertyImpl : public CSataExtProperty {
public:
    CPropertyImpl() { Shape({1360, 1024, 1359, 1023, 1, 1023, 200, 8, 1068, 8, false, false, false, false}); }
    HRESULT SetROI(int, int, int, int) override { return FullSensorROI(); }
};

class CMirelDeviceSataQ007::CPropertyImpl : public CSataExtProperty {
public:
    CPropertyImpl() { Shape({1600, 1200, 1599, 1199, 1, 1023, 200, 2, 1493, 2, false, false, true, false}); }
    HRESULT SetROI(int, int, int, int) override { return FullSensorROI(); }
    // The trigger input is chosen by exchanging the two kept values.
    int AfterSetup() override
    {
        const bool trigger = Value(kSettingExtTrigger) != 0;
        // With the trigger off, register 32 gets 11 and register 33 gets 0; with it on, the two
        // are swapped. m_kept itself never changes, so repeated setups give the same result.
        return WriteExtRegister(32, trigger ? m_kept[1] : m_kept[0]) &
               WriteExtRegister(33, trigger ? m_kept[0] : m_kept[1]);
    }

private:
    int m_kept[2] = {11, 0};
};

class CMirelDeviceSataQ008::CPropertyImpl : public CSataModelProperty {
public:
    CPropertyImpl()
    {
        Shape({2456, 2040, 2456, 2040, 1, 1023, 200, 2, 2079, 100, false, false, true, false});
        m_pixelPacking = 1;
    }
    HRESULT SetROI(int, int, int, int) override { return FullSensorROI(); }
    // Every requested mode is accepted and replaced by 0, so callers see success whatever they ask
    // for.
    HRESULT SetTransMode(int) override
    {
        m_transMode = 0;
        return kOk;
    }
    // The base class sees half the frame width for the length of this call only, 1228 instead of
    // 2456. The width is restored from a saved copy, because doubling the half would lose a pixel
    // of an odd width.
    int StreamControl(int on) override
    {
        const int width = m_frameWidth;
        m_frameWidth = width / 2;
        const int result = CSataModelProperty::StreamControl(on);
        m_frameWidth = width;
        return result;
    }
    int ApplyGain() override { return WriteExtRegister(4, std::min(Value(kSettingDigitalGlobalGain), 1023) + 0x10000); }
    // The clamped shutter is at most 2079 and stays below the fixed bits, so the OR cannot disturb
    // them: 2079 gives 0x80281F.
    int ApplyShutter() override { return WriteExtRegister(154, ClampedShutter() | 0x802000); }
    // The value is remembered before it is sent and whatever the outcome. An address outside the
    // shadow is still sent, but cannot be read back.
    int WriteExtRegister(int address, int value) override
    {
        if (address >= 0 && address < kShadow)
            m_shadow[address] = value;
        return CSataModelProperty::WriteExtRegister(address, value);
    }
    // Answers from the shadow without asking the device: the last value written through this
    // object, or 0 if there was none. Outside the shadow it returns 0 and leaves *value alone.
    int ReadExtRegister(int address, int* value) override
    {
        if (address < 0 || address >= kShadow)
            return 0;
        *value = m_shadow[address];
        return 1;
    }

private:
    static constexpr int kShadow = 1023;
    int m_shadow[kShadow] = {};
};

// Must be expanded below the property classes, since creating and deleting a CPropertyImpl needs
// its full definition. The destructor closes the device while the property still exists; the other
// way round, GetProperty() would hand out null during the close.
#define MIREL_SATA_MODEL_BODY(N)                                                                                       \
    CMirelDeviceSataQ00##N::CMirelDeviceSataQ00##N() : m_property(new CPropertyImpl) {}                                \
    CMirelDeviceSataQ00##N::~CMirelDeviceSataQ00##N()                                                                  \
    {                                                                                                                  \
        CloseDevice();                                                                                                 \
        m_property.reset();                                                                                            \
    }                                                                                                                  \
    CMirelDeviceProperty* CMirelDeviceSataQ00##N::GetProperty() { return m_property.get(); }
MIREL_SATA_MODEL_BODY(1)
MIREL_SATA_MODEL_BODY(3)
MIREL_SATA_MODEL_BODY(4)
MIREL_SATA_MODEL_BODY(5)
MIREL_SATA_MODEL_BODY(6)
MIREL_SATA_MODEL_BODY(7)
MIREL_SATA_MODEL_BODY(8)
#undef MIREL_SATA_MODEL_BODY
