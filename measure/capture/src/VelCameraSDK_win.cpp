/*
 * Implements a camera on top of a CMirelDevice and its property object, with a variant that adds
 * four offset registers. DeviceOpen copies the device's values into m_config, LoadSettings
 * replaces them with stored ones, DevicePrepare and DeviceStart send them back before and after
 * playing begins, and DeviceClose releases the device. Setters write to m_config first and then to
 * the device, so a value survives when no device is attached. Device events arrive in
 * OnCameraEvent, which passes frames on and follows size changes. For high-speed recordings the
 * raw image of the recorder is set up to match the device.
 */
#include "measure/capture/VelCameraSDK.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "measure/settings/CameraConfig.h"
#include "measure/settings/Configuration.h"
#include "measure/capture/Convertor.h"
#include "device/core/MirelDeviceProperty.h"
#include "device/models/factory/MirelFactory.h"
#include "device/core/MirelModels.h"
#include "measure/capture/SablonCameraCore.h"
#include "device/image/SablonImage.h"
#include "measure/capture/VelCameraFactory.h"
#include "StateLock_win.h"

namespace {

// These defaults stand until SetSablonCameraDialogs is called; the 0 returned here also keeps the
// settings panel from being refreshed.
int NoSettingsDialog(HWND, int, CVelCamera*) { return 0; }
void NoPanelRefresh() {}
void NoSetupDialog(int, CVelCamera*, CMirelDevice*) {}

SablonCameraDialogs g_dialogs = {NoSettingsDialog, NoPanelRefresh, NoSetupDialog};

// Device property ids the camera asks about.
enum {
    // These ids are for GetPropertyInfo, which tells whether a property is supported.
    kFeature1Property = 6,
    kFeature2Property = 7,
    kModelCodeProperty = 9,
    kAgcProperty = 60,
    kAecProperty = 61,
};

// Device properties of the cross hairs the camera draws itself.
enum {
    // These are register numbers for WriteProperty and ReadProperty, a different numbering from
    // the ids above.
    kCrossShowMask = 17,
    kCrossX = 18,
    kCrossY = 20,
    kCrossRX = 22,
    kCrossRY = 23,
    kCrossColor = 24,
    kCrossSelect = 25,
};

// Colour-gain channels of red, green and blue.
constexpr int kGainChannels[3] = {kSettingRedGain, kSettingGreenGain, kSettingBlueGain};

constexpr int kSettleMs = 20;
// LeaveTrigger and DeviceResume sleep this long, so pausing, stopping or resuming in trigger mode
// blocks the caller for half a second.
constexpr int kTriggerSettleMs = 500;

// Like SUCCEEDED, this also counts S_FALSE as success.
bool Ok(HRESULT result) { return result >= 0; }

}  // namespace

// Hands back the former set so that the caller can restore it.
SablonCameraDialogs SetSablonCameraDialogs(const SablonCameraDialogs& dialogs)
{
    const SablonCameraDialogs previous = g_dialogs;
    g_dialogs = dialogs;
    return previous;
}

CVelCamera* MakeSablonCamera(CMirelDevice* device, int kodakVariant)
{
    // A nonzero kodakVariant selects the class with the offset registers. The camera owns the
    // device from AttachDevice on.
    CVelCameraSDK* camera = kodakVariant ? new CVelCameraSDK4700Kodak : new CVelCameraSDK;
    camera->AttachDevice(device);
    return camera;
}

// ---- CVelCameraSDK ----

CVelCameraSDK::CVelCameraSDK() = default;

// The device is released by Close, which the factory always calls first.
CVelCameraSDK::~CVelCameraSDK() = default;

void CVelCameraSDK::AttachDevice(CMirelDevice* device)
{
    m_pDevice = device;
    // The property object is reached through the device and is dropped together with it in
    // DeviceClose.
    m_pProperty = device != nullptr ? device->GetProperty() : nullptr;
}

// Answers -1 without a device, so the model queries built on this value must cope with a type that
// matches no model.
int CVelCameraSDK::CameraType() { return m_pDevice != nullptr ? m_pDevice->GetCameraType() : -1; }

void CVelCameraSDK::ShowSettingsDialog(HWND owner, int page)
{
    // Without an owner the calling thread's active window is used. Only an answer of 1 refreshes
    // the panel.
    if (g_dialogs.showSettings(owner != nullptr ? owner : GetActiveWindow(), page, this) == 1) {
        g_dialogs.refreshSettingsPanel();
    }
}

void CVelCameraSDK::ShowSetupDialog()
{
    // A resource of 0 means that this model has no setup dialog.
    const int resource = sabloncam::SetupDialogResource(CameraType());
    if (resource != 0)
        g_dialogs.showSetup(resource, this, m_pDevice);
}

int CVelCameraSDK::NeedsSetupDialog() { return sabloncam::NeedsSetupDialog(CameraType()) ? 1 : 0; }

