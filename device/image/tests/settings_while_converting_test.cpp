// One thread converts frames while another changes every picture setting,
// as the user-interface thread does while a camera plays. Run under
// ThreadSanitizer: each frame must read the settings as one copy taken
// under the image's lock, never while a setter is halfway through them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "device/image/MirelCritSec.h"
#include "device/image/SablonImageImpl.h"

namespace {

// The window size that the cases share. Only the YUV case differs in its full width, 2 * 64 = 128.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Case {
    const char* name;
    int source;
    int output;
};

TEST(SablonImageThreads, SettingsChangeWhileFramesConvert)
{
    const Case cases[] = {
        {"Bayer to 32-bit", 0, 5}, {"Bayer to 24-bit", 0, 4}, {"raw pass-through", 0, 0}, {"YUV 4:2:2", 6, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image is given a pointer to this lock, so the lock is declared first and outlives
        // the image, which is deleted before the block ends.
        CMirelCritSec deviceLock;
        CSablonImageImpl* image =
            c.output == 4 ? static_cast<CSablonImageImpl*>(new CSablonImageImpl24(1)) : new CSablonImageImpl32(1);
        image->SetLock(&deviceLock);
        image->SetOutputFormat(c.output);
        image->SetSourceFormat(c.source);
        image->SetWidth(kWidth);
        image->SetHeight(kHeight);
        image->SetFullWidth(c.source == 6 ? 2 * kWidth : kWidth);
        image->SetFullHeight(kHeight);
        image->AllocateBuffers();

        std::vector<uint8_t> frame(4 * kWidth * kHeight);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(i * 37 + i / kWidth);
        std::atomic<bool> done{false};
        std::atomic<int> converted{0};
        std::thread processing([&] {
            std::vector<uint8_t> raw(frame.size());
            // Both conditions must be met before the loop ends: if the setters finish first,
            // conversion still goes on to 20 frames, and if the 20 frames come first, it goes on
            // until the last setter has run.
            while (!done || converted < 20) {
                // ConvertRawFrame gets a writable pointer, so the frame is copied afresh and no
                // conversion starts from what an earlier one left behind.
                raw = frame;
                image->ConvertRawFrame(raw.data());
                ++converted;
            }
        });
        for (int round = 0; round < 200; ++round) {
            // k runs from 0 to 6 and keeps the arguments small, brightness for instance between
            // -10 and 20.
            const int k = round % 7;
            image->SetContrast(k * 9);
            image->SetSharpness(k * 20);
            image->SetSaturation(k * 3);
            image->SetBrightness(k * 5 - 10);
            image->SetHue(k * 4);
            image->SetColorCorrection(round & 1);
            image->SetColorMatrixElement(k % 3, (k + 1) % 3, 0.1f * k);
            image->SetGamma(round & 2 ? 80 + k : 0);
            image->SetColorful((round & 4) == 0);
            image->SetRedGain(100 + k);
            image->SetBayerMode(k % 4);
            image->SetDotFilterEnabled(round & 1);
            image->SetDotFilterThreshold(10 + k);
            image->SetBayerDecodingMethod(round & 1);
            image->SetPixelPacking(0);
        }
        done = true;
        // The thread uses image by reference, so it must have ended before image is deleted.
        processing.join();
        EXPECT_GE(converted.load(), 20);
        delete image;
    }
}

}  // namespace
