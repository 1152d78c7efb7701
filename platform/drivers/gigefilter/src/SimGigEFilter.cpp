/*
 * Plays the filter driver inside the process. deliver sorts packets by block number into items
 * from a fixed pool, and control serves the client's requests. An item goes from free to
 * assembling, completed, handed out and back to free, and its busy flag stays set all the way. One
 * mutex guards the state, and the condition variable wakes callers that wait for a frame.
 * Constructing the object makes it the client's device; destroying it puts the previous one back.
 */
#include "platform/drivers/gigefilter/SimGigEFilter.h"

#include <chrono>
#include <cstdio>
#include <cstring>

using namespace Corvane::VQGenTL;

namespace GigEFilterSim {

namespace {

// Fixed layout of an item's memory: the header at 0, room for 1024 bytes each of leader and
// trailer, and the payload from offset 2080 on.
enum : std::uint32_t { leaderAt = 32, trailerAt = 32 + 1024, payloadAt = 32 + 2048, packetRoom = 1024 };

// Each byte is widened before the shift, since a first byte of 0x80 or more shifted by 24 would
// not fit a signed int.
std::uint32_t be32(unsigned char const* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::string macKey(unsigned char const* mac)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// Copied rather than cast, because the input buffer need not be aligned.
std::uint32_t low32(void const* input)
{
    std::uint32_t v;
    std::memcpy(&v, input, 4);
    return v;
}

// A handle as the caller passes it: 64 bits from the newer client, 32
// bits in the older client's records.
std::uint64_t handleIn(void const* input, std::uint32_t length)
{
    std::uint64_t v = 0;
    // The upper half stays zero for a short record, which gives the right value on a little-endian
    // host.
    std::memcpy(&v, input, length >= 8 ? 8 : 4);
    return v;
}

// Answers a handle or an address in the width the caller asked for.
bool answer(void* output, std::uint32_t length, std::uint64_t value)
{
    if (length >= 8) {
        std::memcpy(output, &value, 8);
        return true;
    }
    // An address above 4 GiB does not fit a 4-byte answer; the request fails instead of returning
    // a cut pointer.
    if (length < 4 || value > 0xFFFFFFFFu)
        return false;
    std::uint32_t const narrow = static_cast<std::uint32_t>(value);
    std::memcpy(output, &narrow, 4);
    return true;
}

// What deliver has to report once it has let go of m_lock. Notifying under the lock would deadlock
// if the client's handler called control, which takes the same mutex.
struct Pending {
    std::uint64_t handle;
    std::uint32_t status;
    std::uint64_t block;
    std::uint32_t channel;
};

}  // namespace

CSimGigEFilterDriver::CSimGigEFilterDriver(unsigned int items)
    : m_nextHandle(0x51), m_failCode(0), m_released(0), m_badReleases(0), m_reclaimed(0), m_lastInfo(),
      m_lastResend(false), m_lastHandle(0)
{
    for (unsigned int i = 0; i < items; ++i)
        m_items.emplace_back(new Item);
    // Installed last, when the pool is filled, because requests can arrive as soon as the client
    // knows the device.
    m_previous = setGigEDriverDevice(this);
}

// Each object restores the device it found, so nested ones must be destroyed in reverse order of
// creation.
CSimGigEFilterDriver::~CSimGigEFilterDriver() { setGigEDriverDevice(m_previous); }

void CSimGigEFilterDriver::addCard(unsigned char const mac[6])
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_cards.push_back(macKey(mac));
}

void CSimGigEFilterDriver::failCode(std::uint32_t code)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failCode = code;
}

// Compares the low 32 bits alone, since several requests carry the handle in one 32-bit field. The
// caller holds m_lock, and the pointer is good until the filter is unbound.
CSimGigEFilterDriver::Filter* CSimGigEFilterDriver::filterByHandle(std::uint32_t low)
{
    for (auto& f : m_filters)
        if (static_cast<std::uint32_t>(f.first) == low)
            return &f.second;
    return nullptr;
}

// Completed frames that nobody has fetched count as busy too, so a slow reader runs the pool dry
// and new frames are lost. The caller holds m_lock.
CSimGigEFilterDriver::Item* CSimGigEFilterDriver::freeItem()
{
    for (auto& item : m_items)
        if (!item->busy)
            return item.get();
    return nullptr;
}

