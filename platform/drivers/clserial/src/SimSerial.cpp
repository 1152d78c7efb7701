/*
 * Simulates a camera at the far end of a serial line: it decodes each request frame, logs it and
 * answers from identity strings, a description text, baud rates and a sparse map of register
 * bytes. Setters change that state and inject faults, while the port calls handle for each write;
 * one mutex per camera guards both sides. A client starts with a probe, which issues the cookie
 * its later requests must carry. Cameras are created per port id on first use and live as long as
 * the process.
 */
#include "ClSerial/SimSerial.h"

#include "ClSerial/SimProtocol.h"

#include <cstring>
#include <map>
#include <memory>

namespace ClSerial {

namespace {

// The GenCP bootstrap blocks that name the camera, 64 bytes each.
struct SIdentity {
    std::uint64_t address;
    char const* text;
};

SIdentity const kIdentity[] = {
    {0x0004, "Fixture Optics"}, {0x0044, "CL-4000"}, {0x00C4, "1.0.2"}, {0x0104, "simulated line"}, {0x0144, "SN0001"},
};

// Lets the probe compare ids without regard to tabs, so "A\tB" matches "AB".
std::string withoutTabs(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != '\t')
            out += c;
    return out;
}

// Gives the value's four bytes in host order; the explicit length keeps zero bytes from ending the
// string early.
std::string word(std::uint32_t value) { return std::string(reinterpret_cast<char const*>(&value), 4); }

}  // namespace

CSimCamera::CSimCamera() { reset(); }

// Also clears the injected faults and the request log. The cookie restarts too, so a client
// connected before the reset has to probe again.
void CSimCamera::reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_deviceId = "FIXTURE#CL-4000#SN0001";
    m_xmlId = "Fixture_CL4000_1_0";
    static char const description[] = "<?xml version=\"1.0\"?>\n<RegisterDescription ModelName=\"CL-4000\" "
                                      "VendorName=\"Fixture Optics\"/>\n";
    // sizeof counts the terminating zero, so the stored text ends in one, just as setDescription
    // leaves it.
    m_description.assign(description, sizeof description);
    m_baud = 1;
    m_supported = 0x1F;
    m_cookie = 0x5A000000;
    m_silent = false;
    m_unplugged = false;
    m_opErrors.clear();
    m_addressErrors.clear();
    m_bytes.clear();
    m_requests.clear();
    for (auto const& block : kIdentity) {
        char bytes[64] = {};
        // At most 63 characters are copied into a zeroed array, so each block is zero-padded and
        // keeps a terminator.
        std::strncpy(bytes, block.text, sizeof bytes - 1);
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            m_bytes[block.address + i] = static_cast<unsigned char>(bytes[i]);
    }
}

void CSimCamera::setDeviceId(std::string const& id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_deviceId = id;
}

std::string CSimCamera::deviceId()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_deviceId;
}

void CSimCamera::setXmlId(std::string const& id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_xmlId = id;
}

void CSimCamera::setDescription(std::string const& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_description = text;
    m_description += '\0';
}

// Stores the bytes exactly as given, with no zero added, so the size reported to the client is the
// size passed in.
void CSimCamera::setDescriptionBytes(std::string const& bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_description = bytes;
}

// The values are not checked against each other: the current rate may lie outside the supported
// mask, and opSetBaud still accepts it.
void CSimCamera::setBaudRates(std::uint32_t current, std::uint32_t supported)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_baud = current;
    m_supported = supported;
}

std::uint32_t CSimCamera::currentBaud()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_baud;
}

void CSimCamera::setSilent(bool silent)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_silent = silent;
}

void CSimCamera::setUnplugged(bool unplugged)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_unplugged = unplugged;
}

bool CSimCamera::unplugged()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_unplugged;
}

// The fault stays until code 0 is set for the same op. While it stands, handle answers with it
// before it looks at the cookie.
void CSimCamera::setError(int op, int code)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (code)
        m_opErrors[op] = code;
    else
        m_opErrors.erase(op);
}

// Only a request's start address is compared: a fault at 0x104 does not hit a read that starts at
// 0x100 and runs across it.
void CSimCamera::setAddressError(std::uint64_t address, int code)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (code)
        m_addressErrors[address] = code;
    else
        m_addressErrors.erase(address);
}

void CSimCamera::writeBytes(std::uint64_t address, void const* data, std::size_t size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (std::size_t i = 0; i < size; ++i)
        m_bytes[address + i] = static_cast<unsigned char const*>(data)[i];
}

// Addresses that were never written read as zero, as they do for opRead.
std::string CSimCamera::readBytes(std::uint64_t address, std::size_t size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        auto it = m_bytes.find(address + i);
        if (it != m_bytes.end())
            out[i] = static_cast<char>(it->second);
    }
    return out;
}

std::vector<SSimRequest> CSimCamera::requests()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void CSimCamera::clearRequests()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.clear();
}

