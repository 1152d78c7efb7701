/* The older SDK's C function interface: find the first GigE camera, set its
 * exposure time and width, grab 100 frames and write the last one as a PGM
 * file.
 *
 *   grab_klgenapi [OUTPUT.pgm]
 *
 * Functions return true on success; after a failure KLAPI_getLastError
 * gives the code and its text. */

#include <klgenapi/CAPIAdapter/KLAPI.h>

#include <stdio.h>
#include <string.h>

static int fail(const char* what)
{
    char text[256] = "";
    unsigned int code = KLAPI_getLastError(text, sizeof text);
    fprintf(stderr, "grab_klgenapi: %s failed: 0x%08X %s\n", what, code, text);
    return 1;
}

static int writePgm(const char* path, void* buffer)
{
    unsigned int width = KLAPI_getImageWidth(buffer);
    unsigned int height = KLAPI_getImageHeight(buffer);
    size_t size = (size_t)width * height;
    int written;
    FILE* file = fopen(path, "wb");
    if (!file)
        return -1;
    fprintf(file, "P5\n%u %u\n255\n", width, height);
    written = fwrite(KLAPI_getImage(buffer), 1, size, file) == size;
    return fclose(file) == 0 && written ? 0 : -1;
}

/* An enumeration takes the value of the entry that has the symbol. */
static bool setEnumBySymbol(void* param, const char* symbol)
{
    bool done = false;
    unsigned int i;
    SContainer* entries = KLAPI_allocContainer();
    if (KLAPI_getParamEnumEntry(param, entries)) {
        const SEnumEntry* entry = (const SEnumEntry*)entries->items;
        for (i = 0; i < entries->count && !done; ++i) {
            if (strcmp(entry[i].symbol, symbol) == 0)
                done = KLAPI_setParamEnumValue(param, entry[i].value);
        }
    }
    KLAPI_freeContainer(&entries);
    return done;
}

/* The device of the first camera on the first GigE card that has one. */
static void* firstGigECamera(void)
{
    void* device = NULL;
    unsigned int i;
    SContainer* info = KLAPI_allocContainer();
    for (i = 0; i < KLAPI_getInterfaceCount() && !device; ++i) {
        void* card = KLAPI_getInterfaceHandle(i);
        EInterfaceType type;
        if (!KLAPI_getInterfaceType(card, &type) || type != interfaceGigE)
            continue;
        if (KLAPI_getDeviceCount(card) > 0 && KLAPI_getDeviceInfoByIndex(card, 0, info))
            device = KLAPI_createDevice(info);
    }
    KLAPI_freeContainer(&info);
    return device;
}

int main(int argc, char** argv)
{
    const char* output = argc > 1 ? argv[1] : "frame.pgm";
    void* device;
    void* exposure;
    void* stream;
    void* kept = NULL;
    int64_t payload = 0;
    char name[128] = "";
    int frames = 0;
    int result;

    KLAPI_initialize();
    if (!KLAPI_discovery())
        return fail("KLAPI_discovery");
    device = firstGigECamera();
    if (!device) {
        fprintf(stderr, "grab_klgenapi: no GigE camera found\n");
        return 1;
    }
    KLAPI_getDeviceName(device, name, sizeof name);
    printf("camera %s\n", name);
    if (!KLAPI_connect(device))
        return fail("KLAPI_connect");

    /* The standard's name, or the older one many cameras still use. */
    exposure = KLAPI_getParameter(device, "ExposureTime");
    if (!exposure)
        exposure = KLAPI_getParameter(device, "ExposureTimeAbs");
    if (!KLAPI_setParamFloatValue(exposure, 5000.0))
        return fail("ExposureTime = 5000");
    if (!KLAPI_setParamIntValue(KLAPI_getParameter(device, "Width"), 320))
        return fail("Width = 320");
    if (!setEnumBySymbol(KLAPI_getParameter(device, "PixelFormat"), "Mono8"))
        return fail("PixelFormat = Mono8");
    if (!KLAPI_getParamIntValue(KLAPI_getParameter(device, "PayloadSize"), &payload))
        return fail("PayloadSize");

    stream = KLAPI_createStreamChannel(device, 0);
    if (!stream)
        return fail("KLAPI_createStreamChannel");
    /* Buffers of one frame each, handed back with KLAPI_queueBuffer. A frame
     * keeps its buffer while it waits for packets the link lost and the
     * camera sends again; the frames after it take buffers meanwhile. With
     * too few a frame goes for want of one (a dropped frame, status 2) even
     * though its packets would have come: on a link that loses a fifth of
     * its packets eight buffers lose one frame in eight, 32 none. */
    KLAPI_setBufferCfg(stream, 32, (unsigned int)payload, false);
    if (!KLAPI_acquisitionStart(stream))
        return fail("KLAPI_acquisitionStart");
    while (frames < 100) {
        void* buffer = NULL;
        if (!KLAPI_getNextBuffer(stream, &buffer, 5000))
            return fail("KLAPI_getNextBuffer");
        if (KLAPI_getFrameStatus(buffer) != 0) {
            KLAPI_queueBuffer(stream, buffer);
            continue;
        }
        ++frames;
        if (frames < 100)
            KLAPI_queueBuffer(stream, buffer);
        else
            kept = buffer;
    }
    printf("%d frames of %ux%u\n", frames, KLAPI_getImageWidth(kept), KLAPI_getImageHeight(kept));
    result = writePgm(output, kept);
    KLAPI_queueBuffer(stream, kept);
    KLAPI_acquisitionStop(stream);
    KLAPI_destroyStreamChannel(device, &stream);
    KLAPI_disConnect(device);
    KLAPI_destroyDevice(device);
    KLAPI_deinitialize();
    if (result != 0) {
        fprintf(stderr, "grab_klgenapi: cannot write %s\n", output);
        return 1;
    }
    printf("wrote %s\n", output);
    return 0;
}
