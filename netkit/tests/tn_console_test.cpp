#include "Netkit/NetThread.h"
#include "Netkit/SockStream.h"
#include "Netkit/TnServer.h"
#include "Vedov/Thread.h"

#include "infrakit/tests/log_capture.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Tn/TnServer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

using namespace Corvane::Netkit;

namespace {

std::string const kOptions("\xff\xfd\x01\xff\xfd\x22\xff\xfd\x21\xff\xfb\x01\xff\xfb\x03", 15);
std::string const kRule = std::string(64, '=') + "\r\n";

// Arguments of the last call of the "args" command.
std::vector<int> g_args;

int argsCommand(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j)
{
    g_args = {a, b, c, d, e, f, g, h, i, j};
    return 0;
}

int longCommand()
{
    TnPrintf("%s", std::string(5000, 'a').c_str());
    return 0;
}

// A raw telnet client on a blocking socket; every read is bounded.
struct Client {
    CSockStream sock;
    std::string pending;

    explicit Client(unsigned short port)
    {
        sock.SetBlockOpt(true);
        CSockAddrIPv4 to("127.0.0.1", port);
        EXPECT_EQ(sock.Connect(to, nullptr), 0);
    }
    void type(std::string const& text)
    {
        ASSERT_EQ(sock.Send(text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    }
    // Everything up to and including tail; what came so far when the
    // connection ends or nothing arrives for a long time.
    std::string until(std::string const& tail)
    {
        while (pending.find(tail) == std::string::npos) {
            if (!waitReady(sock.GetHandle(), false))
                break;
            char buf[4096];
            int n = sock.Recv(buf, sizeof buf);
            if (n < 0)
                break;
            pending.append(buf, static_cast<std::size_t>(n));
        }
        std::size_t at = pending.find(tail);
        std::size_t end = at == std::string::npos ? pending.size() : at + tail.size();
        std::string text = pending.substr(0, end);
        pending.erase(0, end);
        return text;
    }
    // True when the console closed the connection.
    bool closedByPeer()
    {
        if (!waitReady(sock.GetHandle(), false))
            return false;
        char buf[64];
        return sock.Recv(buf, sizeof buf) < 0;
    }
};

class TnConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CNetThread::CreateThreadPool(2, false), 0);
        port = start(23500, "Lab");
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(TnServerExit(), 0);
        EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
    }
    // The port the console took, read from its start-up log line.
    static unsigned short start(unsigned short from, char const* name)
    {
        LogCapture log(4);
        if (TnServerStart(from, name, false) != 0)
            return 0;
        unsigned int port = 0;
        std::size_t at = log.text().find("TnServer Start @port[");
        if (at == std::string::npos || std::sscanf(log.text().c_str() + at, "TnServer Start @port[%u]", &port) != 1)
            return 0;
        return static_cast<unsigned short>(port);
    }

    unsigned short port = 0;
};

