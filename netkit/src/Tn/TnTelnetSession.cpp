/*
 * Runs one telnet client's session on the debug console. Received bytes pass the telnet option
 * filter, then the escape-sequence and line editing in process(), and a finished line is split
 * into words and called as a registered command. Echo and prompt gather in m_out and leave through
 * flush(), while printed text goes straight to Send(); both end at the client's sender. Where both
 * locks are needed, m_input_lock is taken before m_send_lock. The object outlives its clients:
 * Attach() resets the per-client state and Disconnect() lets go of the stream and sender.
 */
#include "Netkit/StreamSender.h"
#include "Netkit/SockPlatform.h"
#include "TnServer.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"

#include "Core/NetLog.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;

namespace {

unsigned char const IAC = 255;
unsigned char const SE = 240;
unsigned char const SB = 250;
unsigned char const WILL = 251;
unsigned char const DO = 253;

// Unsent data and silence are both normal on the console; a client that
// vanished without closing is found by keep-alive probes, so that it frees
// the one console slot within about a minute.
int const kKeepAliveIdleSeconds = 30;
int const kKeepAliveIntervalSeconds = 5;
// With these values a silent peer is given up after about 30 + 5 * 5 = 55 seconds.
int const kKeepAliveProbes = 5;

}  // namespace

// State 0 is plain data, 1 awaits the option byte of a negotiation, and 2 is inside a
// subnegotiation. For 255 253 1 'a', the 255 sets iac, 253 sets state 1, the 1 is swallowed as the
// option, and only 'a' passes.
bool TelnetFilter::pass(unsigned char c)
{
    if (iac) {
        iac = false;
        if (c == SE) {
            if (state != 2)
                ++malformed;
            state = 0;
        } else if (c == SB) {
            if (state != 0)
                ++malformed;
            state = 2;
            subCount = 0;
        } else if (c >= WILL && c <= 254) {
            if (state != 0)
                ++malformed;
            state = 1;
        } else {
            if (!(c >= 241 && c <= 249 && state == 0))
                ++malformed;
            state = 0;
        }
        return false;
    }
    if (c == IAC) {
        iac = true;
        return false;
    }
    if (state == 1) {
        state = 0;
        return false;
    }
    if (state == 2) {
        // A subnegotiation that is never ended swallows at most 100 bytes, after which typing gets
        // through again.
        if (++subCount >= 100)
            state = 0;
        return false;
    }
    // Telnet clients may send Enter as CR NUL; the NUL is dropped here.
    return c != 0;
}

int parseArgument(char const* word)
{
    bool const negative = *word == '-';
    if (negative)
        ++word;
    if (*word == '\0')
        return kNotANumber;
    long long value = 0;
    // The negative range reaches one further: "-2147483648" is accepted, while "2147483648" gives
    // kNotANumber.
    long long const limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; *word != '\0'; ++word) {
        if (*word < '0' || *word > '9')
            return kNotANumber;
        value = value * 10 + (*word - '0');
        // Checked after each digit, so value stays far below the range of long long however long
        // the word is.
        if (value > limit)
            return kNotANumber;
    }
    return static_cast<int>(negative ? -value : value);
}

namespace {

bool separator(unsigned char c) { return c == ' ' || c == 127 || c < 32; }

typedef int (*TnFunc)(int, int, int, int, int, int, int, int, int, int);

}  // namespace

CTnTelnetSession::CTnTelnetSession()
    : CNetHandler(0), m_stream(nullptr), m_sender(nullptr), m_daemon(nullptr), m_recv(), m_fill(0), m_escape(0),
      m_escape_count(0), m_line(), m_line_len(0), m_malformed_logged(false), m_send_count(0)
{}

CTnTelnetSession::~CTnTelnetSession() {}

// Takes only the send lock, so a newcomer can be answered while a running command still holds the
// input lock.
bool CTnTelnetSession::Connected()
{
    CMutexGuard guard(m_send_lock);
    return m_stream != nullptr;
}

