/*
 * Maps the four-digit product ID text of a USB camera to its numeric camera type by a linear
 * search over a fixed table. The table is constant and the search keeps no state, so calls need no
 * set order.
 */
#include "MirelProductIds.h"

#include <cwchar>

// In each row the type is the hexadecimal value of the text: "0010" gives 16 and "006f" gives 111.
// A new row needs four digits with lower-case letters, as the search compares exactly.
const MirelProductIdRow MirelProductIdTable[] = {
    // USB 2 boards
    {L"0009", 9},
    {L"000a", 10},
    {L"000b", 11},
    {L"000c", 12},
    {L"000d", 13},
    {L"000e", 14},
    {L"000f", 15},
    {L"0010", 16},
    {L"0011", 17},
    {L"0012", 18},
    {L"0013", 19},
    {L"0014", 20},
    {L"0015", 21},
    {L"0016", 22},
    {L"0017", 23},
    {L"0018", 24},
    {L"0019", 25},
    {L"001a", 26},
    {L"001b", 27},
    {L"001c", 28},
    {L"001d", 29},
    {L"001f", 31},
    {L"0020", 32},
    {L"0021", 33},
    {L"0024", 36},
    {L"0025", 37},
    {L"0026", 38},
    {L"0028", 40},
    {L"0029", 41},
    {L"002b", 43},
    {L"002e", 46},
    {L"0030", 48},
    {L"0033", 51},
    {L"0038", 56},
    {L"0039", 57},
    {L"0046", 70},
    {L"0049", 73},
    {L"004a", 74},
    {L"0057", 87},
    {L"0058", 88},
    // LYR boards
    {L"003b", 59},
    {L"003f", 63},
    {L"0040", 64},
    {L"0041", 65},
    {L"0042", 66},
    {L"0043", 67},
    {L"0044", 68},
    {L"0045", 69},
    {L"0047", 71},
    {L"0048", 72},
    {L"004d", 77},
    {L"0052", 82},
    {L"0054", 84},
    {L"0055", 85},
    {L"0056", 86},
    {L"0063", 99},
    {L"006d", 109},
    {L"0070", 112},
    {L"0071", 113},
    {L"0072", 114},
    {L"0073", 115},
    // FX3 boards
    {L"0059", 89},
    {L"005a", 90},
    {L"005b", 91},
    {L"005c", 92},
    {L"005d", 93},
    {L"005e", 94},
    {L"005f", 95},
    {L"0060", 96},
    {L"0061", 97},
    {L"0062", 98},
    {L"0064", 100},
    {L"0065", 101},
    {L"0066", 102},
    {L"0067", 103},
    {L"0068", 104},
    {L"0069", 105},
    {L"006a", 106},
    {L"006b", 107},
    {L"006c", 108},
    {L"006e", 110},
    {L"006f", 111},
};

const size_t kMirelProductIdCount = sizeof(MirelProductIdTable) / sizeof(MirelProductIdTable[0]);

// Returns -1 for null and for an ID that has no row. The comparison is case-sensitive and covers
// the whole string, so "000A" or "a" does not find the row "000a".
int FindMirelProductIdType(const wchar_t* productId)
{
    if (!productId)
        return -1;
    for (size_t i = 0; i < kMirelProductIdCount; ++i) {
        if (std::wcscmp(MirelProductIdTable[i].productId, productId) == 0)
            return MirelProductIdTable[i].cameraType;
    }
    return -1;
}