// Must run before the filter is erased: its lists are the way to find the items it still uses, and
// items left busy would be gone from the pool for good.
void CSimGigEFilterDriver::reclaim(Filter& filter)
{
    for (auto& item : m_items)
        if (item->out) {
            // Counted apart from normal releases, so a test can see that the client unbound while
            // it still held frames.
            ++m_reclaimed;
            item->out = false;
            item->busy = false;
        }
    for (auto& a : filter.assembling)
        a.second->busy = false;
    for (Item* item : filter.completed)
        item->busy = false;
    filter.assembling.clear();
    filter.completed.clear();
}

void CSimGigEFilterDriver::deliver(std::uint16_t port, unsigned char const* packet, std::size_t length)
{
    std::vector<Pending> notifications;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Filter* filter = nullptr;
        for (auto& f : m_filters)
            if (f.second.port == port && f.second.started)
                filter = &f.second;
        if (!filter || length < 8)
            return;
        // The top bit of byte 4 selects the 20-byte header with a 64-bit block and a 32-bit packet
        // id. The 8-byte header has a 16-bit block and a 24-bit id: bytes 2 and 3 holding 02 01
        // mean block 513.
        bool extended = (packet[4] & 0x80) != 0;
        std::uint32_t headerLength = extended ? 20 : 8;
        if (length < headerLength)
            return;
        std::uint64_t block = extended ? (std::uint64_t(be32(packet + 8)) << 32) | be32(packet + 12)
                                       : (std::uint64_t(packet[2]) << 8) | packet[3];
        std::uint32_t id = extended ? be32(packet + 16)
                                    : (std::uint32_t(packet[5]) << 16) | (std::uint32_t(packet[6]) << 8) | packet[7];
        unsigned int format = packet[4] & 0x0F;
        // lastBlock uses 0 for "no frame seen yet", so block 0 cannot be a frame's number.
        if (block == 0)
            return;
        auto found = filter->assembling.find(block);
        Item* item = found == filter->assembling.end() ? nullptr : found->second;
        if (!item) {
            // A newer block: ask again for what the one before still lacks.
            if (filter->resend && filter->assembling.count(filter->lastBlock)) {
                Item* previous = filter->assembling[filter->lastBlock];
                // expected is 0 until the trailer has come, so a block without one asks for
                // nothing. Neighbouring gaps are merged: with 6 expected and ids 0, 3 and 5
                // present, the ranges 1-2 and 4-4 are recorded.
                for (std::uint32_t k = 0; k < previous->expected; ++k)
                    if (!previous->ids.count(k)) {
                        std::uint32_t last = k;
                        while (last + 1 < previous->expected && !previous->ids.count(last + 1))
                            ++last;
                        m_resends.push_back({previous->block, k, last});
                        k = last;
                    }
            }
            // Late packets are taken only for a block still assembling, which was found above. For
            // one already completed or lost they would open a second item under the same number.
            if (block <= filter->lastBlock && filter->lastBlock != 0)
                return;
            // Advanced before an item is sought, so the other packets of a lost block stop at the
            // check above and the loss is counted once.
            filter->lastBlock = block;
            item = freeItem();
            if (!item) {
                ++filter->lost;
                notifications.push_back({filter->handle, 2, block, filter->info.channel});
                return;
            }
            item->busy = true;
            item->block = block;
            item->ids.clear();
            item->expected = 0;
            // Zeroes everything, so the gaps and the header keep nothing from the item's previous
            // frame. The memory may move here, which is fine as nobody holds a free item's
            // address.
            item->memory.assign(payloadAt + filter->info.payloadSize, 0);
            filter->assembling[block] = item;
        }
        // A packet that arrives twice, such as a resent one, is dropped, so the size of ids counts
        // distinct packets.
        if (!item->ids.insert(id).second)
            return;
        SGigEDataItem header;
        std::memcpy(&header, item->memory.data(), sizeof header);
        std::uint32_t n = static_cast<std::uint32_t>(length);
        if (format == 1) {
            // Cut to the room reserved for it; a longer leader would run into the trailer's area.
            n = n > packetRoom ? packetRoom : n;
            std::memcpy(item->memory.data() + leaderAt, packet, n);
            header.leaderOffset = leaderAt;
            header.leaderLength = n;
        } else if (format == 2) {
            n = n > packetRoom ? packetRoom : n;
            std::memcpy(item->memory.data() + trailerAt, packet, n);
            header.trailerOffset = trailerAt;
            header.trailerLength = n;
            // The trailer carries the last id and ids start at 0, so a trailer with id 5 means 6
            // packets.
            item->expected = id + 1;
        } else if (format == 3 && id > 0) {
            // Without a packet size every payload packet is taken as full.
            std::size_t bytes = length - headerLength;
            std::size_t stride =
                filter->info.packetSize > headerLength ? filter->info.packetSize - headerLength : bytes;
            // Payload ids start at 1, after the leader. With a packet size of 1500 and the 8-byte
            // header the stride is 1492, so packet 3 goes to offset 2984.
            std::size_t offset = std::size_t(id - 1) * stride;
            // payloadSize is just the starting size. Growing may move the memory, but its address
            // is first given out after completion, and header is a local copy written back below.
            if (item->memory.size() < payloadAt + offset + bytes)
                item->memory.resize(payloadAt + offset + bytes, 0);
            std::memcpy(item->memory.data() + payloadAt + offset, packet + headerLength, bytes);
        }
        header.payloadOffset = payloadAt;
        std::memcpy(item->memory.data(), &header, sizeof header);
        // Checked after every packet, not just the trailer, because packets may come in any order:
        // if the trailer overtakes a payload packet, that packet completes the item.
        if (item->expected && item->ids.size() == item->expected) {
            filter->assembling.erase(block);
            filter->completed.push_back(item);
            m_completed.notify_all();
        }
    }
    for (auto const& p : notifications)
        notify(p.handle, p.status, p.block, 0, p.channel);
}

