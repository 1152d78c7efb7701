// Every camera one discovery finds, streaming at once into one process:
// each camera set to WIDTH x HEIGHT at RATE frames a second, FRAMES frames
// pulled from each with getFrame, through the SDK's own classes as a
// program uses them. Runs beside the cameras of
// testsupport/gige/more_cameras.sh; prints the line of
// gigetest/many_cameras.h.
//
//   klsdk_many_cameras_bench [FRAMES] [WIDTH] [HEIGHT] [RATE]

#include "gigetest/many_cameras.h"
#include "klsdk/Interface/System.h"

using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;
namespace Vedov = Corvane::Vedov;

namespace {

int fail(char const* what, TSharedPtr<ICamera> const& camera)
{
    int const code = Vedov::getLastError();
    std::fprintf(stderr, "many_cameras: %s of %s failed: 0x%08X %s\n", what, camera ? camera->getKey() : "-",
                 static_cast<unsigned>(code), Vedov::getErrMsg(code));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    ManyCameras::Setting const set = ManyCameras::setting(argc, argv);
    CSystem& system = CSystem::getInstance();
    Vedov::TVector<TSharedPtr<ICamera>> found;
    if (!system.discovery(found, CSystem::typeGigE) || found.size() == 0)
        return fail("discovery", TSharedPtr<ICamera>());
    std::vector<TSharedPtr<ICamera>> cameras(found.begin(), found.end());
    std::vector<TSharedPtr<IStreamSource>> sources;
    for (TSharedPtr<ICamera> const& camera : cameras) {
        if (!camera->connect(CInternalCamera::accessControl))
            return fail("connect", camera);
        TSharedPtr<IImageFormatControl> format = system.createImageFormatControl(camera);
        TSharedPtr<IAcquisitionControl> acquisition = system.createAcquisitionControl(camera);
        if (!format->width().setValue(set.width) || !format->height().setValue(set.height) ||
            !acquisition->acquisitionFrameRate().setValue(set.rate))
            return fail("the image format", camera);
        sources.push_back(system.createStreamSource(camera, 0));
        if (!sources.back())
            return fail("createStreamSource", camera);
    }
    int const result = ManyCameras::streamAll(
        cameras.size(), set.frames,
        [&](std::size_t i) {
            return sources[i]->startGrabbing(set.frames, CInternalStreamSource::grabOneByOne) ||
                   fail("startGrabbing", cameras[i]) == 0;
        },
        [&](std::size_t i, ManyCameras::Frame& taken) {
            CFrame frame;
            // A hang guard only: a loaded machine may take seconds.
            if (!sources[i]->getFrame(frame, 10000))
                return false;
            taken.block = frame.getBlockId();
            taken.whole = frame.valid() && frame.getImageSize() == static_cast<unsigned>(set.width * set.height);
            return true;
        },
        [&](std::size_t i) { sources[i]->stopGrabbing(); });
    sources.clear();
    for (TSharedPtr<ICamera> const& camera : cameras)
        camera->disConnect();
    return result;
}
