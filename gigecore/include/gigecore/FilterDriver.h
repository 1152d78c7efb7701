#pragma once

// The GigE filter driver as both GigE stacks reach it: the records of its
// requests, its control codes, and its control device behind a small
// interface (the real device on Windows, or the simulated driver a test
// installs). The records and codes stand outside any namespace, as the
// clients' exported functions name them.

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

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

// A frame-status notification of the driver, from its data (the word that
// must be zero on): false when the data is none.
struct DriverFrameStatus {
    std::uint32_t handle;
    std::uint32_t status;
    std::uint32_t channel;
    std::uint64_t blockId;
    std::uint64_t timeStamp;
};

inline bool readDriverFrameStatus(unsigned char const* data, std::uint32_t length, DriverFrameStatus& frame)
{
    if (!data || length < 36)
        return false;
    std::uint32_t zero = 0;
    std::memcpy(&zero, data + 4, 4);
    if (zero != 0)
        return false;
    std::memcpy(&frame.handle, data + 8, 4);
    std::memcpy(&frame.status, data + 12, 4);
    std::memcpy(&frame.blockId, data + 16, 8);
    std::memcpy(&frame.timeStamp, data + 24, 8);
    std::memcpy(&frame.channel, data + 32, 4);
    return true;
}

// A driver client's process-wide state: its control device and the
// filters bound through it, each with the stream-event callback (of the
// client's own Callback type) set for it.
template <class Callback>
class FilterClient {
public:
    struct Filter {
        std::uint64_t handle;
        Callback callback;
        void* context;
    };

    // The device, opened by open at the first request unless given first.
    explicit FilterClient(IGigEDriverDevice* (*open)() = nullptr) : m_open(open) {}

    IGigEDriverDevice* device()
    {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        if (!m_opened && m_open)
            m_device = m_open();
        m_opened = true;
        return m_device;
    }
    // The previous device is returned, not deleted.
    IGigEDriverDevice* setDevice(IGigEDriverDevice* device)
    {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        IGigEDriverDevice* const previous = m_device;
        m_device = device;
        m_opened = true;
        return previous;
    }
    // None from now on, when the device is still this one.
    void forgetDevice(IGigEDriverDevice* device)
    {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        if (m_device == device)
            m_device = nullptr;
    }
    // No lock is held while the driver answers: a get-data-item request
    // that waits must not hold up a release from another thread.
    bool request(std::uint32_t code, void const* input, std::uint32_t inputLength, void* output = nullptr,
                 std::uint32_t outputLength = 0)
    {
        IGigEDriverDevice* const driver = device();
        return driver && driver->control(code, input, inputLength, output, outputLength);
    }

    void bind(std::uint64_t handle)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_filters.push_back({handle, nullptr, nullptr});
    }
    void unbind(std::uint64_t handle)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (auto it = m_filters.begin(); it != m_filters.end(); ++it)
            if (it->handle == handle) {
                m_filters.erase(it);
                return;
            }
    }
    // False when no filter of that handle is bound.
    bool setCallback(std::uint64_t handle, Callback callback, void* context)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (Filter& filter : m_filters)
            if (filter.handle == handle) {
                filter.callback = callback;
                filter.context = context;
                return true;
            }
        return false;
    }
    void clear()
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_filters.clear();
    }
    // call(filter) for each filter of the handle that has a callback.
    template <class Call>
    void eachCallback(std::uint64_t handle, Call call)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (std::size_t i = 0; i < m_filters.size(); ++i) {
            Filter const filter = m_filters[i];
            if (filter.handle == handle && filter.callback)
                call(filter);
        }
    }
    // Callbacks run and the filters change under this lock; a stream may
    // hold it around its own callback's change.
    std::recursive_mutex& lock() { return m_lock; }

private:
    IGigEDriverDevice* (*m_open)();
    std::mutex m_deviceLock;
    IGigEDriverDevice* m_device = nullptr;
    bool m_opened = false;
    std::recursive_mutex m_lock;
    std::vector<Filter> m_filters;
};

}  // namespace GigeCore