// Lays out a 40-byte record: field4 at 4, the handle's low half at 8, status at 12, block at 16,
// stamp at 24 and channel at 32, with the rest zero. It takes no lock, so callers must not hold
// m_lock either.
void CSimGigEFilterDriver::notify(std::uint64_t handle, std::uint32_t status, std::uint64_t block, std::uint64_t stamp,
                                  std::uint32_t channel, std::uint32_t field4)
{
    unsigned char data[40] = {};
    std::uint32_t h = static_cast<std::uint32_t>(handle);
    std::memcpy(data + 4, &field4, 4);
    std::memcpy(data + 8, &h, 4);
    std::memcpy(data + 12, &status, 4);
    std::memcpy(data + 16, &block, 8);
    std::memcpy(data + 24, &stamp, 8);
    std::memcpy(data + 32, &channel, 4);
    gigeDriverNotification(data, sizeof data);
}

bool CSimGigEFilterDriver::control(std::uint32_t code, void const* input, std::uint32_t inputLength, void* output,
                                   std::uint32_t outputLength)
{
    // A unique_lock, because waiting for a data item has to give the mutex up so that deliver can
    // get in.
    std::unique_lock<std::mutex> guard(m_lock);
    // Counted before the failure check, so requests() includes the ones that were made to fail.
    ++m_requests[code];
    if (code == m_failCode)
        return false;
    unsigned char const* in = static_cast<unsigned char const*>(input);
    switch (code) {
    case IOCTL_GIGE_IS_INSTALLED: {
        if (inputLength < 6 || outputLength < 4)
            return false;
        std::uint32_t answer = 0;
        for (auto const& card : m_cards)
            if (card == macKey(in))
                answer = 1;
        std::memcpy(output, &answer, 4);
        return true;
    }
    case IOCTL_GIGE_BIND_FILTER: {
        if (inputLength < 8 || outputLength < 4)
            return false;
        m_lastBind.assign(in, in + 8);
        Filter filter;
        // The port is the last two of the eight bytes, taken in host byte order, and is compared
        // directly with the port given to deliver.
        std::memcpy(&filter.port, in + 6, 2);
        // The same port bound again is the same filter.
        for (auto& f : m_filters)
            if (f.second.port == filter.port) {
                ++f.second.binds;
                m_lastHandle = f.first;
                return answer(output, outputLength, f.first);
            }
        filter.handle = m_nextHandle++;
        m_filters[filter.handle] = filter;
        m_lastHandle = filter.handle;
        return answer(output, outputLength, filter.handle);
    }
    case IOCTL_GIGE_UNBIND_FILTER: {
        std::uint64_t const handle = handleIn(in, inputLength);
        auto it = m_filters.find(handle);
        if (it == m_filters.end())
            return false;
        // Each bind needs its own unbind: after two binds the first unbind leaves the count at 1
        // and the filter goes on working.
        if (--it->second.binds > 0)
            return true;
        reclaim(it->second);
        m_filters.erase(it);
        return true;
    }
    case IOCTL_GIGE_SET_FILTER_INFO: {
        Filter* filter = filterByHandle(low32(in));
        if (!filter || inputLength < 20)
            return false;
        std::memcpy(&filter->info, in + 4, 16);
        // Kept outside the filter, so it can still be read after the filter is unbound.
        m_lastInfo = filter->info;
        return true;
    }
    case IOCTL_GIGE_SET_NEED_RESEND: {
        Filter* filter = filterByHandle(low32(in));
        if (!filter)
            return false;
        filter->resend = in[4] != 0;
        m_lastResend = filter->resend;
        return true;
    }
    case IOCTL_GIGE_START_FILTER: {
        Filter* filter = filterByHandle(low32(in));
        if (!filter)
            return false;
        filter->started = true;
        return true;
    }
    case IOCTL_GIGE_STOP_FILTER: {
        std::uint64_t const handle = handleIn(in, inputLength);
        auto it = m_filters.find(handle);
        if (it == m_filters.end())
            return false;
        it->second.started = false;
        // Wakes a waiting reader at once instead of letting it sit out its time-out. Completed
        // items stay queued and can still be fetched after the stop.
        m_completed.notify_all();
        return true;
    }
    case IOCTL_GIGE_GET_DATA_ITEM: {
        std::uint32_t timeout;
        std::memcpy(&timeout, in + 4, 4);
        std::uint32_t low = low32(in);
        auto ready = [&] {
            // Looked up again at each wake-up, because the filter may be unbound while the mutex
            // is released and a kept pointer would dangle.
            Filter* f = filterByHandle(low);
            return !f || !f->completed.empty() || !f->started;
        };
        m_completed.wait_for(guard, std::chrono::milliseconds(timeout), ready);
        // The outcome of the wait is not needed: a time-out, a stop and an unbind all show up here
        // as an empty queue or a missing filter.
        Filter* filter = filterByHandle(low);
        if (!filter || filter->completed.empty())
            return false;
        Item* item = filter->completed.front();
        std::uint64_t const address = reinterpret_cast<std::uintptr_t>(item->memory.data());
        // The item leaves the queue only once its address has been written, so a request whose
        // output is too small fails without losing the frame.
        if (!answer(output, outputLength, address))
            return false;
        filter->completed.pop_front();
        item->out = true;
        return true;
    }
    case IOCTL_GIGE_RELEASE_DATA_ITEM: {
        // A 32-bit caller's address is followed by a zero word.
        std::uint64_t address;
        std::memcpy(&address, in + 8, 8);
        // The item must also be marked out, so releasing the same address twice, or that of a
        // frame still queued, counts as a bad release.
        for (auto& item : m_items)
            if (reinterpret_cast<std::uintptr_t>(item->memory.data()) == address && item->out) {
                item->out = false;
                item->busy = false;
                ++m_released;
                m_releasedItems.push_back(address);
                return true;
            }
        ++m_badReleases;
        return false;
    }
    case IOCTL_GIGE_GET_LOST_FRAME_COUNT: {
        std::uint64_t const handle = handleIn(in, inputLength);
        auto it = m_filters.find(handle);
        if (it == m_filters.end() || outputLength < 4)
            return false;
        // The count runs on from the filter's creation; reading it does not reset it.
        std::memcpy(output, &it->second.lost, 4);
        return true;
    }
    default: return false;
    }
}

