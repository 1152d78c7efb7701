// Away from Windows there is no USB3 Vision driver and no host controller:
// the platform's back ends find nothing, and notifications only come from
// a simulated driver that calls the handler itself.

#include "u3vkit/U3VDriver.h"

namespace Corvane {
namespace VQGenTL {

namespace {

// Listing succeeds with an empty list, so a caller sees "no devices" and not a failed driver;
// opening and control requests do fail.
class CNoDriver : public IU3VDriverAccess {
public:
    bool listDevices(std::vector<SU3VDriverDevice>& devices) override
    {
        devices.clear();
        return true;
    }
    U3VHandle openDevice(std::size_t) override { return nullptr; }
    void closeDevice(U3VHandle) override {}
    // The returned count is left untouched, so a caller must look at the result first.
    bool ioControl(U3VHandle, std::uint32_t, void const*, std::uint32_t, void*, std::uint32_t, std::uint32_t&) override
    {
        return false;
    }
    void setNotificationSink(PFN_U3V_NOTIFY) override {}
    bool usesNotificationWindow() const override { return false; }
};

// Same split as the driver: enumeration succeeds and is empty, while each query on a hub or port
// returns false and leaves its output argument as it was.
class CNoTopology : public IUsbTopologyAccess {
public:
    bool listHostControllers(std::vector<SUsbHostController>& controllers) override
    {
        controllers.clear();
        return true;
    }
    U3VHandle openPath(std::string const&) override { return nullptr; }
    void closePath(U3VHandle) override {}
    bool rootHubName(U3VHandle, std::string&) override { return false; }
    bool portCount(U3VHandle, unsigned int&) override { return false; }
    bool connectionInfoV2(U3VHandle, unsigned int, bool&) override { return false; }
    bool connectionInfoEx(U3VHandle, unsigned int, SUsbConnection&) override { return false; }
    bool connectionInfo(U3VHandle, unsigned int, SUsbConnection&) override { return false; }
    bool descriptorRequest(U3VHandle, unsigned int, std::uint16_t, std::uint16_t, std::uint16_t,
                           std::vector<std::uint8_t>&) override
    {
        return false;
    }
    bool hubName(U3VHandle, unsigned int, std::string&) override { return false; }
    bool driverKeyName(U3VHandle, unsigned int, std::string&) override { return false; }
};

}  // namespace

IU3VDriverAccess& platformDriverAccess()
{
    // Built on the first call and shared by all callers, who get a reference and must not delete
    // it.
    static CNoDriver driver;
    return driver;
}

IUsbTopologyAccess& platformTopologyAccess()
{
    static CNoTopology topology;
    return topology;
}

namespace Detail {
// Starting does nothing here, so notificationThreadStarted stays false even after a start; code
// that waits for it to turn true would wait forever.
void startNotificationThread() {}
void stopNotificationThread(bool) {}
bool notificationThreadStarted() { return false; }
}  // namespace Detail

}  // namespace VQGenTL
}  // namespace Corvane
