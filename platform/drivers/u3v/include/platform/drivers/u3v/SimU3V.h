#pragma once

// A simulated USB3 Vision world: host controllers with their hub trees,
// USB devices with their descriptors, and USB3 Vision cameras behind a
// simulated kernel driver. Cameras speak GenCP on the control channel,
// keep registers that remember values, serve their description through
// the manifest, and stream frames into driver buffers. Failures come on
// request: unplugging, stalls, chosen statuses, answers without data.

#include "u3vkit/driver/U3VAccess.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Corvane {
namespace SimU3V {

using VQGenTL::U3VHandle;

// Where a camera keeps its bootstrap registers and description.
enum : std::uint64_t {
    simSbrm = 0x10000,
    simSirm = 0x20000,
    simSirmLength = 0x40,
    simEirm = 0x30000,
    simManifest = 0x40000,
    simDescription = 0x100000
};

class CSimCamera {
public:
    CSimCamera();

    // Registers (little-endian memory).
    void writeBytes(std::uint64_t address, void const* data, std::size_t length);
    void readBytes(std::uint64_t address, void* data, std::size_t length);
    void write32(std::uint64_t address, std::uint32_t value) { writeBytes(address, &value, 4); }
    void write64(std::uint64_t address, std::uint64_t value) { writeBytes(address, &value, 8); }
    std::uint32_t read32(std::uint64_t address);
    std::uint64_t read64(std::uint64_t address);

    // The description behind the manifest; zipped sets bit 10 of the format word.
    void setDescription(std::vector<std::uint8_t> const& data, bool zipped);

    // Failures on request.
    void setUnplugged(bool unplugged);
    void setStalled(bool stalled);  // commands get no answer
    // Only commands at address answer so when one is given (a heartbeat
    // elsewhere keeps its own answers).
    void answerWithStatus(std::uint16_t status, int times = 1, std::int64_t address = -1);
    // Read acknowledges from this address on carry no bytes.
    void answerWithoutData(bool on, std::uint64_t from = 0);
    void answerPending(int times, std::uint16_t timeoutMs);
    void answerWrongCommand(int times);  // our request id, another command id

    // Streaming.
    void setImage(std::uint32_t width, std::uint32_t height, std::uint32_t payloadType);
    void setMaxBufferCount(std::uint32_t count);
    // One frame into a free driver buffer; false (and a lost frame) when
    // none is free or the stream is not running.
    bool produceFrame();
    bool streaming();
    std::vector<std::uint8_t> startRecord();
    std::uint32_t lostFrames();
    std::size_t freeBuffers();
    std::size_t handedOutBuffers();
    std::uint32_t badReturns();

    // What went over the control channel.
    std::vector<std::vector<std::uint8_t>> commands();
    std::size_t commandCount();

    // Driver side.
    bool open();
    void close();
    bool isOpen();
    bool ioControl(std::uint32_t code, void const* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                   std::uint32_t& returned);

private:
    struct Answer {
        std::vector<std::uint8_t> bytes;
    };
    struct Buffer {
        std::vector<std::uint8_t> memory;
    };

    void handleCommand(std::uint8_t const* data, std::size_t length);
    void pushAck(std::uint16_t status, std::uint16_t command, std::uint16_t requestId,
                 std::vector<std::uint8_t> const& payload);
    void fillFrame(Buffer& buffer);

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::map<std::uint64_t, std::uint8_t> m_memory;
    bool m_unplugged = false;
    bool m_stalled = false;
    bool m_open = false;
    std::uint16_t m_forcedStatus = 0;
    int m_forcedTimes = 0;
    std::int64_t m_forcedAddress = -1;
    bool m_noData = false;
    std::uint64_t m_noDataFrom = 0;
    int m_pendingTimes = 0;
    std::uint16_t m_pendingTimeout = 0;
    int m_wrongTimes = 0;
    std::deque<Answer> m_answers;
    std::vector<std::vector<std::uint8_t>> m_commands;

