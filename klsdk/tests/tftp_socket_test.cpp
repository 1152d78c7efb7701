// The upgrade server's UDP endpoint on a live reactor: what its owners are
// handed, what it drops, and how it ends. A small read-only TFTP owner lets
// outside TFTP clients fetch a file through it.

#include "klsdk/TftpSocket.h"

#include "Netkit/NetThread.h"
#include "infrakit/tests/thread_log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tftp_socket_test {

using namespace Corvane::GenIVoz;
using namespace Corvane::Netkit;

namespace {

struct Datagram {
    std::string bytes;
    std::string ip;
    int port;
};

// Records what reaches an owner, for either kind of socket.
class Recorder : public CTftpSocket::IServer, public CTftpSocket::ITransfer {
public:
    void dispatchRequest(char const* data, unsigned int length, char const* ip, unsigned short port) override
    {
        add(Datagram{std::string(data, length), ip, port});
    }
    void onDataPacket(char const* data, unsigned int length, char const* ip, unsigned short port) override
    {
        add(Datagram{std::string(data, length), ip, port});
    }
    void addLog(char const* format, ...) override
    {
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log += line;
        m_log += "\n";
        m_changed.notify_all();
    }

    // False when fewer than count datagrams came within a minute.
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_got.size() >= count; });
    }
    bool waitForLog(char const* text)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_log.find(text) != std::string::npos; });
    }
    std::vector<Datagram> got()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_got;
    }
    std::string log()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }

private:
    void add(Datagram d)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_got.push_back(std::move(d));
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Datagram> m_got;
    std::string m_log;
};

// A plain socket playing the camera.
struct Peer {
    CSockDgram sock;
    CSockAddrIPv4 addr;
    Peer()
    {
        CSockAddrIPv4 local("127.0.0.1", 0);
        EXPECT_EQ(sock.Open(&local), 0);
        EXPECT_EQ(sock.GetLocalAddr(&addr), 0);
    }
    int sendTo(std::string const& bytes, CSockAddr const& to)
    {
        return sock.Send(bytes.data(), static_cast<unsigned>(bytes.size()), &to);
    }
    // The next datagram and its sender; empty after a minute without one.
    std::string receive(CSockAddrIPv4& from)
    {
        char buf[2048];
        for (int i = 0; i < 60000; ++i) {
            int n = sock.Recv(buf, sizeof buf, &from);
            if (n > 0)
                return std::string(buf, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::string();
    }
};

class TftpSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CNetThread::CreateThreadPool(2, false), 0); }
    void TearDown() override { EXPECT_EQ(CNetThread::DestroyThreadPool(), 0); }
};

// A server socket on a loopback port; its address for the peers.
CSockAddrIPv4 openServer(CTftpSocket& socket, CSockAddrIPv4 const& local)
{
    EXPECT_TRUE(socket.open(&local));
    CSockDgram probe;
    CSockAddrIPv4 bound;
    // The port the system gave: ask the socket itself through its descriptor.
    probe.Attach(socket.handle());
    probe.GetLocalAddr(&bound);
    probe.Detach();
    return bound;
}

}  // namespace

TEST_F(TftpSocketTest, ServerOwnerGetsDatagramWithSenderAndPort)
{
    Recorder owner;
    CTftpSocket socket(static_cast<CTftpSocket::IServer*>(&owner));
    CSockAddrIPv4 server = openServer(socket, CSockAddrIPv4("127.0.0.1", 0));
    ASSERT_NE(server.GetPort(), 0);

    Peer camera;
    std::string const ack("\x00\x04\x00\x01", 4);
    ASSERT_EQ(camera.sendTo(ack, server), 4);
    ASSERT_TRUE(owner.waitFor(1));
    Datagram d = owner.got()[0];
    EXPECT_EQ(d.bytes, ack);
    EXPECT_EQ(d.ip, "127.0.0.1");
    EXPECT_EQ(d.port, camera.addr.GetPort());
    EXPECT_TRUE(socket.close());
    EXPECT_EQ(socket.handle(), -1);
}

TEST_F(TftpSocketTest, TransferOwnerGetsDatagramWithSenderAndPort)
{
    Recorder owner;
    CTftpSocket socket(static_cast<CTftpSocket::ITransfer*>(&owner));
    ASSERT_TRUE(socket.open(nullptr));

    // The transfer speaks first, as with a file's first block; the camera
    // answers to the port it came from.
    Peer camera;
    std::string const block("\x00\x03\x00\x01"
                            "abc",
                            7);
    ASSERT_EQ(socket.send(block.data(), 7, &camera.addr), 7);
    CSockAddrIPv4 from;
    ASSERT_EQ(camera.receive(from), block);
    CSockAddrIPv4 to("127.0.0.1", from.GetPort());
    ASSERT_EQ(camera.sendTo(std::string("\x00\x04\x00\x01", 4), to), 4);
    ASSERT_TRUE(owner.waitFor(1));
    EXPECT_EQ(owner.got()[0].bytes.size(), 4u);
    EXPECT_EQ(owner.got()[0].ip, "127.0.0.1");
    EXPECT_EQ(owner.got()[0].port, camera.addr.GetPort());
}

