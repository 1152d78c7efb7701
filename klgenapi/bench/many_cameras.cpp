// Every camera one discovery finds, streaming at once into one process:
// each camera set to WIDTH x HEIGHT at RATE frames a second, FRAMES frames
// pulled from each with KLAPI_getNextBuffer (16 buffers a stream), through
// the library's flat functions as a program uses them. Runs beside the
// cameras of testsupport/gige/more_cameras.sh; prints the line of
// gigetest/many_cameras.h.
//
//   klgenapi_many_cameras_bench [FRAMES] [WIDTH] [HEIGHT] [RATE]

#include "gigetest/many_cameras.h"
#include "klgenapi/CAPIAdapter/KLAPI.h"

namespace {

int fail(char const* what)
{
    char text[256] = "";
    unsigned int const code = KLAPI_getLastError(text, sizeof text);
    std::fprintf(stderr, "many_cameras: %s failed: 0x%08X %s\n", what, code, text);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    ManyCameras::Setting const set = ManyCameras::setting(argc, argv);
    KLAPI_initialize();
    if (!KLAPI_discovery())
        return fail("KLAPI_discovery");
    std::vector<void*> devices, streams;
    SContainer* info = KLAPI_allocContainer();
    for (unsigned int c = 0; c < KLAPI_getInterfaceCount(); ++c) {
        void* card = KLAPI_getInterfaceHandle(c);
        EInterfaceType type;
        if (!KLAPI_getInterfaceType(card, &type) || type != interfaceGigE)
            continue;
        for (unsigned int d = 0; d < KLAPI_getDeviceCount(card); ++d) {
            if (KLAPI_getDeviceInfoByIndex(card, d, info))
                devices.push_back(KLAPI_createDevice(info));
        }
    }
    KLAPI_freeContainer(&info);
    if (devices.empty())
        return fail("finding a GigE camera");
    for (void* device : devices) {
        int64_t payload = 0;
        if (!device || !KLAPI_connect(device))
            return fail("KLAPI_connect");
        if (!KLAPI_setParamIntValue(KLAPI_getParameter(device, "Width"), set.width) ||
            !KLAPI_setParamIntValue(KLAPI_getParameter(device, "Height"), set.height) ||
            !KLAPI_setParamFloatValue(KLAPI_getParameter(device, "AcquisitionFrameRate"), set.rate) ||
            !KLAPI_getParamIntValue(KLAPI_getParameter(device, "PayloadSize"), &payload))
            return fail("the image format");
        streams.push_back(KLAPI_createStreamChannel(device, 0));
        if (!streams.back())
            return fail("KLAPI_createStreamChannel");
        KLAPI_setBufferCfg(streams.back(), 16, static_cast<unsigned>(payload), false);
    }
    int const result = ManyCameras::streamAll(
        devices.size(), set.frames,
        [&](std::size_t i) { return KLAPI_acquisitionStart(streams[i]) || fail("KLAPI_acquisitionStart") == 0; },
        [&](std::size_t i, ManyCameras::Frame& taken) {
            void* buffer = nullptr;
            // A hang guard only: a loaded machine may take seconds.
            if (!KLAPI_getNextBuffer(streams[i], &buffer, 10000))
                return false;
            taken.block = KLAPI_getBlockId(buffer);
            taken.whole = KLAPI_getFrameStatus(buffer) == 0 &&
                          KLAPI_getImageSize(buffer) == static_cast<unsigned>(set.width * set.height);
            KLAPI_queueBuffer(streams[i], buffer);
            return true;
        },
        [&](std::size_t i) { KLAPI_acquisitionStop(streams[i]); });
    for (std::size_t i = 0; i < devices.size(); ++i) {
        KLAPI_destroyStreamChannel(devices[i], &streams[i]);
        KLAPI_disConnect(devices[i]);
        KLAPI_destroyDevice(devices[i]);
    }
    KLAPI_deinitialize();
    return result;
}
