// The driver client's hidden window as the system delivers the filter
// driver's custom notifications to it.

#include "gevkit/GigEDriverClient.h"
#include "platform/drivers/gigefilter/SimGigEFilter.h"

#include "Component/ComponentHelper.h"
#include "GenTL/TLInterfaces.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>

#include <cstddef>
#include <cstring>
#include <vector>

// Feeds hand-built WM_DEVICECHANGE messages to the hidden window that the driver client owns after
// a filter is bound, and checks which of them reach the stream callback. A record is laid out byte
// by byte, sent with SendMessageW, decoded by the client and collected in a vector that the test
// then reads. The order matters: a driver, then a bind, then the window lookup, then the callback,
// and only then the messages. The last part starts and ends the GenTL system and expects the
// window to be gone.
extern "C" GENTL_API void initGevkitComponentLibrary();

namespace {

struct Seen {
    std::vector<SGigEDriverStreamEvent> events;
    static void callback(std::uint64_t, SGigEDriverStreamEvent const* e, void* context)
    {
        // Keeps a copy, so the checks don't depend on how long the pointer stays valid. There is
        // no lock: the test reads the vector right after SendMessageW returns, so the callback
        // must have run by then.
        static_cast<Seen*>(context)->events.push_back(*e);
    }
};

// A DEV_BROADCAST_HANDLE with the driver's event and its 36 data bytes.
std::vector<unsigned char> record(GUID const& event, std::uint32_t handle, std::uint32_t zeroWord)
{
    // The payload starts at dbch_data, not at sizeof the structure, which also counts that
    // member's placeholder byte and any padding.
    std::size_t offset = offsetof(DEV_BROADCAST_HANDLE, dbch_data);
    std::vector<unsigned char> bytes(offset + 40, 0);
    DEV_BROADCAST_HANDLE* h = reinterpret_cast<DEV_BROADCAST_HANDLE*>(bytes.data());
    h->dbch_size = static_cast<DWORD>(bytes.size());
    h->dbch_devicetype = DBT_DEVTYP_HANDLE;
    h->dbch_eventguid = event;
    unsigned char* data = bytes.data() + offset;
    std::uint32_t status = 3, channel = 2;
    std::uint64_t block = 0x1234, stamp = 0x55AA;
    // Bytes 0 to 3 stay zero; this word at 4 is the one a valid notification must have as zero.
    std::memcpy(data + 4, &zeroWord, 4);
    // The record has room for just the low 32 bits of the 64-bit handle.
    std::memcpy(data + 8, &handle, 4);
    std::memcpy(data + 12, &status, 4);
    std::memcpy(data + 16, &block, 8);
    std::memcpy(data + 24, &stamp, 8);
    std::memcpy(data + 32, &channel, 4);
    return bytes;
}

}  // namespace

// This process's notification window: the older SDK's tests, running beside
// these on the same desktop, make one of the same class and title.
static HWND ownDriverWindow()
{
    HWND found = nullptr;
    // Passing the last match back in resumes the search after it; starting from null each time
    // would find another process's window again and loop forever.
    while ((found = FindWindowExW(nullptr, found, L"CorvaneGigEDriverWindow", L"VQGigEDriver")) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(found, &process);
        if (process == GetCurrentProcessId())
            return found;
    }
    return nullptr;
}

TEST(GevkitDriverWindow, DecodesTheDriversNotifications)
{
    GigEFilterSim::CSimGigEFilterDriver driver;
    std::uint64_t handle = 0;
    ASSERT_TRUE(bindFilter(nullptr, 0x4321, &handle));
    HWND window = ownDriverWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(IsWindowVisible(window));
    Seen seen;
    ASSERT_TRUE(setStreamEventCallback(handle, &Seen::callback, &seen));

    GUID const driverEvent = {0x6cd059a7, 0x2021, 0x49ed, {0xa8, 0xfc, 0xd5, 0x69, 0x29, 0x38, 0x3a, 0x07}};
    // Differs from driverEvent in the last byte alone, 0x08 for 0x07, so a comparison of part of
    // the GUID would let it through.
    GUID const otherEvent = {0x6cd059a7, 0x2021, 0x49ed, {0xa8, 0xfc, 0xd5, 0x69, 0x29, 0x38, 0x3a, 0x08}};
    std::vector<unsigned char> good = record(driverEvent, static_cast<std::uint32_t>(handle), 0);
    std::vector<unsigned char> foreign = record(otherEvent, static_cast<std::uint32_t>(handle), 0);
    std::vector<unsigned char> nonzero = record(driverEvent, static_cast<std::uint32_t>(handle), 1);
    EXPECT_EQ(TRUE, SendMessageW(window, WM_DEVICECHANGE, DBT_CUSTOMEVENT, reinterpret_cast<LPARAM>(good.data())));
    SendMessageW(window, WM_DEVICECHANGE, DBT_CUSTOMEVENT, reinterpret_cast<LPARAM>(foreign.data()));
    SendMessageW(window, WM_DEVICECHANGE, DBT_CUSTOMEVENT, reinterpret_cast<LPARAM>(nonzero.data()));
    // A good record under the wrong event code: the code in wParam has to be checked as well as
    // the data.
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(good.data()));
    // Four messages were sent, each of the last three with one thing wrong, so one event is left.
    ASSERT_EQ(1u, seen.events.size());
    EXPECT_EQ(3u, seen.events[0].status);
    EXPECT_EQ(2u, seen.events[0].channel);
    EXPECT_EQ(0x1234u, seen.events[0].blockId);
    EXPECT_EQ(0x55AAu, seen.events[0].timeStamp);
    EXPECT_TRUE(unbindFilter(handle));

    // The system's un-initialisation ends the notification thread and its window.
    initGevkitComponentLibrary();
    Corvane::Component::IClient* client = nullptr;
    auto* systems = dynamic_cast<Corvane::VQGenTL::ITLSystem::IFactory*>(
        Corvane::Component::Detail::CComponentHelper::getComponentFactory(Corvane::VQGenTL::ITLSystem::interfaceId(),
                                                                          Corvane::Component::ClassID("Gevkit"),
                                                                          Corvane::Vedov::CString(""), client));
    ASSERT_NE(nullptr, systems);
    systems->create()->initSystem();
    systems->create()->unInitSystem();
    // Looked for without waiting, so the window must already be destroyed when unInitSystem
    // returns.
    EXPECT_EQ(nullptr, ownDriverWindow());
}
