/* The camera SDK's C function interface, features by name: find the first
 * GigE camera, then read and write its features by the names of its
 * description, with their bounds, increment and access, and see a value
 * outside the bounds refused.
 *
 *   features_c
 *
 * Every function returns 0 on success, -1 on failure; GENIVOZ_getLastError
 * then gives the code and a text naming the function, the feature and the
 * cause. */

#include <klsdk/CAPI/GenIVozFlat.h>

#include <stdio.h>
#include <string.h>

static int fail(const char* what)
{
    char text[256];
    uint32_t code = GENIVOZ_getLastError(text, sizeof text);
    fprintf(stderr, "features_c: %s failed: 0x%08X %s\n", what, (unsigned)code, text);
    return 1;
}

/* The last error's text on one line. */
static const char* lastError(char* text, uint32_t size)
{
    size_t length;
    GENIVOZ_getLastError(text, size);
    length = strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
    return text;
}

static const char* accessText(uint32_t access)
{
    static const char* const texts[] = {"none", "read-only", "write-only", "read-write"};
    return texts[access & 3];
}

int main(void)
{
    GENIVOZ_System* system = NULL;
    GENIVOZ_Camera* cameras = NULL;
    GENIVOZ_Camera* camera;
    uint32_t count = 0, access = 0, flag = 0, size;
    int64_t width = 0, minimum = 0, maximum = 0, increment = 0;
    double exposure = 0, lowest = 0, highest = 0;
    const char* exposureName = "ExposureTime";
    char text[64];
    char error[256];

    if (GENIVOZ_getSystemInstance(&system) != 0)
        return fail("GENIVOZ_getSystemInstance");
    if (system->discovery(system, &cameras, &count, GENIVOZ_typeGigE) != 0)
        return fail("discovery");
    if (count == 0) {
        fprintf(stderr, "features_c: no GigE camera found\n");
        return 1;
    }
    camera = &cameras[0];
    printf("camera %s\n", camera->getKey(camera));
    if (camera->connect(camera, GENIVOZ_accessControl) != 0)
        return fail("connect");

    /* An integer: bounds, increment, access, then a value on its grid. */
    if (GENIVOZ_getIntFeatureBounds(camera, "Width", &minimum, &maximum) != 0 ||
        GENIVOZ_getIntFeatureIncrement(camera, "Width", &increment) != 0 ||
        GENIVOZ_getFeatureAccess(camera, "Width", &access) != 0)
        return fail("Width's bounds");
    if (GENIVOZ_setIntFeature(camera, "Width", 320) != 0 || GENIVOZ_getIntFeature(camera, "Width", &width) != 0)
        return fail("Width = 320");
    printf("feature Width = %lld, bounds [%lld, %lld], increment %lld, %s\n", (long long)width, (long long)minimum,
           (long long)maximum, (long long)increment, accessText(access));

    /* A value outside the bounds is refused before it reaches the camera. */
    if (GENIVOZ_setIntFeature(camera, "Width", maximum + increment) == 0) {
        fprintf(stderr, "features_c: Width = %lld was taken\n", (long long)(maximum + increment));
        return 1;
    }
    printf("feature Width = %lld refused: %s\n", (long long)(maximum + increment), lastError(error, sizeof error));

    /* A floating-point feature; many older cameras name it ExposureTimeAbs. */
    if (GENIVOZ_getFeatureAccess(camera, exposureName, &access) != 0)
        exposureName = "ExposureTimeAbs";
    if (GENIVOZ_getFloatFeatureBounds(camera, exposureName, &lowest, &highest) != 0)
        return fail("the exposure's bounds");
    if (GENIVOZ_setFloatFeature(camera, exposureName, 5000.0) != 0 ||
        GENIVOZ_getFloatFeature(camera, exposureName, &exposure) != 0)
        return fail("exposure = 5000");
    printf("feature %s = %g, bounds [%g, %g]\n", exposureName, exposure, lowest, highest);

    /* An enumeration, by its entries' symbols. */
    size = sizeof text;
    if (GENIVOZ_setEnumFeature(camera, "PixelFormat", "Mono8") != 0 ||
        GENIVOZ_getEnumFeature(camera, "PixelFormat", text, &size) != 0)
        return fail("PixelFormat = Mono8");
    printf("feature PixelFormat = %s\n", text);

    /* A text. */
    size = sizeof text;
    if (GENIVOZ_getStringFeature(camera, "DeviceVendorName", text, &size) != 0)
        return fail("DeviceVendorName");
    printf("feature DeviceVendorName = %s\n", text);

    /* A boolean, where the camera has one. */
    if (GENIVOZ_getFeatureAccess(camera, "ReverseX", &access) == 0 && (access & GENIVOZ_featureWriteable)) {
        if (GENIVOZ_setBoolFeature(camera, "ReverseX", 1) != 0 ||
            GENIVOZ_getBoolFeature(camera, "ReverseX", &flag) != 0)
            return fail("ReverseX = 1");
        printf("feature ReverseX = %u\n", (unsigned)flag);
        GENIVOZ_setBoolFeature(camera, "ReverseX", 0);
    } else {
        printf("feature ReverseX: none here: %s\n", lastError(error, sizeof error));
    }

    /* A command: a software trigger, which does nothing while triggers are off. */
    if (GENIVOZ_executeCommandFeature(camera, "TriggerSoftware") != 0)
        return fail("TriggerSoftware");
    printf("feature TriggerSoftware executed\n");

    camera->disConnect(camera);
    return 0;
}
