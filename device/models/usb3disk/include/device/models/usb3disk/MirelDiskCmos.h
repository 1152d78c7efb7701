/*
 * Declares CMOS camera devices, each with a nested CProperty that holds its settings and register
 * access. Two property branches grow from CDiskModelProperty: CDiskJournalProperty, configured by
 * a DiskJournalModel and able to check its writes against the sensor, and CDiskByteProperty, for
 * sensors whose registers travel as bytes. Callers reach the settings through GetProperty, which
 * hands out the device's own m_property. Macros generate the models that differ by constants or a
 * few members, while CMirelDevice3UQ044 is written out in full.
 */
#pragma once
// Disk-protocol CMOS models that confirm their register writes by reading
// them back and can keep a journal of every write to check later.

#include "MirelDiskModels.h"

struct DiskJournalModel {
    int width, height;
    int readDelayMs;  // between a read command and the status read
    int retryWaitMs;  // between a mismatch and the next write
    int mirrorRegister;
    int maxSubsampleDivider;  // 8 where subsample 3 is known, else 4
};

class CDiskJournalProperty : public CDiskModelProperty {
public:
    explicit CDiskJournalProperty(const DiskJournalModel& model);

    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int address, int* value) override;
    HRESULT SetROI(int x, int y, int w, int h) override;
    HRESULT GetROI(int* x, int* y, int* w, int* h) override;
    // Refuses every request without touching a register or a setting, whatever value is passed.
    HRESULT SetExtTrigger(int) override { return mirel::kFail; }
    HRESULT GetExtTrigger(int* on) override { return ClearedExtTrigger(on); }
    // Looked up by setting id through the shared Stored body, not by a register address as in
    // GetRegister.
    HRESULT GetDigitalGlobalGain(int* gain) override { return Stored(kSettingDigitalGlobalGain, gain); }
    HRESULT GetShutter(int* value) override { return Stored(kSettingShutter, value); }
    // Mirroring can change which colour the first pixel has, so the phase depends on the current
    // settings and cannot be one constant per sensor.
    int ComputeBayerMode() override;

    // Writes and reads back up to `tries` times; E_FAIL when the register
    // never holds the value.
    virtual HRESULT SetRegisterVerified(int address, int value, int tries);  // 161
    // Verification covers recorded writes only, so the journal has to be started before the writes
    // that VerifyRegisterJournal is meant to check.
    virtual HRESULT BeginRegisterJournal();                                  // 162
    // Reads every recorded register back and rewrites those that differ, up
    // to `tries` times each; E_FAIL when one never held its value.
    virtual HRESULT VerifyRegisterJournal(int tries);  // 163

    // Gives access to the live array, not a snapshot, so later recording shows through the
    // reference. Indexing is unchecked: keep the index below Count().
    const mireldisk::GrowArray& Journal() const { return m_journal; }

protected:
    // Mirror setter and getter on the model's read-mode register: bit 14
    // horizontal, bit 15 vertical.
    HRESULT SetMirrorBit(int id, int bit, int on, bool readErrorsCount);
    HRESULT GetMirrorBit(int id, int bit, int* on);
    // Reads the read-mode register; the models with a cache fall back on it.
    virtual HRESULT ReadMode(int* value) { return GetRegister(m_model.mirrorRegister, value); }
    // Does nothing here; CMirelDevice3UQ060 overrides it to keep the value in m_readMode. Both
    // mirror bits share one register, so changing one must preserve the rest of the word: starting
    // from 0x41, horizontal on gives 0x4041, and vertical added to that gives 0xC041.
    virtual void ModeWritten(int) {}

    DiskJournalModel m_model;
    // GrowArray deletes its copy operations, which makes every property class derived from this
    // one non-copyable too.
    mireldisk::GrowArray m_journal;
    int m_recording = 0;
};

// PROPERTY_BODY is pasted into CProperty, not into the device, and must be a single macro
// argument: a comma outside parentheses would split it. Each generated class still needs its
// constructors, destructor, PrepareCapture and ReadFrame defined elsewhere.
#define MIREL_DISK_JOURNAL_MODEL(Q, TYPE, MODEL_BYTE, FAMILY_BYTE, PROPERTY_BODY)                                      \
    class Q : public CDiskModelDevice {                                                                                \
    public:                                                                                                            \
        class CProperty : public CDiskJournalProperty {                                                                \
        public:                                                                                                        \
            CProperty();                                                                                               \
            PROPERTY_BODY                                                                                              \
        };                                                                                                             \
        MIREL_DISK_MODEL(Q, TYPE, MODEL_BYTE, FAMILY_BYTE)                                                             \
        int PrepareCapture() override;                                                                                 \
        int ReadFrame(void* raw) override;                                                                             \
                                                                                                                       \
    protected:                                                                                                         \
        CProperty m_property;                                                                                          \
    };

// Ends with its own semicolon, so a model can append further members straight after it. Every
// model that uses it has to define all seven functions itself.
#define MIREL_DISK_JOURNAL_SETTERS                                                                                     \
    HRESULT SetHorMirror(int on) override;                                                                             \
    HRESULT GetHorMirror(int* on) override;                                                                            \
    HRESULT SetVerMirror(int on) override;                                                                             \
    HRESULT GetVerMirror(int* on) override;                                                                            \
    HRESULT SetDigitalGlobalGain(int gain) override;                                                                   \
    HRESULT SetShutter(int value) override;                                                                            \
    int InitSensorRegisters() override;