// Returning false means that no answer comes, which the client sees as a time-out on its next
// read. The order of the checks decides which fault wins: unplugged, silent, op fault, address
// fault, then the cookie.
bool CSimCamera::handle(char const* frame, std::size_t size, std::string& answer)
{
    SSimRequestHead head{};
    std::string payload;
    if (!decodeRequest(frame, size, head, payload)) {
        answer = encodeAnswer(CLProtocol::CL_ERR_INVALID_REFERENCE, std::string());
        return true;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_unplugged)
            return false;
        // Logged before the silent and fault checks, so requests() also shows what went
        // unanswered. The rate noted is the one in force before this request can change it.
        m_requests.push_back(SSimRequest{head.op, head.timeoutMs, m_baud, head.address, head.count});
        if (m_silent)
            return false;
        auto fault = m_opErrors.find(head.op);
        if (fault != m_opErrors.end()) {
            answer = encodeAnswer(fault->second, std::string());
            return true;
        }
        if (head.op == opRead || head.op == opWrite) {
            auto at = m_addressErrors.find(head.address);
            if (at != m_addressErrors.end()) {
                answer = encodeAnswer(at->second, std::string());
                return true;
            }
        }
        // Every request after the probe names the connection it belongs to.
        if (head.op != opProbe && head.cookie != m_cookie) {
            answer = encodeAnswer(CLProtocol::CL_ERR_INVALID_REFERENCE, std::string());
            return true;
        }
        switch (head.op) {
        case opProbe:
            // The payload is a prefix to look for: "FIXTURE#CL" or an empty payload finds the
            // default camera, while any other id gets a time-out, as if nobody were there.
            if (withoutTabs(m_deviceId).compare(0, withoutTabs(payload).size(), withoutTabs(payload)) != 0) {
                answer = encodeAnswer(CLProtocol::CL_ERR_TIMEOUT, std::string());
                return true;
            }
            // A new cookie ends the earlier connection: the first probe after a reset returns
            // 0x5A000001, the second 0x5A000002, and requests with the first are then refused.
            ++m_cookie;
            answer = encodeAnswer(0, word(m_cookie) + m_deviceId);
            return true;
        case opXmlIds: answer = encodeAnswer(0, m_xmlId); return true;
        case opXmlSize: answer = encodeAnswer(0, word(static_cast<std::uint32_t>(m_description.size()))); return true;
        case opXmlRead:
            // An offset equal to the size is allowed and yields an empty part; beyond it substr
            // would throw. A count that runs past the end returns just the bytes left.
            if (head.address > m_description.size())
                answer = encodeAnswer(CLProtocol::CL_ERR_INVALID_REFERENCE, std::string());
            else
                answer = encodeAnswer(0, m_description.substr(head.address, head.count));
            return true;
        case opGetBaud: answer = encodeAnswer(0, word(m_baud)); return true;
        case opGetSupported: answer = encodeAnswer(0, word(m_supported)); return true;
        case opSetBaud:
            // The current rate is accepted as it is. Any other must be a single supported bit:
            // with mask 0x1F, 0x10 passes, 0x20 is outside the mask, and 0x03 fails because 3 & 2
            // is not zero.
            if (head.count != m_baud && ((head.count & m_supported) == 0 || (head.count & (head.count - 1)) != 0)) {
                answer = encodeAnswer(CLProtocol::CL_ERR_BAUD_RATE_NOT_SUPPORTED, std::string());
                return true;
            }
            m_baud = head.count;
            answer = encodeAnswer(0, std::string());
            return true;
        case opWrite:
            // The payload's own length decides how much is stored; head.count is not consulted.
            for (std::size_t i = 0; i < payload.size(); ++i)
                m_bytes[head.address + i] = static_cast<unsigned char>(payload[i]);
            answer = encodeAnswer(0, std::string());
            return true;
        case opRead:
            answer.assign(head.count, '\0');
            for (std::size_t i = 0; i < head.count; ++i) {
                auto it = m_bytes.find(head.address + i);
                if (it != m_bytes.end())
                    answer[i] = static_cast<char>(it->second);
            }
            answer = encodeAnswer(0, answer);
            return true;
        default: answer = encodeAnswer(CLProtocol::CL_ERR_INVALID_REFERENCE, std::string()); return true;
        }
    }
}

namespace {

// The simulated cameras by port id, each attached to its port's line on
// first use; never removed, as the ports are not.
CSimCamera& cameraOf(std::string const& portId)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<CSimCamera>>* cameras =
        new std::map<std::string, std::unique_ptr<CSimCamera>>();
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<CSimCamera>& camera = (*cameras)[portId];
    if (!camera) {
        camera.reset(new CSimCamera());
        // Until this runs the port has no line and requests written to it get no answer, so the
        // camera must be asked for once before a client can find it.
        serialPort(portId)->attach(camera.get());
    }
    return *camera;
}

}  // namespace

CSimCamera& simulatedCamera(std::string const& portId) { return cameraOf(portId); }
// Asking for the count or the rate creates a port that is new, but no camera for it.
long simulatedPortReferences(std::string const& portId) { return serialPort(portId)->references(); }
unsigned int simulatedPortBaud(std::string const& portId) { return serialPort(portId)->baud(); }

}  // namespace ClSerial
