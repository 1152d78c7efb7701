/*
 * Sets up a group of USB 2 camera models that differ mainly in window size, setting ranges and
 * generator table. Each property constructor calls a shared helper first to fill m_records, then
 * adjusts the records in which its model differs, so the order of those lines matters. Where a
 * model defines InitSensorRegisters here, it sends a generator table word by word through the
 * property's SetRegister and returns 1 whatever became of the writes. The last model answers its
 * trigger and register calls without sending a packet.
 */
#include "device/models/usb2/MirelUsb2SerialGenerator.h"

using namespace mirel;

namespace {

// Common ground for the models here: the window, a trigger of 0 or 1 and an analog gain of 0 to 4.
// Digital gain and shutter are left to the caller, since their ranges differ by sensor.
void SetFixedRecords(MirelSettingRecord* records, int width, int height)
{
    Usb2SetWindowRecords(records, width, height);
    Usb2SetRecord(records[kSettingExtTrigger], 0, 1, 0);
    Usb2SetRecord(records[kSettingAnalogGlobalGain], 0, 4, 0);
}

// A record the camera cannot honour, its range pinned to its default.
void SetUnsupported(MirelSettingRecord& r, int minimum, int maximum, int def)
{
    r.minimum = minimum;
    r.maximum = maximum;
    r.def = def;
    // Clearing supported is what sets this apart from a plain range; the numbers stay readable in
    // the record.
    r.supported = 0;
}

// The writes' results are not looked at: the table is written whole at
// every open, and a word the camera missed comes again then.
template <class Property>
void WriteSerialTable(Property& p, const std::vector<RegisterWrite>& table)
{
    // Words go out one at a time in table order, each through the SetRegister of the property type
    // passed in.
    for (const RegisterWrite& w : table)
        p.SetRegister(w.address, static_cast<int>(w.value));
}

constexpr int kMemoryWriteCommand = 32;
constexpr int kMemoryReadCommand = 33;

}  // namespace

// Not in the unnamed namespace, so it can be shared beyond this source. Half clock is left alone:
// a model that wants it on or off has to say so after this call.
void Usb2Set1360Records(MirelSettingRecord* records)
{
    SetFixedRecords(records, 1360, 1024);
    Usb2SetRecord(records[kSettingDigitalGlobalGain], 0, 1023, 500);
    Usb2SetRecord(records[kSettingShutter], 8, 1068, 8);
}

// ---- Q018, Q019, Q056 ------------------------------------------------------------

CMirelDeviceUSBQ018::CPropertyImpl::CPropertyImpl()
{
    SetFixedRecords(m_records, 1600, 1200);
    SetUnsupported(m_records[kSettingHalfClock], 0, 0, 0);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 4095, 1000);
    Usb2SetRecord(m_records[kSettingShutter], 2, 1493, 0);
    SetOutputFormat(5);
}

int CMirelDeviceUSBQ018::CPropertyImpl::InitSensorRegisters()
{
    WriteSerialTable(*this, SerialGeneratorTable(SerialTable::D));
    return 1;
}

CMirelDeviceUSBQ018::CMirelDeviceUSBQ018() : CUsb2FixedFrameDevice({1921, 9913, false}) {}

CMirelDeviceUSBQ018::~CMirelDeviceUSBQ018()
{
    // Both calls stand in the most derived destructor because the object is still whole here. Once
    // this body ends, the class's own members are destroyed and virtual calls resolve to the base
    // class.
    Stop();
    CloseDevice();
}

CMirelDeviceUSBQ019::CPropertyImpl::CPropertyImpl()
{
    SetFixedRecords(m_records, 1620, 1220);
    SetUnsupported(m_records[kSettingHalfClock], 0, 0, 0);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 1023, 0);
    Usb2SetRecord(m_records[kSettingShutter], 2, 1252, 0);
    // The sensor's colour filters, measured: rows 0-2 of the 4 x 4 matrix.
    const float matrix[3][3] = {{1.26f, -0.12f, -0.10f}, {-0.12f, 1.17f, -0.02f}, {-0.04f, -0.05f, 1.22f}};
    // The target is 4 wide, so row 2, column 1 lands at index 9. Column 3 and row 3 are not
    // touched and keep what the base class put there.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m_colorMatrix[4 * row + column] = matrix[row][column];
    SetOutputFormat(5);
    // The capture set-up sets it again; a frame never comes before that.
    m_baseBayerType = 3;
}

int CMirelDeviceUSBQ019::CPropertyImpl::InitSensorRegisters()
{
    WriteSerialTable(*this, SerialGeneratorTable(SerialTable::D));
    return 1;
}

CMirelDeviceUSBQ019::CMirelDeviceUSBQ019() : CUsb2FixedFrameDevice({1921, 9913, false}) {}

CMirelDeviceUSBQ019::~CMirelDeviceUSBQ019()
{
    Stop();
    CloseDevice();
}

CMirelDeviceUSBQ056::CPropertyImpl::CPropertyImpl()
{
    SetFixedRecords(m_records, 1280, 950);
    Usb2SetRecord(m_records[kSettingStrobe], 0, 1280, 0);
    Usb2SetRecord(m_records[kSettingDigitalGlobalGain], 0, 1023, 500);
    Usb2SetRecord(m_records[kSettingShutter], 8, 1068, 8);
    SetOutputFormat(5);
    m_baseBayerType = 3;
}

