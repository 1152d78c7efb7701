#pragma once

// An in-process GigE filter driver for tests: it answers the driver's
// control codes the way the library relies on. Cards are listed by MAC; a
// bound filter takes the GVSP packets delivered for its UDP port,
// assembles each frame in item memory it owns behind an SGigEDataItem
// header, hands complete items out in order, keeps each valid until it is
// released, counts lost frames when no item is free, records the resends
// it asks for, and raises stream-error notifications through the client.
// While it lives it is the device the driver client talks to. It serves
// both SDKs' clients: handles and item addresses are read and answered in
// the width each request carries (32-bit handles in the older client's
// records, addresses of the caller's pointer width).

// The driver client of the SDK under test: its test program names it.
#include SIM_GIGE_DRIVER_CLIENT

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace GigEFilterSim {

struct Resend {
    std::uint64_t block;
    std::uint32_t first;
    std::uint32_t last;
};

class CSimGigEFilterDriver : public Corvane::VQGenTL::IGigEDriverDevice {
public:
    explicit CSimGigEFilterDriver(unsigned int items = 4);
    ~CSimGigEFilterDriver() override;

    void addCard(unsigned char const mac[6]);
    // Requests of this code fail from now on (0: none fails).
    void failCode(std::uint32_t code);
    // A GVSP packet of the card's traffic for a UDP port.
    void deliver(std::uint16_t port, unsigned char const* packet, std::size_t length);
    // A stream-error notification for a filter; field4 is the word that must be zero.
    void notify(std::uint64_t handle, std::uint32_t status, std::uint64_t block, std::uint64_t stamp,
                std::uint32_t channel, std::uint32_t field4 = 0);

    bool control(std::uint32_t code, void const* input, std::uint32_t inputLength, void* output,
                 std::uint32_t outputLength) override;

    // What the driver saw.
    unsigned int requests(std::uint32_t code);
    unsigned int outstanding();
    unsigned int released();
    unsigned int badReleases();
    unsigned int reclaimed();
    std::vector<std::uint64_t> releasedItems();
    std::vector<Resend> resends();
    std::vector<unsigned char> lastBindInput();
    SFilterInfo lastFilterInfo();
    bool resendWanted();
    std::uint64_t lastHandle();

private:
    struct Item {
        std::vector<unsigned char> memory;
        std::uint64_t block = 0;
        std::set<std::uint32_t> ids;
        std::uint32_t expected = 0;
        bool busy = false;  // assembling, completed or handed out
        bool out = false;   // handed out and not yet released
    };
    struct Filter {
        std::uint64_t handle;
        std::uint16_t port;
        int binds = 1;
        bool started = false;
        bool resend = false;
        SFilterInfo info = {};
        std::uint32_t lost = 0;
        std::map<std::uint64_t, Item*> assembling;
        std::deque<Item*> completed;
        std::uint64_t lastBlock = 0;
    };

    Filter* filterByHandle(std::uint32_t low);
    Item* freeItem();
    void reclaim(Filter& filter);

    std::mutex m_lock;
    std::condition_variable m_completed;
    Corvane::VQGenTL::IGigEDriverDevice* m_previous;
    std::vector<std::unique_ptr<Item>> m_items;
    std::vector<std::string> m_cards;
    std::map<std::uint64_t, Filter> m_filters;
    std::uint64_t m_nextHandle;
    std::uint32_t m_failCode;
    std::map<std::uint32_t, unsigned int> m_requests;
    unsigned int m_released;
    unsigned int m_badReleases;
    unsigned int m_reclaimed;
    std::vector<std::uint64_t> m_releasedItems;
    std::vector<Resend> m_resends;
    std::vector<unsigned char> m_lastBind;
    SFilterInfo m_lastInfo;
    bool m_lastResend;
    std::uint64_t m_lastHandle;
};

}  // namespace GigEFilterSim
