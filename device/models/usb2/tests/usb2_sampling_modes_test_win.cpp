// Every sub-sampling and binning mode of the USB 2 models whose sensors
// offer them, chosen while the camera is stopped and played with the next
// Play: the picture has the mode's size, and every two-by-two cell of it is
// a cell of the sensor's, so a colour decoder sees the sensor's colours.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "device/core/MirelModels.h"
#include "device/models/usb2/MirelUsb2PagedSensor.h"
#include "device/models/usb2/MirelUsb2Q051.h"
#include "device/models/usb2/MirelUsb2Sensor1280.h"
#include "device/models/usb2/MirelUsb2Sensor16.h"
#include "device/models/usb2/MirelUsb2Sensor752.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "Usb2ModelFixture.h"

using namespace mirel;

namespace {

struct Mode {
    int code, width, height;
    // Sensor lines and columns a sample stands for.
    int step;
};

// One camera of the model, its modes chosen in turn between a Stop and the
// next Play.
template <class Model>
void ExpectModes(const std::vector<Mode>& modes)
{
    OpenModel<Model> f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.code);
        ASSERT_EQ(p->SetSubSampleX(m.code), kOk);
        int x = -1, y = -1, w = 0, h = 0;
        p->GetROI(&x, &y, &w, &h);
        EXPECT_EQ(w, m.width);
        EXPECT_EQ(h, m.height);
        const std::vector<uint8_t> frame = f.PlayRaw();
        EXPECT_EQ(frame.size(), static_cast<size_t>(m.width) * m.height);
        // Compared whole, not printed: the frames are megabytes.
        EXPECT_TRUE(frame == SimTestPictureWindow(0, 0, m.width, m.height, m.step, false));
    }
}

TEST(Usb2SamplingModes, EveryModePlaysItsSizeAndKeepsTheMosaicsColours)
{
    const struct {
        const char* model;
        void (*expect)(const std::vector<Mode>&);
        std::vector<Mode> modes;
    } cases[] = {
        // Skipping sensors: 1:2, 1:4 and 1:8, then the whole picture again.
        {"Q073",
         ExpectModes<CMirelDeviceUSBQ073>,
         {{1, 664, 524, 2}, {2, 332, 262, 4}, {3, 166, 131, 8}, {0, 1328, 1048, 1}}},
        {"Q048",
         ExpectModes<CMirelDeviceUSBQ048>,
         {{1, 800, 600, 2}, {2, 400, 300, 4}, {3, 200, 150, 8}, {0, 1600, 1200, 1}}},
        {"Q043", ExpectModes<CMirelDeviceUSBQ043>, {{1, 1928, 1382, 2}, {2, 964, 691, 4}, {0, 3856, 2764, 1}}},
        {"Q051", ExpectModes<CMirelDeviceUSBQ051>, {{1, 2192, 1644, 2}, {2, 1096, 822, 4}, {0, 4384, 3288, 1}}},
        // Binning by two and four; a code the sensor lacks plays it whole.
        {"Q009",
         ExpectModes<CMirelDeviceUSBQ009>,
         {{1, 320, 240, 2}, {2, 160, 120, 4}, {3, 640, 480, 1}, {0, 640, 480, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        c.expect(c.modes);
    }
}

}  // namespace
