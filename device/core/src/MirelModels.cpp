#include "MirelModels.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "MirelDevice.h"

namespace {

const wchar_t* BusWord(int t)
{
    switch (t) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 35: case 39:
        return L"SATA";
    case 44: case 45: case 47: case 49: case 50: case 52: case 53: case 54: case 55: case 58:
    case 60: case 62: case 75: case 76: case 78: case 79: case 80: case 81: case 83:
        return L"USB-3";
    case 61:
        return L"Cmosis";
    case 68: case 69: case 77: case 86:
        return L"USB LYR";
    case 96:
        return L"USB3 R5";
    default:
        break;
    }
    if ((t >= 9 && t <= 34) || (t >= 36 && t <= 38) || (t >= 40 && t <= 43) || t == 46 || t == 48 || t == 51 ||
        t == 56 || t == 57 || t == 73 || t == 87 || t == 88)
        return L"USB";
    return L"Mirel";
}

struct ModelNames {
    wchar_t rows[kMirelModelCount][256];
    static_assert(sizeof(rows[0]) == 512, "a name row is 256 two-byte characters");

    ModelNames()
    {
        for (int t = 0; t < kMirelModelCount; ++t)
            FormatDevicePath(rows[t], 256, L"%ls Q%03d", BusWord(t), t);
        // The catalogue has always shown this model under its sibling's name.
        FormatDevicePath(rows[95], 256, L"%ls", rows[93]);
    }
};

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

const wchar_t* GetDeviceModelName(int typeId)
{
    static const ModelNames names;
    if (static_cast<unsigned>(typeId) >= static_cast<unsigned>(g_mirelBuiltModelCount) ||
        static_cast<unsigned>(typeId) >= kMirelModelCount)
        return nullptr;
    return names.rows[typeId];
}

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
