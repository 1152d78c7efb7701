/*
 * Answers mixer calls from a list of devices, destinations and sources held in m_devices, without
 * touching the system mixer. ForSimulatedDevices builds such a list from the audio devices not
 * marked absent. Open turns a device index into a handle, and GetLineInfo and Close turn it back
 * through FromHandle; m_open goes up with each successful Open and down with each successful
 * Close.
 */
#include "platform/drivers/capture/SimulatedMixerApi.h"

#include <cwchar>
#include <utility>

#include "platform/drivers/capture/SimDevices.h"

namespace {

void CopyName(wchar_t* out, size_t size, const std::wstring& name)
{
    // wcsncpy writes no terminator when the name fills the space, so the last place is set
    // separately. "Recording Control" is cut to 15 characters in the 16 of a short name.
    wcsncpy(out, name.c_str(), size - 1);
    out[size - 1] = L'\0';
}

}  // namespace

CSimulatedMixerApi::CSimulatedMixerApi(std::vector<SimMixerDevice> devices) : m_devices(std::move(devices)) {}

std::vector<SimMixerDevice> CSimulatedMixerApi::ForSimulatedDevices()
{
    std::vector<SimMixerDevice> mixers;
    for (const simcap::AudioDevice& d : simcap::AudioDevices()) {
        if (d.absent)
            continue;
        SimMixerLine wave_in{MIXERLINE_COMPONENTTYPE_DST_WAVEIN, L"Recording Control", 2, {}};
        wave_in.sources.push_back({MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, L"Microphone", 1, {}});
        wave_in.sources.push_back({MIXERLINE_COMPONENTTYPE_SRC_LINE, L"Line In", 2, {}});
        SimMixerLine speakers{MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, L"Master Volume", 2, {}};
        // Speakers come first, so the recording destination has index 1, not 0.
        mixers.push_back({d.name, {speakers, wave_in}});
    }
    return mixers;
}

UINT CSimulatedMixerApi::GetNumDevs() { return static_cast<UINT>(m_devices.size()); }

MMRESULT CSimulatedMixerApi::Open(HMIXER* mixer, UINT id)
{
    if (mixer == nullptr)
        return MMSYSERR_INVALPARAM;
    if (id >= m_devices.size())
        return MMSYSERR_BADDEVICEID;
    *mixer = reinterpret_cast<HMIXER>(static_cast<UINT_PTR>(id) + 1);
    ++m_open;
    return MMSYSERR_NOERROR;
}

// Takes the plain device index, counted from 0, and not the handle that Open gave.
MMRESULT CSimulatedMixerApi::GetDevCaps(UINT_PTR id, MIXERCAPSW* caps)
{
    if (caps == nullptr)
        return MMSYSERR_INVALPARAM;
    if (id >= m_devices.size())
        return MMSYSERR_BADDEVICEID;
    *caps = MIXERCAPSW{};
    CopyName(caps->szPname, MAXPNAMELEN, m_devices[id].product_name);
    caps->cDestinations = static_cast<DWORD>(m_devices[id].destinations.size());
    return MMSYSERR_NOERROR;
}

const SimMixerDevice* CSimulatedMixerApi::FromHandle(HMIXEROBJ mixer) const
{
    // Open hands out the index plus one, so device 0 has handle 1 and a null handle stays invalid.
    auto index = reinterpret_cast<UINT_PTR>(mixer);
    if (index == 0 || index > m_devices.size())
        return nullptr;
    return &m_devices[index - 1];
}

MMRESULT CSimulatedMixerApi::GetLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags)
{
    const SimMixerDevice* device = FromHandle(mixer);
    if (device == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (line == nullptr || line->cbStruct < sizeof(MIXERLINEW))
        return MMSYSERR_INVALPARAM;
    // The other flag bits are ignored: mixer is always taken as a handle from Open.
    DWORD query = flags & MIXER_GETLINEINFOF_QUERYMASK;
    if (query != MIXER_GETLINEINFOF_DESTINATION && query != MIXER_GETLINEINFOF_SOURCE)
        return MMSYSERR_NOTSUPPORTED;
    if (line->dwDestination >= device->destinations.size())
        return MIXERR_INVALLINE;
    const SimMixerLine& destination = device->destinations[line->dwDestination];
    const SimMixerLine* found = &destination;
    if (query == MIXER_GETLINEINFOF_SOURCE) {
        if (line->dwSource >= destination.sources.size())
            return MIXERR_INVALLINE;
        found = &destination.sources[line->dwSource];
    }
    line->dwComponentType = found->component_type;
    line->cChannels = found->channels;
    line->cConnections = query == MIXER_GETLINEINFOF_DESTINATION ? static_cast<DWORD>(destination.sources.size()) : 0;
    // The high half holds the destination and the low half the source plus one: destination 1 is
    // 0x10000 and its first source 0x10001.
    line->dwLineID = (line->dwDestination << 16) | (query == MIXER_GETLINEINFOF_SOURCE ? line->dwSource + 1 : 0);
    CopyName(line->szShortName, MIXER_SHORT_NAME_CHARS, found->name);
    CopyName(line->szName, MIXER_LONG_NAME_CHARS, found->name);
    return MMSYSERR_NOERROR;
}

MMRESULT CSimulatedMixerApi::Close(HMIXER mixer)
{
    if (FromHandle(reinterpret_cast<HMIXEROBJ>(mixer)) == nullptr)
        return MMSYSERR_INVALHANDLE;
    --m_open;
    return MMSYSERR_NOERROR;
}