void CVelCameraSDK::GetMaxSize(int* width, int* height)
{
    int x = 0, y = 0, w = 0, h = 0;
    // The size comes from the full rectangle of the sensor; the base class answers when the device
    // cannot.
    if (m_pProperty == nullptr || !Ok(m_pProperty->GetFullROI(&x, &y, &w, &h))) {
        CVelCamera::GetMaxSize(width, height);
        return;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void CVelCameraSDK::GetImageRect(int* x, int* y, int* width, int* height)
{
    // These are the configured values that DevicePrepare will request, not what the device reports
    // as its current rectangle. Each pointer may be null.
    if (x)
        *x = m_config.ImageX;
    if (y)
        *y = m_config.ImageY;
    if (width)
        *width = m_config.ImageW;
    if (height)
        *height = m_config.ImageH;
}

int CVelCameraSDK::PropertySupported(int id, int* maximum)
{
    // Cleared first so that the caller reads 0 when there is no device or the query fails.
    if (maximum)
        *maximum = 0;
    if (m_pProperty == nullptr)
        return 0;
    // minimum, maximum, default, value, supported, reserve
    int info[6] = {};
    if (!Ok(m_pProperty->GetPropertyInfo(id, info)))
        return 0;
    if (maximum)
        *maximum = info[1];
    return info[4] != 0 ? 1 : 0;
}

int CVelCameraSDK::SupportsFeature1() { return PropertySupported(kFeature1Property, nullptr); }
int CVelCameraSDK::SupportsFeature2() { return PropertySupported(kFeature2Property, nullptr); }
int CVelCameraSDK::SupportsAGC() { return PropertySupported(kAgcProperty, nullptr); }
int CVelCameraSDK::SupportsAEC() { return PropertySupported(kAecProperty, nullptr); }

void CVelCameraSDK::GetShutterRange(int* min, int* max)
{
    // The range 0 to 1200 applies as long as there is no device to ask.
    int low = 0, high = 1200;
    if (m_pProperty != nullptr)
        m_pProperty->GetShutterRange(&low, &high);
    if (min)
        *min = low;
    if (max)
        *max = high;
}

void CVelCameraSDK::GetGainRange(int* min, int* max)
{
    int low = 0, high = 1200;
    if (m_pProperty != nullptr)
        m_pProperty->GetDigitalGlobalGainRange(&low, &high);
    if (min)
        *min = low;
    if (max)
        *max = high;
}

int CVelCameraSDK::GetOptionCount() { return 3; }

int CVelCameraSDK::HasSpecialSettings() { return sabloncam::HasSpecialSettings(CameraType()) ? 1 : 0; }

int CVelCameraSDK::GetModelCode()
{
    int maximum = 0;
    // The device reports its model code as the maximum of this property, so the maximum is the
    // answer here and not a limit.
    return PropertySupported(kModelCodeProperty, &maximum) ? maximum : 0;
}

int CVelCameraSDK::LoadSettings(int index)
{
    // Nothing stored: the device keeps the values it opened with.
    if (LoadConfig(index) != 1)
        return 1;
    // Sends the stored values that can be set at once. Rectangle, shutter, gain, AGC and AEC are
    // not among them; DevicePrepare sends those at each start.
    CMirelDeviceProperty* p = m_pProperty;
    if (p == nullptr)
        return 1;
    p->SetHalfClock(m_config.HalfClock);
    p->SetTimeout(m_config.Timeout);
    p->SetHorMirror(m_config.MirrorH);
    p->SetVerMirror(m_config.MirrorV);
    p->SetColorful(m_config.Colorful);
    p->SetColorCorrection(m_config.ColorCorrection);
    p->SetAutoWhiteBalance(m_config.Awb);
    p->SetColorGain(kGainChannels[0], m_config.Red);
    p->SetColorGain(kGainChannels[1], m_config.Green);
    p->SetColorGain(kGainChannels[2], m_config.Blue);
    p->SetBayerDecodingMethod(m_config.BayerDecode);
    p->SetSaturation(m_config.Saturation);
    p->SetBrightness(m_config.Brightness);
    p->SetContrast(m_config.Contrast);
    p->SetHue(m_config.Hue);
    p->SetSharpness(m_config.Sharpness);
    // A gamma of 0 is what the device gets while gamma is switched off; m_config keeps the real
    // value.
    p->SetGamma(m_config.GammaEnabled ? m_config.Gamma : 0);
    p->SetDotFilterThreshold(m_config.DotFilterThreshold);
    p->SetDotFilterEnabled(m_config.DotFilterEnabled);
    return 1;
}

int CVelCameraSDK::SaveSettings(int index)
{
    SaveConfig(index);
    return 1;
}

int CVelCameraSDK::GetBayerInterpolation()
{
    int method = 0;
    if (m_pProperty != nullptr)
        m_pProperty->GetBayerDecodingMethod(&method);
    return method;
}

int CVelCameraSDK::SetBayerInterpolation(int method)
{
    // Only methods 0 and 1 exist here: -2 becomes 0 and 5 becomes 1.
    method = method < 0 ? 0 : (method > 1 ? 1 : method);
    m_config.BayerDecode = method;
    if (m_pProperty != nullptr)
        m_pProperty->SetBayerDecodingMethod(method);
    return 1;
}

// ---- settings that go to the device ----

#define SABLON_SETTER(Name, Call)                                                                                      \
    int CVelCameraSDK::Set##Name(int value)                                                                            \
    {                                                                                                                  \
        m_config.Name = value;                                                                                         \
        if (m_pProperty == nullptr)                                                                                    \
            return 0;                                                                                                  \
        return Accepted(m_pProperty->Call(value));                                                                     \
    }
// Each line makes a setter whose first argument names both the method and the m_config field,
// while the second names the device call. SetGain(200) stores 200 in m_config.Gain and calls
// SetDigitalGlobalGain(200). Without a device the value is still stored, but the result is 0.
SABLON_SETTER(MirrorV, SetVerMirror)
SABLON_SETTER(MirrorH, SetHorMirror)
SABLON_SETTER(Colorful, SetColorful)
SABLON_SETTER(ColorCorrection, SetColorCorrection)
SABLON_SETTER(Saturation, SetSaturation)
SABLON_SETTER(Brightness, SetBrightness)
SABLON_SETTER(Contrast, SetContrast)
SABLON_SETTER(Hue, SetHue)
SABLON_SETTER(Sharpness, SetSharpness)
SABLON_SETTER(Gamma, SetGamma)
SABLON_SETTER(Shutter, SetShutter)
SABLON_SETTER(Gain, SetDigitalGlobalGain)
SABLON_SETTER(AGC, SetAGC)
SABLON_SETTER(AEC, SetAEC)
SABLON_SETTER(Trigger, SetExtTrigger)
SABLON_SETTER(HalfClock, SetHalfClock)
#undef SABLON_SETTER

int CVelCameraSDK::SetAwb(int value)
{
    m_config.Awb = value;
    if (m_pProperty == nullptr)
        return 0;
    // Must come before the gains are read, so that they are read after automatic balance has been
    // switched off.
    const int result = Accepted(m_pProperty->SetAutoWhiteBalance(value));
    if (value == 0) {
        // Manual balance starts from the gains the automatic one arrived at.
        int32_t* gains[3] = {&m_config.Red, &m_config.Green, &m_config.Blue};
        for (int i = 0; i < 3; ++i) {
            // 128 is used for a channel whose gain cannot be read.
            int gain = 128;
            if (!Ok(m_pProperty->GetColorGain(kGainChannels[i], &gain)))
                gain = 128;
            *gains[i] = gain;
        }
    }
    return result;
}

int CVelCameraSDK::SetGammaEnabled(int value)
{
    m_config.GammaEnabled = value;
    if (m_pProperty == nullptr)
        return 0;
    // With a stored gamma of 120, switching off sends 0 and switching on sends 120 again, because
    // the stored value is not touched.
    return Accepted(m_pProperty->SetGamma(value ? m_config.Gamma : 0));
}

int CVelCameraSDK::SetRed(int value)
{
    m_config.Red = value;
    return m_pProperty != nullptr ? Accepted(m_pProperty->SetColorGain(kGainChannels[0], value)) : 0;
}

int CVelCameraSDK::SetGreen(int value)
{
    m_config.Green = value;
    return m_pProperty != nullptr ? Accepted(m_pProperty->SetColorGain(kGainChannels[1], value)) : 0;
}

int CVelCameraSDK::SetBlue(int value)
{
    m_config.Blue = value;
    return m_pProperty != nullptr ? Accepted(m_pProperty->SetColorGain(kGainChannels[2], value)) : 0;
}

void CVelCameraSDK::SetTimeout(int value)
{
    m_config.Timeout = value;
    if (m_pProperty != nullptr)
        m_pProperty->SetTimeout(value);
}

// ---- registers, properties and commands ----

int CVelCameraSDK::WriteRegister(int address, int value, int width)
{
    if (m_pProperty == nullptr)
        return 0;
    // Models with this trait are written one byte at a time through SetRegisterB, and width is
    // ignored for them.
    if ((GetMirelModelTraits(CameraType()) & kMirelTraitByteRegisterWrites) != 0)
        return Accepted(m_pProperty->SetRegisterB(address, value));
    return Accepted(m_pProperty->SetRegisterEx(address, value, width));
}

int CVelCameraSDK::ReadRegister(int address, int* value, int width)
{
    // Without a device the base class decides what the caller gets.
    if (m_pProperty == nullptr)
        return CVelCamera::ReadRegister(address, value, width);
    return Accepted(m_pProperty->GetRegisterEx(address, value, width));
}

int CVelCameraSDK::WriteProperty(int id, int value)
{
    // Despite the general name, the id is an FPGA register number. SetCrossProperty and
    // SetCrossShow rely on this.
    return m_pProperty != nullptr ? Accepted(m_pProperty->SetFpgaRegister(id, value)) : 0;
}

int CVelCameraSDK::ReadProperty(int id, int* value)
{
    if (m_pProperty == nullptr)
        return CVelCamera::ReadProperty(id, value);
    return Accepted(m_pProperty->GetFpgaRegister(id, value));
}

int CVelCameraSDK::SendCommand(int command, int value)
{
    if (m_pProperty == nullptr)
        return 0;
    // The value travels low byte first and only its lower 16 bits are sent: command 5 with value
    // 0x1234 gives the bytes A0 05 34 12.
    const unsigned char bytes[4] = {0xA0, static_cast<unsigned char>(command), static_cast<unsigned char>(value & 0xFF),
                                    static_cast<unsigned char>((value >> 8) & 0xFF)};
    return Accepted(m_pProperty->SendCommand(4, bytes));
}

int CVelCameraSDK::IsModelQ014() { return (GetMirelModelTraits(CameraType()) & kMirelTraitModelQ014) != 0 ? 1 : 0; }

void CVelCameraSDK::SetProperty234() { WriteProperty(234, 1); }

void CVelCameraSDK::SetDotFilterThreshold(int value)
{
    // The base class is told as well as the device, while the getter below reads m_config; all
    // three have to be kept in step.
    CVelCamera::SetDotFilterThreshold(value);
    m_config.DotFilterThreshold = value;
    if (m_pProperty != nullptr)
        m_pProperty->SetDotFilterThreshold(value);
}

int CVelCameraSDK::GetDotFilterThreshold() { return m_config.DotFilterThreshold; }

void CVelCameraSDK::SetDotFilterEnabled(int value)
{
    CVelCamera::SetDotFilterEnabled(value);
    m_config.DotFilterEnabled = value;
    if (m_pProperty != nullptr)
        m_pProperty->SetDotFilterEnabled(value);
}

int CVelCameraSDK::GetDotFilterEnabled() { return m_config.DotFilterEnabled; }

// ---- cross hairs ----

int CVelCameraSDK::SelectCross(int cross) { return WriteProperty(kCrossSelect, cross + 1); }

// The device has one set of cross registers and a selector, so the cross is chosen first and the
// value then goes to the chosen one. Nothing may change the selector between the two writes. The
// selector counts from 1, so cross 0 is selected with 1 and cross 7 with 8.
void CVelCameraSDK::SetCrossProperty(int cross, int id, int value)
{
    if (cross < 0 || cross > 7)
        return;
    SelectCross(cross);
    WriteProperty(id, value);
}

int CVelCameraSDK::GetCrossProperty(int cross, int id, int* value)
{
    // A cross outside 0 to 7 gives 0 and leaves the caller's value as it was.
    if (cross < 0 || cross > 7)
        return 0;
    SelectCross(cross);
    return ReadProperty(id, value);
}

void CVelCameraSDK::SetCrossX(int cross, int value) { SetCrossProperty(cross, kCrossX, value); }
void CVelCameraSDK::SetCrossY(int cross, int value) { SetCrossProperty(cross, kCrossY, value); }
void CVelCameraSDK::SetCrossRX(int cross, int value) { SetCrossProperty(cross, kCrossRX, value); }
void CVelCameraSDK::SetCrossRY(int cross, int value) { SetCrossProperty(cross, kCrossRY, value); }
int CVelCameraSDK::GetCrossX(int cross, int* value) { return GetCrossProperty(cross, kCrossX, value); }
int CVelCameraSDK::GetCrossY(int cross, int* value) { return GetCrossProperty(cross, kCrossY, value); }
int CVelCameraSDK::GetCrossRX(int cross, int* value) { return GetCrossProperty(cross, kCrossRX, value); }
int CVelCameraSDK::GetCrossRY(int cross, int* value) { return GetCrossProperty(cross, kCrossRY, value); }

void CVelCameraSDK::SetCrossColor(int cross, uint32_t argb)
{
    SetCrossProperty(cross, kCrossColor, sabloncam::CrossColorCode(argb));
}

int CVelCameraSDK::GetCrossColor(int cross, uint32_t* argb)
{
    int code = 0;
    const int result = GetCrossProperty(cross, kCrossColor, &code);
    // The code is translated only after a good read; otherwise the caller's colour stays
    // unchanged.
    if (result == 1 && argb != nullptr)
        *argb = sabloncam::CrossColorFromCode(code);
    return result;
}

int CVelCameraSDK::SetCrossShow(int cross, int show)
{
    // Runs first because the mask below is built from m_nCrossShow.
    const int result = CVelCamera::SetCrossShow(cross, show);
    int mask = 0;
    for (int i = 0; i < 8; ++i) {
        // One bit for each cross: with crosses 0 and 2 shown the mask is 1 + 4 = 5. The register
        // holds all eight, so no cross is selected before it is written.
        if (m_nCrossShow[i] != 0)
            mask |= 1 << i;
    }
    WriteProperty(kCrossShowMask, mask);
    return result;
}

// ---- serial number and name ----

int CVelCameraSDK::ReadSerialNumber(char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    // The buffer holds an empty string on every later path, even when the device cannot be asked.
    buffer[0] = '\0';
    if (m_pProperty == nullptr)
        return static_cast<int>(mirel::kFail);
    // The device's call takes no size: it writes into room well beyond any
    // serial it keeps, and only `size` - 1 bytes of that come back.
    char scratch[256] = {};
    const HRESULT result = m_pProperty->GetSerialNum(scratch);
    // Ends the text inside the array whatever the device wrote into it.
    scratch[sizeof(scratch) - 1] = '\0';
    const std::string text = sabloncam::SerialText(scratch, size);
    // Copies the terminator too, which relies on SerialText returning at most size - 1 characters.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    // This is the device's HRESULT, where 0 is success, and not the 1 or 0 of the setters.
    return static_cast<int>(result);
}

// The caller's buffer must be at least as large as m_szSerialNumber, since no size is passed in.
int CVelCameraSDK::GetSerialNumber(char* buffer) { return ReadSerialNumber(buffer, sizeof(m_szSerialNumber)); }

int CVelCameraSDK::SetSerialNumber(int value)
{
    if (m_pProperty == nullptr)
        return 0;
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return Accepted(m_pProperty->SetSerialNum(text));
}

void CVelCameraSDK::SetName(const wchar_t* baseName)
{
    // The factory names a camera before opening it, so the property object is taken from the
    // device here and not left to DeviceOpen.
    m_pProperty = m_pDevice != nullptr ? m_pDevice->GetProperty() : nullptr;
    // The old name is dropped first, so an empty result leaves the camera without a name and not
    // with an outdated one.
    StoreName(nullptr);
    ReadSerialNumber(m_szSerialNumber, sizeof(m_szSerialNumber));
    const std::wstring name =
        sabloncam::CameraName(baseName, sabloncam::SerialText(m_szSerialNumber, sizeof(m_szSerialNumber)));
    if (!name.empty())
        StoreName(name.c_str());
}

// ---- life cycle ----

int CVelCameraSDK::DeviceOpen()
{
    if (m_pDevice == nullptr)
        return 0;
    // Takes over the device's present values, so that a camera with no stored settings starts from
    // what the device holds. Where a read fails, most fields keep what m_config had, and a few get
    // a fixed value such as 3000 for the timeout.
    m_pProperty = m_pDevice->GetProperty();
    CMirelDeviceProperty* p = m_pProperty;
    if (p != nullptr) {
        int x = 0, y = 0, w = 0, h = 0;
        if (Ok(p->GetFullROI(&x, &y, &w, &h))) {
            m_config.ImageX = x;
            m_config.ImageY = y;
            m_config.ImageW = w;
            m_config.ImageH = h;
        }
        int v = 0;
        // Only the horizontal value is read; DevicePrepare uses it for both directions.
        if (Ok(p->GetSubSampleX(&v)))
            m_config.SubSample = v;
        if (Ok(p->GetVgaMode(&v)))
            m_config.VGA = v;
        if (Ok(p->GetExtTrigger(&v)))
            m_config.Trigger = v;
        m_config.Timeout = Ok(p->GetTimeout(&v)) ? v : 3000;
        // The field is the reverse of the device's mode: mode 0 is stored as DoubleTrans 1, and
        // DevicePrepare turns it back.
        if (Ok(p->GetTransMode(&v)))
            m_config.DoubleTrans = v == 0 ? 1 : 0;
        if (Ok(p->GetTransBits(&v)))
            m_config.TransBits = v;
        m_config.SyncH = Ok(p->GetSyncH(&v)) ? v : 1;
        m_config.SyncV = Ok(p->GetSyncV(&v)) ? v : 1;
        if (Ok(p->GetHalfClock(&v)))
            m_config.HalfClock = v;
        if (Ok(p->GetAGC(&v)))
            m_config.AGC = v;
        if (Ok(p->GetAEC(&v)))
            m_config.AEC = v;
        if (Ok(p->GetShutter(&v)))
            m_config.Shutter = v;
        if (Ok(p->GetDigitalGlobalGain(&v)))
            m_config.Gain = v;
        if (Ok(p->GetHorMirror(&v)))
            m_config.MirrorH = v;
        if (Ok(p->GetVerMirror(&v)))
            m_config.MirrorV = v;
        m_config.DotFilterThreshold = Ok(p->GetDotFilterThreshold(&v)) ? v : 15;
        if (Ok(p->GetDotFilterEnabled(&v)))
            m_config.DotFilterEnabled = v;
        if (Ok(p->GetBayerDecodingMethod(&v)))
            m_config.BayerDecode = v;
    }
    // Events are asked for last, when m_config and m_pProperty are ready for them.
    m_pDevice->SetObserver(this);
    return 1;
}

int CVelCameraSDK::DeviceClose()
{
    if (m_pDevice == nullptr)
        return 1;
    // The observer is removed before stopping, so no event reaches the camera while its device is
    // being taken down.
    m_pDevice->SetObserver(nullptr);
    m_pDevice->Stop();
    ReleaseDevice(m_pDevice);
    // With both pointers null a second close returns at once, and the setters still store values
    // without reaching a released device.
    m_pDevice = nullptr;
    m_pProperty = nullptr;
    return 1;
}

int CVelCameraSDK::DevicePrepare()
{
    CMirelDeviceProperty* p = m_pProperty;
    if (p == nullptr || m_pDevice == nullptr)
        return 0;
    // Rectangle and subsampling go first because they decide the image size that is read back at
    // the end.
    p->SetROI(m_config.ImageX, m_config.ImageY, m_config.ImageW, m_config.ImageH);
    p->SetSubSampleX(m_config.SubSample);
    p->SetSubSampleY(m_config.SubSample);
    p->SetDotFilterThreshold(m_config.DotFilterThreshold);
    p->SetDotFilterEnabled(m_config.DotFilterEnabled);
    // Sync and transfer settings are sent to SATA cameras only.
    if (m_pDevice->IsSataCamera() != 0) {
        p->SetSyncH(m_config.SyncH);
        p->SetSyncV(m_config.SyncV);
        if (m_config.DoubleTrans) {
            p->SetTransBits(0);
            p->SetTransMode(0);
        } else {
            p->SetTransBits(m_config.TransBits);
            p->SetTransMode(1);
        }
    }
    // The device gets a short rest before the shutter and again before the gain.
    Sleep(kSettleMs);
    p->SetShutter(m_config.Shutter);
    Sleep(kSettleMs);
    p->SetDigitalGlobalGain(m_config.Gain);
    p->SetAGC(m_config.AGC);
    p->SetAEC(m_config.AEC);
    int x = 0, y = 0, w = 0, h = 0;
    // The size is read back and not taken from m_config, since the device may settle on another
    // rectangle. The layout and the frame check in OnCameraEvent use these two numbers.
    if (Ok(p->GetROI(&x, &y, &w, &h))) {
        m_nWidth = w;
        m_nHeight = h;
    }
    // Trigger mode is off until DeviceStart has switched the trigger and read back what the device
    // accepted.
    SetTriggerMode(0);
    SetTriggerSave(0);
    return 1;
}

int CVelCameraSDK::DeviceStart()
{
    if (m_pDevice == nullptr)
        return 0;
    // Cleared at each start so that an earlier high-speed recording does not leave raw frames
    // being kept.
    m_pDevice->SetKeepRawData(0);
    CConvertor* recorder = m_pRecorder;
    // A high-speed recording keeps the device's raw frames and converts them
    // only when it is saved.
    if (recorder != nullptr && recorder->m_bLiveMode == 0 && DeviceSourceFormat() == 0)
        m_pDevice->SetKeepRawData(1);
    const int result = m_pDevice->Play();
    int external = 0;
    if (m_pProperty != nullptr) {
        // The trigger is armed from SaveTrigger, not Trigger: LeaveTrigger sets Trigger to 0 at
        // every pause or stop, while SaveTrigger still tells what was wanted.
        m_pProperty->SetExtTrigger(m_config.SaveTrigger);
        // The flags below follow what the device reports; if it cannot be read, the camera counts
        // as untriggered.
        if (!Ok(m_pProperty->GetExtTrigger(&external)))
            external = 0;
        // For models with this trait the shutter and gain sent by DevicePrepare are sent once more
        // after Play.
        if ((GetMirelModelTraits(CameraType()) & kMirelTraitSettingsAfterPlay) != 0) {
            Sleep(kSettleMs);
            m_pProperty->SetShutter(m_config.Shutter);
            Sleep(kSettleMs);
            m_pProperty->SetDigitalGlobalGain(m_config.Gain);
        }
    }
    const int singleton = g_pConfiguration != nullptr ? g_pConfiguration->m_nSingletonTrig : 0;
    // The lock makes both trigger flags change together for code that reads them under m_csState.
    StateLock lock(&m_csState);
    m_bTriggerMode = external != 0 ? 1 : 0;
    m_bTriggerSave = external != 0 ? singleton : 0;
    return result;
}

int CVelCameraSDK::DeviceSourceFormat()
{
    // The device makes its image buffer when it starts playing, from the
    // source format its property holds; until then the property answers.
    CSablonImage* image = m_pDevice != nullptr ? m_pDevice->GetImage() : nullptr;
    if (image != nullptr)
        return image->GetSourceFormat();
    // Only the implementation class offers the source format. The answer -1 means unknown and,
    // being different from 0, keeps raw recording off.
    auto* property = dynamic_cast<CMirelDevicePropertyImpl*>(m_pProperty);
    return property != nullptr ? property->GetSourceFormat() : -1;
}

void CVelCameraSDK::LeaveTrigger()
{
    // Called before pausing or stopping; when no trigger is set it costs no waiting time.
    if (GetTrigger() != 0) {
        SetTrigger(0);
        Sleep(kTriggerSettleMs);
    }
}

int CVelCameraSDK::DeviceResume()
{
    if (m_pDevice == nullptr)
        return 0;
    // Undoes LeaveTrigger: the trigger is set again and given time to settle before frames are
    // asked for.
    if (GetSaveTrigger() != 0) {
        SetTrigger(1);
        Sleep(kTriggerSettleMs);
    }
    return m_pDevice->Play();
}

int CVelCameraSDK::DevicePause()
{
    if (m_pDevice == nullptr)
        return 0;
    LeaveTrigger();
    return m_pDevice->Pause();
}

int CVelCameraSDK::DeviceStop()
{
    if (m_pDevice == nullptr)
        return 0;
    LeaveTrigger();
    return m_pDevice->Stop();
}

// ---- frames and run-state events ----

void CVelCameraSDK::OnCameraEvent(int event, void* data, CMirelDevice* device)
{
    // DeviceClose sets m_pDevice to null, so a late event from the former device is ignored here.
    if (device == nullptr || device != m_pDevice)
        return;
    if (event == kEventFrameReady || event == kEventFx3FrameReady) {
        // The per-frame routine reads the camera's width and height: a frame
        // of another size (the device changed its rectangle and the run-state
        // event has not caught up) would be read past its end.
        CSablonImage* image = device->GetImage();
        // If the camera is still set to 1280 by 1024 and the image is already 640 by 512, the
        // frame is dropped; frames flow again once the state event below has stored the new size.
        if (data == nullptr || image == nullptr || image->GetWidth() != m_nWidth || image->GetHeight() != m_nHeight) {
            return;
        }
        OnFrame(data, 0);
        return;
    }
    if (event != kEventStateChanged)
        return;
    const int status = device->GetStatus();
    if (status != kStateOpen && status != kStatePlaying)
        return;
    if (m_pProperty != nullptr) {
        int x = 0, y = 0, w = 0, h = 0;
        // The cameras are laid out again only when the size really changed, because each layout
        // also notifies the observer.
        if (Ok(m_pProperty->GetROI(&x, &y, &w, &h)) && (w != m_nWidth || h != m_nHeight)) {
            m_nWidth = w;
            m_nHeight = h;
            if (m_pOwner != nullptr)
                m_pOwner->LayoutCameras();
        }
    }
    CConvertor* recorder = m_pRecorder;
    if (status == kStatePlaying && recorder != nullptr && recorder->m_bLiveMode == 0) {
        // Repeated here because the image may not have existed when ConfigureRecorder ran: the
        // device makes it when it starts playing.
        PrepareRawRecording(device->GetImage());
    }
}

// ---- high-speed recording ----

void CVelCameraSDK::PrepareRawRecording(CSablonImage* image)
{
    CConvertor* recorder = m_pRecorder;
    CMirelDeviceProperty* p = m_pProperty;
    // Leaves the recorder untouched until there is an image to describe; the state event then
    // brings another call.
    if (recorder == nullptr || p == nullptr || m_pDevice == nullptr || image == nullptr)
        return;
    CSablonImage* raw = recorder->GetRawImage();
    if (raw == nullptr)
        return;
    // Raw mode holds only if the source format is 0 and the device is really keeping raw data, so
    // it is decided afresh each time.
    recorder->m_bRawMode = 0;
    if (image->GetSourceFormat() == 0 && m_pDevice->GetKeepRawData() != 0)
        recorder->m_bRawMode = 1;
    // What the recorder keeps of each raw frame.
    recorder->m_nRawFrameSize = image->GetRawSize();
    raw->SetPixelPacking(image->GetPixelPacking());
    raw->SetSourceFormat(0);
    // The kept frames are converted later with the fixed gains from m_config set below, and not
    // balanced automatically.
    raw->SetAutoWhiteBalance(0);
    int v = 0;
    // Here and below, a value the device cannot report leaves the raw image's own setting in
    // place.
    if (Ok(p->GetColorCorrection(&v)))
        raw->SetColorCorrection(v);
    if (Ok(p->GetBayerMode(&v)))
        raw->SetBayerMode(v);
    if (Ok(p->GetColorful(&v)))
        raw->SetColorful(v != 0);
    raw->SetRedGain(m_config.Red);
    raw->SetGreenGain(m_config.Green);
    raw->SetBlueGain(m_config.Blue);
    if (Ok(p->GetGamma(&v)))
        raw->SetGamma(v);
    if (Ok(p->GetSaturation(&v)))
        raw->SetSaturation(v);
    if (Ok(p->GetBrightness(&v)))
        raw->SetBrightness(v);
    if (Ok(p->GetContrast(&v)))
        raw->SetContrast(v);
    if (Ok(p->GetHue(&v)))
        raw->SetHue(v);
    raw->SetHeight(m_nHeight);
    raw->SetWidth(m_nWidth);
    raw->SetFullHeight(m_nHeight);
    // The full width is the row stride of the raw data, which can differ from the visible width
    // set above.
    raw->SetFullWidth(image->GetRawStride());
}

int CVelCameraSDK::ConfigureRecorder()
{
    CConvertor* recorder = m_pRecorder;
    if (recorder == nullptr || m_pDevice == nullptr)
        return 0;
    PrepareRawRecording(m_pDevice->GetImage());
    // Follows PrepareRawRecording, which decides m_bRawMode, and precedes the base class, which
    // finishes the configuration: raw recordings are bottom-up, others top-down.
    recorder->m_bTopDown = recorder->m_bRawMode ? 0 : 1;
    return CVelCamera::ConfigureRecorder();
}

const void* CVelCameraSDK::GetRawFrameData()
{
    // Gives null when there is no device or it has not made its image yet.
    CSablonImage* image = m_pDevice != nullptr ? m_pDevice->GetImage() : nullptr;
    return image != nullptr ? image->GetRawData() : nullptr;
}

// ---- the 4700 variant ----

namespace {

// Registry value names in the order of m_nOffset; loading and saving both use the position, so
// reordering them would mix up stored offsets.
const wchar_t* const kOffsetNames[4] = {L"Offset1", L"Offset2", L"Offset3", L"Offset4"};

// Keeps an offset within one byte: -5 becomes 0 and 300 becomes 255.
int ClampOffset(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

}  // namespace

CVelCameraSDK4700Kodak::CVelCameraSDK4700Kodak() : m_nOffset{128, 128, 128, 128} {}

// which must be 0 to 3. It selects the array element and the register 6 + which, so offset 3 goes
// to register 9.
void CVelCameraSDK4700Kodak::SetOffset(int which, int value)
{
    m_nOffset[which] = ClampOffset(value);
    if (m_pProperty != nullptr)
        m_pProperty->SetRegister(6 + which, m_nOffset[which]);
}

int CVelCameraSDK4700Kodak::LoadSettings(int index)
{
    const int result = CVelCameraSDK::LoadSettings(index);
    wchar_t path[512];
    // The path is built from the camera's name and index, so the name must be set before loading,
    // and saving must use the same pair to find the key again.
    if (!MakeCameraKeyPath(m_pszName, index, path, 512))
        return result;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return result;
    DWORD values[4] = {};
    bool read = true;
    for (int i = 0; i < 4 && read; ++i) {
        DWORD size = sizeof(DWORD);
        DWORD type = 0;
        // Reading ends at the first value that is missing or not a DWORD; the offsets from there
        // on keep what they had, 128 after construction.
        read = RegQueryValueExW(key, kOffsetNames[i], nullptr, &type, reinterpret_cast<BYTE*>(&values[i]), &size) ==
                   ERROR_SUCCESS &&
               type == REG_DWORD;
        if (i == 0 && !read)
            break;
        if (read)
            m_nOffset[i] = ClampOffset(static_cast<int>(values[i]));
    }
    RegCloseKey(key);
    return result;
}

int CVelCameraSDK4700Kodak::SaveSettings(int index)
{
    // The common settings are saved first, and their result is returned even when the offsets
    // cannot be written.
    const int result = CVelCameraSDK::SaveSettings(index);
    wchar_t path[512];
    if (!MakeCameraKeyPath(m_pszName, index, path, 512))
        return result;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return result;
    }
    for (int i = 0; i < 4; ++i) {
        const DWORD value = static_cast<DWORD>(m_nOffset[i]);
        RegSetValueExW(key, kOffsetNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    RegCloseKey(key);
    return result;
}

int CVelCameraSDK4700Kodak::DeviceStart()
{
    const int result = CVelCameraSDK::DeviceStart();
    // LoadSettings only fills m_nOffset, so this is where loaded offsets reach the device. They
    // are written after Play, one every 20 ms, which adds about 80 ms to a start.
    for (int i = 0; i < 4; ++i) {
        Sleep(kSettleMs);
        if (m_pProperty != nullptr)
            m_pProperty->SetRegister(6 + i, m_nOffset[i]);
    }
    return result;
}
