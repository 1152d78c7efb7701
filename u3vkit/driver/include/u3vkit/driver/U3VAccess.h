#pragma once

// The two ways the USB3 Vision library reaches the machine: the USB3 Vision
// kernel driver's devices, and the USB host controllers with their hubs.
// Each has a Windows back end (SetupAPI and DeviceIoControl) and a simulated
// one; the library's logic above them is the same for both.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane {
namespace VQGenTL {

typedef void* U3VHandle;

inline U3VHandle u3vInvalidHandle() { return reinterpret_cast<U3VHandle>(~static_cast<std::uintptr_t>(0)); }

// One present device of the driver's interface class.
struct SU3VDriverDevice {
    std::string instanceId;
    bool hasInterface = false;
    bool hasBusAddress = false;
    std::uint32_t busAddress = 0;
    bool hasDriverKey = false;
    std::string driverKey;
};

// The driver's custom notification, taken out of its broadcast record.
struct SU3VNotification {
    std::uint32_t reserved = 0;  // must be zero
    std::uint64_t handle = 0;
    std::uint64_t value1 = 0;
    std::uint64_t value2 = 0;
    std::uint32_t channel = 0;
    std::uint32_t status = 0;
};

typedef void (*PFN_U3V_NOTIFY)(SU3VNotification const& notification);

class IU3VDriverAccess {
public:
    virtual ~IU3VDriverAccess() {}
    // False when the list cannot be made.
    virtual bool listDevices(std::vector<SU3VDriverDevice>& devices) = 0;
    // Opens interface 0 of the device at this list index, exclusively. The
    // invalid handle when it cannot be opened; null when its path cannot be
    // read.
    virtual U3VHandle openDevice(std::size_t index) = 0;
    virtual void closeDevice(U3VHandle handle) = 0;
    // One synchronous request; returned is the bytes the driver wrote.
    virtual bool ioControl(U3VHandle handle, std::uint32_t code, void const* in, std::uint32_t inLength, void* out,
                           std::uint32_t outLength, std::uint32_t& returned) = 0;
    // Where driver notifications go. The Windows back end delivers them to
    // the notification window instead.
    virtual void setNotificationSink(PFN_U3V_NOTIFY sink) = 0;
    // True when notifications arrive through the hidden window.
    virtual bool usesNotificationWindow() const = 0;
};

// What a hub says about one of its ports.
struct SUsbConnection {
    std::uint8_t deviceDescriptor[18] = {};
    std::uint8_t currentConfigurationValue = 0;
    std::uint8_t speed = 0;  // 0 low, 1 full, 2 high, 3 super
    bool deviceIsHub = false;
    bool lowSpeed = false;  // the basic form's flag
};

struct SUsbHostController {
    std::string path;
    std::string driverKey;
    std::string description;  // the device's description property
};

class IUsbTopologyAccess {
public:
    virtual ~IUsbTopologyAccess() {}
    // Host controllers by index, up to the first that cannot be read.
    virtual bool listHostControllers(std::vector<SUsbHostController>& controllers) = 0;
    // Opens a host controller or hub path; null on failure.
    virtual U3VHandle openPath(std::string const& path) = 0;
    virtual void closePath(U3VHandle handle) = 0;
    virtual bool rootHubName(U3VHandle controller, std::string& name) = 0;
    virtual bool portCount(U3VHandle hub, unsigned int& ports) = 0;
    // Version 2 of the extended connection information.
    virtual bool connectionInfoV2(U3VHandle hub, unsigned int port, bool& superSpeedOrHigher) = 0;
    virtual bool connectionInfoEx(U3VHandle hub, unsigned int port, SUsbConnection& info) = 0;
    virtual bool connectionInfo(U3VHandle hub, unsigned int port, SUsbConnection& info) = 0;
    // A standard GET_DESCRIPTOR to the device on the port.
    virtual bool descriptorRequest(U3VHandle hub, unsigned int port, std::uint16_t value, std::uint16_t index,
                                   std::uint16_t length, std::vector<std::uint8_t>& answer) = 0;
    virtual bool hubName(U3VHandle hub, unsigned int port, std::string& name) = 0;
    virtual bool driverKeyName(U3VHandle hub, unsigned int port, std::string& key) = 0;
};

}  // namespace VQGenTL
}  // namespace Corvane