// A datagram longer than the owners may be given is dropped with a log line,
// and the socket keeps listening for the next.
TEST_F(TftpSocketTest, OversizedDatagramIsDroppedAndSocketListensOn)
{
    Recorder owner;
    CTftpSocket socket(static_cast<CTftpSocket::ITransfer*>(&owner));
    CSockAddrIPv4 bound = openServer(socket, CSockAddrIPv4("127.0.0.1", 0));
    Peer camera;
    for (size_t size : {size_t(1025), size_t(2000)})
        ASSERT_EQ(camera.sendTo(std::string(size, 'x'), bound), static_cast<int>(size));
    std::string const exact(CTftpSocket::kMaxDatagram, 'y');
    ASSERT_EQ(camera.sendTo(exact, bound), static_cast<int>(exact.size()));
    ASSERT_EQ(camera.sendTo(std::string("\x00\x04\x00\x02", 4), bound), 4);
    ASSERT_TRUE(owner.waitFor(2));
    std::vector<Datagram> got = owner.got();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, exact);
    EXPECT_EQ(got[1].bytes.size(), 4u);
    EXPECT_NE(owner.log().find("longer than 1024 bytes dropped"), std::string::npos);
    EXPECT_NE(socket.handle(), -1);
}

TEST_F(TftpSocketTest, OtherDescriptorNeverOpenedAndReopen)
{
    Recorder owner;
    CTftpSocket socket(static_cast<CTftpSocket::IServer*>(&owner));
    // Never opened: nothing to close, nothing to read.
    EXPECT_TRUE(socket.close());
    EXPECT_EQ(socket.handle_input(12345), 0);
    EXPECT_EQ(socket.handle_exception(12345), -1);
    EXPECT_EQ(socket.handle_input_timeout(12345), -1);

    CSockAddrIPv4 bound = openServer(socket, CSockAddrIPv4("127.0.0.1", 0));
    int fd = socket.handle();
    EXPECT_EQ(socket.handle_input(fd + 1000), 0);
    EXPECT_EQ(socket.handle_exception(fd + 1000), -1);
    EXPECT_EQ(socket.handle(), fd);  // another descriptor's event leaves it open
    EXPECT_TRUE(owner.got().empty());

    // An exception on its own descriptor closes it; it opens again.
    EXPECT_EQ(socket.handle_exception(fd), -1);
    EXPECT_EQ(socket.handle(), -1);
    CSockAddrIPv4 again = openServer(socket, CSockAddrIPv4("127.0.0.1", 0));
    Peer camera;
    ASSERT_EQ(camera.sendTo(std::string("\x00\x01voz.bin", 9), again), 9);
    ASSERT_TRUE(owner.waitFor(1));
}

// Ending an open socket ends its registration with the reactor, so no network
// thread is left holding a handler that is gone.
TEST_F(TftpSocketTest, DestroyingAnOpenSocketUnregistersIt)
{
    Recorder owner;
    std::string log;
    {
        Corvane::Vedov::Testing::LogCapture capture(6);
        auto socket = std::make_unique<CTftpSocket>(static_cast<CTftpSocket::ITransfer*>(&owner));
        ASSERT_TRUE(socket->open(nullptr));
        socket.reset();
        log = capture.text();
    }
    EXPECT_EQ(log.find("has not been removed"), std::string::npos) << log;
    // The pool's handler registry must not hold the one that is gone: the
    // next handler joins it, and works.
    CTftpSocket next(static_cast<CTftpSocket::IServer*>(&owner));
    CSockAddrIPv4 bound = openServer(next, CSockAddrIPv4("127.0.0.1", 0));
    Peer camera;
    ASSERT_EQ(camera.sendTo(std::string("\x00\x01voz.bin", 9), bound), 9);
    ASSERT_TRUE(owner.waitFor(1));
}

#ifndef _WIN32
// A receive that fails closes the socket: a transfer logs the error code, the
// request socket closes silently, and neither hears anything more.
TEST_F(TftpSocketTest, ReceiveErrorClosesSocket)
{
#if defined(__SANITIZE_THREAD__)
    // The test reads on its own thread while the reactor may read the same
    // descriptor, which the reactor itself never does: nothing to learn here.
    GTEST_SKIP() << "reads beside the reactor";
#endif
    for (bool transfer : {true, false}) {
        SCOPED_TRACE(transfer ? "transfer" : "server");
        Recorder owner;
        std::unique_ptr<CTftpSocket> socket =
            transfer ? std::make_unique<CTftpSocket>(static_cast<CTftpSocket::ITransfer*>(&owner))
                     : std::make_unique<CTftpSocket>(static_cast<CTftpSocket::IServer*>(&owner));
        CSockAddrIPv4 bound = openServer(*socket, CSockAddrIPv4("127.0.0.1", 0));
        // A file in the socket's place: always readable, and no socket to
        // receive from.
        int fd = socket->handle();
        int file = ::open("/dev/null", O_RDONLY);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::dup2(file, fd), fd);
        ::close(file);
        // The next read finds the file: this one, or the reactor's when it
        // comes upon the readable descriptor first (then the socket is
        // already closed and this read has nothing to do).
        int const result = socket->handle_input(fd);
        EXPECT_TRUE(result == -1 || (result == 0 && socket->handle() == -1)) << result;
        EXPECT_EQ(socket->handle(), -1);
        if (transfer)
            EXPECT_NE(owner.log().find("data socket recv fail.., errNo=" + std::to_string(ENOTSOCK)), std::string::npos)
                << owner.log();
        else
            EXPECT_EQ(owner.log(), "");
        Peer camera;
        camera.sendTo(std::string("\x00\x01voz.bin", 9), bound);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(owner.got().empty());
    }
}
#endif

