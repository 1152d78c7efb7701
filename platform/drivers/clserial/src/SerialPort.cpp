/*
 * Keeps one in-process serial port per port id and joins it to the line object attached to it. A
 * write hands the request straight to the line and stores the answer; later reads drain that
 * answer, so the whole exchange happens inside the write. The line pointer, the reference count
 * and the rate are atomics, while the stored answer is guarded by the port's mutex.
 */
#include "ClSerial/SerialPort.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace ClSerial {

namespace {

class CSerialPort : public ISerialPort {
public:
    CSerialPort() : m_line(nullptr), m_references(0), m_baud(0) {}

    int clSerialRead(char* buffer, unsigned int* size, unsigned int) override
    {
        if (!buffer || !size)
            return CLProtocol::CL_ERR_INVALID_REFERENCE;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_pending.empty()) {
            // Nothing will come: the time-out is not waited out.
            *size = 0;
            return CLProtocol::CL_ERR_TIMEOUT;
        }
        // A short buffer takes the front of the answer and the rest stays for the next read: with
        // 10 bytes pending and *size 4, successive reads give 4, 4 and 2 bytes.
        unsigned int n = *size < m_pending.size() ? *size : static_cast<unsigned int>(m_pending.size());
        std::memcpy(buffer, m_pending.data(), n);
        m_pending.erase(0, n);
        *size = n;
        return 0;
    }

    int clSerialWrite(char const* buffer, unsigned int* size, unsigned int) override
    {
        if (!buffer || !size)
            return CLProtocol::CL_ERR_INVALID_REFERENCE;
        ISerialLine* line = m_line.load();
        if (line && line->unplugged()) {
            *size = 0;
            return CLProtocol::CL_ERR_TIMEOUT;
        }
        std::string answer;
        // The line runs before m_lock is taken, so its own locking never nests inside the port's.
        // With no line attached the write still succeeds and the next read reports the time-out.
        bool answered = line && line->handle(buffer, *size, answer);
        std::lock_guard<std::mutex> guard(m_lock);
        // A new request makes any unread answer stale.
        m_pending.clear();
        if (answered)
            m_pending = answer;
        return 0;
    }

    int clGetSupportedBaudRates(unsigned int* rates) override
    {
        if (!rates)
            return CLProtocol::CL_ERR_INVALID_REFERENCE;
        *rates = 0xFF;
        return 0;
    }

    int clSetBaudRate(unsigned int rate) override
    {
        m_baud = rate;
        return 0;
    }

    long AddRef() override { return ++m_references; }
    // Reaching zero deletes nothing, because the map in serialPort owns the port.
    long Release() override { return --m_references; }

    void attach(ISerialLine* line) override { m_line = line; }
    long references() override { return m_references; }
    unsigned int baud() override { return m_baud; }

private:
    std::atomic<ISerialLine*> m_line;
    std::atomic<long> m_references;
    std::atomic<unsigned int> m_baud;
    std::mutex m_lock;
    std::string m_pending;
};

}  // namespace

ISerialPort* serialPort(std::string const& portId)
{
    static std::mutex lock;
    // Ports are never removed: modules and adapters may hold them.
    static std::map<std::string, std::unique_ptr<CSerialPort>>* ports =
        new std::map<std::string, std::unique_ptr<CSerialPort>>();
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<CSerialPort>& port = (*ports)[portId];
    if (!port)
        port.reset(new CSerialPort());
    return port.get();
}

}  // namespace ClSerial
