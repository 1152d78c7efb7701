// The camera SDK's classes: find the first GigE camera, set its exposure
// time and width, grab 100 frames and write the last one as a PGM file.
//
//   grab_cpp [OUTPUT.pgm]
//
// Every SDK call that fails returns false and leaves a code in the calling
// thread's last error; its text is in the SDK's table of error texts.

#include <klsdk/Interface/System.h>

#include <cstdio>

using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;
namespace Vedov = Corvane::Vedov;

namespace {

int fail(char const* what)
{
    int const code = Vedov::getLastError();
    std::fprintf(stderr, "grab_cpp: %s failed: 0x%08X %s\n", what, static_cast<unsigned>(code), Vedov::getErrMsg(code));
    return 1;
}

bool writePgm(char const* path, CFrame const& frame)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::fprintf(file, "P5\n%u %u\n255\n", frame.getImageWidth(), frame.getImageHeight());
    size_t const size = size_t(frame.getImageWidth()) * frame.getImageHeight();
    bool const written = std::fwrite(frame.getImage(), 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    char const* output = argc > 1 ? argv[1] : "frame.pgm";
    CSystem& system = CSystem::getInstance();

    Vedov::TVector<TSharedPtr<ICamera>> cameras;
    if (!system.discovery(cameras, CSystem::typeGigE))
        return fail("discovery");
    if (cameras.size() == 0) {
        std::fprintf(stderr, "grab_cpp: no GigE camera found\n");
        return 1;
    }
    TSharedPtr<ICamera> camera = cameras[0];
    std::printf("camera %s on %s\n", camera->getKey(), camera->getInterfaceName());
    if (!camera->connect(ICamera::accessControl))
        return fail("connect");

    TSharedPtr<IAcquisitionControl> acquisition = system.createAcquisitionControl(camera);
    TSharedPtr<IImageFormatControl> format = system.createImageFormatControl(camera);
    if (!acquisition->exposureTime().setValue(5000.0))
        return fail("ExposureTime = 5000");
    if (!format->width().setValue(320))
        return fail("Width = 320");
    if (!format->pixelFormat().setValueBySymbol(Vedov::CString("Mono8")))
        return fail("PixelFormat = Mono8");

    TSharedPtr<IStreamSource> stream = system.createStreamSource(camera, 0);
    if (!stream->startGrabbing(0, IStreamSource::grabOneByOne))
        return fail("startGrabbing");
    CFrame last;
    int frames = 0;
    while (frames < 100) {
        CFrame frame;
        if (!stream->getFrame(frame, 5000))
            return fail("getFrame");
        if (frame.getFrameStatus() != 0)
            continue;
        last = frame;
        ++frames;
    }
    stream->stopGrabbing();
    std::printf("%d frames of %ux%u\n", frames, last.getImageWidth(), last.getImageHeight());
    // The copy keeps its image after the stream and the camera are gone.
    CFrame const kept = last.clone();
    last.reset();
    stream.reset();
    camera->disConnect();
    if (!writePgm(output, kept)) {
        std::fprintf(stderr, "grab_cpp: cannot write %s\n", output);
        return 1;
    }
    std::printf("wrote %s\n", output);
    return 0;
}
