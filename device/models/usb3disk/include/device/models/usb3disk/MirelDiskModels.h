#pragma once
// Disk-protocol USB 3 camera models: what the family shares over the disk
// bus (word-form registers, the shared property bodies, the capture set-up
// that recomputes the Bayer phase) and the CCD and fixed-frame models.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "DiskFrameMath.h"
#include "device/core/MirelDiskUSB3.h"
#include "platform/drivers/sablon/disk/SablonSectorDevice.h"

// The property bodies the family's models share.
class CDiskModelProperty : public CMirelDevicePropertyImplUSB3 {
public:
    int InitSensorRegisters() override { return 1; }

    // The word form: 16-bit address and value in one exchange of two sectors.
    HRESULT WordSetRegister(int address, int value);
    // A word-form read, answered in status bytes 258-259 after `delayMs`.
    HRESULT WordGetRegister(int address, int* value, int delayMs);

protected:
    void SetRecord(int id, int minimum, int maximum, int def, int value, int supported);
    // Records 0-3 for a full frame of `width` x `height`.
    void SetFrameRecords(int width, int height);
    void SetUnsupported(std::initializer_list<int> ids);
    int Clamp(int id, int value) const;

    // Shared bodies.
    HRESULT FixedROI(int width, int height);
    HRESULT RawROI(int* x, int* y, int* w, int* h);
    HRESULT ClearedExtTrigger(int* on);
    static HRESULT AbsentMirror(int* on);
    HRESULT Stored(int id, int* value);
};

// The word form for SetRegister, optionally keeping what was written in a
// table of 1024 values.
class CDiskWordProperty : public CDiskModelProperty {
public:
    explicit CDiskWordProperty(bool shadowed = false);
    HRESULT SetRegister(int address, int value) override;
    int Shadow(int address) const { return m_shadow.empty() ? 0 : m_shadow[address]; }

private:
    std::vector<int> m_shadow;
};

// The family's device part: the shared capture set-up and the release of
// the model's own buffers.
class CDiskModelDevice : public CMirelDeviceImplUSB3 {
public:
    int PrepareCapture() override;
    // Frame bytes the bus reads each time, set by the capture set-up.
    size_t FrameBytes() const { return m_frameBytes; }

protected:
    CDiskModelProperty* DiskProperty() { return static_cast<CDiskModelProperty*>(PropertyImpl()); }
    // The frame that halves are gathered into: the bus's third buffer.
    uint8_t* AssemblyBuffer() { return m_rawBuffers[2]; }
};

// A frame sent in two halves, each one frame-area read: the half buffer
// lives from the capture set-up to the end of capture.
class CDiskHalfFrameReader {
public:
    void Prepare(int width, int height);
    void Release();
    bool Prepared() const { return !m_half.empty(); }
    // While a stop waits for the capture thread, the end of capture must
    // not take the buffer that thread may still be reading into.
    bool m_stopping = false;
    size_t HalfBytes() const { return m_half.size(); }
    // Reads one half through `drive` into `assembly`; true when it completes
    // the frame, which is then copied into `raw`. `complete` tells from the
    // tag whether it does.
    template <class Complete>
    bool Read(sablon::CSectorDevice* drive, uint8_t* status, uint8_t* assembly, size_t assemblyBytes, uint8_t* raw,
              Complete complete);

private:
    std::vector<uint8_t> m_half;
    size_t m_halfPixels = 0;
};

template <class Complete>
bool CDiskHalfFrameReader::Read(sablon::CSectorDevice* drive, uint8_t* status, uint8_t* assembly, size_t assemblyBytes,
                                uint8_t* raw, Complete complete)
{
    if (!drive || m_half.empty() || !assembly || !raw || 2 * m_halfPixels > assemblyBytes)
        return false;
    if (!sablon::ReadSectorsAt(drive, mireldisk::kStatusOffset, status, sablon::kSectorBytes) || status[256] != 1)
        return false;
    if (!sablon::ReadSectorsAt(drive, mireldisk::kFrameOffset, m_half.data(), static_cast<uint32_t>(m_half.size())))
        return false;
    const uint8_t tag = m_half[0];
    switch (mireldisk::HalfOfTag(tag)) {
    case mireldisk::kHalfFirst: std::memcpy(assembly, m_half.data(), m_halfPixels); break;
    case mireldisk::kHalfSecond: std::memcpy(assembly + m_halfPixels, m_half.data(), m_halfPixels); break;
    default: break;
    }
    if (!complete(tag))
        return false;
    std::memcpy(raw, assembly, 2 * m_halfPixels);
    return true;
}

#define MIREL_DISK_MODEL(Q, TYPE, MODEL_BYTE, FAMILY_BYTE)                                                             \
    Q();                                                                                                               \
    ~Q() override;                                                                                                     \
    int GetCameraType() override { return TYPE; }                                                                      \
    CMirelDeviceProperty* GetProperty() override { return &m_property; }                                               \
    void GetDiskModelId(uint8_t* modelByte, uint8_t* familyByte) override                                              \
    {                                                                                                                  \
        *modelByte = MODEL_BYTE;                                                                                       \
        *familyByte = FAMILY_BYTE;                                                                                     \
    }

