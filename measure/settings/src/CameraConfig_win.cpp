/*
 * Carries one camera's settings between a CCameraConfig and its own registry key. Load and Save
 * get the key's path from MakeCameraKeyPath, so a record comes back when both are given the same
 * name and index. Both walk kFields, which ties a value name to the member holding it, and both
 * bring DotFilterThreshold into 1 to 255. ImageX leads the table because Load takes its presence
 * as the sign that the camera was stored before.
 */
#include "measure/settings/CameraConfig.h"

#include <cwchar>
#include <string>

#include "measure/settings/Configuration.h"
#include "measure/settings/SettingsNames.h"
#include "measure/settings/WinRegistry.h"

namespace {

// A pointer to member lets one loop reach the fields by table row. A setting that has no row in
// kFields is neither loaded nor saved.
struct NamedField {
    const wchar_t* name;
    int32_t CCameraConfig::*field;
};

// The order values are read and written in, ImageX first.
const NamedField kFields[] = {
    {L"ImageX", &CCameraConfig::ImageX},
    {L"ImageY", &CCameraConfig::ImageY},
    {L"ImageW", &CCameraConfig::ImageW},
    {L"ImageH", &CCameraConfig::ImageH},
    {L"SubSample", &CCameraConfig::SubSample},
    {L"Trigger", &CCameraConfig::Trigger},
    {L"SaveTrigger", &CCameraConfig::SaveTrigger},
    {L"Timeout", &CCameraConfig::Timeout},
    {L"SyncH", &CCameraConfig::SyncH},
    {L"SyncV", &CCameraConfig::SyncV},
    {L"DoubleTrans", &CCameraConfig::DoubleTrans},
    {L"TransBits", &CCameraConfig::TransBits},
    {L"HalfClock", &CCameraConfig::HalfClock},
    {L"VGA", &CCameraConfig::VGA},
    {L"Shutter", &CCameraConfig::Shutter},
    {L"Gain", &CCameraConfig::Gain},
    {L"AGC", &CCameraConfig::AGC},
    {L"AEC", &CCameraConfig::AEC},
    {L"Awb", &CCameraConfig::Awb},
    {L"MirrorH", &CCameraConfig::MirrorH},
    {L"MirrorV", &CCameraConfig::MirrorV},
    {L"Colorful", &CCameraConfig::Colorful},
    {L"ColorCorrection", &CCameraConfig::ColorCorrection},
    {L"Red", &CCameraConfig::Red},
    {L"Green", &CCameraConfig::Green},
    {L"Blue", &CCameraConfig::Blue},
    {L"Saturation", &CCameraConfig::Saturation},
    {L"Brightness", &CCameraConfig::Brightness},
    {L"Contrast", &CCameraConfig::Contrast},
    {L"Hue", &CCameraConfig::Hue},
    {L"Sharpness", &CCameraConfig::Sharpness},
    {L"Gamma", &CCameraConfig::Gamma},
    {L"GammaEnabled", &CCameraConfig::GammaEnabled},
    {L"BayerDecode", &CCameraConfig::BayerDecode},
    {L"EnablePreview", &CCameraConfig::EnablePreview},
    {L"SericalNum", &CCameraConfig::SericalNum},
    {L"DotFilterThreshold", &CCameraConfig::DotFilterThreshold},
    {L"DotFilterEnabled", &CCameraConfig::DotFilterEnabled},
};

// Zero and negative values become 1 and values above 255 become 255, so 0 gives 1 and 300 gives
// 255.
int LimitThreshold(int value)
{
    if (value <= 0)
        return 1;
    if (value > 255)
        return 255;
    return value;
}

}  // namespace

bool MakeCameraKeyPath(const wchar_t* name, int index, wchar_t* out, size_t count)
{
    if (name == nullptr || name[0] == 0 || index < 0 || out == nullptr || count == 0)
        return false;
    // A backslash in a friendly name would make nested keys.
    const std::wstring safe = settingscore::SafeNameForPath(name);
    // Camera "Cam/2" with index 0 ends in "Cameras\Cam_2-0". The index keeps two cameras of the
    // same name apart.
    std::wstring path = LENSMARK_REGISTRY_KEY L"\\Cameras\\" + safe + L"-" + std::to_wstring(index);
    // The 1 is the terminator that wcscpy writes as well. A path that does not fit is refused, not
    // cut, since a cut one could name another camera's key.
    if (path.size() + 1 > count)
        return false;
    std::wcscpy(out, path.c_str());
    return true;
}

CCameraConfig::CCameraConfig()
    : m_bLoaded(0), ImageX(0), ImageY(0), ImageW(0), ImageH(0), SubSample(0), Trigger(0), SaveTrigger(0), Timeout(3000),
      SyncH(1), SyncV(1), DoubleTrans(1), TransBits(0), HalfClock(0), VGA(0), Awb(0), MirrorH(0), MirrorV(0),
      Colorful(1), ColorCorrection(1), Red(128), Green(128), Blue(128), Saturation(0), Brightness(0), Contrast(0),
      Hue(0), Sharpness(0), Gamma(120), GammaEnabled(0), Shutter(0), Gain(0), AGC(0), AEC(0), EnablePreview(1),
      BayerDecode(0), DotFilterThreshold(15), DotFilterEnabled(0), SericalNum(0)
{}

CCameraConfig::~CCameraConfig() = default;

int CCameraConfig::Load(const wchar_t* name, int index)
{
    wchar_t path[512];
    if (!MakeCameraKeyPath(name, index, path, 512))
        return 0;
    // This model starts with its dot filter on at threshold 1. It is set before the registry is
    // read, so stored values win, and it stays in the record even when Load then returns 0.
    if (std::wcscmp(name, L"Mirel Q103") == 0) {
        DotFilterThreshold = 1;
        DotFilterEnabled = 1;
    }
    CWinRegistry key(HKEY_CURRENT_USER, path, 0, 1);
    if (key.GetKey() == nullptr)
        return 0;
    if (!key.QueryDword(L"ImageX", &ImageX))
        return 0;
    m_bLoaded = 1;
    // Starts at 1 because ImageX was read above. Results are ignored: a value that is missing
    // leaves its field at what the record held before.
    for (size_t i = 1; i < sizeof(kFields) / sizeof(kFields[0]); ++i)
        key.QueryDword(kFields[i].name, &(this->*kFields[i].field));
    DotFilterThreshold = LimitThreshold(DotFilterThreshold);
    return 1;
}

int CCameraConfig::Save(const wchar_t* name, int index)
{
    wchar_t path[512];
    if (!MakeCameraKeyPath(name, index, path, 512))
        return 0;
    CWinRegistry key(HKEY_CURRENT_USER, path, 1, 1);
    if (key.GetKey() == nullptr)
        return 0;
    // The limit is applied to the record itself, so the caller's object holds the stored threshold
    // afterwards.
    DotFilterThreshold = LimitThreshold(DotFilterThreshold);
    for (const NamedField& field : kFields)
        key.SetDword(field.name, static_cast<DWORD>(this->*field.field));
    return 1;
}