    std::uint32_t m_width = 64;
    std::uint32_t m_height = 8;
    std::uint32_t m_payloadType = 1;
    std::uint32_t m_maxBuffers = 8;
    bool m_streaming = false;
    std::vector<std::uint8_t> m_startRecord;
    std::uint32_t m_expected = 0;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    std::vector<std::unique_ptr<Buffer>> m_retired;
    std::deque<Buffer*> m_free;
    std::deque<Buffer*> m_completed;
    std::set<Buffer*> m_handedOut;
    std::uint32_t m_lost = 0;
    std::uint32_t m_badReturns = 0;
    std::uint64_t m_blockId = 0;
};

// What a simulated USB device says about itself.
struct SSimUsbDevice {
    std::uint8_t deviceDescriptor[18] = {};
    std::uint8_t currentConfiguration = 1;
    std::uint8_t speed = 2;           // as the extended form reports it
    bool superSpeedOperating = true;  // version 2's flag
    bool extendedFormFails = false;
    bool lowSpeedFlag = false;
    std::vector<std::uint8_t> configuration;
    std::vector<std::uint16_t> languages{0x0409};
    // (index, language) -> text
    std::map<std::pair<std::uint8_t, std::uint16_t>, std::string> strings;
    std::string driverKey;
    bool driverKeyReadable = true;
};

struct SSimHub;

struct SSimPort {
    std::shared_ptr<SSimHub> hub;  // a hub on this port
    std::shared_ptr<SSimUsbDevice> device;
};

struct SSimHub {
    std::string name;
    std::vector<SSimPort> ports;  // port n is ports[n - 1]
};

struct SSimHostController {
    std::string path;
    std::string driverKey;
    std::shared_ptr<SSimHub> rootHub;
    bool openable = true;
    std::string description = "Simulated USB 3.0 eXtensible Host Controller";
};

struct SSimDriverDevice {
    std::string instanceId;
    bool hasInterface = true;
    bool hasBusAddress = true;
    std::uint32_t busAddress = 0;
    bool hasDriverKey = true;
    std::string driverKey;
    std::shared_ptr<CSimCamera> camera;
};

// The texts and numbers of a USB3 Vision camera's descriptors.
struct SSimCameraIdentity {
    std::string vendor = "Corvane";
    std::string model = "U3-Sim";
    std::string family = "Sim";
    std::string version = "1.0";
    std::string manufacturer = "simulated";
    std::string serial = "USB0001";
    std::string u3vSerial = "SN0001";
    std::string userName = "";
    std::string guid = "GUID0001";
    std::uint8_t genCP[4] = {0, 0, 1, 0};
    std::uint8_t u3v[4] = {0, 0, 1, 0};
    std::uint8_t speedSupport = 0x0C;
    std::uint8_t maxPower = 112;
};

// A USB device with the descriptors of a USB3 Vision camera.
std::shared_ptr<SSimUsbDevice> makeCameraDevice(SSimCameraIdentity const& id,
                                                std::vector<std::uint16_t> const& languages = {0x0409});

class CSimUsbWorld : public VQGenTL::IU3VDriverAccess, public VQGenTL::IUsbTopologyAccess {
public:
    std::vector<SSimHostController> controllers;
    std::map<std::string, std::shared_ptr<SSimHub>> hubs;  // by name
    std::vector<SSimDriverDevice> driverDevices;
    bool useWindow = false;

    std::shared_ptr<SSimHub> addHub(std::string const& name, unsigned int ports);
    // Raises the driver's notification for the camera's open handle.
    bool notify(CSimCamera& camera, std::uint32_t status, std::uint64_t value1, std::uint64_t value2,
                std::uint32_t channel = 0, std::uint32_t reserved = 0);
    U3VHandle handleOf(CSimCamera& camera);
    // One frame from the camera; a frame lost for want of a driver buffer
    // is reported as the driver does, with status 2.
    bool deliverFrame(CSimCamera& camera);

    // IU3VDriverAccess
    bool listDevices(std::vector<VQGenTL::SU3VDriverDevice>& devices) override;
    U3VHandle openDevice(std::size_t index) override;
    void closeDevice(U3VHandle handle) override;
    bool ioControl(U3VHandle handle, std::uint32_t code, void const* in, std::uint32_t inLength, void* out,
                   std::uint32_t outLength, std::uint32_t& returned) override;
    void setNotificationSink(VQGenTL::PFN_U3V_NOTIFY sink) override { m_sink = sink; }
    bool usesNotificationWindow() const override { return useWindow; }

    // IUsbTopologyAccess
    bool listHostControllers(std::vector<VQGenTL::SUsbHostController>& list) override;
    U3VHandle openPath(std::string const& path) override;
    void closePath(U3VHandle handle) override;
    bool rootHubName(U3VHandle controller, std::string& name) override;
    bool portCount(U3VHandle hub, unsigned int& ports) override;
    bool connectionInfoV2(U3VHandle hub, unsigned int port, bool& superSpeed) override;
    bool connectionInfoEx(U3VHandle hub, unsigned int port, VQGenTL::SUsbConnection& info) override;
    bool connectionInfo(U3VHandle hub, unsigned int port, VQGenTL::SUsbConnection& info) override;
    bool descriptorRequest(U3VHandle hub, unsigned int port, std::uint16_t value, std::uint16_t index,
                           std::uint16_t length, std::vector<std::uint8_t>& answer) override;
    bool hubName(U3VHandle hub, unsigned int port, std::string& name) override;
    bool driverKeyName(U3VHandle hub, unsigned int port, std::string& key) override;

    std::size_t openPaths() const { return m_paths.size(); }

private:
    struct SPathHandle {
        SSimHostController const* controller = nullptr;
        std::shared_ptr<SSimHub> hub;
    };
    SSimPort const* port(U3VHandle hub, unsigned int number);

    std::map<U3VHandle, std::unique_ptr<SPathHandle>> m_paths;
    std::map<U3VHandle, std::shared_ptr<CSimCamera>> m_handles;
    VQGenTL::PFN_U3V_NOTIFY m_sink = nullptr;
    std::mutex m_lock;
};

}  // namespace SimU3V
}  // namespace Corvane
