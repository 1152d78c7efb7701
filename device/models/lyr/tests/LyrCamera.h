#pragma once
// A LYR model on its simulated camera, with the journal read back in the
// forms the models write: sensor words with 16-bit or 8-bit addresses,
// Q068's byte registers and FPGA registers.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "device/core/MirelClock.h"
#include "device/models/factory/MirelFactory.h"
#include "device/core/MirelModels.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "device/core/tests/UsbTestModels.h"

namespace lyrtest {

using Bytes = std::vector<uint8_t>;
using Write = std::pair<int, int>;
using Writes = std::vector<Write>;

template <class Model>
struct LyrCamera {
    mirel::CPauseRecorder pauses;
    CSimSablonDriver driver;
    Model device;
    CSimUsbCamera& camera;
    typename Model::CPropertyImpl& property;
    CMirelDeviceProperty* p;

    LyrCamera()
        : camera(driver.AddUsbModel(device.GetCameraType(), 0)), property(device.m_property), p(device.GetProperty())
    {}
    bool Open() { return device.OpenCamera(0) == 1; }
    void Clear()
    {
        camera.ClearLog();
        pauses.Clear();
    }
    // Command 4 as 16-bit address and value, as 8-bit address and 16-bit
    // value, or as Q068's {4, 2, address, value}.
    Writes Wide()
    {
        return Decode(4, [](const Bytes& c) { return Write(c[1] << 8 | c[2], c[3] << 8 | c[4]); });
    }
    Writes Narrow()
    {
        return Decode(4, [](const Bytes& c) { return Write(c[1], c[2] << 8 | c[3]); });
    }
    Writes Bytewise()
    {
        return Decode(4, [](const Bytes& c) { return Write(c[2], c[3]); });
    }
    Writes Fpga()
    {
        return Decode(37, [](const Bytes& c) { return Write(c[1], c[2]); });
    }
    int WideRegister(int address)
    {
        auto lock = camera.Lock();
        return camera.wideRegisters[address];
    }
    void SetWideRegister(int address, int value)
    {
        auto lock = camera.Lock();
        camera.wideRegisters[address] = static_cast<uint16_t>(value);
    }
    int Sensor(int address)
    {
        auto lock = camera.Lock();
        return camera.sensor[address];
    }
    void SetSensor(int address, int value)
    {
        auto lock = camera.Lock();
        camera.sensor[address] = static_cast<uint16_t>(value);
    }
    std::vector<uint8_t> PlayRaw(int transMode = 0)
    {
        EXPECT_EQ(p->SetOutputFormat(0), mirel::kOk);
        EXPECT_EQ(p->SetTransMode(transMode), mirel::kOk);
        return PlayAndTake(device);
    }

private:
    template <class F>
    Writes Decode(int command, F decode)
    {
        Writes out;
        for (const Bytes& c : camera.Commands())
            if (c[0] == command)
                out.push_back(decode(c));
        return out;
    }
};

// The writes to the given registers only, in order.
inline Writes Only(const Writes& all, std::initializer_list<int> registers)
{
    Writes out;
    for (const Write& w : all)
        for (int r : registers)
            if (w.first == r)
                out.push_back(w);
    return out;
}

// The phase the xor rules give from `base`: an odd first row, or a
// vertical mirror of an even height, flips the row phase; a horizontal
// mirror of an even width, or (with `oddColumns`) an odd first column,
// flips the column phase.
inline int XorPhase(int base, int x, int y, int w, int h, int hor, int ver, bool oddColumns)
{
    int phase = base;
    if (y & 1)
        phase ^= 1;
    if (ver && h % 2 == 0)
        phase ^= 1;
    if (hor && w % 2 == 0)
        phase ^= 2;
    if (oddColumns && (x & 1))
        phase ^= 2;
    return phase;
}

// Every window parity and mirror combination on an opened model: the
// phase follows the xor rules, and the phase the image was given with the
// last mirror change is the one computed.
template <class Model>
void CheckBayerPhases(int base, bool oddColumns, bool horSettable = true)
{
    LyrCamera<Model> f;
    ASSERT_TRUE(f.Open());
    for (int bits = 0; bits < 64; ++bits) {
        const int x = bits & 1, y = bits >> 1 & 1, w = 200 + (bits >> 2 & 1), h = 100 + (bits >> 3 & 1);
        const int hor = bits >> 4 & 1, ver = bits >> 5 & 1;
        ASSERT_EQ(f.p->SetROI(x, y, w, h), mirel::kOk);
        ASSERT_EQ(f.p->SetHorMirror(hor), mirel::kOk);
        ASSERT_EQ(f.p->SetVerMirror(1 - ver), mirel::kOk);
        ASSERT_EQ(f.p->SetVerMirror(ver), mirel::kOk);
        const int expected = XorPhase(base, x, y, w, h, horSettable ? hor : 0, ver, oddColumns);
        EXPECT_EQ(f.property.ComputeBayerMode(), expected) << x << y << w << h << hor << ver;
        int mode = -1;
        EXPECT_EQ(f.p->GetBayerMode(&mode), mirel::kOk);
        EXPECT_EQ(mode, expected) << x << y << w << h << hor << ver;
    }
}

}  // namespace lyrtest