TEST_F(TnConsole, GreetingEchoEditingAndCommands)
{
    ASSERT_EQ(TnRegister(reinterpret_cast<void*>(&argsCommand), "args", "records its arguments"), 0);
    Client c(port);
    std::string greeting = c.until("Lab>");
    EXPECT_EQ(greeting, kOptions + kRule + greeting.substr(15 + kRule.size(), 66) + kRule + "Lab>");
    EXPECT_EQ(greeting.size(), 15 + 3 * kRule.size() + 4);

    struct Case {
        char const* typed;
        std::string answer;
    } const cases[] = {
        // Backspace on an empty line sends nothing; inside a line it rubs out.
        {"\bhw\bx\r", "hw\b \bx\r\n:: command not found\r\nLab>"},
        // Telnet commands from the client and cursor keys are dropped whole.
        {"\xff\xfb\x01"
         "a\x1b[Ab\x1b[12~c\r",
         "abc\r\n:: command not found\r\nLab>"},
        // The same word followed by a blank is looked up as a command.
        {"bye \r", "bye \r\n:: command not found\r\nLab>"},
        {"\r", "\r\nLab>"},
        {"args 2 x\r", "args 2 x\r\nLab>"},
    };
    for (Case const& k : cases) {
        c.type(k.typed);
        EXPECT_EQ(c.until("Lab>"), k.answer) << k.typed;
    }
    EXPECT_EQ(g_args, (std::vector<int>{2, -1128481604, 0, 0, 0, 0, 0, 0, 0, 0}));

    // A 300-character line keeps (and echoes) its first 255.
    c.type(std::string(300, 'q') + "\r");
    EXPECT_EQ(c.until("Lab>"), std::string(255, 'q') + "\r\n:: command not found\r\nLab>");

    c.type("help\r");
    std::string help = c.until("Lab>");
    EXPECT_EQ(help.find("help\r\n********************** Tn HELP **********************\r\n [help]\t "), 0u) << help;
    EXPECT_LT(help.find(" [help]"), help.find(" [args]\t records its arguments\r\n"));

    c.type("bye\r");
    EXPECT_EQ(c.until("\r\n"), "bye\r\n");
    EXPECT_TRUE(c.closedByPeer());

    // The console takes the next client.
    Client again(port);
    EXPECT_EQ(again.until("Lab>").substr(0, 15), kOptions);
}

// Telnet commands out of place are dropped with one log line for the client
// and nothing on the program's own output; each line is answered, and the
// answers to many lines go out together, not three sends for each.
TEST_F(TnConsole, MalformedCommandsAreLoggedOnceAndManyLinesAnsweredTogether)
{
    Client c(port);
    c.until("Lab>");
    LogCapture log(4);
    ::testing::internal::CaptureStdout();
    std::string flood;
    for (int i = 0; i < 1000; ++i)
        flood += "\xff\xff\xff\xf0\xff\xfa\xff\xfa";  // IAC IAC, a stray SE, SB inside SB
    flood += "\xff\xf0\r";
    c.type(flood);
    EXPECT_EQ(c.until("Lab>"), "\r\nLab>");
    c.type("\xff\xff\r");
    EXPECT_EQ(c.until("Lab>"), "\r\nLab>");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    std::string const text = log.text();
    std::size_t const first = text.find("commands out of place");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("commands out of place", first + 1), std::string::npos) << text;

    unsigned long const before = RunningTnSession()->SendCount();
    int const rounds = 20, lines = 1000;
    for (int r = 0; r < rounds; ++r) {
        c.type(std::string(lines, '\r'));
        std::string answers;
        std::size_t prompts = 0;
        while (prompts < static_cast<std::size_t>(lines)) {
            std::string const got = c.until("Lab>");
            ASSERT_FALSE(got.empty()) << "round " << r << " after " << prompts;
            answers += got;
            ++prompts;
        }
        EXPECT_EQ(answers.size(), static_cast<std::size_t>(lines) * 6);
    }
    // About one send per kilobyte of input or 4 KiB of output.
    EXPECT_LE(RunningTnSession()->SendCount() - before, static_cast<unsigned long>(rounds * lines / 500));
}

