// The GenIVoz cameras' back end over the camera SDK KLSDK, and the
// factory's GenIVoz enumeration.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "klsdk/Interface/System.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/capture/VelCameraVision.h"

namespace {

using Corvane::GenIVoz::CBoolNode;
using Corvane::GenIVoz::CDoubleNode;
using Corvane::GenIVoz::CEnumNode;
using Corvane::GenIVoz::CFrame;
using Corvane::GenIVoz::CIntNode;
using Corvane::GenIVoz::CStringNode;
using Corvane::GenIVoz::CSystem;
using Corvane::GenIVoz::IAcquisitionControl;
using Corvane::GenIVoz::IAnalogControl;
using Corvane::GenIVoz::ICamera;
using Corvane::GenIVoz::IDeviceControl;
using Corvane::GenIVoz::IImageFormatControl;
using Corvane::GenIVoz::IISPControl;
using Corvane::GenIVoz::IStreamSource;
using Corvane::GenIVoz::IUserSetControl;
using Corvane::Memory::TSharedPtr;

// Wraps one SDK stream source. The caller pulls frames one at a time through FetchFrame, and the
// shared pointer keeps the source alive for as long as this object exists.
class SdkStream : public CVisionStream {
public:
    explicit SdkStream(const TSharedPtr<IStreamSource>& source) : m_source(source) {}
    bool StartGrabbing() override { return m_source->startGrabbing(0, IStreamSource::grabOneByOne); }
    void StopGrabbing() override { m_source->stopGrabbing(); }
    bool FetchFrame(unsigned timeoutMs, FrameFunction use, void* context) override
    {
        CFrame frame;
        // A timeout and a frame that the SDK marks invalid look the same to the caller: false
        // comes back and the callback has not run.
        if (!m_source->getFrame(frame, timeoutMs) || !frame.valid())
            return false;
        // info borrows the pixel pointer from frame, a local that is destroyed when this method
        // returns. The callback must therefore copy whatever it wants to keep.
        const CVisionFrame info{static_cast<uint32_t>(frame.getImagePixelFormat()), frame.getImageWidth(),
                                frame.getImageHeight(), frame.getImageSize(), frame.getImage()};
        use(context, info);
        return true;
    }

private:
    TSharedPtr<IStreamSource> m_source;
};

class SdkDevice : public CVisionDevice {
public:
    // The controls are created once and kept for the life of the device object. The look-ups test
    // the pointer of each control they use, so a control that came back null makes its nodes count
    // as unknown.
    explicit SdkDevice(const TSharedPtr<ICamera>& camera)
        : m_system(CSystem::getInstance()), m_camera(camera), m_acquisition(m_system.createAcquisitionControl(camera)),
          m_analog(m_system.createAnalogControl(camera)), m_isp(m_system.createISPControl(camera)),
          m_format(m_system.createImageFormatControl(camera)), m_userSet(m_system.createUserSetControl(camera)),
          m_deviceControl(m_system.createDeviceControl(camera))
    {}

