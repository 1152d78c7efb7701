// The bit reversal against an independent reversal by the system's Python.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/models/usb2/Usb2RegisterWords.h"

namespace {

struct Field {
    uint32_t value;
    int width;
};

const Field kFields[] = {
    {0, 10},     {1, 10},       {6, 10},       {14, 10},         {511, 10},     {1023, 10},
    {0x2AA, 10}, {0x20C00, 18}, {0x3FFFF, 18}, {1, 18},          {0x12345, 18}, {0x80, 8},
    {0xF0, 8},   {1, 1},        {0x7FFF, 15},  {0xDEADBEEF, 32}, {0x1234, 6},  // bits above the width are dropped
};

// `python3 -c` reverses every field as a string of binary digits.
std::vector<uint32_t> PythonReversals()
{
    // The fields go out as a Python list in the order of kFields, and one number a line comes back
    // in that order. The mask is needed because the format pads to the width but does not cut:
    // 0x1234 in 6 bits is 110100, reversed 001011, which is 11.
    std::string list;
    for (const Field& f : kFields)
        list += "(" + std::to_string(f.value) + "," + std::to_string(f.width) + "),";
    const std::string command =
        "/usr/bin/python3 -c \"for v,w in [" + list + "]: print(int(format(v & ((1<<w)-1), '0%db' % w)[::-1], 2))\"";
    std::vector<uint32_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    unsigned long v = 0;
    while (std::fscanf(pipe, "%lu", &v) == 1)
        out.push_back(static_cast<uint32_t>(v));
    pclose(pipe);
    return out;
}

}  // namespace

TEST(Usb2BitReversal, AgreesWithPython)
{
    const std::vector<uint32_t> expected = PythonReversals();
    // A missing interpreter or a failed pipe gives too few numbers, so the test fails here instead
    // of passing on an empty loop.
    ASSERT_EQ(expected.size(), std::size(kFields));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(mirel::ReverseBits(kFields[i].value, kFields[i].width), expected[i])
            << kFields[i].value << " in " << kFields[i].width << " bits";
}
