#pragma once

// The Camera Link serial ports CLProtocol opens, by id, made on first use
// and kept for the process. What a port's line answers comes from the line
// attached to it; a port without a line answers nothing (a read times out).

#include "CLProtocol/SerialAdapter.h"

#include <cstddef>
#include <string>

#if defined(_WIN32)
#if defined(clserial_EXPORTS)
#define CLSERIAL_API __declspec(dllexport)
#else
#define CLSERIAL_API __declspec(dllimport)
#endif
#else
#define CLSERIAL_API __attribute__((visibility("default")))
#endif

namespace ClSerial {

// The far end of a port's line: takes each written request, and puts the
// answer in answer; false when nothing answers.
class ISerialLine {
public:
    virtual bool handle(char const* frame, std::size_t size, std::string& answer) = 0;
    // A line whose far end is gone refuses the write.
    virtual bool unplugged() = 0;

protected:
    ~ISerialLine() {}
};

// A port as serialPort hands it out; the calls beyond the adapter's are
// virtual, so that whoever attaches a line needs no export of the library's.
class ISerialPort : public CLProtocol::ISerialAdapter {
public:
    // The line answers from now on; lines are never taken away.
    virtual void attach(ISerialLine* line) = 0;
    // References held on the port now.
    virtual long references() = 0;
    // The rate the host side was last set to (0 when never).
    virtual unsigned int baud() = 0;

protected:
    ~ISerialPort() override {}
};

// The port of an id, made on first use.
CLSERIAL_API ISerialPort* serialPort(std::string const& portId);

}  // namespace ClSerial