    std::string Identity() override
    {
        // The SDK's name is preferred, and a null or empty one falls back to the camera's key. The
        // final null test is needed because a std::string must not be built from a null pointer.
        const char* name = m_camera->getName();
        if (name == nullptr || name[0] == 0)
            name = m_camera->getKey();
        return name != nullptr ? name : "";
    }
    // The program asks for the read-only mode; the SDK opens the device the
    // way its transport does whatever mode is asked.
    bool Connect() override { return m_camera->connect(ICamera::accessMonitor); }
    void Disconnect() override { m_camera->disConnect(); }
    std::string ModelName() override
    {
        // This node is read straight from the camera by its name, not through one of the controls.
        // A failed read gives an empty string.
        CStringNode node(m_camera, "DeviceModelName");
        Corvane::Vedov::CString value;
        if (!node.getValue(value))
            return std::string();
        return value.c_str();
    }
    std::shared_ptr<CVisionStream> CreateStream() override
    {
        // The stream gets its own shared reference to the source, so the stream object does not
        // depend on this device object staying alive. A null source is reported as a null stream.
        TSharedPtr<IStreamSource> source = m_system.createStreamSource(m_camera, 0);
        if (!source)
            return nullptr;
        return std::make_shared<SdkStream>(source);
    }
    // The setters and getters from here to GetDoubleRange share one pattern: look the node up by
    // control and name, then touch it only if found is true. The short-circuit matters, because
    // for an unknown name the look-up returns a placeholder node that must not be read or written.
    bool SetSymbol(VisionControl control, const char* node, const char* symbol) override
    {
        bool found = false;
        CEnumNode value = EnumNode(control, node, &found);
        return found && value.setValueBySymbol(Corvane::Vedov::CString(symbol));
    }
    bool SetInteger(VisionControl control, const char* node, int64_t value) override
    {
        bool found = false;
        CIntNode target = IntNode(control, node, &found);
        return found && target.setValue(value);
    }
    bool SetDouble(VisionControl control, const char* node, double value) override
    {
        bool found = false;
        CDoubleNode target = DoubleNode(control, node, &found);
        return found && target.setValue(value);
    }
    bool SetBoolean(VisionControl control, const char* node, bool value) override
    {
        bool found = false;
        CBoolNode target = BoolNode(control, node, &found);
        return found && target.setValue(value);
    }
    // For an unknown name *value keeps what the caller put there, so the return value has to be
    // tested before it is used.
    bool GetBoolean(VisionControl control, const char* node, bool* value) override
    {
        bool found = false;
        CBoolNode source = BoolNode(control, node, &found);
        return found && source.getValue(*value);
    }
    bool GetIntegerMax(VisionControl control, const char* node, int64_t* value) override
    {
        bool found = false;
        CIntNode source = IntNode(control, node, &found);
        // getMaxVal fills the SDK's own integer type, so the result goes through a local of that
        // type. The caller's variable is written only after the read has succeeded.
        CIntNode::int64 maximum = 0;
        if (!found || !source.getMaxVal(maximum))
            return false;
        *value = maximum;
        return true;
    }
    // Both limits go straight into the caller's variables, minimum first. If the second read fails
    // the minimum may already have been replaced, so the pair counts only when the result is true.
    bool GetDoubleRange(VisionControl control, const char* node, double* minimum, double* maximum) override
    {
        bool found = false;
        CDoubleNode source = DoubleNode(control, node, &found);
        return found && source.getMinVal(*minimum) && source.getMaxVal(*maximum);
    }

private:
    // An exact, case-sensitive match: "Width" does not find "width". Neither pointer may be null,
    // as strcmp requires.
    static bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

    // The node objects have no default state, so each look-up starts from a
    // node of the control and says whether the name was one of its own.
    CEnumNode EnumNode(VisionControl control, const char* node, bool* found)
    {
        *found = true;
        // Control and name must both match. "pixelFormat" asked of VisionAnalog falls through to
        // the not-found end, even though the image format control has such a node.
        if (control == VisionImageFormat && m_format && Is(node, "pixelFormat"))
            return m_format->pixelFormat();
        if (control == VisionAnalog && m_analog) {
            if (Is(node, "gainAuto"))
                return m_analog->gainAuto();
            if (Is(node, "balanceWhiteAuto"))
                return m_analog->balanceWhiteAuto();
            if (Is(node, "balanceRatioSelector"))
                return m_analog->balanceRatioSelector();
        }
        if (control == VisionImageProcessing && m_isp && Is(node, "sharpnessEnable"))
            return m_isp->sharpnessEnable();
        if (control == VisionAcquisition && m_acquisition) {
            if (Is(node, "exposureAuto"))
                return m_acquisition->exposureAuto();
            if (Is(node, "triggerMode"))
                return m_acquisition->triggerMode();
            if (Is(node, "triggerSource"))
                return m_acquisition->triggerSource();
        }
        *found = false;
        // A placeholder with an empty node name, returned because the function has to return some
        // node object. found is already false here, which tells the caller to leave it alone.
        return CEnumNode(m_camera, "");
    }
    // Width and height belong to the image format control, the five picture settings to the image
    // processing control. A new integer node needs a line here before SetInteger or GetIntegerMax
    // can reach it.
    CIntNode IntNode(VisionControl control, const char* node, bool* found)
    {
        *found = true;
        if (control == VisionImageFormat && m_format) {
            if (Is(node, "width"))
                return m_format->width();
            if (Is(node, "height"))
                return m_format->height();
        }
        if (control == VisionImageProcessing && m_isp) {
            if (Is(node, "brightness"))
                return m_isp->brightness();
            if (Is(node, "sharpness"))
                return m_isp->sharpness();
            if (Is(node, "contrast"))
                return m_isp->contrast();
            if (Is(node, "hue"))
                return m_isp->hue();
            if (Is(node, "saturation"))
                return m_isp->saturation();
        }
        *found = false;
        return CIntNode(m_camera, "");
    }
    CDoubleNode DoubleNode(VisionControl control, const char* node, bool* found)
    {
        *found = true;
        if (control == VisionAnalog && m_analog) {
            if (Is(node, "gainRaw"))
                return m_analog->gainRaw();
            if (Is(node, "gamma"))
                return m_analog->gamma();
            if (Is(node, "balanceRatio"))
                return m_analog->balanceRatio();
        }
        if (control == VisionAcquisition && m_acquisition) {
            if (Is(node, "exposureTime"))
                return m_acquisition->exposureTime();
            if (Is(node, "triggerDelay"))
                return m_acquisition->triggerDelay();
        }
        *found = false;
        return CDoubleNode(m_camera, "");
    }
    // The node's type decides which look-up knows it: "sharpnessAuto" is a boolean here, while
    // "sharpnessEnable" is an enumeration in EnumNode. SetBoolean on "sharpnessEnable" therefore
    // returns false.
    CBoolNode BoolNode(VisionControl control, const char* node, bool* found)
    {
        *found = true;
        if (control == VisionImageFormat && m_format) {
            if (Is(node, "reverseX"))
                return m_format->reverseX();
            if (Is(node, "reverseY"))
                return m_format->reverseY();
        }
        if (control == VisionImageProcessing && m_isp && Is(node, "sharpnessAuto"))
            return m_isp->sharpnessAuto();
        *found = false;
        return CBoolNode(m_camera, "");
    }

