#pragma once

#include <string>

// The console's two handlers and its command table.

#include "Netkit/NetHandler.h"
#include "Netkit/SockStream.h"
#include "Vedov/Mutex.h"

namespace Corvane {
namespace Netkit {

class CStreamSender;
class CTnTelnetSession;

struct TFuncBox {
    static int const kMaxFuncs = 1024;
    struct Entry {
        void* func;
        char const* name;
        char const* help;
    };

    TFuncBox() : count(0), entries() {}
    // 0, or -1 for a null function or name, a full table or a name already
    // registered.
    int Register(void* func, char const* name, char const* help);
    Entry const* Find(char const* name) const;

    int count;
    Entry entries[kMaxFuncs];
};

class CTnDaemon : public CNetHandler {
public:
    explicit CTnDaemon(TFuncBox* table);
    ~CTnDaemon() override;

    int Init(unsigned short port, char const* name);
    // Takes bytes as if the client had sent them: the console's own tests
    // and fuzzer drive a session without a socket through it.
    void Input(char const* bytes, unsigned int len);
    // How many times output went to the sender, for the tests.
    unsigned long SendCount();

    int handle_input(int fd) override;
    int handle_close(CNetHandler* handler) override;
    void Close() override;

    unsigned short Port() const { return m_port; }
    char const* Name() const { return m_name; }
    TFuncBox* Table() const { return m_table; }
    CTnTelnetSession* Session() const { return m_session; }

private:
    CSockAcceptor m_acceptor;
    CTnTelnetSession* m_session;
    unsigned short m_port;
    char* m_name;
    TFuncBox* m_table;
};

// The telnet option filter of one client: a client that leaves in the
// middle of a negotiation must not leave the next one's input swallowed.
struct TelnetFilter {
    bool iac = false;
    int state = 0;
    int subCount = 0;
    // Telnet commands out of place, dropped like the others.
    unsigned long malformed = 0;
    // True when the byte passes the filter.
    bool pass(unsigned char c);
};

// A command argument: its value, or kNotANumber for anything but a decimal
// integer within int's range.
int const kNotANumber = -1128481604;
int parseArgument(char const* word);

// The session of the running console, or null; for the library's own tests.
CTnTelnetSession* RunningTnSession();

class CTnTelnetSession : public CNetHandler {
public:
    CTnTelnetSession();
    ~CTnTelnetSession() override;

    void Attach(CSockStream* stream, CTnDaemon* daemon);
    void Disconnect();
    bool Connected();
    // The id of the present client's sender, 0 without a client.
    long SenderID();
    int Send(char const* data, unsigned int len);
    int Print(char const* text);

    // Takes bytes as if the client had sent them: the console's own tests
    // and fuzzer drive a session without a socket through it.
    void Input(char const* bytes, unsigned int len);
    // How many times output went to the sender, for the tests.
    unsigned long SendCount();

    int handle_input(int fd) override;
    int handle_output(int fd) override;
    int handle_close(CNetHandler* handler) override;
    int handle_message(long from, unsigned int msg, long arg) override;

private:
    friend class CTnDaemon;
    unsigned int process(unsigned int len);
    void execute();
    // Output of the input being processed, sent in one piece.
    void queue(char const* data, unsigned int len);
    void flush();

    CSockStream* m_stream;
    // Held while input is handled and while a client comes or goes, so that
    // the console's end on another thread never pulls the stream from under
    // the input; recursive because "bye" ends the client from the input.
    Vedov::CRecursiveMutex m_input_lock;
    Vedov::CMutex m_send_lock;
    CStreamSender* m_sender;
    CTnDaemon* m_daemon;
    char m_recv[1024];
    unsigned int m_fill;
    unsigned int m_escape;
    unsigned int m_escape_count;
    char m_line[256];
    unsigned int m_line_len;
    TelnetFilter m_filter;
    bool m_malformed_logged;
    std::string m_out;
    unsigned long m_send_count;
};

// Tries successive ports from port on the loop-back interface; the port
// opened, or 0.
unsigned short open_port(CSockAcceptor& acceptor, unsigned short port);
// Starts "telnet.exe localhost port" in a new console window.
bool openTelnetClient(unsigned short port);
// The function registered under name, or null.
void* TnFindCommand(char const* name);
// The print level of the media buffers set by "MediaBufferPrt".
int MediaBufferPrintLevel();

}  // namespace Netkit
}  // namespace Corvane