unsigned int CSimGigEFilterDriver::requests(std::uint32_t code)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A code that was never sent gives 0, as the map creates a missing entry with that value.
    return m_requests[code];
}

unsigned int CSimGigEFilterDriver::outstanding()
{
    std::lock_guard<std::mutex> guard(m_lock);
    unsigned int n = 0;
    // Counts items in the client's hands, not those still assembling or waiting in a queue.
    for (auto& item : m_items)
        n += item->out ? 1 : 0;
    return n;
}

// Defines getters that return a copy made under the lock, so a result stays fixed while packets
// keep arriving.
#define SIM_GETTER(type, name, member)                                                                                 \
    type CSimGigEFilterDriver::name()                                                                                  \
    {                                                                                                                  \
        std::lock_guard<std::mutex> guard(m_lock);                                                                     \
        return member;                                                                                                 \
    }
SIM_GETTER(unsigned int, released, m_released)
SIM_GETTER(unsigned int, badReleases, m_badReleases)
SIM_GETTER(unsigned int, reclaimed, m_reclaimed)
SIM_GETTER(std::vector<std::uint64_t>, releasedItems, m_releasedItems)
SIM_GETTER(std::vector<Resend>, resends, m_resends)
SIM_GETTER(std::vector<unsigned char>, lastBindInput, m_lastBind)
SIM_GETTER(SFilterInfo, lastFilterInfo, m_lastInfo)
SIM_GETTER(bool, resendWanted, m_lastResend)
SIM_GETTER(std::uint64_t, lastHandle, m_lastHandle)

}  // namespace GigEFilterSim