    // Must stay declared before the controls. Members are initialised in the order of declaration,
    // and the control pointers are created through this reference.
    CSystem& m_system;
    TSharedPtr<ICamera> m_camera;
    TSharedPtr<IAcquisitionControl> m_acquisition;
    TSharedPtr<IAnalogControl> m_analog;
    TSharedPtr<IISPControl> m_isp;
    TSharedPtr<IImageFormatControl> m_format;
    TSharedPtr<IUserSetControl> m_userSet;
    TSharedPtr<IDeviceControl> m_deviceControl;
};

class SdkSystem : public CVisionSystem {
public:
    bool Discover(std::vector<std::unique_ptr<CVisionDevice>>* cameras) override
    {
        Corvane::Vedov::TVector<TSharedPtr<ICamera>> found;
        // On failure the caller's list is left as it was. Finding no camera is not a failure: the
        // loop adds nothing and the result is true.
        if (!CSystem::getInstance().discovery(found, CSystem::typeAll))
            return false;
        // Devices are appended to the list, which is not cleared first.
        for (size_t i = 0; i < found.size(); ++i)
            cameras->emplace_back(new SdkDevice(found[i]));
        return true;
    }
};

// A replacement for the SDK system, or null to use the SDK. The pointer is not owned, so whoever
// sets it must keep the object alive until it is replaced.
CVisionSystem* g_visionSystem = nullptr;

}  // namespace

// Returns the earlier system so that the caller can put it back afterwards. There is no locking,
// so the change must not overlap an enumeration on another thread.
CVisionSystem* SetVisionSystem(CVisionSystem* system)
{
    CVisionSystem* previous = g_visionSystem;
    g_visionSystem = system;
    return previous;
}

void EnumerateGenIVozCameras(CVelCameraFactory* factory)
{
    std::vector<std::unique_ptr<CVisionDevice>> devices;
    // A replacement system takes the place of the SDK entirely, and the two lists are not merged.
    // If discovery fails on either path, the factory gets no camera from here.
    if (g_visionSystem != nullptr) {
        if (!g_visionSystem->Discover(&devices))
            return;
    } else {
        // This object ends with the block, but the devices found outlive it: each SdkDevice holds
        // its own shared pointer to its camera and nothing of SdkSystem.
        SdkSystem sdk;
        if (!sdk.Discover(&devices))
            return;
    }
    for (std::unique_ptr<CVisionDevice>& device : devices) {
        // The count is read again for each device, so it serves as the next index: with two
        // cameras listed, the first device here gets 2. Ownership of the device moves into the
        // camera.
        CVelCameraVision* camera = new CVelCameraVision(std::move(device), factory->GetCameraCount());
        // The owner is set before AddCamera, so the camera already knows its factory when it is
        // listed.
        camera->m_pOwner = factory;
        factory->AddCamera(camera);
    }
}
