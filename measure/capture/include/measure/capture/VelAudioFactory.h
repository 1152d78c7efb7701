#pragma once
// The audio capture devices of the system with their input lines: the
// current device and line are the sound source of recordings and are
// remembered in the configuration ("AudioDevice", "AudioInput").
#include <windows.h>

#include <dshow.h>

#include "VelCamera.h"

class CAudioInput {
public:
    // Takes a reference to the pin and to its mixer control (may be null).
    CAudioInput(const wchar_t* name, int index, IPin* pin, IAMAudioInputMixer* mixer);
    virtual ~CAudioInput();
    CAudioInput(const CAudioInput&) = delete;
    CAudioInput& operator=(const CAudioInput&) = delete;

    // The mix level, read from the mixer control when there is one.
    double GetVolume();
    void SetVolume(double level);
    // Lets go of the pin and its mixer control.
    void ReleaseInterfaces();

    wchar_t* m_pszName = nullptr;
    int32_t m_nIndex = 0;
    IPin* m_pPin = nullptr;
    IAMAudioInputMixer* m_pMixer = nullptr;
    double m_dVolume = 1.0;
};

class CAudioDevice {
public:
    // Takes a reference to the capture filter.
    CAudioDevice(const wchar_t* name, IBaseFilter* filter);
    virtual ~CAudioDevice();
    CAudioDevice(const CAudioDevice&) = delete;
    CAudioDevice& operator=(const CAudioDevice&) = delete;

    // One line per input pin; the first whose name contains `preferred`
    // (ignoring case) becomes current, else the first line.
    void EnumerateInputs(const wchar_t* preferred);
    void Clear();
    void SelectInput(CAudioInput* line);
    CAudioInput* GetCurrentInput() const;
    int GetInputCount() const { return m_inputs.m_nCount; }
    CAudioInput* GetInput(int index) const
    {
        return index >= 0 && index < m_inputs.m_nCount ? m_inputs.m_pData[index] : nullptr;
    }

    IBaseFilter* m_pFilter = nullptr;
    wchar_t* m_pszName = nullptr;
    GrowArray<CAudioInput*> m_inputs;
    int32_t m_nCurrentInput = -1;
};

class CVelAudioFactory;
// The program's one audio factory, set by its constructor.
extern CVelAudioFactory* g_pAudioFactory;

class CVelAudioFactory {
public:
    CVelAudioFactory();
    virtual ~CVelAudioFactory();
    CVelAudioFactory(const CVelAudioFactory&) = delete;
    CVelAudioFactory& operator=(const CVelAudioFactory&) = delete;

    void Clear();
    // Rebuilds the list from the system's audio capture devices; the count.
    int Enumerate();
    void SelectDevice(int index);
    // The name of the first source line of `componentType` (4106 also needs
    // two channels) on a wave-in destination of the mixer named like the
    // device; 1 when found. `result` holds MIXER_LONG_NAME_CHARS characters.
    static int FindMixerLineName(const wchar_t* deviceName, DWORD componentType, wchar_t* result);

    int GetDeviceCount() const { return m_devices.m_nCount; }
    CAudioDevice* GetDevice(int index) const
    {
        return index >= 0 && index < m_devices.m_nCount ? m_devices.m_pData[index] : nullptr;
    }
    // The current device, or null.
    CAudioDevice* GetCurrentDevice() const { return GetDevice(m_nCurrent); }

    GrowArray<CAudioDevice*> m_devices;
    int32_t m_nCurrent = -1;
};
