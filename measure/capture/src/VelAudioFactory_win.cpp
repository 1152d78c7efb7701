#include "measure/capture/VelAudioFactory.h"

#include <mmsystem.h>

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "platform/drivers/capture/AudioMixerApi.h"
#include "measure/settings/Configuration.h"

CVelAudioFactory* g_pAudioFactory = nullptr;

namespace {

wchar_t* CopyOrEmpty(const wchar_t* text)
{
    const wchar_t* source = text != nullptr ? text : L"";
    const size_t length = std::wcslen(source);
    auto* copy = new wchar_t[length + 1];
    std::memcpy(copy, source, (length + 1) * sizeof(wchar_t));
    return copy;
}

std::wstring Lower(const wchar_t* text)
{
    std::wstring copy(text != nullptr ? text : L"");
    for (wchar_t& c : copy)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return copy;
}

template <class T>
void SafeRelease(T** pointer)
{
    if (*pointer != nullptr) {
        (*pointer)->Release();
        *pointer = nullptr;
    }
}

template <class T>
bool Append(GrowArray<T*>* array, T* item)
{
    const int32_t at = array->m_nCount;
    if (!array->SetSize(at + 1))
        return false;
    array->m_pData[at] = item;
    return true;
}

}  // namespace

// ---- one input line ----

CAudioInput::CAudioInput(const wchar_t* name, int index, IPin* pin, IAMAudioInputMixer* mixer)
    : m_pszName(CopyOrEmpty(name)), m_nIndex(index), m_pPin(pin), m_pMixer(mixer)
{
    if (m_pPin != nullptr)
        m_pPin->AddRef();
    if (m_pMixer != nullptr)
        m_pMixer->AddRef();
}

CAudioInput::~CAudioInput()
{
    ReleaseInterfaces();
    delete[] m_pszName;
}

void CAudioInput::ReleaseInterfaces()
{
    SafeRelease(&m_pMixer);
    SafeRelease(&m_pPin);
}

double CAudioInput::GetVolume()
{
    if (m_pMixer != nullptr)
        m_pMixer->get_MixLevel(&m_dVolume);
    return m_dVolume;
}

void CAudioInput::SetVolume(double level)
{
    m_dVolume = level;
    if (m_pMixer != nullptr)
        m_pMixer->put_MixLevel(level);
}

// ---- one device ----

CAudioDevice::CAudioDevice(const wchar_t* name, IBaseFilter* filter) : m_pFilter(filter), m_pszName(CopyOrEmpty(name))
{
    if (m_pFilter != nullptr)
        m_pFilter->AddRef();
}

CAudioDevice::~CAudioDevice()
{
    Clear();
    delete[] m_pszName;
}

void CAudioDevice::Clear()
{
    for (int32_t i = 0; i < m_inputs.m_nCount; ++i)
        delete m_inputs.m_pData[i];
    m_inputs.SetSize(0);
    SafeRelease(&m_pFilter);
    m_nCurrentInput = -1;
}

void CAudioDevice::EnumerateInputs(const wchar_t* preferred)
{
    IEnumPins* pins = nullptr;
    if (m_pFilter == nullptr || FAILED(m_pFilter->EnumPins(&pins)))
        return;
    pins->Reset();
    const std::wstring wanted = Lower(preferred);
    IPin* pin = nullptr;
    int index = 0;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        PIN_INFO info = {};
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT &&
            SUCCEEDED(pin->QueryPinInfo(&info))) {
            if (info.pFilter != nullptr)
                info.pFilter->Release();
            IAMAudioInputMixer* mixer = nullptr;
            pin->QueryInterface(IID_IAMAudioInputMixer, reinterpret_cast<void**>(&mixer));
            auto* line = new CAudioInput(info.achName, index++, pin, mixer);
            if (mixer != nullptr)
                mixer->Release();
            if (Append(&m_inputs, line)) {
                if (preferred != nullptr && m_nCurrentInput < 0 &&
                    Lower(info.achName).find(wanted) != std::wstring::npos) {
                    m_nCurrentInput = m_inputs.m_nCount - 1;
                }
            } else {
                delete line;
            }
        }
        pin->Release();
    }
    pins->Release();
    if (m_nCurrentInput < 0 && m_inputs.m_nCount > 0)
        m_nCurrentInput = 0;
}

void CAudioDevice::SelectInput(CAudioInput* line)
{
    for (int32_t i = 0; i < m_inputs.m_nCount; ++i) {
        if (m_inputs.m_pData[i] != line)
            continue;
        m_nCurrentInput = i;
        if (g_pConfiguration != nullptr)
            g_pConfiguration->m_nAudioInput = i;
        return;
    }
}