// The two members are separate declarations because "int a, b;" would put a bare comma in the
// macro argument.
MIREL_DISK_JOURNAL_MODEL(CMirelDevice3UQ045, 45, 2, 0x50, MIREL_DISK_JOURNAL_SETTERS int m_chipVersion = 0x1800;
                         int m_chipRevision = 7;)
MIREL_DISK_JOURNAL_MODEL(CMirelDevice3UQ049, 49, 5, 0x70, MIREL_DISK_JOURNAL_SETTERS)
MIREL_DISK_JOURNAL_MODEL(
    CMirelDevice3UQ060, 60, 5, 0x40, MIREL_DISK_JOURNAL_SETTERS int m_readMode = 0x41;
    HRESULT ReadMode(int* value) override; void ModeWritten(int value) override { m_readMode = value; })

// CMOS models on the bus's byte form: each 16-bit sensor register travels
// as two byte registers.
class CDiskByteProperty : public CDiskModelProperty {
public:
    CDiskByteProperty(int width, int height, int gainMax, int gainDefault);
    // A constant 0 suits models without a trigger; CMirelDevice3UQ044, which can set one,
    // overrides this.
    HRESULT GetExtTrigger(int* on) override { return Report(on, 0); }
    HRESULT GetDigitalGlobalGain(int* gain) override { return Stored(kSettingDigitalGlobalGain, gain); }
    HRESULT GetShutter(int* value) override { return Stored(kSettingShutter, value); }
};

// The fixed 1360 x 1024 models: gain and exposure only.
class CDiskFixedByteProperty : public CDiskByteProperty {
public:
    // Only the exposure range varies by argument; the frame size and gain limits that the base
    // constructor requires have to be supplied here.
    CDiskFixedByteProperty(int shutterMin, int shutterMax);
    // The requested window is ignored; the full frame size is passed on whatever the arguments.
    HRESULT SetROI(int, int, int, int) override { return FixedROI(1360, 1024); }
    HRESULT GetROI(int* x, int* y, int* w, int* h) override { return RawROI(x, y, w, h); }
    HRESULT SetExtTrigger(int) override { return mirel::kFail; }
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int value) override;
};

// Adds no capture overrides, so these models run the PrepareCapture inherited from
// CDiskModelDevice and differ only in constructor, type number and id bytes.
#define MIREL_DISK_FIXED_BYTE_MODEL(Q, TYPE, MODEL_BYTE, FAMILY_BYTE)                                                  \
    class Q : public CDiskModelDevice {                                                                                \
    public:                                                                                                            \
        class CProperty : public CDiskFixedByteProperty {                                                              \
        public:                                                                                                        \
            CProperty();                                                                                               \
        };                                                                                                             \
        MIREL_DISK_MODEL(Q, TYPE, MODEL_BYTE, FAMILY_BYTE)                                                             \
                                                                                                                       \
    protected:                                                                                                         \
        CProperty m_property;                                                                                          \
    };

// Both bytes are needed to tell models apart: this one and CMirelDevice3UQ050 share model byte 2,
// while CMirelDevice3UQ044 and CMirelDevice3UQ049 share family byte 0x70.
MIREL_DISK_FIXED_BYTE_MODEL(CMirelDevice3UQ047, 47, 2, 0xC0)
MIREL_DISK_FIXED_BYTE_MODEL(CMirelDevice3UQ050, 50, 2, 0xE0)

// The byte-form model with a window, skipping, mirrors and trigger.
class CMirelDevice3UQ044 : public CDiskModelDevice {
public:
    class CProperty : public CDiskByteProperty {
    public:
        CProperty();
        // The id names the setting and the number names the register bit, so a setter and its
        // getter must pass the same pair: bit 14 is mask 0x4000, bit 15 is 0x8000.
        HRESULT SetHorMirror(int on) override { return SetMirrorBit(kSettingHorMirror, 14, on); }
        HRESULT GetHorMirror(int* on) override { return GetMirrorBit(kSettingHorMirror, 14, on); }
        HRESULT SetVerMirror(int on) override { return SetMirrorBit(kSettingVerMirror, 15, on); }
        HRESULT GetVerMirror(int* on) override { return GetMirrorBit(kSettingVerMirror, 15, on); }
        HRESULT SetROI(int x, int y, int w, int h) override;
        HRESULT GetROI(int* x, int* y, int* w, int* h) override;
        HRESULT SetExtTrigger(int on) override;
        HRESULT GetExtTrigger(int* on) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT GetDigitalGlobalGain(int* gain) override;
        HRESULT SetShutter(int value) override;
        // Replaces the base getter that answers through Stored, as the gain and trigger getters
        // above also replace theirs.
        HRESULT GetShutter(int* value) override;
        int InitSensorRegisters() override;

    private:
        // Separate from the helpers of the same name in CDiskJournalProperty: this class does not
        // derive from it and has no DiskJournalModel to name a mirror register.
        HRESULT SetMirrorBit(int id, int bit, int on);
        HRESULT GetMirrorBit(int id, int bit, int* on);
    };
    MIREL_DISK_MODEL(CMirelDevice3UQ044, 44, 2, 0x70)
    int PrepareCapture() override;

protected:
    // Lives inside the device, so a pointer from GetProperty is valid only as long as the device
    // and must not be deleted.
    CProperty m_property;
};