#ifndef _WIN32
namespace {

// One file pushed to one client in 512-byte blocks, each sent when the
// previous one is acknowledged.
class Push : public CTftpSocket::ITransfer {
public:
    Push(std::string const& bytes, char const* ip, unsigned short port)
        : m_peer(ip, port), m_bytes(bytes), m_socket(static_cast<CTftpSocket::ITransfer*>(this))
    {}
    void start()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_socket.open(nullptr))
            sendBlock(1);
    }
    void onDataPacket(char const* data, unsigned int length, char const*, unsigned short) override
    {
        if (length < 4 || data[1] != 4)
            return;
        unsigned block = (static_cast<unsigned char>(data[2]) << 8) | static_cast<unsigned char>(data[3]);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (block == m_block && (m_block - 1) * 512u <= m_bytes.size())
            sendBlock(m_block + 1);
    }
    void addLog(char const*, ...) override {}

private:
    void sendBlock(unsigned block)
    {
        size_t offset = (block - 1) * 512u;
        if (offset > m_bytes.size())
            return;  // the short block went out and is acknowledged
        std::string packet("\x00\x03", 2);
        packet += static_cast<char>(block >> 8);
        packet += static_cast<char>(block & 0xFF);
        packet += m_bytes.substr(offset, 512);
        m_block = block;
        m_socket.send(packet.data(), static_cast<unsigned>(packet.size()), &m_peer);
    }

    CSockAddrIPv4 m_peer;
    std::string m_bytes;
    std::mutex m_mutex;
    unsigned m_block = 0;
    // Last, so that it goes first: its end waits out a network thread still
    // inside onDataPacket, which uses the members above.
    CTftpSocket m_socket;
};

// Serves one file to whoever asks for it by name.
class FileServer : public CTftpSocket::IServer {
public:
    explicit FileServer(std::string bytes)
        : m_bytes(std::move(bytes)), m_socket(static_cast<CTftpSocket::IServer*>(this))
    {}
    CSockAddrIPv4 open() { return openServer(m_socket, CSockAddrIPv4("127.0.0.1", 0)); }
    void dispatchRequest(char const* data, unsigned int length, char const* ip, unsigned short port) override
    {
        if (length < 4 || data[1] != 1 || std::string(data + 2, strnlen(data + 2, length - 2)) != "voz.bin")
            return;
        auto push = std::make_unique<Push>(m_bytes, ip, port);
        push->start();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pushes.push_back(std::move(push));
    }
    ~FileServer() { m_socket.close(); }

private:
    std::string m_bytes;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Push>> m_pushes;
    // Last, so that it goes first (see Push).
    CTftpSocket m_socket;
};

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Outside TFTP clients fetch a file through the sockets: the request on the
// server socket, the blocks and acknowledgements on a transfer's.
TEST_F(TftpSocketTest, OutsideClientsFetchFile)
{
    struct Case {
        char const* program;
        char const* command;  // %1$u port, %2$s output file
        size_t size;
    } const cases[] = {
        {"tftp", "tftp -m binary 127.0.0.1 %1$u -c get voz.bin %2$s", 1300},
        {"tftp", "tftp -m binary 127.0.0.1 %1$u -c get voz.bin %2$s", 1024},  // ends with an empty block
        {"atftp", "atftp -g -r voz.bin -l %2$s 127.0.0.1 %1$u", 1300},
        {"curl", "curl -s -o %2$s tftp://127.0.0.1:%1$u/voz.bin", 1000},
    };
    std::string const dir = ::testing::TempDir();
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.size));
        if (std::system((std::string("command -v ") + c.program + " >/dev/null").c_str()) != 0) {
            ADD_FAILURE() << c.program << " is not installed (scripts/packages.txt)";
            continue;
        }
        std::string bytes;
        for (size_t i = 0; i < c.size; ++i)
            bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
        FileServer server(bytes);
        CSockAddrIPv4 bound = server.open();
        std::string out = dir + "tftp_fetched_" + std::to_string(getpid());
        std::remove(out.c_str());
        char command[256];
        std::snprintf(command, sizeof command, c.command, static_cast<unsigned>(bound.GetPort()), out.c_str());
        EXPECT_EQ(std::system(command), 0) << command;
        EXPECT_TRUE(readFile(out) == bytes) << command;
        std::remove(out.c_str());
    }
}
#endif

}  // namespace tftp_socket_test