// A client that leaves inside a sub-negotiation (IAC SB without IAC SE)
// takes the filter state with it: the next client's first line is read
// whole, not swallowed as the rest of the negotiation.
TEST_F(TnConsole, ABrokenNegotiationDoesNotReachTheNextClient)
{
    ASSERT_EQ(TnRegister(reinterpret_cast<void*>(&argsCommand), "args", "records its arguments"), 0);
    {
        Client broken(port);
        broken.until("Lab>");
        broken.type("\xff\xfa\x18\x01");
    }
    // Until the console has seen the first client go, newcomers are turned away.
    std::unique_ptr<Client> next;
    for (int attempt = 0; attempt < 100 && !next; ++attempt) {
        next.reset(new Client(port));
        if (next->until("Lab>").find("Lab>") == std::string::npos) {
            next.reset();
            Corvane::Vedov::CThread::sleep(20);
        }
    }
    ASSERT_TRUE(next);
    g_args.clear();
    next->type("args 7\r");
    EXPECT_EQ(next->until("Lab>"), "args 7\r\nLab>");
    EXPECT_EQ(g_args, (std::vector<int>{7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// A failed send is reported to the session as a message. One that comes late,
// from the sender of a client who has gone, must not end the client who has
// the console now; the present sender's own failure does end it.
TEST_F(TnConsole, ALateFailureOfAnEarlierClientLeavesTheNextOne)
{
    ASSERT_EQ(TnRegister(reinterpret_cast<void*>(&argsCommand), "args", "records its arguments"), 0);
    long stale = 0;
    {
        Client first(port);
        first.until("Lab>");
        stale = RunningTnSession()->SenderID();
    }
    ASSERT_NE(stale, 0);
    std::unique_ptr<Client> next;
    for (int attempt = 0; attempt < 100 && !next; ++attempt) {
        next.reset(new Client(port));
        if (next->until("Lab>").find("Lab>") == std::string::npos) {
            next.reset();
            Corvane::Vedov::CThread::sleep(20);
        }
    }
    ASSERT_TRUE(next);
    CTnTelnetSession* session = RunningTnSession();
    ASSERT_NE(session->SenderID(), stale);
    session->handle_message(stale, 2, 0);
    g_args.clear();
    next->type("args 7\r");
    EXPECT_EQ(next->until("Lab>"), "args 7\r\nLab>");
    session->handle_message(session->SenderID(), 2, 0);
    EXPECT_TRUE(next->closedByPeer());
}

// Arguments are decimal integers within int's range; anything else, however
// many digits it has, is not a number.
TEST_F(TnConsole, ArgumentsAreBoundedIntegers)
{
    ASSERT_EQ(TnRegister(reinterpret_cast<void*>(&argsCommand), "args", "records its arguments"), 0);
    Client c(port);
    c.until("Lab>");
    c.type("args 2147483647 -2147483648 2147483648 -2147483649 99999999999999999999 -0 007 - 1x\r");
    c.until("Lab>");
    int const no = -1128481604;
    EXPECT_EQ(g_args, (std::vector<int>{2147483647, -2147483647 - 1, no, no, no, 0, 7, no, no, 0}));
}

// The library's own commands answer on every console.
TEST_F(TnConsole, LibraryCommandsAnswer)
{
    Client c(port);
    c.until("Lab>");
    c.type("netkitversion\r");
    EXPECT_EQ(c.until("Lab>"), "netkitversion\r\nCorvane<Netkit> 1.0.0 | Mar 30 2016 13:52:07\r\nLab>");
    c.type("help\r");
    std::string help = c.until("Lab>");
    EXPECT_NE(help.find(" [netkitversion]\t "), std::string::npos) << help;
    EXPECT_NE(help.find(" [MediaBufferPrt]\t "), std::string::npos) << help;
    c.type("MediaBufferPrt 1\r");
    EXPECT_EQ(c.until("Lab>"), "MediaBufferPrt 1\r\nLab>");
}

#ifndef _WIN32
// A client that vanishes without closing is found by short keep-alive probes
// on its session socket, so that it frees the console slot within a minute
// or two. The session's end of the connection lives in this process.
TEST_F(TnConsole, SessionSocketProbesAnIdlePeer)
{
    Client c(port);
    c.until("Lab>");
    sockaddr_in client{};
    socklen_t len = sizeof client;
    ASSERT_EQ(getsockname(c.sock.GetHandle(), reinterpret_cast<sockaddr*>(&client), &len), 0);
    int found = 0;
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in peer{}, local{};
        len = sizeof peer;
        if (fd == c.sock.GetHandle() || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 ||
            peer.sin_family != AF_INET || peer.sin_port != client.sin_port ||
            peer.sin_addr.s_addr != client.sin_addr.s_addr)
            continue;
        // The console's end of this client's connection, not another socket
        // of the process whose peer happens to have the same port number.
        len = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || ntohs(local.sin_port) != port)
            continue;
        ++found;
        int on = 0, idle = 0, interval = 0, probes = 0;
        len = sizeof(int);
        getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len);
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len);
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &len);
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, &len);
        EXPECT_EQ(on, 1);
        EXPECT_LE(idle + interval * probes, 120) << idle << " " << interval << " " << probes;
    }
    EXPECT_EQ(found, 1);
}
#endif

