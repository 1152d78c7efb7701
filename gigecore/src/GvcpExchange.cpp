#include "gigecore/GvcpExchange.h"

#include "gigecore/GvcpPacket.h"

#include <algorithm>
#include <cmath>

namespace GigeCore {

namespace {

// No camera answers a command quicker than a loaded host schedules the
// waiting thread: a lost datagram is given up on after this at the soonest.
unsigned long long const kMinRetryUs = 20000;
// The first retry on a link whose round trip nobody has measured yet.
unsigned long long const kUnmeasuredRetryUs = 100000;
// The first repeat of a repeatable command: a camera answers within a
// millisecond, and a second copy costs it nothing.
unsigned long long const kRepeatableRetryUs = 4000;

thread_local bool t_repeatableWrites = false;

}  // namespace

bool setRepeatableWrites(bool on)
{
    bool const before = t_repeatableWrites;
    t_repeatableWrites = on;
    return before;
}

bool repeatableWrites() { return t_repeatableWrites; }

void GvcpLinkModel::record(bool lost)
{
    if (m_recorded == 32 && (m_history & 0x80000000u))
        --m_lost;
    m_history = (m_history << 1) | (lost ? 1u : 0u);
    if (m_recorded < 32)
        ++m_recorded;
    if (lost)
        ++m_lost;
}

void GvcpLinkModel::answered(unsigned long long roundTripUs, bool sampled)
{
    record(false);
    if (!sampled)
        return;
    // The smoothing of TCP's retransmission timer: an eighth of the newest
    // sample into the mean, a quarter of its deviation into the spread.
    if (!m_sampled) {
        m_srtt = roundTripUs;
        m_rttvar = roundTripUs / 2;
        m_sampled = true;
        return;
    }
    unsigned long long const deviation = roundTripUs > m_srtt ? roundTripUs - m_srtt : m_srtt - roundTripUs;
    m_rttvar = (3 * m_rttvar + deviation) / 4;
    m_srtt = (7 * m_srtt + roundTripUs) / 8;
}

void GvcpLinkModel::unanswered() { record(true); }

double GvcpLinkModel::lossRate() const { return m_recorded ? static_cast<double>(m_lost) / m_recorded : 0.0; }

unsigned int GvcpLinkModel::attempts(unsigned int base) const
{
    if (!lossy())
        return base;
    // Enough sends that a command fails about once in a million on a link
    // that loses this share of its round trips.
    double const rate = std::min(std::max(lossRate(), 0.05), 0.9);
    unsigned int const wanted = static_cast<unsigned int>(std::ceil(std::log(1e-6) / std::log(rate)));
    return std::min<unsigned int>(std::max(wanted, base), kMaxAttempts);
}

unsigned long long GvcpLinkModel::wait(unsigned long long answerTimeoutUs, unsigned int attempt) const
{
    if (!lossy())
        return answerTimeoutUs;
    unsigned long long w = m_sampled ? std::max(kMinRetryUs, m_srtt + 4 * m_rttvar) : kUnmeasuredRetryUs;
    // Half as long again after every silent wait, so a camera that is only
    // slow is not buried in repeats.
    for (unsigned int i = 0; i < attempt && w < answerTimeoutUs; ++i)
        w += w / 2;
    return std::min(w, answerTimeoutUs);
}

GvcpOutcome exchange(GvcpChannel& channel, GvcpLinkModel& link, GvcpRequest const& request, unsigned char* buffer,
                     unsigned int capacity)
{
    GvcpOutcome outcome;
    unsigned int const base = std::max(1u, request.attempts);
    // However the sends are spread, a command that gets no answer is given
    // up in the time the caller's settings promise. The budget counts the
    // waits this exchange chose, not the clock: time the host held the
    // thread back (a loaded machine) costs a lossy link none of its sends.
    unsigned long long const budgetUs = base * request.answerTimeoutUs;
    unsigned long long waitedUs = 0;
    bool pending = false;
    for (unsigned int attempt = 0;; ++attempt) {
        channel.send(request.command, request.length);
        ++outcome.sends;
        unsigned long long const sentAt = channel.nowUs();
        unsigned long long wait = link.wait(request.answerTimeoutUs, attempt);
        // A repeatable command's wait grows by half after each silent one,
        // as the link's own does, from a few milliseconds.
        bool early = false;
        if (request.repeatable) {
            unsigned long long soon = kRepeatableRetryUs;
            for (unsigned int i = 0; i < attempt && soon < wait; ++i)
                soon += soon / 2;
            if (soon < wait) {
                wait = soon;
                early = true;
            }
        }
        unsigned long long waitStart = sentAt;
        bool first = true;
        for (;;) {
            unsigned long long const now = channel.nowUs();
            unsigned long long const spent = now - waitStart;
            if (!first && spent >= wait)
                break;
            // The first receive of a wait gets the whole of it, up to the
            // deadline.
            unsigned long long left = first ? wait : wait - spent;
            if (request.deadlineUs != 0) {
                if (!first && now >= request.deadlineUs)
                    break;
                left = std::min(left, request.deadlineUs > now ? request.deadlineUs - now : 1);
            }
            GvcpPeer from;
            int const n = channel.receive(buffer, capacity, left, from);
            first = false;
            if (n < 0)
                break;
            if ((request.peer.ip != 0 && from.ip != request.peer.ip) ||
                (request.peer.port != 0 && from.port != request.peer.port))
                continue;
            GvcpAck ack;
            if (!readAck(buffer, static_cast<unsigned int>(n), ack) || ack.ackId != request.id)
                continue;
            if (ack.acknowledge == kGvcpPendingAck) {
                if (pending)
                    continue;
                // The wait grows once, by the time the camera names, never
                // beyond the limit of our own.
                pending = true;
                unsigned int named = n >= 12 ? get16(buffer + 10) : 0;
                named = std::min(named, request.pendingLimitMs);
                unsigned long long const stretched = static_cast<unsigned long long>(named) * 1000;
                if (stretched > request.answerTimeoutUs)
                    wait = stretched + 10000;
                else
                    wait = request.answerTimeoutUs;
                waitStart = channel.nowUs();
                first = true;
                channel.stretched(wait);
                continue;
            }
            if (ack.acknowledge != request.acknowledge)
                continue;
            outcome.answered = true;
            outcome.status = ack.status;
            outcome.length = n;
            // Only an answer that can belong to one send alone times the
            // round trip.
            link.answered(channel.nowUs() - sentAt, attempt == 0 && !pending);
            return outcome;
        }
        // A camera that said it is busy and then stayed silent has failed
        // the command; it says nothing about the link.
        if (pending)
            return outcome;
        if (!early)
            link.unanswered();
        waitedUs += wait;
        unsigned long long const now = channel.nowUs();
        unsigned int const most = request.repeatable ? GvcpLinkModel::kMaxAttempts : link.attempts(base);
        if (attempt + 1 >= most || (attempt + 1 >= base && waitedUs >= budgetUs))
            return outcome;
        if (request.deadlineUs != 0 && now >= request.deadlineUs)
            return outcome;
    }
}

unsigned int discover(GvcpChannel& channel, unsigned char const* command, unsigned int length, std::uint16_t id,
                      unsigned long long windowUs, unsigned long long waitUs, unsigned char* buffer,
                      unsigned int capacity, GvcpAnswerSink sink, void* context)
{
    // The broadcasts the window has room for all go out, spaced alike, even
    // when this thread was held back meanwhile (a loaded host): the window
    // then lasts until the last of them has had half a spacing for its
    // answers, so that a held-back host loses no camera.
    unsigned long long const halfRepeat = kDiscoveryRepeatUs / 2;
    unsigned int const planned = static_cast<unsigned int>(
        std::max<unsigned long long>(1, windowUs > halfRepeat ? (windowUs - halfRepeat) / kDiscoveryRepeatUs + 1 : 1));
    unsigned long long const start = channel.nowUs();
    unsigned long long nextSend = start;
    unsigned long long lastSend = start;
    unsigned int sends = 0;
    for (;;) {
        unsigned long long now = channel.nowUs();
        if (sends < planned && now >= nextSend) {
            channel.send(command, length);
            ++sends;
            lastSend = now;
            nextSend = now + kDiscoveryRepeatUs;
            now = channel.nowUs();
        }
        unsigned long long const end =
            std::max(std::max(start + windowUs, start + kDiscoveryResolveUs), lastSend + halfRepeat);
        if (sends >= planned && now >= end)
            break;
        unsigned long long const until = sends < planned ? std::min(nextSend, end) : end;
        unsigned long long wait = std::min(waitUs, until > now ? until - now : 0);
        GvcpPeer from;
        int const n = channel.receive(buffer, capacity, wait == 0 ? 1 : wait, from);
        if (n < 0)
            continue;
        GvcpAck ack;
        if (!readAck(buffer, static_cast<unsigned int>(n), ack) || ack.ackId != id ||
            ack.acknowledge != kGvcpDiscoveryAck)
            continue;
        if (sink)
            sink(context, buffer, static_cast<unsigned int>(n));
    }
    return sends;
}

}  // namespace GigeCore
