// Helpers of the simulated-device tests: the server loaded and
// registered, the control key, the device enumerator, and a renderer that
// accepts RGB32 only and reads each frame's counter.
#pragma once

#include <streams.h>

#include <string>
#include <vector>

#include "platform/dshow/tests/dshow_test_util_win.h"

// Registers the server in the test's prefix (what regsvr32 does) once
// per test program; the same again after the control key has changed.
HRESULT RegisterSimCap();
HRESULT UnregisterSimCap();

// Sets values under the control key for the length of a test and removes
// the whole key afterwards.
class ControlKey {
public:
    ControlKey();
    ~ControlKey();
    ControlKey(const ControlKey&) = delete;
    ControlKey& operator=(const ControlKey&) = delete;
    void SetDword(const std::wstring& device, const wchar_t* name, DWORD value);
    void SetText(const std::wstring& device, const wchar_t* name, const std::wstring& value);
};

struct EnumeratedDevice {
    std::wstring friendly_name;
    std::wstring device_path;
};

// Every device of the category, in enumeration order.
std::vector<EnumeratedDevice> EnumerateCategory(REFCLSID category);
// Binds the device of that friendly name through its moniker.
HRESULT BindDevice(REFCLSID category, const std::wstring& name, IBaseFilter** filter);

// {3C6A1E0B-5F2D-4A87-9B31-7D0E4C2A9F58}
DEFINE_GUID(CLSID_CounterRenderer, 0x3c6a1e0b, 0x5f2d, 0x4a87, 0x9b, 0x31, 0x7d, 0x0e, 0x4c, 0x2a, 0x9f, 0x58);

class CCounterRenderer : public CBaseRenderer {
public:
    struct Frame {
        uint32_t counter;
        int width, height;
        REFERENCE_TIME start;  // -1 without a time
    };

    explicit CCounterRenderer(HRESULT* phr);
    ~CCounterRenderer() override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pMediaSample) override;

    std::vector<Frame> Frames();
    // Waits until `count` frames arrived; the wait only guards against a hang.
    bool WaitForFrames(size_t count);

private:
    CCritSec m_ListLock;
    std::vector<Frame> m_Frames;
    HANDLE m_evFrame;
};
