/*
 * Carries register traffic for disk-protocol cameras as whole sectors: a write sends address and
 * value sectors to the command offset, and a read sends a request, pauses, then fetches the status
 * sector. The two word helpers share m_sector as scratch space, so their calls must not overlap.
 * Setting ranges live in m_records, which the record helpers fill and from which values are
 * clamped and reported. Before a capture, the device part stores the computed Bayer phase in the
 * property, and the half-frame reader sizes its buffer from the frame.
 */
#include <algorithm>
#include <cstring>

#include "device/core/MirelClock.h"
#include "device/core/MirelDevice.h"
#include "device/models/usb3disk/MirelDiskModels.h"
#include "platform/drivers/sablon/disk/SablonSectorDevice.h"

using namespace mirel;
using sablon::kSectorBytes;

// Property bodies.

HRESULT CDiskModelProperty::WordSetRegister(int address, int value)
{
    if (!m_drive)
        return kHandle;
    std::memset(m_sector, 0, sizeof m_sector);
    m_sector[0] = 0x20;
    // Byte 1 tells the two sectors of a write apart: 0 carries the address and 1 the value, both
    // high byte first. A value of 1250 goes out as 04 E2.
    m_sector[1] = 0x00;
    m_sector[2] = static_cast<uint8_t>(address >> 8);
    m_sector[3] = static_cast<uint8_t>(address);
    if (!sablon::WriteSectorsAt(m_drive.get(), mireldisk::kCommandOffset, m_sector, kSectorBytes))
        return kFail;
    m_sector[1] = 0x01;
    m_sector[2] = static_cast<uint8_t>(value >> 8);
    m_sector[3] = static_cast<uint8_t>(value);
    if (!sablon::WriteSectorsAt(m_drive.get(), mireldisk::kCommandOffset, m_sector, kSectorBytes))
        return kFail;
    return kOk;
}

HRESULT CDiskModelProperty::WordGetRegister(int address, int* value, int delayMs)
{
    if (!m_drive)
        return kHandle;
    std::memset(m_sector, 0, sizeof m_sector);
    m_sector[0] = 0x21;
    m_sector[1] = 0x00;
    m_sector[2] = static_cast<uint8_t>(address >> 8);
    m_sector[3] = static_cast<uint8_t>(address);
    if (!sablon::WriteSectorsAt(m_drive.get(), mireldisk::kCommandOffset, m_sector, kSectorBytes))
        return kFail;
    mirel::Pause(delayMs);
    // The reply replaces the request in m_sector. Its value is low byte first, unlike the request:
    // E2 04 at bytes 258 and 259 gives 1250.
    if (!sablon::ReadSectorsAt(m_drive.get(), mireldisk::kStatusOffset, m_sector, kSectorBytes))
        return kFail;
    *value = m_sector[258] + 256 * m_sector[259];
    return kOk;
}

void CDiskModelProperty::SetRecord(int id, int minimum, int maximum, int def, int value, int supported)
{
    m_records[id] = {minimum, maximum, def, value, supported, m_records[id].reserve};
}

void CDiskModelProperty::SetFrameRecords(int width, int height)
{
    // The largest origin leaves room for the smallest window: at width 1600, x ends at 1596 and 4
    // columns remain.
    SetRecord(kSettingRegionX, 0, width - 4, 0, 0, 1);
    SetRecord(kSettingRegionY, 0, height - 3, 0, 0, 1);
    SetRecord(kSettingRegionWidth, 4, width, width, width, 1);
    SetRecord(kSettingRegionHeight, 3, height, height, height, 1);
}

void CDiskModelProperty::SetUnsupported(std::initializer_list<int> ids)
{
    for (int id : ids)
        m_records[id].supported = 0;
}

int CDiskModelProperty::Clamp(int id, int value) const
{
    const MirelSettingRecord& r = m_records[id];
    return std::min(std::max(value, r.minimum), r.maximum);
}

HRESULT CDiskModelProperty::FixedROI(int width, int height)
{
    StoreWindow(0, 0, width, height);
    return kOk;
}

HRESULT CDiskModelProperty::RawROI(int* x, int* y, int* w, int* h)
{
    *x = m_records[kSettingRegionX].value;
    *y = m_records[kSettingRegionY].value;
    *w = m_records[kSettingRegionWidth].value;
    *h = m_records[kSettingRegionHeight].value;
    return kOk;
}

HRESULT CDiskModelProperty::ClearedExtTrigger(int* on)
{
    m_records[kSettingExtTrigger].value = 0;
    return Report(on, 0);
}

HRESULT CDiskModelProperty::AbsentMirror(int* on)
{
    *on = 0;
    return kNotImpl;
}

HRESULT CDiskModelProperty::Stored(int id, int* value) { return Report(value, m_records[id].value); }

CDiskWordProperty::CDiskWordProperty(bool shadowed)
{
    if (shadowed)
        m_shadow.assign(1024, 0);
}

HRESULT CDiskWordProperty::SetRegister(int address, int value)
{
    const HRESULT hr = WordSetRegister(address, value);
    // The shadow takes a value only after both sectors went out; addresses outside 0 to 1023 reach
    // the device but are not recorded.
    if (hr == kOk && !m_shadow.empty() && address >= 0 && address < 1024)
        m_shadow[address] = value;
    return hr;
}

// Device bodies.

int CDiskModelDevice::PrepareCapture()
{
    if (CDiskModelProperty* property = DiskProperty())
        property->SetBayerMode(property->ComputeBayerMode());
    return CMirelDeviceImplUSB3::PrepareCapture();
}

void CDiskHalfFrameReader::Prepare(int width, int height)
{
    m_halfPixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) / 2;
    m_half.assign(CMirelDevicePropertyImplUSB3::PaddedFrameBytes(static_cast<int>(m_halfPixels), 1), 0);
}

// Swapping with an empty vector gives the memory back, which clear() would not do.
void CDiskHalfFrameReader::Release() { std::vector<uint8_t>().swap(m_half); }
