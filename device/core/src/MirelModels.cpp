#include "device/core/MirelModels.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <map>
#include <mutex>

#include "device/core/MirelDevice.h"

namespace {

// A model's row appears when one of its slots is first written; until then
// all its slots are free. Devices of several models open and close on their
// own threads.
struct SlotTable {
    std::mutex lock;
    std::map<int, std::array<int, kMirelDeviceSlots>> rows;
};

SlotTable& Slots()
{
    static SlotTable table;
    return table;
}

bool InTable(int typeId, int index) { return typeId >= 0 && static_cast<unsigned>(index) < kMirelDeviceSlots; }

}  // namespace

void SetDeviceSlotFree(int typeId, int index, int value)
{
    if (!InTable(typeId, index))
        return;
    SlotTable& slots = Slots();
    std::lock_guard<std::mutex> hold(slots.lock);
    auto row = slots.rows.find(typeId);
    if (row == slots.rows.end()) {
        row = slots.rows.emplace(typeId, std::array<int, kMirelDeviceSlots>{}).first;
        row->second.fill(1);
    }
    row->second[index] = value;
}

int IsDeviceSlotFree(int typeId, int index)
{
    if (!InTable(typeId, index))
        return 0;
    SlotTable& slots = Slots();
    std::lock_guard<std::mutex> hold(slots.lock);
    const auto row = slots.rows.find(typeId);
    return row == slots.rows.end() ? 1 : row->second[index];
}

void ReleaseDevice(CMirelDevice* device)
{
    if (!device)
        return;
    // A playing device's threads read through what the close releases.
    if (auto* impl = dynamic_cast<CMirelDeviceImpl*>(device)) {
        impl->Stop();
        impl->CloseDevice();
    }
    delete device;
}

bool FormatDevicePath(wchar_t* out, size_t count, const wchar_t* format, ...)
{
    if (!out || count == 0)
        return false;
    va_list args;
    va_start(args, format);
    const int written = std::vswprintf(out, count, format, args);
    va_end(args);
    // The run-time's vswprintf may report the length it wanted (C99) or -1.
    if (written < 0 || static_cast<size_t>(written) >= count) {
        out[0] = L'\0';
        return false;
    }
    return true;
}