TEST_F(TnConsole, SecondClientIsTurnedAwayAndTheFirstKeepsTheConsole)
{
    Client first(port);
    first.until("Lab>");
    Client second(port);
    EXPECT_EQ(second.until("\r\n"), "Tn console is busy: another client is connected.\r\n");
    EXPECT_TRUE(second.closedByPeer());
    first.type("x\r");
    EXPECT_EQ(first.until("Lab>"), "x\r\n:: command not found\r\nLab>");
}

TEST_F(TnConsole, PrintedTextIsCutAtItsBuffer)
{
    ASSERT_EQ(TnRegister(reinterpret_cast<void*>(&longCommand), "long", "prints 5000 characters"), 0);
    Client c(port);
    c.until("Lab>");
    c.type("long\r");
    EXPECT_EQ(c.until("Lab>"), "long\r\n" + std::string(4095, 'a') + "Lab>");
}

TEST_F(TnConsole, ARealTelnetPeer)
{
    // The prompt the peer expects is the default one.
    EXPECT_EQ(TnServerExit(), 0);
    port = start(23600, nullptr);
    ASSERT_NE(port, 0);
    int result = runTelnetPeer(port);
    if (result < 0)
        GTEST_SKIP() << "no python peer on this platform";
    EXPECT_EQ(result, 1);
}

#ifdef _WIN32
// The console's client is started from the system folder: a telnet.exe
// planted in the current folder (here a copy of hostname.exe) never runs.
TEST(TnConsoleLife, TelnetClientComesFromTheSystemFolderOnly)
{
    char system[MAX_PATH];
    ASSERT_NE(GetSystemDirectoryA(system, MAX_PATH), 0u);
    if (GetFileAttributesA((std::string(system) + "\\telnet.exe").c_str()) != INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this system has a telnet client of its own";
    ASSERT_TRUE(CopyFileA((std::string(system) + "\\hostname.exe").c_str(), "telnet.exe", FALSE));
    EXPECT_FALSE(openTelnetClient(23900));
    DeleteFileA("telnet.exe");
}
#endif

TEST(TnConsoleLife, RegistrationRulesAndPorts)
{
    ASSERT_EQ(CNetThread::CreateThreadPool(1, false), 0);
    EXPECT_EQ(TnRegister(reinterpret_cast<void*>(&argsCommand), "args", "x"), -1);
    // A taken port makes the console take the next one.
    CSockAcceptor taken;
    CSockAddrIPv4 busy("127.0.0.1", 23700);
    ASSERT_EQ(taken.Open(busy), 0);
    LogCapture log(4);
    ASSERT_EQ(TnServerStart(23700, nullptr, false), 0);
    EXPECT_NE(log.text().find("TnServer Start @port[23701]"), std::string::npos) << log.text();
    EXPECT_EQ(TnServerStart(23800, nullptr, false), 0);
    EXPECT_EQ(TnRegister(reinterpret_cast<void*>(&argsCommand), "args", "x"), 0);
    EXPECT_EQ(TnRegister(reinterpret_cast<void*>(&argsCommand), "args", "x"), -1);
    EXPECT_EQ(TnRegister(nullptr, "none", "x"), -1);
    EXPECT_EQ(TnServerExit(), 0);
    EXPECT_EQ(TnRegister(reinterpret_cast<void*>(&argsCommand), "args", "x"), -1);
    // After a restart only "help" is there again: "args" can be added anew.
    ASSERT_EQ(TnServerStart(23701, nullptr, false), 0);
    EXPECT_EQ(TnRegister(reinterpret_cast<void*>(&argsCommand), "args", "x"), 0);
    EXPECT_EQ(TnRegister(reinterpret_cast<void*>(&argsCommand), "help", "x"), -1);
    EXPECT_EQ(TnServerExit(), 0);
    EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
}

}  // namespace
