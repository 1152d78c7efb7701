#pragma once

// Simulated Camera Link cameras, one on the line of each serial port a test
// names. The camera has the GenCP bootstrap identity blocks, a byte space of
// registers and memory that keeps what is written in memory order, a
// device-description file with its XML id, a current and a supported
// baud-rate set, and faults on request. Cameras are made on first use, by
// port id, and live as long as the process.

#include "ClSerial/SerialPort.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ClSerial {

// One request the camera received.
struct SSimRequest {
    int op;
    std::uint32_t timeoutMs;
    std::uint32_t baud;  // the rate in effect when it arrived
    std::uint64_t address;
    std::uint32_t count;
};

class CSimCamera : public ISerialLine {
public:
    CSimCamera();

    // Back to the defaults: identity, ids, description, rates 1 of 0x1F,
    // no faults, an empty request log.
    void reset();

    void setDeviceId(std::string const& id);
    std::string deviceId();
    void setXmlId(std::string const& id);
    // The text and its terminating zero, as a module reports the file.
    void setDescription(std::string const& text);
    // Exactly these bytes.
    void setDescriptionBytes(std::string const& bytes);
    void setBaudRates(std::uint32_t current, std::uint32_t supported);
    std::uint32_t currentBaud();

    // Faults: a silent camera takes requests and never answers; an
    // unplugged one refuses the write. An error code answers every request
    // of that kind (or at that address) with the code; 0 removes it.
    void setSilent(bool silent);
    void setUnplugged(bool unplugged);
    void setError(int op, int code);
    void setAddressError(std::uint64_t address, int code);

    void writeBytes(std::uint64_t address, void const* data, std::size_t size);
    std::string readBytes(std::uint64_t address, std::size_t size);

    std::vector<SSimRequest> requests();
    void clearRequests();

    // The line side: false when nothing answers (silent or unplugged).
    bool handle(char const* frame, std::size_t size, std::string& answer) override;
    bool unplugged() override;

private:
    std::mutex m_lock;
    std::string m_deviceId;
    std::string m_xmlId;
    std::string m_description;
    std::uint32_t m_baud;
    std::uint32_t m_supported;
    std::uint32_t m_cookie;
    bool m_silent;
    bool m_unplugged;
    std::map<int, int> m_opErrors;
    std::map<std::uint64_t, int> m_addressErrors;
    std::map<std::uint64_t, unsigned char> m_bytes;
    std::vector<SSimRequest> m_requests;
};

// The camera on the port of an id: made on first use and attached to the
// port's line.
CSimCamera& simulatedCamera(std::string const& portId);
// References held on the port now.
long simulatedPortReferences(std::string const& portId);
// The rate the host side of the port was last set to (0 when never).
unsigned int simulatedPortBaud(std::string const& portId);

}  // namespace ClSerial