// CCD models: the FPGA's readout switches (vertical binning, dual output),
// exposure in lines, gain and, on two models, the trigger.
struct DiskCcdGeometry {
    int width, height, binnedHeight;
    int shutterMin, shutterMax, shutterMaxBinned;
    int constructorShutterMin, constructorShutterMax;
    bool trigger;
};

class CDiskCcdProperty : public CDiskWordProperty {
public:
    explicit CDiskCcdProperty(const DiskCcdGeometry& geometry);

    HRESULT SetHorMirror(int) override { return mirel::kNotImpl; }
    HRESULT GetHorMirror(int* on) override { return AbsentMirror(on); }
    HRESULT SetVerMirror(int) override { return mirel::kNotImpl; }
    HRESULT GetVerMirror(int*) override { return mirel::kNotImpl; }
    HRESULT SetROI(int x, int y, int w, int h) override;
    HRESULT GetROI(int* x, int* y, int* w, int* h) override { return RawROI(x, y, w, h); }
    HRESULT SetExtTrigger(int on) override;
    HRESULT GetExtTrigger(int* on) override;
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT GetDigitalGlobalGain(int* gain) override { return Stored(kSettingDigitalGlobalGain, gain); }
    HRESULT SetShutter(int value) override;
    HRESULT GetShutter(int* value) override { return Stored(kSettingShutter, value); }
    HRESULT SetVerticalBinning(int on) override;
    HRESULT GetVerticalBinning(int* on) override { return Report(on, m_binning); }
    HRESULT SetDualOutput(int on) override;
    HRESULT GetDualOutput(int* on) override { return Report(on, m_dual); }
    int InitSensorRegisters() override;

    // Takes the switches asked for into the geometry (always, when
    // `applySwitches`; the setters defer while the camera captures), sets
    // the exposure range for the binning state and keeps the exposure at
    // its relative place in it.
    void UpdateModeGeometry(bool applySwitches);

    int OutputWidth() const { return m_outputWidth; }
    int FrameWidth() const { return m_frameWidth; }
    int FrameHeight() const { return m_frameHeight; }
    bool Binning() const { return m_activeBinning != 0; }
    bool Dual() const { return m_activeDual != 0; }
    bool ReprogramMark() const { return m_reprogram != 0; }
    void ClearReprogramMark() { m_reprogram = 0; }

private:
    bool Capturing() const;

    DiskCcdGeometry m_geometry;
    int m_binning = 0, m_dual = 0;              // as asked for
    int m_activeBinning = 0, m_activeDual = 0;  // as the geometry has them
    int m_outputWidth = 0, m_frameWidth = 0, m_frameHeight = 0;
    int m_reprogram = 1;
};

class CDiskCcdDevice : public CDiskModelDevice {
public:
    CDiskCcdDevice(int width, int height);
    int PrepareCapture() override;
    void PreprocessFrame(void* raw) override;

    // The geometry the last capture set-up read out with.
    struct Prepared {
        bool dual = false;
        int outputWidth = 0, frameWidth = 0, frameHeight = 0;
    };
    const Prepared& PreparedGeometry() const { return m_prepared; }

protected:
    CDiskCcdProperty* CcdProperty() { return static_cast<CDiskCcdProperty*>(PropertyImpl()); }
    // Q075 sends unbinned frames in halves; the others never.
    virtual void PrepareHalves(int /*width*/, int /*height*/) {}

    std::vector<uint8_t> m_reassembly;
    uint8_t* m_left = nullptr;
    uint8_t* m_right = nullptr;
    Prepared m_prepared;
};

#define MIREL_DISK_CCD_MODEL(Q, TYPE, MODEL_BYTE, FAMILY_BYTE)                                                         \
    class Q : public CDiskCcdDevice {                                                                                  \
    public:                                                                                                            \
        class CProperty : public CDiskCcdProperty {                                                                    \
        public:                                                                                                        \
            CProperty();                                                                                               \
        };                                                                                                             \
        MIREL_DISK_MODEL(Q, TYPE, MODEL_BYTE, FAMILY_BYTE)                                                             \
                                                                                                                       \
    protected:                                                                                                         \
        CProperty m_property;                                                                                          \
    };

MIREL_DISK_CCD_MODEL(CMirelDevice3UQ076, 76, 6, 0xD0)
MIREL_DISK_CCD_MODEL(CMirelDevice3UQ078, 78, 6, 0xE0)
MIREL_DISK_CCD_MODEL(CMirelDevice3UQ079, 79, 6, 0xF0)
MIREL_DISK_CCD_MODEL(CMirelDevice3UQ080, 80, 7, 0x90)
MIREL_DISK_CCD_MODEL(CMirelDevice3UQ081, 81, 7, 0x00)
MIREL_DISK_CCD_MODEL(CMirelDevice3UQ083, 83, 7, 0x30)

// The largest CCD sends its unbinned frames in two tagged halves.
class CMirelDevice3UQ075 : public CDiskCcdDevice {
public:
    class CProperty : public CDiskCcdProperty {
    public:
        CProperty();
    };
    MIREL_DISK_MODEL(CMirelDevice3UQ075, 75, 6, 0xC0)

