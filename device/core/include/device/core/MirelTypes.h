#pragma once
// Result codes of the device layer, without pulling in <windows.h>.

#include <cstdint>

typedef long HRESULT;

namespace mirel {
constexpr HRESULT kOk = 0;
constexpr HRESULT kNotImpl = static_cast<HRESULT>(0x80004001L);
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005L);
constexpr HRESULT kHandle = static_cast<HRESULT>(0x80070006L);
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057L);
// The sub-sampling cannot change while the device plays, pauses or is closed.
constexpr HRESULT kSubSampleBusy = static_cast<HRESULT>(0x8004D011L);
// No frame arrived within the time-out.
constexpr HRESULT kNoFrame = static_cast<HRESULT>(0x8000401EL);
}  // namespace mirel
