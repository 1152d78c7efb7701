#pragma once
// Q042: a USB 2 converter that digitises analog video through a video
// decoder of 8-bit registers. The frame geometry follows the detected
// standard, the sampling option and the high-frame-rate switch; picture
// settings live in the decoder.

#include "device/core/MirelDeviceUSB.h"

class CMirelDeviceUSBQ042 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CMirelDevicePropertyImplUSB {
    public:
        static constexpr int kRegisterCount = 256;

        CPropertyImpl();
        HRESULT SetTransMode(int mode) override;
        HRESULT SetROI(int x, int y, int w, int h) override;
        HRESULT GetROI(int* x, int* y, int* w, int* h) override;
        HRESULT SetRegister(int address, int value) override;
        HRESULT GetRegister(int address, int* value) override;
        HRESULT SetColorful(int on) override;
        HRESULT SetSaturation(int value) override { return SetPicture(kRegSaturation, kSettingSaturation, value); }
        HRESULT GetSaturation(int* value) override { return GetPicture(kRegSaturation, kSettingSaturation, value); }
        HRESULT SetBrightness(int value) override { return SetPicture(kRegBrightness, kSettingBrightness, value); }
        HRESULT GetBrightness(int* value) override { return GetPicture(kRegBrightness, kSettingBrightness, value); }
        HRESULT SetContrast(int value) override { return SetPicture(kRegContrast, kSettingContrast, value); }
        HRESULT GetContrast(int* value) override { return GetPicture(kRegContrast, kSettingContrast, value); }
        HRESULT SetHue(int value) override { return SetPicture(kRegHue, kSettingHue, value); }
        HRESULT GetHue(int* value) override { return GetPicture(kRegHue, kSettingHue, value); }
        HRESULT GetIO(int* value) override;
        HRESULT SetSamplingRate(int option) override;
        HRESULT GetSamplingRate(int* option) override;
        HRESULT SetHighFrameRate(int on) override;
        HRESULT GetHighFrameRate(int* on) override;
        HRESULT SetChannel(int channel) override;
        HRESULT GetChannel(int* channel) override;
        int InitSensorRegisters() override;

        // 0 NTSC-like, 1 PAL-like, 2 and 3 the other two the decoder reports.
        int DetectVideoStandard();
        // The timing row (lead-in, active width, line length, lines before
        // the field, active lines a field, lines a field) for the decoder's
        // current signal and the switches.
        const int* TimingRow();
        void SetMonoOffset(int offset) { m_monoOffset = offset; }
        void SetFieldDistance(int distance) { m_pixelPacking = distance; }
        void SetFrameRecords(int width, int height) { StoreWindow(0, 0, width, height); }

    private:
        static constexpr int kRegBrightness = 9;
        static constexpr int kRegSaturation = 10;
        static constexpr int kRegHue = 11;
        static constexpr int kRegContrast = 12;

        HRESULT SetPicture(int reg, int id, int value);
        HRESULT GetPicture(int reg, int id, int* value);

        int m_registerCount = kRegisterCount;
        int m_highFrameRate = 0;
        int m_monoOffset = 0;
    };

    CMirelDeviceUSBQ042() { m_byteStream = 1; }
    ~CMirelDeviceUSBQ042() override;

    int GetCameraType() override { return 42; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"Q042"; }
    int PrepareCapture() override;
    void SetFirstPixel(int offset) { m_headerOffset = offset; }
    int FirstPixel() const { return m_headerOffset; }

protected:
    CPropertyImpl m_property;
};