CAudioInput* CAudioDevice::GetCurrentInput() const { return GetInput(m_nCurrentInput); }

// ---- the factory ----

CVelAudioFactory::CVelAudioFactory() { g_pAudioFactory = this; }

CVelAudioFactory::~CVelAudioFactory()
{
    Clear();
    m_devices.SetSize(0);
    if (g_pAudioFactory == this)
        g_pAudioFactory = nullptr;
}

void CVelAudioFactory::Clear()
{
    for (int32_t i = 0; i < m_devices.m_nCount; ++i)
        delete m_devices.m_pData[i];
    m_devices.SetSize(0);
    m_nCurrent = -1;
}

void CVelAudioFactory::SelectDevice(int index)
{
    if (index < 0 || index >= m_devices.m_nCount)
        return;
    m_nCurrent = index;
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_nAudioDevice = index;
}

int CVelAudioFactory::FindMixerLineName(const wchar_t* deviceName, DWORD componentType, wchar_t* result)
{
    CAudioMixerApi* api = GetAudioMixerApi();
    const UINT count = api->GetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        HMIXER mixer = nullptr;
        if (api->Open(&mixer, id) != MMSYSERR_NOERROR)
            continue;
        bool found = false;
        MIXERCAPSW caps = {};
        if (api->GetDevCaps(id, &caps) == MMSYSERR_NOERROR && deviceName != nullptr &&
            _wcsicmp(caps.szPname, deviceName) == 0) {
            const auto object = reinterpret_cast<HMIXEROBJ>(mixer);
            for (DWORD d = 0; d < caps.cDestinations && !found; ++d) {
                MIXERLINEW destination = {};
                destination.cbStruct = sizeof(destination);
                destination.dwDestination = d;
                if (api->GetLineInfo(object, &destination, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) !=
                        MMSYSERR_NOERROR ||
                    destination.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
                    continue;
                }
                for (DWORD s = 0; s < destination.cConnections && !found; ++s) {
                    MIXERLINEW source = {};
                    source.cbStruct = sizeof(source);
                    source.dwDestination = d;
                    source.dwSource = s;
                    if (api->GetLineInfo(object, &source, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) !=
                            MMSYSERR_NOERROR ||
                        source.dwComponentType != componentType) {
                        continue;
                    }
                    if (componentType == MIXERLINE_COMPONENTTYPE_SRC_ANALOG && source.cChannels < 2)
                        continue;
                    wcsncpy(result, source.szName, MIXER_LONG_NAME_CHARS - 1);
                    result[MIXER_LONG_NAME_CHARS - 1] = 0;
                    found = true;
                }
            }
        }
        api->Close(mixer);
        if (found)
            return 1;
    }
    return 0;
}

int CVelAudioFactory::Enumerate()
{
    Clear();
    ICreateDevEnum* devices = nullptr;
    IEnumMoniker* monikers = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   reinterpret_cast<void**>(&devices))) &&
        devices->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, &monikers, 0) == S_OK && monikers != nullptr) {
        monikers->Reset();
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            IBaseFilter* filter = nullptr;
            VARIANT name;
            VariantInit(&name);
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) &&
                SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR &&
                SUCCEEDED(
                    moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) {
                auto* device = new CAudioDevice(name.bstrVal, filter);
                if (Append(&m_devices, device)) {
                    if (m_nCurrent < 0)
                        m_nCurrent = 0;
                    wchar_t line[MIXER_LONG_NAME_CHARS] = {};
                    const bool found =
                        FindMixerLineName(name.bstrVal, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, line) != 0;
                    device->EnumerateInputs(found ? line : nullptr);
                } else {
                    delete device;
                }
            }
            VariantClear(&name);
            SafeRelease(&filter);
            SafeRelease(&bag);
            moniker->Release();
        }
    }
    SafeRelease(&monikers);
    SafeRelease(&devices);

    // The saved choice wins where it still names a device and a line.
    CConfiguration* config = g_pConfiguration;
    if (config != nullptr && m_devices.m_nCount > 0) {
        if (static_cast<uint32_t>(config->m_nAudioDevice) >= static_cast<uint32_t>(m_devices.m_nCount)) {
            config->m_nAudioDevice = m_nCurrent;
        } else {
            m_nCurrent = config->m_nAudioDevice;
        }
        CAudioDevice* device = GetCurrentDevice();
        if (device != nullptr) {
            if (static_cast<uint32_t>(config->m_nAudioInput) >= static_cast<uint32_t>(device->m_inputs.m_nCount)) {
                config->m_nAudioInput = device->m_nCurrentInput;
            } else {
                device->m_nCurrentInput = config->m_nAudioInput;
            }
        }
    }
    return m_devices.m_nCount;
}
