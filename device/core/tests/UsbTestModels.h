#pragma once
// Model classes of the kind the per-model drivers supply, for the USB buses
// under test: a driver name, a frame description and a sensor set-up that
// can fail or throw on demand.

#include <atomic>
#include <stdexcept>

#include "MirelDeviceUSB.h"

// What every test model's property adds to its bus property.
template <class Bus>
class CTestModelProperty : public Bus {
public:
    CTestModelProperty() { Rec(kSettingHalfClock) = {0, 5, 0, 0, 1, 0}; }

    int InitSensorRegisters() override
    {
        ++inits;
        if (throwOnInit)
            throw std::runtime_error("sensor set-up failed");
        if (failInit)
            return 0;
        return this->SetRegister(0x20, 0x0102) == mirel::kOk ? 1 : 0;
    }
    MirelSettingRecord& Rec(int id) { return this->m_records[id]; }
    void SetRegion(int w, int h)
    {
        Rec(kSettingRegionWidth).maximum = Rec(kSettingRegionWidth).value = w;
        Rec(kSettingRegionHeight).maximum = Rec(kSettingRegionHeight).value = h;
    }

    std::atomic<int> inits{0};
    bool throwOnInit = false;
    bool failInit = false;
};

// A USB 2 (or LYR) model: `offsetLines` lines of header precede the picture
// in every raw frame.
template <class Bus, class Property, int Type>
class CTestUsbModel : public Bus {
public:
    static constexpr int kType = Type;
    static constexpr const wchar_t* kDriver = L"SablonTest";

    CTestUsbModel(int width, int height, int offsetLines = 0)
    {
        this->m_pixelCount = width * (height + offsetLines);
        this->m_headerOffset = width * offsetLines;
        this->m_rawLineWidth = width;
        this->m_imageWidth = width;
        this->m_imageHeight = height;
        m_property.SetRegion(width, height);
    }
    ~CTestUsbModel() override
    {
        this->Stop();
        this->CloseDevice();
    }

    int GetCameraType() override { return Type; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return kDriver; }

    Property m_property;
};

class CTestUsbDevice : public CTestUsbModel<CMirelDeviceImplUSB, CTestModelProperty<CMirelDevicePropertyImplUSB>, 9> {
public:
    using CTestUsbModel::CTestUsbModel;
    void SetByteStream(bool on) { m_byteStream = on ? 1 : 0; }
};

using CTestLyrDevice = CTestUsbModel<CMirelDeviceImplLYR, CTestModelProperty<CMirelDevicePropertyImplLYR>, 68>;
