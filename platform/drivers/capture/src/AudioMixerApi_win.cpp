/*
 * Forwards mixer calls to winmm and holds the one pointer that decides which back end callers get.
 */
#include "platform/drivers/capture/AudioMixerApi.h"

namespace {

CWinmmMixerApi g_winmm;
CAudioMixerApi* g_api = nullptr;

}  // namespace

CAudioMixerApi* GetAudioMixerApi() { return g_api != nullptr ? g_api : &g_winmm; }
void SetAudioMixerApi(CAudioMixerApi* api) { g_api = api; }

UINT CWinmmMixerApi::GetNumDevs() { return mixerGetNumDevs(); }
// MIXER_OBJECTF_MIXER makes winmm read id as a device index; the two zeros ask for no change
// notifications.
MMRESULT CWinmmMixerApi::Open(HMIXER* mixer, UINT id) { return mixerOpen(mixer, id, 0, 0, MIXER_OBJECTF_MIXER); }
MMRESULT CWinmmMixerApi::GetDevCaps(UINT_PTR id, MIXERCAPSW* caps) { return mixerGetDevCapsW(id, caps, sizeof(*caps)); }
MMRESULT CWinmmMixerApi::GetLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags)
{
    return mixerGetLineInfoW(mixer, line, flags);
}
MMRESULT CWinmmMixerApi::Close(HMIXER mixer) { return mixerClose(mixer); }
