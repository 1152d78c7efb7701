#pragma once

// The GVCP command/acknowledge exchange both SDKs run on their control
// channels, and the repeated discovery broadcast. The SDK hands in its
// socket and clock as a GvcpChannel.

#include <cstdint>

namespace GigeCore {

// Who sent a datagram; host order. An ip of 0 (or a port of 0) in an
// expected sender stands for anyone.
struct GvcpPeer {
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
};

class GvcpChannel {
public:
    virtual ~GvcpChannel() = default;
    virtual void send(unsigned char const* data, unsigned int length) = 0;
    // Waits at most waitUs for one datagram: its byte count (0 for an empty
    // one, or one that could not be read), or -1 when none came in time (or
    // the wait failed).
    virtual int receive(unsigned char* buffer, unsigned int capacity, unsigned long long waitUs, GvcpPeer& from) = 0;
    virtual unsigned long long nowUs() = 0;
    // A pending acknowledge stretched the current wait to waitUs.
    virtual void stretched(unsigned long long /*waitUs*/) {}
};

// What the exchanges of one control channel have learned of its link: the
// round trip, and which of the latest attempts went unanswered. On a link
// that has lost nothing lately every wait lasts the whole answer time-out;
// once it has, a silent wait is taken for a lost datagram and the command
// goes again after a few round trips, as often as the share of losses asks
// for. Either way a command that gets no answer is given up once its waits
// add up to the time the caller's settings promise (attempts x answer
// time-out); time the host held the thread back between them is not counted.
class GvcpLinkModel {
public:
    enum : unsigned int { kMaxAttempts = 16 };

    void answered(unsigned long long roundTripUs, bool sampled);
    void unanswered();

    bool known() const { return m_recorded > 0; }
    bool lossy() const { return m_lost != 0; }
    // Share of the latest attempts that went unanswered.
    double lossRate() const;
    // Attempts a command is given on this link.
    unsigned int attempts(unsigned int base) const;
    // The wait after the given send (0 for the first) of a command.
    unsigned long long wait(unsigned long long answerTimeoutUs, unsigned int attempt) const;
    unsigned long long roundTripUs() const { return m_srtt; }

private:
    void record(bool lost);

    std::uint32_t m_history = 0;    // one bit an attempt, newest lowest; 1: lost
    unsigned int m_recorded = 0;    // attempts in the history, at most 32
    unsigned int m_lost = 0;        // ones among them
    unsigned long long m_srtt = 0;  // smoothed round trip, microseconds
    unsigned long long m_rttvar = 0;
    bool m_sampled = false;
};

struct GvcpRequest {
    unsigned char const* command = nullptr;
    unsigned int length = 0;
    std::uint16_t id = 0;
    std::uint16_t acknowledge = 0;  // the answer's code
    GvcpPeer peer;                  // who answers
    unsigned long long answerTimeoutUs = 1000000;
    unsigned int attempts = 3;  // on a link that has lost nothing lately
    unsigned int pendingLimitMs = 10000;
    // On the channel's clock: the exchange waits no longer and sends nothing
    // after it (a heartbeat that must tell a lost link in time); 0 for none.
    unsigned long long deadlineUs = 0;
    // The command may reach the camera twice and change nothing more than
    // once (an acquisition's stop): a silent wait ends after milliseconds,
    // whatever the link has shown, and it goes again, within the same
    // budget. Such short waits teach the link model nothing.
    bool repeatable = false;
};

// Register writes that may reach the camera twice, by thread: the caller
// of a write that changes nothing more the second time (a stop) says so
// around it, and the control protocol marks its requests repeatable.
// Returns the setting before.
bool setRepeatableWrites(bool on);
bool repeatableWrites();

class RepeatableWritesScope {
public:
    RepeatableWritesScope() : m_before(setRepeatableWrites(true)) {}
    ~RepeatableWritesScope() { setRepeatableWrites(m_before); }
    RepeatableWritesScope(RepeatableWritesScope const&) = delete;
    RepeatableWritesScope& operator=(RepeatableWritesScope const&) = delete;

private:
    bool m_before;
};

struct GvcpOutcome {
    bool answered = false;
    std::uint16_t status = 0x9000;  // the answer's, or no answer
    int length = 0;                 // of the answer, left in the buffer
    unsigned int sends = 0;
};

// Sends the command and waits for the acknowledge of its own code and id
// from its own peer; anything else that arrives meanwhile is skipped
// without ending the wait. A wait that runs out sends the command again,
// within the link's budget. A pending acknowledge stretches the wait (by
// the time it names, at most pendingLimitMs) without a new send; when that
// runs out too, the command has failed.
GvcpOutcome exchange(GvcpChannel& channel, GvcpLinkModel& link, GvcpRequest const& request, unsigned char* buffer,
                     unsigned int capacity);

// Discovery: the broadcast goes out again every kDiscoveryRepeatUs, as often
// as the window has room for, so one lost datagram on either way costs no
// camera; a thread held back meanwhile still sends them all, the window then
// lasting until the last has had half a spacing for its answers. A camera
// answers a host whose address it has not resolved yet once it has: when
// the first try of that resolution is lost, the next goes a second later
// and every answer waits for it, so the answers are listened for at least
// kDiscoveryResolveUs after the first broadcast. Every discovery
// acknowledge with the command's id goes to the sink, duplicates included.
// Returns the number of broadcasts sent.
using GvcpAnswerSink = void (*)(void* context, unsigned char const* data, unsigned int length);
unsigned int discover(GvcpChannel& channel, unsigned char const* command, unsigned int length, std::uint16_t id,
                      unsigned long long windowUs, unsigned long long waitUs, unsigned char* buffer,
                      unsigned int capacity, GvcpAnswerSink sink, void* context);

enum : unsigned long long { kDiscoveryRepeatUs = 60000, kDiscoveryResolveUs = 1250000 };

}  // namespace GigeCore
