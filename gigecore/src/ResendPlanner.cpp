/*
 * Decides which packets of a frame to ask for again, and when. PacketClock averages the packet
 * pace and the answer times, and timing turns them into a first wait and a retry wait. FrameGaps
 * keeps the missing ids as ranges in increasing order: arrived and missing open them, arriving
 * packets and endsAt shrink them, and due hands out those whose wait is over. It has to be reset
 * before it serves another frame, while the clock's averages can carry on.
 */
#include "gigecore/ResendPlanner.h"

#include <algorithm>

namespace GigeCore {

void PacketClock::reset()
{
    m_lastUs = 0;
    m_perPacket16 = 0;
    m_answerUs = 0;
    m_leastWindowUs = 0;
}

void PacketClock::needless(ResendSettings const& settings)
{
    // Called again, it doubles the widened window once more, up to maxLateUs: 2000 becomes 4000,
    // then 8000.
    m_leastWindowUs = std::min(2 * timing(settings).windowUs, settings.maxLateUs);
}

void PacketClock::answered(std::uint64_t answerUs)
{
    if (answerUs == 0)
        return;
    // The first answer is taken whole, later ones weigh an eighth: 800 followed by 1600 gives 900.
    m_answerUs = m_answerUs == 0 ? answerUs : (m_answerUs * 7 + answerUs) / 8;
}

void PacketClock::packets(unsigned int count, std::uint64_t arrivedUs)
{
    if (count == 0 || arrivedUs < m_lastUs)
        return;
    // Kept in sixteenths of a microsecond so that short spacings keep a fraction: 10 packets in
    // 125 us are 12.5 us each, stored as 200.
    if (m_lastUs != 0) {
        // A pause between frames is no measure of the packet rate.
        std::uint64_t const sample16 = std::min<std::uint64_t>((arrivedUs - m_lastUs) * 16u / count, 16u * 100000u);
        m_perPacket16 = m_perPacket16 == 0 ? sample16 : (m_perPacket16 * 7 + sample16) / 8;
    }
    m_lastUs = arrivedUs;
}

ResendTiming PacketClock::timing(ResendSettings const& settings) const
{
    ResendTiming timing;
    std::uint64_t const window = m_perPacket16 * settings.windowPackets / 16u;
    // The widened window is applied last, so it may exceed maxWindowUs.
    timing.windowUs = std::max(std::min(std::max(window, settings.minWindowUs), settings.maxWindowUs), m_leastWindowUs);
    timing.retryUs = std::min(std::max(2 * m_answerUs, settings.minRetryUs), settings.maxRetryUs);
    return timing;
}

void FrameGaps::reset()
{
    m_gaps.clear();
    m_highest = 0;
    m_any = false;
    m_asked = false;
    m_secondCopy = false;
}

// True at most once between resets, and only after due has asked for something.
bool FrameGaps::secondCopy()
{
    if (!m_asked || m_secondCopy)
        return false;
    m_secondCopy = true;
    return true;
}

void FrameGaps::add(std::uint32_t first, std::uint32_t last, std::uint64_t nowUs, bool supposed)
{
    if (first > last)
        return;
    // Gaps open in increasing order: past the limit the newest grows over
    // the new one (its few packets that came are asked for again, and
    // ignored as repeats when they come).
    if (m_gaps.size() >= maxGaps) {
        m_gaps.back().last = std::max(m_gaps.back().last, last);
        return;
    }
    Gap gap = {first, last, nowUs, 0, 0, 0, supposed};
    m_gaps.push_back(gap);
}

// Takes one id out of its gap: 7 out of 5 to 9 leaves 5 to 6 and 8 to 9. Returns the time since
// the gap was first asked for, or 0 if it never was or no gap holds the id. When the list is full,
// a gap hit in its middle stays whole.
std::uint64_t FrameGaps::close(std::uint32_t id, std::uint64_t arrivedUs)
{
    for (std::size_t i = 0; i < m_gaps.size(); ++i) {
        Gap& gap = m_gaps[i];
        if (id < gap.first || id > gap.last)
            continue;
        std::uint64_t const answer = gap.asks > 0 && arrivedUs > gap.firstAskedUs ? arrivedUs - gap.firstAskedUs : 0;
        if (gap.supposed && gap.asks == 0) {
            // The camera is still sending the frame: what lies below this
            // packet is now shown missing, what lies above is still only
            // supposed; both are waited for a window from now.
            gap.sinceUs = arrivedUs;
            if (id > gap.first && id < gap.last && m_gaps.size() < maxGaps) {
                // Copied before the flag is cleared, so the upper part stays supposed while the
                // lower becomes certain.
                Gap upper = gap;
                upper.first = id + 1;
                gap.last = id - 1;
                gap.supposed = false;
                m_gaps.insert(m_gaps.begin() + static_cast<std::ptrdiff_t>(i) + 1, upper);
                return answer;
            }
            if (id == gap.last)
                gap.supposed = false;
        }
        if (gap.first == gap.last) {
            m_gaps.erase(m_gaps.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (id == gap.first) {
            ++gap.first;
        } else if (id == gap.last) {
            --gap.last;
        } else if (m_gaps.size() < maxGaps) {
            Gap upper = gap;
            upper.first = id + 1;
            gap.last = id - 1;
            m_gaps.insert(m_gaps.begin() + static_cast<std::ptrdiff_t>(i) + 1, upper);
        }
        return answer;
    }
    return 0;
}

// An id beyond the highest opens a gap for those skipped: after 4, an 8 opens 5 to 7. A lower id
// fills a gap or is a repeat.
std::uint64_t FrameGaps::arrived(std::uint32_t id, std::uint64_t arrivedUs)
{
    if (!m_any) {
        m_any = true;
        m_highest = id;
        if (id > 0)
            add(0, id - 1, arrivedUs);
        return 0;
    }
    if (id > m_highest) {
        add(m_highest + 1, id - 1, arrivedUs);
        m_highest = id;
        return 0;
    }
    return close(id, arrivedUs);
}

void FrameGaps::missing(std::uint32_t first, std::uint32_t last, std::uint64_t nowUs)
{
    if (first > last)
        return;
    // Only what lies beyond everything seen: below it, the gaps are known.
    if (m_any) {
        if (last <= m_highest)
            return;
        // With 10 the highest seen, a report of 5 to 20 adds only 11 to 20.
        first = std::max(first, m_highest + 1);
        m_highest = last;
    } else {
        m_any = true;
        m_highest = last;
    }
    add(first, last, nowUs, true);
}

void FrameGaps::endsAt(std::uint32_t last)
{
    // Backwards, so that erasing does not shift gaps still to be visited.
    for (std::size_t i = m_gaps.size(); i-- > 0;) {
        if (m_gaps[i].first > last)
            m_gaps.erase(m_gaps.begin() + static_cast<std::ptrdiff_t>(i));
        else if (m_gaps[i].last > last)
            m_gaps[i].last = last;
    }
}

std::uint64_t FrameGaps::retryWait(Gap const& gap, ResendTiming const& timing, ResendSettings const& settings)
{
    // The wait doubles from the second ask on: 1000, 2000, 4000, up to retryUs times retryGrowth.
    // The limit of 16 keeps the shift in range.
    unsigned int const doublings = gap.asks > 1 ? std::min(gap.asks - 1, 16u) : 0u;
    return std::min(timing.retryUs << doublings, timing.retryUs * settings.retryGrowth);
}

// Each range written to out counts as asked at once, so the caller has to send it. Gaps beyond
// maxRanges stay untouched for a later call.
unsigned int FrameGaps::due(std::uint64_t nowUs, std::uint64_t arrivedUs, ResendTiming const& timing,
                            ResendSettings const& settings, PacketRange* out, unsigned int maxRanges)
{
    unsigned int n = 0;
    for (Gap& gap : m_gaps) {
        if (n >= maxRanges)
            break;
        if (gap.asks >= settings.maxAsks)
            continue;
        std::uint64_t const at =
            gap.asks == 0 ? gap.sinceUs + timing.windowUs : gap.askedUs + retryWait(gap, timing, settings);
        // Arrival time decides while packets come; on a still stream the clock does, stillUs
        // later. With at 5000 and stillUs 2000, a gap is due once arrivedUs reaches 5000 or nowUs
        // 7000.
        if (arrivedUs < at && nowUs < at + settings.stillUs)
            continue;
        out[n].first = gap.first;
        out[n].last = gap.last;
        ++n;
        if (gap.asks == 0)
            gap.firstAskedUs = nowUs;
        gap.askedUs = nowUs;
        ++gap.asks;
        m_asked = true;
    }
    return n;
}

// One gap is enough, but its last ask still gets a full retry wait.
bool FrameGaps::exhausted(std::uint64_t nowUs, ResendTiming const& timing, ResendSettings const& settings) const
{
    for (Gap const& gap : m_gaps)
        if (gap.asks >= settings.maxAsks && nowUs >= gap.askedUs + retryWait(gap, timing, settings))
            return true;
    return false;
}

}  // namespace GigeCore
