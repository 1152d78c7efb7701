/*
 * Stands between the code under test and the real property set: each journalled setter builds a
 * text entry, appends it to one shared list and then answers ok or fail. The setters do not call
 * the base class, and few of them store what they were given. Getters overridden here answer from
 * public fields, so a test fills those fields and the set of refused names before it runs the
 * camera or dialog. Afterwards it compares the journal, whose order is the order of the calls.
 * Nothing here takes a lock, so calls and inspection must not overlap on different threads.
 */
#pragma once

// A device property set that journals every call a camera or a dialog makes
// on it, each entry the property's own name with its arguments
// ("SetGamma(160)", "SetColorGain(14,40)"). The test says which calls are
// refused (by name) and what the getters answer; what it does not answer
// falls to the property set's own records.

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/core/MirelDeviceProperty.h"

class JournalProperty : public CMirelDevicePropertyImpl {
public:
    static std::string Call(const char* name, int a) { return std::string(name) + "(" + std::to_string(a) + ")"; }
    static std::string Call(const char* name, int a, int b)
    {
        return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
    }

    // The entry goes in before the refusal is looked up, so a refused call is journalled too. The
    // lookup uses the bare name: refusing "SetGamma" refuses it for every argument.
    HRESULT Log(const std::string& entry, const char* name)
    {
        journal.push_back(entry);
        return refused.count(name) ? mirel::kFail : mirel::kOk;
    }
    // Getters built on this cannot be refused and leave no journal entry.
    static HRESULT Answer(int* out, int value)
    {
        *out = value;
        return mirel::kOk;
    }

// The stringized name serves as both entry text and refusal key, so the two cannot drift apart.
// The argument is not stored, so a getter inherited from the base does not see it.
#define JOURNAL_SET1(Name)                                                                                             \
    HRESULT Name(int a) override { return Log(Call(#Name, a), #Name); }
    JOURNAL_SET1(SetVerMirror)
    JOURNAL_SET1(SetHorMirror)
    JOURNAL_SET1(SetAutoWhiteBalance)
    JOURNAL_SET1(SetColorful)
    JOURNAL_SET1(SetColorCorrection)
    JOURNAL_SET1(SetSaturation)
    JOURNAL_SET1(SetBrightness)
    JOURNAL_SET1(SetContrast)
    JOURNAL_SET1(SetHue)
    JOURNAL_SET1(SetSharpness)
    JOURNAL_SET1(SetGamma)
    JOURNAL_SET1(SetShutter)
    JOURNAL_SET1(SetDigitalGlobalGain)
    JOURNAL_SET1(SetAGC)
    JOURNAL_SET1(SetAEC)
    JOURNAL_SET1(SetHalfClock)
    JOURNAL_SET1(SetTimeout)
    JOURNAL_SET1(SetBayerDecodingMethod)
    JOURNAL_SET1(SetDotFilterThreshold)
    JOURNAL_SET1(SetDotFilterEnabled)
    JOURNAL_SET1(SetSubSampleX)
    JOURNAL_SET1(SetSubSampleY)
    JOURNAL_SET1(SetSyncH)
    JOURNAL_SET1(SetSyncV)
    JOURNAL_SET1(SetTransBits)
    JOURNAL_SET1(SetTransMode)
#undef JOURNAL_SET1

    // The settings of the models with setup dialogs of their own.
    HRESULT SetDualOutput(int on) override { return Log(Call("SetDualOutput", on), "SetDualOutput"); }
    // The setter above leaves this field alone: reading back after a set gives what the test
    // placed there. The getters down to GetHighFrameRate follow the same rule.
    HRESULT GetDualOutput(int* on) override { return Answer(on, dual); }
    HRESULT SetVerticalBinning(int on) override { return Log(Call("SetVerticalBinning", on), "SetVerticalBinning"); }
    HRESULT GetVerticalBinning(int* on) override { return Answer(on, binning); }
    HRESULT SetAuxValue(int v) override { return Log(Call("SetAuxValue", v), "SetAuxValue"); }
    HRESULT GetAuxValue(int* v) override { return Answer(v, auxValue); }
    HRESULT SetAuxPair(int v, int which) override { return Log(Call("SetAuxPair", v, which), "SetAuxPair"); }
    // Any nonzero selector reads auxHigh, zero reads auxLow.
    HRESULT GetAuxPair(int* v, int which) override { return Answer(v, which ? auxHigh : auxLow); }
    HRESULT SetChannel(int v) override { return Log(Call("SetChannel", v), "SetChannel"); }
    HRESULT GetChannel(int* v) override { return Answer(v, channel); }
    HRESULT SetSamplingRate(int v) override { return Log(Call("SetSamplingRate", v), "SetSamplingRate"); }
    HRESULT GetSamplingRate(int* v) override { return Answer(v, sampling); }
    HRESULT SetHighFrameRate(int v) override { return Log(Call("SetHighFrameRate", v), "SetHighFrameRate"); }
    HRESULT GetHighFrameRate(int* v) override { return Answer(v, highRate); }

    HRESULT SetExtTrigger(int on) override
    {
        // Stored before the refusal is decided, so GetExtTrigger answers the new value even when
        // the call failed.
        extTrigger = on;
        return Log(Call("SetExtTrigger", on), "SetExtTrigger");
    }
    HRESULT GetExtTrigger(int* on) override { return Answer(on, extTrigger); }
    // A channel the test gave no gain cannot be read.
    HRESULT SetColorGain(int channel, int gain) override
    {
        return Log(Call("SetColorGain", channel, gain), "SetColorGain");
    }
    HRESULT GetColorGain(int channel, int* gain) override
    {
        // Uses find and not the index operator, which would add the channel with gain 0 and make
        // it readable. On failure the output stays untouched. SetColorGain does not fill this map.
        auto it = gains.find(channel);
        if (it == gains.end())
            return mirel::kFail;
        *gain = it->second;
        return mirel::kOk;
    }

    HRESULT SetRegister(int address, int value) override
    {
        return Log(Call("SetRegister", address, value), "SetRegister");
    }
    HRESULT SetRegisterB(int address, int value) override
    {
        return Log(Call("SetRegisterB", address, value), "SetRegisterB");
    }
    // The third argument (a width or a register section) after a slash.
    HRESULT SetRegisterEx(int address, int value, int extra) override
    {
        // Address 5, value 7 and extra 2 give "SetRegisterEx(5,7)/2".
        return Log(Call("SetRegisterEx", address, value) + "/" + std::to_string(extra), "SetRegisterEx");
    }
    // An address the test did not fill reads as 0. The value is written even when the call is
    // refused, so a caller must go by the result.
    HRESULT GetRegisterEx(int address, int* value, int) override
    {
        *value = registers[address];
        return refused.count("GetRegisterEx") ? mirel::kFail : mirel::kOk;
    }
    HRESULT SendCommand(int count, const unsigned char* bytes) override
    {
        // Bytes are written in decimal, each after a space: {1, 255} gives "SendCommand 1 255". A
        // count of 0 gives the bare name.
        std::string entry = "SendCommand";
        for (int i = 0; i < count; ++i)
            entry += " " + std::to_string(bytes[i]);
        return Log(entry, "SendCommand");
    }
    HRESULT SetFpgaRegister(int address, int value) override
    {
        // Kept even when refused, so a read-change-write sequence sees its own last value.
        fpga[address] = value;
        return Log(Call("SetFpgaRegister", address, value), "SetFpgaRegister");
    }
    HRESULT GetFpgaRegister(int address, int* value) override { return Answer(value, fpga[address]); }

    HRESULT SetROI(int x, int y, int w, int h) override
    {
        roi[0] = x;
        roi[1] = y;
        roi[2] = w;
        // Clearing the two low bits rounds down: 47 is kept as 44. The journal entry below still
        // shows 47, and it leaves out x and y.
        roi[3] = h & ~3;  // the device takes heights in steps of four
        return Log("SetROI(" + std::to_string(w) + "x" + std::to_string(h) + ")", "SetROI");
    }
    HRESULT GetROI(int* x, int* y, int* w, int* h) override
    {
        *x = roi[0];
        *y = roi[1];
        *w = roi[2];
        *h = roi[3];
        return mirel::kOk;
    }
    HRESULT GetFullROI(int* x, int* y, int* w, int* h) override
    {
        *x = 0;
        *y = 0;
        *w = 64;
        *h = 48;
        return mirel::kOk;
    }
    HRESULT GetSerialNum(char* text) override
    {
        // Copies exactly serial.size() bytes, so the caller's buffer must hold that many. The
        // default is five, the fifth being the zero that ends the literal.
        std::memcpy(text, serial.data(), serial.size());
        return mirel::kOk;
    }

    MirelSettingRecord& Rec(int id) { return m_records[id]; }
    void HoldTransMode(int mode) { m_transMode = mode; }

    std::vector<std::string> journal;
    std::set<std::string> refused;
    std::map<int, int> gains, registers, fpga;
    int roi[4] = {0, 0, 64, 48};
    int extTrigger = 0;
    int dual = 0, binning = 0, auxValue = 1, auxHigh = 0, auxLow = 0, channel = 0, sampling = 0, highRate = 0;
    // Written as it stands: no terminator unless the test puts one in.
    std::string serial = std::string("0000", 5);
};
