#include "MirelModels.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "MirelDevice.h"

namespace {

struct SlotTable {
    int free[kMirelModelCount][kMirelDeviceSlots];

    SlotTable()
    {
        for (auto& row : free)
            for (int& entry : row)
                entry = 1;
    }
};

SlotTable& Slots()
{
    static SlotTable table;
    return table;
}

bool InTable(int typeId, int index)
{
    return static_cast<unsigned>(typeId) < kMirelModelCount && static_cast<unsigned>(index) < kMirelDeviceSlots;
}

}  // namespace

void SetDeviceSlotFree(int typeId, int index, int value)
{
    if (InTable(typeId, index))
        Slots().free[typeId][index] = value;
}

int IsDeviceSlotFree(int typeId, int index)
{
    return InTable(typeId, index) ? Slots().free[typeId][index] : 0;
}

void ReleaseDevice(CMirelDevice* device)
{
    if (!device)
        return;
    if (auto* impl = dynamic_cast<CMirelDeviceImpl*>(device))
        impl->CloseDevice();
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