void CTnTelnetSession::Attach(CSockStream* stream, CTnDaemon* daemon)
{
    // Keeps input from being processed until the state is reset and the greeting is out. The inner
    // block releases m_send_lock first, because Send() takes it itself.
    Vedov::CRecursiveMutexGuard input(m_input_lock);
    {
        CMutexGuard guard(m_send_lock);
        m_stream = stream;
        m_daemon = daemon;
        m_fill = 0;
        m_escape = 0;
        m_escape_count = 0;
        m_line_len = 0;
        m_filter = TelnetFilter();
        m_malformed_logged = false;
        m_out.clear();
        stream->SetSockSendBuf(204800);
        Detail::sockSetKeepAlive(stream->GetHandle(), kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds,
                                 kKeepAliveProbes);
        m_sender = CStreamSender::Create();
        if (m_sender != nullptr) {
            m_sender->WaitException(GetID());
            m_sender->Attach(this, stream);
        }
    }
    RegisterSock(*stream, 1, 0);

    // WILL 1 offers to echo, which process() does for each accepted character; WILL 3 offers to
    // suppress go-ahead.
    unsigned char const options[] = {IAC, DO, 1, IAC, DO, 34, IAC, DO, 33, IAC, WILL, 1, IAC, WILL, 3};
    Send(reinterpret_cast<char const*>(options), sizeof options);
    char rule[66];
    std::memset(rule, '=', 64);
    rule[64] = '\n';
    rule[65] = '\0';
    char title[66];
    std::snprintf(title, sizeof title, "%-64s\n", "                    Netkit debug console");
    Print(rule);
    Print(title);
    Print(rule);
    Send(daemon->Name(), static_cast<unsigned int>(std::strlen(daemon->Name())));
    Send(">", 1);
}

// May be called again without harm: the second call finds both pointers null. The pointers are
// cleared under m_send_lock, so a concurrent Send() sees either a live sender or none.
void CTnTelnetSession::Disconnect()
{
    Vedov::CRecursiveMutexGuard input(m_input_lock);
    CSockStream* stream = nullptr;
    {
        CMutexGuard guard(m_send_lock);
        if (m_sender != nullptr) {
            m_sender->Detach();
            m_sender->Clear();
            m_sender->Close();
            m_sender = nullptr;
        }
        stream = m_stream;
        m_stream = nullptr;
        m_daemon = nullptr;
    }
    if (stream != nullptr) {
        RemoveSock(*stream);
        stream->Close();
        delete stream;
    }
}

int CTnTelnetSession::Send(char const* data, unsigned int len)
{
    CMutexGuard guard(m_send_lock);
    ++m_send_count;
    // Without a client the output is dropped and reported as success, though it is still counted.
    if (m_sender == nullptr)
        return 0;
    return m_sender->Put(data, len);
}

unsigned long CTnTelnetSession::SendCount()
{
    CMutexGuard guard(m_send_lock);
    return m_send_count;
}

void CTnTelnetSession::queue(char const* data, unsigned int len)
{
    m_out.append(data, len);
    if (m_out.size() >= 4096)
        flush();
}

void CTnTelnetSession::flush()
{
    if (!m_out.empty())
        Send(m_out.data(), static_cast<unsigned int>(m_out.size()));
    m_out.clear();
}

void CTnTelnetSession::Input(char const* bytes, unsigned int len)
{
    Vedov::CRecursiveMutexGuard input(m_input_lock);
    while (len > 0) {
        unsigned int const n = len < sizeof m_recv ? len : static_cast<unsigned int>(sizeof m_recv);
        std::memcpy(m_recv, bytes, n);
        process(n);
        bytes += n;
        len -= n;
    }
}

// Turns each CR or LF into CR LF, so "\r\n" in the text comes out as two line breaks. A chunk
// holds at most 4095 bytes before a character that may add two, hence the 4096 + 2 buffer.
int CTnTelnetSession::Print(char const* text)
{
    char chunk[4096 + 2];
    unsigned int used = 0;
    for (char const* p = text; *p != '\0'; ++p) {
        if (*p == '\n' || *p == '\r') {
            chunk[used++] = '\r';
            chunk[used++] = '\n';
        } else {
            chunk[used++] = *p;
        }
        if (used >= 4096) {
            if (Send(chunk, used) != 0)
                return -1;
            used = 0;
        }
    }
    if (used > 0 && Send(chunk, used) != 0)
        return -1;
    return 0;
}

int CTnTelnetSession::handle_input(int)
{
    Vedov::CRecursiveMutexGuard input(m_input_lock);
    if (m_stream == nullptr)
        return -1;
    int n = m_stream->Recv(m_recv + m_fill, static_cast<unsigned int>(sizeof m_recv - m_fill));
    if (n < 0) {
        Disconnect();
        return -1;
    }
    m_fill += static_cast<unsigned int>(n);
    unsigned int done = process(m_fill);
    // "bye" or a command may have ended the client within process(); Attach() resets m_fill for
    // the next one.
    if (m_stream == nullptr)
        return 0;
    std::memmove(m_recv, m_recv + done, m_fill - done);
    m_fill -= done;
    return 0;
}

