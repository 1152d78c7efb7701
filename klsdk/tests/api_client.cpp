// A program of the SDK's users, built apart from the library and linked to
// it alone: it finds the cameras as the measuring program does, reaches the
// classes' operations by their slots in the virtual tables, grabs frames
// and drops the last reference of every object the SDK handed out.
// Beside gvcamsim (tools/gvcamsim-netns); exit 0 when all held. With
// API_CLIENT_FRAMES=N set, beside any camera: connect, write and read Width
// and the exposure time, take N frames of that width, disconnect.

#include "klsdk/Interface/System.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;

namespace {

int failures = 0;

void check(bool ok, char const* what)
{
    if (!ok) {
        std::printf("api_client: FAILED %s\n", what);
        ++failures;
    }
}

// The callee of a table entry; a virtual destructor fills two entries with
// this compiler, so a class whose destructor is slot 0 has slot n at n + 1.
template <class Fn, class T>
Fn entry(T* object, int index)
{
    void** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Fn>(table[index]);
}

// Beside a camera we did not write: the features every camera has.
int anyCamera(CSystem& system, TSharedPtr<ICamera> const& cam, int frames)
{
    check(cam->connect(CInternalCamera::accessControl), "connect");
    TSharedPtr<IImageFormatControl> format = system.createImageFormatControl(cam);
    CIntNode::int64 width = 0;
    check(format->width().getValue(width) && width > 0, "width read");
    check(format->width().setValue(256), "width written");
    check(format->width().getValue(width) && width == 256, "width read back");
    // The control finds the exposure time under either name a camera uses
    // (the standard's ExposureTime, the older ExposureTimeAbs).
    TSharedPtr<IAcquisitionControl> acquisition = system.createAcquisitionControl(cam);
    CDoubleNode exposure = acquisition->exposureTime();
    double microseconds = 0;
    check(exposure.setValue(5000) && exposure.getValue(microseconds) && microseconds > 4999 && microseconds < 5001,
          "exposure time through its control");
    TSharedPtr<IStreamSource> source = system.createStreamSource(cam, 0);
    check(source->startGrabbing(0, CInternalStreamSource::grabOneByOne), "grabbing started");
    int whole = 0;
    for (int i = 0; i < frames; ++i) {
        CFrame frame;
        if (!source->getFrame(frame, 5000))
            break;
        whole += frame.getImage() != nullptr && frame.getImageWidth() == 256;
    }
    check(whole == frames, "every frame whole and of the width written");
    check(source->stopGrabbing(), "grabbing stopped");
    source.reset();
    format.reset();
    check(cam->disConnect(), "disconnect");
    std::printf("api_client: %d of %d frames, %s\n", whole, frames, failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}

}  // namespace

int main()
{
    CSystem& system = CSystem::getInstance();
    check(std::strcmp(system.getVersion(), "V1.0.0") == 0, "version");
    Corvane::Vedov::TVector<TSharedPtr<ICamera>> cameras;
    check(system.discovery(cameras, CSystem::typeAll), "discovery");
    TSharedPtr<ICamera> cam;
    for (TSharedPtr<ICamera> const* c = cameras.begin(); c != cameras.end(); ++c) {
        if ((*c)->getType() == CInternalCamera::cameraGigE)
            cam = *c;
    }
    if (!cam) {
        std::printf("api_client: no GigE camera\n");
        return 1;
    }
    if (char const* frames = std::getenv("API_CLIENT_FRAMES"))
        return anyCamera(system, cam, std::atoi(frames));

    // ICamera: 1 getType, 3 getKey, 4 connect, 6 isConnected.
    typedef int (*TypeFn)(ICamera*);
    typedef char const* (*KeyFn)(ICamera*);
    typedef bool (*ConnectFn)(ICamera*, int);
    typedef bool (*BoolFn)(ICamera*);
    check(entry<TypeFn>(cam.get(), 1 + 1)(cam.get()) == 0, "camera slot 1");
    check(std::strcmp(entry<KeyFn>(cam.get(), 3 + 1)(cam.get()), cam->getKey()) == 0, "camera slot 3");
    check(entry<ConnectFn>(cam.get(), 4 + 1)(cam.get(), CInternalCamera::accessControl), "camera slot 4");
    check(entry<BoolFn>(cam.get(), 6 + 1)(cam.get()), "camera slot 6");

    TSharedPtr<IImageFormatControl> format = system.createImageFormatControl(cam);
    // IImageFormatControl: 2 width, 5 pixelFormat; the node comes back
    // through a hidden result pointer.
    typedef CIntNode* (*IntNodeFn)(CIntNode*, IImageFormatControl*);
    alignas(CIntNode) unsigned char storage[sizeof(CIntNode)];
    CIntNode* width = entry<IntNodeFn>(format.get(), 2 + 1)(reinterpret_cast<CIntNode*>(storage), format.get());
    CIntNode::int64 value = 0;
    check(width->getValue(value) && value > 0, "image format slot 2");
    check(width->setValue(64) && format->height().setValue(48), "size");
    width->~CIntNode();
    check(format->pixelFormat().setValueBySymbol(Corvane::Vedov::CString("Mono8")), "pixel format");

    TSharedPtr<IAcquisitionControl> acquisition = system.createAcquisitionControl(cam);
    TSharedPtr<IAnalogControl> analog = system.createAnalogControl(cam);
    TSharedPtr<IISPControl> isp = system.createISPControl(cam);
    TSharedPtr<IDeviceControl> device = system.createDeviceControl(cam);
    TSharedPtr<IUserSetControl> sets = system.createUserSetControl(cam);
    check(acquisition->exposureTime().isValid() && analog->gainRaw().isValid() && isp->hue().isValid() &&
              device->deviceUserID().isValid(),
          "controls");
    // IUserSetControl: 5 isAvailable, 4 getCurrentUserSet.
    typedef bool (*AvailableFn)(IUserSetControl*);
    typedef int (*CurrentFn)(IUserSetControl*);
    check(entry<AvailableFn>(sets.get(), 5 + 1)(sets.get()), "user sets slot 5");
    check(entry<CurrentFn>(sets.get(), 4 + 1)(sets.get()) == sets->getCurrentUserSet(), "user sets slot 4");

    // IGigECamera has no virtual destructor: slot n is entry n.
    TSharedPtr<IGigECamera> gige = IGigECamera::getInstance(cam);
    check(gige && !gige->getIpAddress().empty(), "GigE camera");
    TSharedPtr<IGigEInterface> card = IGigEInterface::getInstance(cam);
    check(card && !card->getDescription().empty(), "GigE card");

    TSharedPtr<IStreamSource> source = system.createStreamSource(cam, 0);
    // IStreamSource: 1 startGrabbing, 4 getFrame, 2 stopGrabbing.
    typedef bool (*StartFn)(IStreamSource*, Corvane::Vedov::UInt64, int);
    typedef bool (*FrameFn)(IStreamSource*, CFrame&, unsigned int);
    typedef bool (*StopFn)(IStreamSource*);
    check(entry<StartFn>(source.get(), 1 + 1)(source.get(), 0, 0), "stream slot 1");
    for (int i = 0; i < 3; ++i) {
        CFrame frame;
        bool const got = entry<FrameFn>(source.get(), 4 + 1)(source.get(), frame, 3000);
        check(got && frame.getImage() != nullptr && frame.getImagePixelFormat() == pixelTypeMono8 &&
                  frame.getImageWidth() == 64 && frame.getImageHeight() == 48,
              "frame");
    }
    check(entry<StopFn>(source.get(), 2 + 1)(source.get()), "stream slot 2");

    TSharedPtr<IEventSubscribe> events = system.createEventSubscribe(cam);
    check(static_cast<bool>(events), "event subscription");

    // The last references: every counted block was made inside the SDK.
    events.reset();
    source.reset();
    card.reset();
    gige.reset();
    sets.reset();
    device.reset();
    isp.reset();
    analog.reset();
    acquisition.reset();
    format.reset();
    check(cam->disConnect(), "disconnect");
    cam.reset();
    cameras.clear();
    std::printf("api_client: %s\n", failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
