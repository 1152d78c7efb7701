/*
 * Checks the client side of the filter driver without a driver: a hand-built notification goes
 * through the frame-status reader, and a fake device stands in for the opened one. The fake
 * records each control code it is sent, so the tests can compare the requests made with those that
 * arrived. Callbacks are then registered under handles, and their context pointers show which
 * registrations a handle reaches.
 */
#include "gigecore/FilterDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace GigeCore {
namespace filter_client_test {

// Fields are copied in host byte order at fixed offsets; the last, channel, fills bytes 32 to 35,
// which gives the 36-byte length. Bytes 0 to 3 stay zero.
std::vector<unsigned char> notification(std::uint32_t zero, std::uint32_t handle, std::uint32_t status,
                                        std::uint64_t block, std::uint64_t stamp, std::uint32_t channel)
{
    std::vector<unsigned char> data(36, 0);
    std::memcpy(&data[4], &zero, 4);
    std::memcpy(&data[8], &handle, 4);
    std::memcpy(&data[12], &status, 4);
    std::memcpy(&data[16], &block, 8);
    std::memcpy(&data[24], &stamp, 8);
    std::memcpy(&data[32], &channel, 4);
    return data;
}

// What both SDKs' clients read from the driver's frame-status notification.
TEST(FilterClient, FrameStatusNotifications)
{
    std::vector<unsigned char> const good = notification(0, 0x2A, 3, 0x1122334455667788ull, 77, 1);
    DriverFrameStatus frame = {};
    ASSERT_TRUE(readDriverFrameStatus(good.data(), 36, frame));
    EXPECT_EQ(0x2Au, frame.handle);
    EXPECT_EQ(3u, frame.status);
    EXPECT_EQ(0x1122334455667788ull, frame.blockId);
    EXPECT_EQ(77u, frame.timeStamp);
    EXPECT_EQ(1u, frame.channel);
    std::vector<unsigned char> const notZero = notification(1, 0x2A, 3, 1, 1, 0);
    EXPECT_FALSE(readDriverFrameStatus(notZero.data(), 36, frame));
    // One byte short cuts into the channel field, so the length is refused even though the buffer
    // itself is whole.
    EXPECT_FALSE(readDriverFrameStatus(good.data(), 35, frame));
    EXPECT_FALSE(readDriverFrameStatus(nullptr, 36, frame));
}

struct Device : IGigEDriverDevice {
    bool control(std::uint32_t code, void const*, std::uint32_t, void*, std::uint32_t) override
    {
        codes.push_back(code);
        return true;
    }
    std::vector<std::uint32_t> codes;
};

// The opener takes no arguments, so the device it hands out is passed through this global, which
// must be set before the first request.
Device* g_opened = nullptr;
int g_opens = 0;
IGigEDriverDevice* openDevice()
{
    ++g_opens;
    return g_opened;
}

typedef void (*Callback)(int);

// The device opened once, at the first request, unless one was given; the
// filters' callbacks reached by their handle only.
TEST(FilterClient, DeviceAndFilters)
{
    Device device, other;
    g_opened = &device;
    FilterClient<Callback> client(&openDevice);
    EXPECT_TRUE(client.request(IOCTL_GIGE_STOP_FILTER, nullptr, 0));
    EXPECT_TRUE(client.request(IOCTL_GIGE_START_FILTER, nullptr, 0));
    EXPECT_EQ(1, g_opens);
    EXPECT_EQ((std::vector<std::uint32_t>{IOCTL_GIGE_STOP_FILTER, IOCTL_GIGE_START_FILTER}), device.codes);
    EXPECT_EQ(&device, client.setDevice(&other));
    // Forgetting a device that is no longer the current one leaves the current one in place.
    client.forgetDevice(&device);
    EXPECT_EQ(&other, client.device());
    client.forgetDevice(&other);
    // Opening again would yield the first device, whose control returns true; the failure shows
    // the opener is not tried a second time.
    EXPECT_FALSE(client.request(IOCTL_GIGE_STOP_FILTER, nullptr, 0));
    FilterClient<Callback> given;
    EXPECT_EQ(nullptr, given.device());

    Callback const callback = [](int) {};
    int contexts[2];
    // Handle 7 is not bound yet, so the callback is refused.
    EXPECT_FALSE(client.setCallback(7, callback, &contexts[0]));
    client.bind(7);
    client.bind(8);
    client.bind(7);
    EXPECT_TRUE(client.setCallback(7, callback, &contexts[0]));
    std::vector<void*> reached;
    auto const collect = [&](FilterClient<Callback>::Filter const& filter) { reached.push_back(filter.context); };
    client.eachCallback(7, collect);
    client.eachCallback(8, collect);
    // Handle 7 was bound twice but is reached once; handle 8 is bound without a callback and adds
    // nothing.
    EXPECT_EQ(std::vector<void*>{&contexts[0]}, reached);
    client.unbind(7);
    // Two binds less one unbind leave handle 7 bound, so a new callback and context replace the
    // old.
    EXPECT_TRUE(client.setCallback(7, callback, &contexts[1]));
    reached.clear();
    client.eachCallback(7, collect);
    EXPECT_EQ(std::vector<void*>{&contexts[1]}, reached);
    // Clearing drops handle 8 too, though it was never unbound.
    client.clear();
    EXPECT_FALSE(client.setCallback(8, callback, nullptr));
}

}  // namespace filter_client_test
}  // namespace GigeCore
