// A camera maker's CLProtocol device module for the simulated cameras: the
// fifteen clp functions with C linkage, speaking the simulated line protocol
// through the serial port it is handed.

#include "CLProtocol/DeviceModule.h"
#include "ClSerial/SimProtocol.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

using namespace CLProtocol;
using namespace ClSerial;

namespace {

// Set by clpInitLib and cleared by clpCloseLib; while it is null, logLine does nothing.
CLP_LOGGER g_logger = nullptr;

// A line to the host's logger, as a real module logs its start.
void logLine(int level, char const* format, ...)
{
    if (!g_logger)
        return;
    va_list args;
    va_start(args, format);
    // The logger takes the va_list itself and does the formatting, so the arguments must match the
    // format.
    g_logger(level, format, args);
    va_end(args);
}

// The longest answer: a piece of the description file.
std::uint32_t const kMaxAnswer = 1u << 20;

// The maker's prefix of every device id this module serves.
char const kTemplates[] = "FIXTURE";

// One request and its answer. The request goes out in one write; the
// answer's head and body are read with the same time-out.
int exchange(ISerialAdapter* port, SSimRequestHead head, std::string const& payload, std::string& answer)
{
    // Checked here for every function that goes through exchange, so they can pass on the port
    // they were given.
    if (!port)
        return CL_ERR_INVALID_REFERENCE;
    // Set from the payload itself, as encodeRequest appends just this many bytes; callers leave
    // the field at zero.
    head.payloadLength = static_cast<std::uint32_t>(payload.size());
    std::string frame = encodeRequest(head, payload.data());
    unsigned int size = static_cast<unsigned int>(frame.size());
    // The size is passed by pointer because the port calls use it both ways: bytes offered going
    // in, bytes moved coming out.
    int result = port->clSerialWrite(frame.data(), &size, head.timeoutMs);
    if (result != 0)
        return result;
    char top[simAnswerHeadSize];
    size = simAnswerHeadSize;
    result = port->clSerialRead(top, &size, head.timeoutMs);
    if (result != 0)
        return result;
    // A read may succeed with fewer bytes than asked for; a partial head is treated like no
    // answer.
    if (size != simAnswerHeadSize)
        return CL_ERR_TIMEOUT;
    std::int32_t status = 0;
    std::uint32_t length = 0;
    // Same layout as encodeAnswer: status in bytes 0 to 3, length in bytes 4 to 7, both in the
    // machine's own byte order.
    std::memcpy(&status, top, 4);
    std::memcpy(&length, top + 4, 4);
    // No answer is longer than the largest piece the line carries: the
    // camera's word on its length is not memory to set aside.
    if (length > kMaxAnswer)
        return CL_ERR_INVALID_REFERENCE;
    // Replaces whatever the string held, so a caller may reuse one string over several exchanges,
    // and an answer without a body leaves it empty.
    answer.assign(length, '\0');
    if (length) {
        size = length;
        result = port->clSerialRead(&answer[0], &size, head.timeoutMs);
        if (result != 0)
            return result;
        if (size != length)
            return CL_ERR_TIMEOUT;
    }
    // Returned only after the body is read, even for an error. Body bytes left on the line would
    // be taken for the head of the next answer.
    return status;
}

SSimRequestHead request(std::uint8_t op, std::uint32_t cookie, std::uint32_t timeoutMs)
{
    // Value-initialised, so address, count and payloadLength are zero unless the caller or
    // exchange sets them.
    SSimRequestHead head{};
    head.op = op;
    head.cookie = cookie;
    head.timeoutMs = timeoutMs;
    return head;
}

// Copies text and its terminating zero, or reports the size it needs.
int giveText(std::string const& text, char* buffer, std::uint32_t* bufferSize)
{
    if (!bufferSize)
        return CL_ERR_INVALID_REFERENCE;
    std::uint32_t needed = static_cast<std::uint32_t>(text.size() + 1);
    // A null buffer is the way to ask for the size. "FIXTURE" needs 8 bytes: seven characters and
    // the zero.
    if (!buffer || *bufferSize < needed) {
        *bufferSize = needed;
        return CL_ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *bufferSize = needed;
    return 0;
}

int word(std::string const& answer, std::uint32_t& value)
{
    // Exactly four bytes; a shorter or longer answer is an error and leaves value untouched.
    if (answer.size() != 4)
        return CL_ERR_INVALID_REFERENCE;
    std::memcpy(&value, answer.data(), 4);
    return 0;
}

}  // namespace

CLP_MODULE_EXPORT int clpInitLib(CLP_LOGGER logger, int)
{
    // Stored before the log line below, which would otherwise go nowhere.
    g_logger = logger;
    logLine(700, "fixture module ready for %s", kTemplates);
    return 0;
}

CLP_MODULE_EXPORT int clpCloseLib()
{
    g_logger = nullptr;
    return 0;
}

CLP_MODULE_EXPORT int clpGetShortDeviceIDTemplates(char* buffer, std::uint32_t* bufferSize)
{
    return giveText(kTemplates, buffer, bufferSize);
}

CLP_MODULE_EXPORT int clpProbeDevice(ISerialAdapter* port, char const* deviceIdTemplate, char* deviceId,
                                     std::uint32_t* bufferSize, std::uint32_t* cookie, std::uint32_t timeoutMs)
{
    if (!deviceIdTemplate || !cookie)
        return CL_ERR_INVALID_REFERENCE;
    std::string answer;
    // The cookie in the request is 0, since the camera hands one out only in its answer to this
    // probe.
    int result = exchange(port, request(opProbe, 0, timeoutMs), deviceIdTemplate, answer);
    if (result != 0)
        return result;
    std::uint32_t given = 0;
    // The answer is a four-byte cookie followed by the device id. The length is tested first
    // because substr(4) throws on anything shorter than four bytes.
    if (answer.size() < 4 || word(answer.substr(0, 4), given) != 0)
        return CL_ERR_INVALID_REFERENCE;
    result = giveText(answer.substr(4), deviceId, bufferSize);
    // The cookie is handed over only together with the id. A host that first asks for the size
    // gets no cookie, and its second call probes the camera again.
    if (result == 0)
        *cookie = given;
    return result;
}

CLP_MODULE_EXPORT int clpGetXMLIDs(ISerialAdapter* port, std::uint32_t cookie, char* buffer, std::uint32_t* bufferSize,
                                   std::uint32_t timeoutMs)
{
    std::string answer;
    // The ids are fetched anew on each call, so asking for the size and then for the text costs
    // two exchanges.
    int result = exchange(port, request(opXmlIds, cookie, timeoutMs), std::string(), answer);
    return result != 0 ? result : giveText(answer, buffer, bufferSize);
}

CLP_MODULE_EXPORT int clpGetXMLDescription(ISerialAdapter* port, std::uint32_t cookie, char const* xmlId, char* buffer,
                                           std::uint32_t* bufferSize, std::uint32_t timeoutMs)
{
    if (!xmlId || !bufferSize)
        return CL_ERR_INVALID_REFERENCE;
    std::string answer;
    // Asks for the size alone first, so a host that only wants to know how large a buffer it needs
    // does not wait for the whole file.
    int result = exchange(port, request(opXmlSize, cookie, timeoutMs), xmlId, answer);
    std::uint32_t size = 0;
    // The second half runs only if the exchange succeeded, and turns a size of the wrong length
    // into an error.
    if (result != 0 || (result = word(answer, size)) != 0)
        return result;
    if (!buffer || *bufferSize < size) {
        *bufferSize = size;
        return CL_ERR_BUFFER_TOO_SMALL;
    }
    // The line carries the file in pieces of 1 MiB.
    for (std::uint32_t offset = 0; offset < size;) {
        SSimRequestHead head = request(opXmlRead, cookie, timeoutMs);
        head.address = offset;
        // The last piece is whatever remains. A file of 2621440 bytes is asked for as 1048576 at
        // offset 0, 1048576 at offset 1048576 and 524288 at offset 2097152. A larger piece would
        // exceed kMaxAnswer and be refused by exchange.
        head.count = size - offset < (1u << 20) ? size - offset : (1u << 20);
        result = exchange(port, head, std::string(), answer);
        if (result != 0)
            return result;
        // An empty piece would keep the loop at the same offset for ever, and one longer than
        // asked for could run past the end of the buffer.
        if (answer.empty() || answer.size() > head.count)
            return CL_ERR_INVALID_REFERENCE;
        std::memcpy(buffer + offset, answer.data(), answer.size());
        // Advances by what came, not by what was asked, so a short piece just leads to another
        // request.
        offset += static_cast<std::uint32_t>(answer.size());
    }
    *bufferSize = size;
    return 0;
}

CLP_MODULE_EXPORT int clpReadRegister(ISerialAdapter* port, std::uint32_t cookie, std::int64_t address, char* buffer,
                                      std::int64_t size, std::uint32_t timeoutMs)
{
    // Sizes from 0 to 65536 pass; the bound also means the cast to 32 bits below loses nothing.
    if (!buffer || size < 0 || size > 0x10000)
        return CL_ERR_INVALID_REFERENCE;
    SSimRequestHead head = request(opRead, cookie, timeoutMs);
    // The cast keeps the bit pattern, so an address with its top bit set, negative as a signed
    // number, reaches the camera unchanged.
    head.address = static_cast<std::uint64_t>(address);
    head.count = static_cast<std::uint32_t>(size);
    std::string answer;
    int result = exchange(port, head, std::string(), answer);
    if (result != 0)
        return result;
    // All or nothing: buffer is left alone unless the camera returned exactly the requested number
    // of bytes.
    if (answer.size() != static_cast<std::size_t>(size))
        return CL_ERR_INVALID_REFERENCE;
    std::memcpy(buffer, answer.data(), answer.size());
    return 0;
}

CLP_MODULE_EXPORT int clpWriteRegister(ISerialAdapter* port, std::uint32_t cookie, std::int64_t address,
                                       char const* buffer, std::int64_t size, std::uint32_t timeoutMs)
{
    if (!buffer || size < 0 || size > 0x10000)
        return CL_ERR_INVALID_REFERENCE;
    // count stays 0 for a write; the camera learns the number of bytes from the payload length.
    SSimRequestHead head = request(opWrite, cookie, timeoutMs);
    head.address = static_cast<std::uint64_t>(address);
    std::string answer;
    // The bytes are copied by length, so zeros among them are kept. The camera's status is the
    // result, and any answer body is dropped.
    return exchange(port, head, std::string(buffer, static_cast<std::size_t>(size)), answer);
}

CLP_MODULE_EXPORT int clpContinueWriteRegister(ISerialAdapter*, std::uint32_t, int, std::uint32_t)
{
    // Writes here never answer "pending", so there is nothing to go on with.
    return CL_ERR_INVALID_REFERENCE;
}

CLP_MODULE_EXPORT int clpGetErrorText(int errorCode, char* text, std::uint32_t* size)
{
    // Large enough for any int: 21 characters of text, at most 11 for the number and the zero make
    // 33.
    char line[64];
    std::snprintf(line, sizeof line, "fixture camera error %d", errorCode);
    return giveText(line, text, size);
}

// Nothing is kept per port or cookie, so there is nothing to let go of.
CLP_MODULE_EXPORT int clpDisconnect(ISerialAdapter*) { return 0; }

CLP_MODULE_EXPORT int clpGetCLProtocolVersion(std::uint32_t* major, std::uint32_t* minor)
{
    if (!major || !minor)
        return CL_ERR_INVALID_REFERENCE;
    *major = 1;
    *minor = 1;
    return 0;
}

CLP_MODULE_EXPORT int clpGetParam(ISerialAdapter* port, std::uint32_t parameter, std::uint32_t cookie, char* value,
                                  std::uint32_t size, std::uint32_t timeoutMs)
{
    // The value is a raw 32-bit word and not text, so any size other than 4 is refused.
    if (!value || size != 4)
        return CL_ERR_INVALID_REFERENCE;
    std::uint8_t op;
    if (parameter == CLP_DEVICE_BAUDERATE)
        op = opGetBaud;
    else if (parameter == CLP_DEVICE_SUPPORTED_BAUDERATES)
        op = opGetSupported;
    else
        return CL_ERR_INVALID_REFERENCE;
    std::string answer;
    std::uint32_t rates = 0;
    int result = exchange(port, request(op, cookie, timeoutMs), std::string(), answer);
    // Both parameters answer with a four-byte word of rate bits, so one path reads either.
    if (result != 0 || (result = word(answer, rates)) != 0)
        return result;
    if (op == opGetSupported) {
        // Only the rates both ends of the line can run.
        std::uint32_t host = 0;
        // With 0x1F from the camera and 0x0F from the host the result is 0x0F. If the host's query
        // fails, the camera's set is returned as it came. The port cannot be null here, as
        // exchange would have refused it.
        if (port->clGetSupportedBaudRates(&host) == 0)
            rates &= host;
    }
    std::memcpy(value, &rates, 4);
    return 0;
}

CLP_MODULE_EXPORT int clpSetParam(ISerialAdapter* port, std::uint32_t parameter, std::uint32_t cookie,
                                  char const* value, std::uint32_t size, std::uint32_t timeoutMs)
{
    // Only the current rate can be set; the supported set is read-only.
    if (!value || size != 4 || parameter != CLP_DEVICE_BAUDERATE)
        return CL_ERR_INVALID_REFERENCE;
    SSimRequestHead head = request(opSetBaud, cookie, timeoutMs);
    // Copied bytewise since value is a plain char pointer and need not be aligned for a 32-bit
    // read.
    std::memcpy(&head.count, value, 4);
    std::string answer;
    // The camera is asked first: if it refuses or stays silent, the host keeps its rate and the
    // two ends still match.
    int result = exchange(port, head, std::string(), answer);
    if (result != 0)
        return result;
    // The camera answered at the old rate; the host follows it now.
    return port->clSetBaudRate(head.count);
}

#if !defined(CLFIXTURE_WITHOUT_IS_PARAM_SUPPORTED)
// Names the two parameters clpGetParam answers, so the lists have to change together. A yes does
// not mean writable: clpSetParam takes the baud rate alone. Defining the macro above builds the
// module without this export.
CLP_MODULE_EXPORT int clpIsParamSupported(ISerialAdapter*, std::uint32_t parameter)
{
    return parameter == CLP_DEVICE_BAUDERATE || parameter == CLP_DEVICE_SUPPORTED_BAUDERATES ? 0
                                                                                             : CL_ERR_INVALID_REFERENCE;
}
#endif