// Consumes all len bytes, as unfinished sequences and lines live on in m_filter, m_escape and
// m_line between calls. The caller holds m_input_lock.
unsigned int CTnTelnetSession::process(unsigned int len)
{
    for (unsigned int i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(m_recv[i]);
        if (!m_filter.pass(c))
            continue;
        if (c == 27) {
            m_escape = 1;
            m_escape_count = 0;
            continue;
        }
        if (m_escape != 0) {
            // The first byte after ESC always belongs to the sequence; then
            // parameter digits keep it going and anything else ends it.
            if (m_escape_count++ > 0 && !(c >= '0' && c <= '9')) {
                // For ESC [ 3 ~ the '[' is taken as first byte, '3' continues, and '~' ends the
                // sequence and is swallowed too.
                m_escape = 0;
                m_escape_count = 0;
            }
            continue;
        }
        // LF is dropped here, so CR LF ends just one line.
        if (!(c == 8 || c == 13 || c == 127 || (c >= 32 && c <= 126)))
            continue;
        if (c == 13) {
            queue("\r\n", 2);
            m_line[m_line_len] = '\0';
            if (std::strcmp(m_line, "bye") == 0) {
                // Must come before Disconnect(), which takes away the sender; input after "bye" is
                // discarded.
                flush();
                Disconnect();
                return len;
            }
            if (m_line_len > 0) {
                // What the command prints follows the echo of its line.
                flush();
                execute();
            }
            // m_daemon is null when input is fed in without a client or the command ended the
            // session.
            if (m_daemon != nullptr)
                queue(m_daemon->Name(), static_cast<unsigned int>(std::strlen(m_daemon->Name())));
            queue(">", 1);
            m_line_len = 0;
        } else if (c == 8 || c == 127) {
            if (m_line_len > 0) {
                queue("\b \b", 3);
                --m_line_len;
            }
        } else if (m_line_len < 255) {
            char echo = static_cast<char>(c);
            queue(&echo, 1);
            // The length stops at 255, leaving room for the terminator; further characters are
            // neither stored nor echoed.
            m_line[m_line_len++] = echo;
        }
    }
    flush();
    if (m_filter.malformed != 0 && !m_malformed_logged) {
        // Once per client: a client that sends nothing else must not flood the log.
        m_malformed_logged = true;
        NETKIT_LOG_THIS(3, "Corvane::Netkit::CTnTelnetSession::process",
                        "The telnet client sent commands out of place; they are dropped.\n");
    }
    return len;
}

void CTnTelnetSession::execute()
{
    char words[256];
    // Splitting writes terminators into the text, so it works on a copy.
    std::memcpy(words, m_line, m_line_len + 1);
    char* word[12];
    int count = 0;
    char* p = words;
    while (*p != '\0' && count < 12) {
        while (*p != '\0' && separator(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '\0')
            break;
        word[count++] = p;
        while (*p != '\0' && !separator(static_cast<unsigned char>(*p)))
            ++p;
        if (*p != '\0')
            *p++ = '\0';
    }
    if (count == 0)
        return;
    // Arguments not typed stay 0 and words past the tenth argument are ignored: "MediaBufferPrt 1"
    // passes 1 and nine zeros.
    int args[10] = {};
    for (int i = 1; i < count && i <= 10; ++i)
        args[i - 1] = parseArgument(word[i]);
    void* func = TnFindCommand(word[0]);
    if (func == nullptr) {
        Print(":: command not found\n");
        return;
    }
    // Runs with m_input_lock held but not the table's lock, which TnFindCommand() released on
    // return.
    reinterpret_cast<TnFunc>(func)(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8],
                                   args[9]);
}

int CTnTelnetSession::handle_output(int fd)
{
    CMutexGuard guard(m_send_lock);
    if (m_sender == nullptr)
        return 0;
    // The lock keeps Disconnect() from closing the sender during this call.
    return m_sender->handle_output(fd);
}

long CTnTelnetSession::SenderID()
{
    CMutexGuard guard(m_send_lock);
    return m_sender != nullptr ? m_sender->GetID() : 0;
}

int CTnTelnetSession::handle_message(long from, unsigned int msg, long)
{
    if (msg != 2)
        return 0;
    // A failed send is reported as a message and may arrive after its client
    // has gone and the next one has come: only the present client's sender
    // ends the present client.
    Vedov::CRecursiveMutexGuard input(m_input_lock);
    // SenderID() gives 0 without a client, so a zero sender must not count as a match.
    if (from != 0 && from == SenderID())
        Disconnect();
    return 0;
}

int CTnTelnetSession::handle_close(CNetHandler*)
{
    // The session must have been created with new, and nothing may touch it after this.
    delete this;
    return -1;
}

}  // namespace Netkit
}  // namespace Corvane