    int Stop() override;
    int EndCapture() override;
    int ReadFrame(void* raw) override;
    bool HalfBufferHeld() const { return m_halves.Prepared(); }

protected:
    void PrepareHalves(int width, int height) override;

    CDiskHalfFrameReader m_halves;
    mireldisk::CHalfFramePair m_tags;
    CProperty m_property;
};

// Fixed-frame models: gain in register 4, exposure in register 0x9A, the
// whole sensor always read out.
struct DiskFixedFrame {
    int width, height;
    int shutterMin, shutterMax;
    int gainMax, gainDefault;
    bool shadowed;
    // How the mirror getters answer: 0 with E_NOTIMPL for the horizontal and
    // E_NOTIMPL alone for the vertical, 0 with E_NOTIMPL for both, 0 with
    // S_OK for both, or the generic records.
    enum Mirrors { kHorizontalAbsent, kBothAbsent, kBothZero, kGeneric } mirrors;
    bool failingTrigger;
};

class CDiskFixedFrameProperty : public CDiskWordProperty {
public:
    explicit CDiskFixedFrameProperty(const DiskFixedFrame& model);

    HRESULT SetHorMirror(int on) override;
    HRESULT GetHorMirror(int* on) override;
    HRESULT SetVerMirror(int on) override;
    HRESULT GetVerMirror(int* on) override;
    HRESULT SetROI(int, int, int, int) override { return FixedROI(m_model.width, m_model.height); }
    HRESULT GetROI(int* x, int* y, int* w, int* h) override { return RawROI(x, y, w, h); }
    HRESULT SetExtTrigger(int) override { return m_model.failingTrigger ? mirel::kFail : mirel::kNotImpl; }
    HRESULT GetExtTrigger(int* on) override { return ClearedExtTrigger(on); }
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT GetDigitalGlobalGain(int* gain) override { return Stored(kSettingDigitalGlobalGain, gain); }
    HRESULT SetShutter(int value) override;
    HRESULT GetShutter(int* value) override { return Stored(kSettingShutter, value); }

protected:
    DiskFixedFrame m_model;
};

#define MIREL_DISK_FIXED_MODEL(Q, TYPE, MODEL_BYTE, FAMILY_BYTE, BASE)                                                 \
    class Q : public BASE {                                                                                            \
    public:                                                                                                            \
        class CProperty : public CDiskFixedFrameProperty {                                                             \
        public:                                                                                                        \
            CProperty();                                                                                               \
        };                                                                                                             \
        MIREL_DISK_MODEL(Q, TYPE, MODEL_BYTE, FAMILY_BYTE)                                                             \
                                                                                                                       \
    protected:                                                                                                         \
        CProperty m_property;                                                                                          \
    };

MIREL_DISK_FIXED_MODEL(CMirelDevice3UQ052, 52, 6, 0x30, CDiskModelDevice)
MIREL_DISK_FIXED_MODEL(CMirelDevice3UQ053, 53, 3, 0x00, CDiskModelDevice)
MIREL_DISK_FIXED_MODEL(CMirelDevice3UQ062, 62, 6, 0x90, CDiskModelDevice)

// Four outputs, one from each corner: the frame is put back together.
class CDiskQuadrantDevice : public CDiskModelDevice {
public:
    CDiskQuadrantDevice(int width, int height);
    void PreprocessFrame(void* raw) override;

protected:
    int m_width, m_height;
    std::vector<uint8_t> m_reassembly;
};

MIREL_DISK_FIXED_MODEL(CMirelDevice3UQ058, 58, 6, 0x60, CDiskQuadrantDevice)

// Quadrants again, each frame sent in two halves numbered by a counter.
class CMirelDevice3UQ054 : public CDiskQuadrantDevice {
public:
    class CProperty : public CDiskFixedFrameProperty {
    public:
        CProperty();
    };
    MIREL_DISK_MODEL(CMirelDevice3UQ054, 54, 6, 0x40)

    int PrepareCapture() override;
    int Stop() override;
    int EndCapture() override;
    int ReadFrame(void* raw) override;
    bool HalfBufferHeld() const { return m_halves.Prepared(); }

protected:
    CDiskHalfFrameReader m_halves;
    mireldisk::CCountedHalves m_counter;
    CProperty m_property;
};

// A short sensor sent in 672-byte lines, whose exposure and gain settle only
// when sent again with the first frames after each start.
class CMirelDevice3UQ055 : public CDiskModelDevice {
public:
    class CProperty : public CDiskFixedFrameProperty {
    public:
        CProperty();
        HRESULT ApplyColorMatrix() override;
        int m_resendShutter = 0;
        int m_resendGain = 0;
    };
    MIREL_DISK_MODEL(CMirelDevice3UQ055, 55, 6, 0x50)

    enum { kLineBytes = 672 };
    int PrepareCapture() override;
    void PreprocessFrame(void* raw) override;

protected:
    int m_frameCounter = 0;
    CProperty m_property;
};
