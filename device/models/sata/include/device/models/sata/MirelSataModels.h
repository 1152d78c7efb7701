#pragma once
// The SATA grabber models: Q000 and Q039 tell the grabber their window and
// nothing else, Q002 and Q035 program the sensor behind the grabber, and
// Q039 takes its picture in tagged slices of a few lines, which it lays
// together into frames on a capture thread of its own while it writes a
// timing log.

#include <cstdint>
#include <memory>
#include <vector>

#include "device/core/MirelSata.h"
#include "SataSlices.h"

namespace mirelsata {

// Where Q039 writes its capture log; null restores "C:\q039.log".
void SetCaptureLogPath(const wchar_t* path);
const wchar_t* CaptureLogPath();

// How a message to the user is shown; null restores the message box.
// Returns the function that was in use.
using MessageFunction = void (*)(const wchar_t* text);
MessageFunction SetMessageFunction(MessageFunction function);
void ShowMessage(const wchar_t* text);

// The grabber property with sensor-register helpers and the raw window in
// view.
class CSataProperty : public CMirelDevicePropertyImplSATA {
public:
    const int* RawWindowValues() const { return m_rawWindow; }

protected:
    void SetRecord(int id, int minimum, int maximum, int def, int value, int supported);
    // Records 0-3: the origin up to `xMax`, `yMax`, sizes from `minimum` up
    // to `width` x `height`, starting at `defWidth` x `defHeight`.
    void SetWindowRecords(int xMax, int yMax, int minimum, int width, int height, int defWidth, int defHeight);
    // Ranges and defaults of gain and exposure; their values stay at the
    // presets, which the first start sends.
    void SetGainShutterRanges(int gainMin, int gainMax, int gainDef, int shutterMin, int shutterMax, int shutterDef);
    int Value(int id) const { return m_records[id].value; }
    // A 16-bit register through the command sector, then the settle time.
    int WriteWord(int address, int value);
    int ReadWord(int address, int* high, int* low);
};

// Q000 and Q039: a window the grabber is told, with its origin in the
// streaming command.
class CSataWindowAProperty : public CSataProperty {
public:
    CSataWindowAProperty();
    HRESULT SetROI(int x, int y, int w, int h) override;

protected:
    void FillStreamCommand(uint8_t* sector) override;
};

}  // namespace mirelsata

#define MIREL_SATA_MODEL_CLASS(Name, Type)                                                                             \
    class CMirelDeviceSata##Name : public CMirelDeviceImplSATA {                                                       \
    public:                                                                                                            \
        class CPropertyImpl;                                                                                           \
        CMirelDeviceSata##Name();                                                                                      \
        ~CMirelDeviceSata##Name() override;                                                                            \
        int GetCameraType() override { return Type; }                                                                  \
        CMirelDeviceProperty* GetProperty() override;                                                                  \
                                                                                                                       \
    private:                                                                                                           \
        std::unique_ptr<CPropertyImpl> m_property;                                                                     \
    };

// The models whose behaviour lies in their settings and in the sensor
// registers they program between frames.
MIREL_SATA_MODEL_CLASS(Q001, 1)
MIREL_SATA_MODEL_CLASS(Q003, 3)
MIREL_SATA_MODEL_CLASS(Q004, 4)
MIREL_SATA_MODEL_CLASS(Q005, 5)
MIREL_SATA_MODEL_CLASS(Q006, 6)
MIREL_SATA_MODEL_CLASS(Q007, 7)
MIREL_SATA_MODEL_CLASS(Q008, 8)

MIREL_SATA_MODEL_CLASS(Q000, 0)

class CMirelDeviceSataQ000::CPropertyImpl : public mirelsata::CSataWindowAProperty {};

MIREL_SATA_MODEL_CLASS(Q002, 2)

class CMirelDeviceSataQ002::CPropertyImpl : public mirelsata::CSataProperty {
public:
    CPropertyImpl();
    HRESULT SetROI(int x, int y, int w, int h) override;
    int ApplyRegion() override;
    int ApplySubSample() override;
    int ApplyGain() override;
    int ApplyShutter() override;
    int ApplyVerMirror() override;
    int ApplyHorMirror() override;

private:
    // Bit `bit` of register 32's high byte follows the switch.
    int ApplyMirrorBit(int bit, int on);
};

MIREL_SATA_MODEL_CLASS(Q035, 35)

class CMirelDeviceSataQ035::CPropertyImpl : public mirelsata::CSataProperty {
public:
    CPropertyImpl();
    HRESULT SetROI(int x, int y, int w, int h) override;
    HRESULT GetROI(int* x, int* y, int* w, int* h) override;
    int ApplyGain() override;
    int ApplyShutter() override;
    int ApplyVerMirror() override;
};

// Q039: Q000 whose grabber sends slices of the reading lines.
class CMirelDeviceSataQ039 : public CMirelDeviceImplSATA {
public:
    class CPropertyImpl : public mirelsata::CSataWindowAProperty {
    public:
        ~CPropertyImpl() override;
        HRESULT ApplyColorMatrix() override;
        void StopAcquisition() override;

        uint8_t* SliceBuffer() { return m_slice.empty() ? nullptr : m_slice.data(); }
        int SliceBytes() const { return m_sliceBytes; }
        bool LogOpen() const { return m_log != nullptr; }
        // One formatted line into the log while it is open.
        void Log(const char* format, ...);

    protected:
        void FillStreamCommand(uint8_t* sector) override;

    private:
        void OpenLog();
        void CloseLog();

        int m_sliceBytes = 0;
        std::vector<uint8_t> m_slice;
        void* m_log = nullptr;
        char m_line[260] = {};
    };

    CMirelDeviceSataQ039();
    ~CMirelDeviceSataQ039() override;
    int GetCameraType() override { return 39; }
    CMirelDeviceProperty* GetProperty() override;

    int PrepareCapture() override;
    int ReadFrame(void* raw) override;
    int ReadNextFrame(void* raw) override { return ReadFrame(raw); }
    int CaptureThreadProc() override;

    // The frame as laid together so far.
    const uint8_t* AssembledFrame() const { return m_rawBuffers[2]; }
    const mirelsata::CSliceAssembler& Assembler() const { return m_assembler; }
    // Set once the capture thread has left.
    bool CaptureEnded();

private:
    std::unique_ptr<CPropertyImpl> m_property;
    mirelsata::CSliceAssembler m_assembler;
};
