/* The camera SDK's C function interface: find the first GigE camera, set its
 * exposure time and width, grab 100 frames and write the last one as a PGM
 * file.
 *
 *   grab_c [OUTPUT.pgm]
 *
 * Objects are records of function pointers; every function takes its record
 * first and returns 0 on success, -1 on failure; GENIVOZ_getLastError then
 * gives the code and its text. */

#include <klsdk/CAPI/GenIVozFlat.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Each step in main takes its record from the one before: the system fills the camera list, the
   connected camera goes into the argument records that create the controls and the stream, and the
   stream hands out frames. A frame stays held until its release, so main keeps just the newest
   good one and passes it to writePgm before letting it go. A failed SDK call ends the run through
   fail, whose 1 becomes the exit status. */
static int fail(const char* what)
{
    char text[256];
    uint32_t code = GENIVOZ_getLastError(text, sizeof text);
    fprintf(stderr, "grab_c: %s failed: 0x%08X %s\n", what, (unsigned)code, text);
    return 1;
}

/* Writes one byte per pixel under a maximum value of 255, so it relies on main having set
   PixelFormat to Mono8. */
static int writePgm(const char* path, GENIVOZ_Frame* frame)
{
    uint32_t width = frame->getImageWidth(frame);
    uint32_t height = frame->getImageHeight(frame);
    /* The cast comes before the product, so a 64-bit size_t keeps it from wrapping at 32 bits. */
    size_t size = (size_t)width * height;
    int written;
    FILE* file = fopen(path, "wb");
    if (!file)
        return -1;
    fprintf(file, "P5\n%u %u\n255\n", width, height);
    written = fwrite(frame->getImage(frame), 1, size, file) == size;
    /* The file is closed first, even after a short write; buffered bytes may fail only at the
       close, so both results must be good. */
    return fclose(file) == 0 && written ? 0 : -1;
}

int main(int argc, char** argv)
{
    const char* output = argc > 1 ? argv[1] : "frame.pgm";
    GENIVOZ_System* system = NULL;
    GENIVOZ_Camera* cameras = NULL;
    GENIVOZ_Camera* camera;
    uint32_t count = 0;
    GENIVOZ_AcquisitionControlArg acquisitionArg;
    GENIVOZ_ImageFormatControlArg formatArg;
    GENIVOZ_StreamSourceArg streamArg;
    GENIVOZ_AcquisitionControl* acquisition = NULL;
    GENIVOZ_ImageFormatControl* format = NULL;
    GENIVOZ_StreamSource* stream = NULL;
    GENIVOZ_DoubleNode exposure;
    GENIVOZ_IntNode width;
    GENIVOZ_EnumNode pixelFormat;
    GENIVOZ_Frame* last = NULL;
    int frames = 0;
    int result;

    if (GENIVOZ_getSystemInstance(&system) != 0)
        return fail("GENIVOZ_getSystemInstance");
    if (system->discovery(system, &cameras, &count, GENIVOZ_typeGigE) != 0)
        return fail("discovery");
    if (count == 0) {
        fprintf(stderr, "grab_c: no GigE camera found\n");
        return 1;
    }
    camera = &cameras[0];
    printf("camera %s on %s\n", camera->getKey(camera), camera->getInterfaceName(camera));
    if (camera->connect(camera, GENIVOZ_accessControl) != 0)
        return fail("connect");

    acquisitionArg.pCamera = camera;
    formatArg.pCamera = camera;
    if (GENIVOZ_createAcquisitionControl(&acquisitionArg, &acquisition) != 0 ||
        GENIVOZ_createImageFormatControl(&formatArg, &format) != 0)
        return fail("creating the controls");
    /* The node comes back as a record by value, so its local copy is what setValue gets as its
       first argument. */
    exposure = acquisition->exposureTime(acquisition);
    if (exposure.setValue(&exposure, 5000.0) != 0)
        return fail("ExposureTime = 5000");
    width = format->width(format);
    if (width.setValue(&width, 320) != 0)
        return fail("Width = 320");
    pixelFormat = format->pixelFormat(format);
    if (pixelFormat.setValueBySymbol(&pixelFormat, "Mono8") != 0)
        return fail("PixelFormat = Mono8");

    streamArg.pCamera = camera;
    streamArg.channelId = 0;
    if (GENIVOZ_createStreamSource(&streamArg, &stream) != 0)
        return fail("GENIVOZ_createStreamSource");
    /* Strategy 0: every frame, one after the other. */
    if (stream->startGrabbing(stream, 0, 0) != 0)
        return fail("startGrabbing");
    while (frames < 100) {
        GENIVOZ_Frame* frame = NULL;
        if (stream->getFrame(stream, &frame, 5000) != 0)
            return fail("getFrame");
        /* A frame with a nonzero status is given back uncounted, so the loop may fetch more than
           100 frames. */
        if (frame->getFrameStatus(frame) != 0) {
            frame->release(frame);
            continue;
        }
        /* The older frame goes only once a good one replaces it; last is therefore set when the
           loop ends. */
        if (last)
            last->release(last);
        last = frame;
        ++frames;
    }
    stream->stopGrabbing(stream);
    printf("%d frames of %ux%u\n", frames, last->getImageWidth(last), last->getImageHeight(last));
    /* The result is kept until after the releases, so a failed write still disconnects the camera. */
    result = writePgm(output, last);
    last->release(last);
    stream->release(stream);
    format->release(format);
    acquisition->release(acquisition);
    camera->disConnect(camera);
    if (result != 0) {
        fprintf(stderr, "grab_c: cannot write %s\n", output);
        return 1;
    }
    printf("wrote %s\n", output);
    return 0;
}