int CMirelDeviceUSBQ056::CPropertyImpl::InitSensorRegisters()
{
    WriteSerialTable(*this, SerialGeneratorTable(SerialTable::E));
    return 1;
}

CMirelDeviceUSBQ056::CMirelDeviceUSBQ056() : CUsb2FixedFrameDevice({1600, 3520, true}) {}

CMirelDeviceUSBQ056::~CMirelDeviceUSBQ056()
{
    Stop();
    CloseDevice();
}

// ---- Q021 ------------------------------------------------------------------

CMirelDeviceUSBQ021::CPropertyImpl::CPropertyImpl()
{
    Usb2Set1360Records(m_records);
    // Only the default and the supported flag change; the record's minimum and maximum stay as
    // they were.
    m_records[kSettingHalfClock].def = 0;
    m_records[kSettingHalfClock].supported = 0;
    SetOutputFormat(5);
}

int CMirelDeviceUSBQ021::CPropertyImpl::InitSensorRegisters()
{
    WriteSerialTable(*this, SerialGeneratorTableT(false));
    return 1;
}

// Address and value are each cut to one byte: address 0x123 goes out as 0x23. The result tells
// only how the send went; nothing is read back.
HRESULT CMirelDeviceUSBQ021::CPropertyImpl::WriteEeprom(int address, int value)
{
    return Send({kMemoryWriteCommand, address & 0xFF, value & 0xFF});
}

HRESULT CMirelDeviceUSBQ021::CPropertyImpl::ReadEeprom(int address, uint8_t* value)
{
    uint8_t answer[kUsbPacketSize];
    // A null pointer is refused before any packet is sent, and on failure *value keeps its old
    // content.
    if (!value || Query({kMemoryReadCommand, address & 0xFF}, answer) != kOk)
        return kFail;
    *value = answer[0];
    return kOk;
}

CMirelDeviceUSBQ021::CMirelDeviceUSBQ021() = default;

CMirelDeviceUSBQ021::~CMirelDeviceUSBQ021()
{
    Stop();
    CloseDevice();
}

// ---- Q022, Q023 ------------------------------------------------------------------

CMirelDeviceUSBQ022::CPropertyImpl::CPropertyImpl()
{
    Usb2Set1360Records(m_records);
    Usb2SetRecord(m_records[kSettingHalfClock], 0, 1, 0);
    SetOutputFormat(5);
}

// The bus runs it again after switching the clock.
int CMirelDeviceUSBQ022::CPropertyImpl::InitSensorRegisters()
{
    // This model has a half clock that can be switched, and it is the one that asks for the table
    // with true.
    WriteSerialTable(*this, SerialGeneratorTableT(true));
    return 1;
}

CMirelDeviceUSBQ022::CMirelDeviceUSBQ022() = default;

CMirelDeviceUSBQ022::~CMirelDeviceUSBQ022()
{
    Stop();
    CloseDevice();
}

CMirelDeviceUSBQ023::CPropertyImpl::CPropertyImpl()
{
    Usb2Set1360Records(m_records);
    SetOutputFormat(5);
}

int CMirelDeviceUSBQ023::CPropertyImpl::InitSensorRegisters()
{
    WriteSerialTable(*this, SerialGeneratorTableT(false));
    return 1;
}

CMirelDeviceUSBQ023::CMirelDeviceUSBQ023() = default;

CMirelDeviceUSBQ023::~CMirelDeviceUSBQ023()
{
    Stop();
    CloseDevice();
}

// ---- Q074 ------------------------------------------------------------------

CMirelDeviceUSBQ074::CPropertyImpl::CPropertyImpl()
{
    Usb2Set1360Records(m_records);
    SetOutputFormat(5);
    m_baseBayerType = 2;
}

// Any mode is accepted, but none is sent or recorded; the answer depends only on whether a camera
// is attached. GetExtTrigger accordingly reports 0 every time.
HRESULT CMirelDeviceUSBQ074::CPropertyImpl::SetExtTrigger(int) { return GetAttachedDevice() ? kOk : kFail; }

HRESULT CMirelDeviceUSBQ074::CPropertyImpl::GetExtTrigger(int* mode)
{
    *mode = 0;
    return kOk;
}

// Every generator register 0-1023 is there, 192-255 too.
HRESULT CMirelDeviceUSBQ074::CPropertyImpl::GetRegister(int address, int* value)
{
    if (!GetAttachedDevice())
        return kFail;
    // The value comes from the shadow, so it is what was last stored there and not a reading from
    // the camera. A missing camera is reported before a bad address.
    if (address < 0 || address >= kShadowSize)
        return kNotImpl;
    *value = static_cast<int>(m_shadow[address]);
    return kOk;
}

CMirelDeviceUSBQ074::CMirelDeviceUSBQ074() = default;

CMirelDeviceUSBQ074::~CMirelDeviceUSBQ074()
{
    Stop();
    CloseDevice();
}
