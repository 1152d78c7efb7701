#pragma once

// The GigE filter driver as both GigE stacks reach it: the records of its
// requests, its control codes, and its control device behind a small
// interface (the real device on Windows, or the simulated driver a test
// installs). The records and codes stand outside any namespace, as the
// clients' exported functions name them.

#include <cstdint>

extern "C" {

#pragma pack(push, 1)
// What a stream tells the driver of its channel after binding.
struct SFilterInfo {
    std::uint32_t payloadSize;
    std::uint32_t bufferCount;
    std::uint32_t packetSize;
    std::uint16_t channel;
    std::uint16_t controlPort;
};

// The head of a completed data item; offsets count from the item's start.
struct SGigEDataItem {
    std::uint32_t leaderOffset;
    std::uint32_t leaderLength;
    std::uint32_t payloadOffset;
    std::uint32_t driverOwn;
    std::uint32_t trailerOffset;
    std::uint32_t trailerLength;
};
#pragma pack(pop)
}

static_assert(sizeof(SFilterInfo) == 16, "filter information layout");
static_assert(sizeof(SGigEDataItem) == 24, "data item head layout");

enum : std::uint32_t {
    IOCTL_GIGE_BIND_FILTER = 0x170038,
    IOCTL_GIGE_UNBIND_FILTER = 0x17003C,
    IOCTL_GIGE_SET_FILTER_INFO = 0x170040,
    IOCTL_GIGE_GET_DATA_ITEM = 0x170044,
    IOCTL_GIGE_RELEASE_DATA_ITEM = 0x170048,
    IOCTL_GIGE_START_FILTER = 0x17004C,
    IOCTL_GIGE_STOP_FILTER = 0x170050,
    IOCTL_GIGE_SET_NEED_RESEND = 0x170054,
    IOCTL_GIGE_GET_LOST_FRAME_COUNT = 0x170058,
    IOCTL_GIGE_IS_INSTALLED = 0x17005C
};

namespace GigeCore {

// The driver's control device as a client sees it: synchronous requests.
class IGigEDriverDevice {
public:
    virtual ~IGigEDriverDevice() {}
    virtual bool control(std::uint32_t code, void const* input, std::uint32_t inputLength, void* output,
                         std::uint32_t outputLength) = 0;
};

#if defined(_WIN32)
// The driver's control device, null where it is not installed. A request
// that fails leaves its own error as the calling thread's last error.
IGigEDriverDevice* openFilterDriverDevice();
#endif

}  // namespace GigeCore
