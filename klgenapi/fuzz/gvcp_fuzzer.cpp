// What a camera sends, through every decoder of the GVCP engine: the
// acknowledges of register and memory reads, the discovery acknowledge's
// camera record, and the records of event and event-data commands. The
// first byte picks the requested count and the extended-id flag.
#include "klgenapi/GigEProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Corvane::VQGenTL;

namespace {

unsigned long long g_sum = 0;

void sink(void*, Gvcp::EventRecord const& record)
{
    // Touch every byte of the record, as a callback may.
    for (unsigned int i = 0; i < record.size; ++i)
        g_sum += static_cast<unsigned char>(record.record[i]);
    g_sum += record.eventId + record.channel + record.timestamp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned int const requested = data[0] & 0x7F;
    bool const extended = (data[0] & 0x80) != 0;
    unsigned char const* body = data + 1;
    std::size_t const length = size - 1;

    static GvcpReadRegAnswer registers;
    Gvcp::readRegisterValues(body, length, requested + 100, registers);
    static GvcpReadMemAnswer memory;
    Gvcp::readMemoryData(body, length, requested * 5, memory);

    CTLInfo const record = Gvcp::discoveryRecord(body, length);
    std::string value;
    for (unsigned short i = 0; i < record.getCount(); ++i) {
        std::string name;
        record.getMeta(i, name, value);
        g_sum += value.size();
    }

    // As the message channel hands it on: the payload behind the header, at
    // most what the datagram holds, one record per 16 or 24 bytes.
    if (length >= 8) {
        unsigned int const claimed = (static_cast<unsigned int>(body[4]) << 8) | body[5];
        unsigned int const payload = claimed < length - 8 ? claimed : static_cast<unsigned int>(length - 8);
        unsigned int const count = requested == 0 ? payload / (extended ? 24u : 16u) : 1;
        Gvcp::decodeEvents(body + 8, payload, count, extended, &sink, nullptr);
    }
    return 0;
}
