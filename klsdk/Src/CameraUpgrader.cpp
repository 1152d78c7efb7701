/*
 * Serves a camera's firmware file over TFTP, one block at a time, and keeps a timestamped log of
 * the exchange. onFileRequest checks a request and starts the transfer; after that,
 * acknowledgements reaching onDataPacket make sendBlock send the next block, or the current one
 * again. m_transferLock guards the file, the block counter and the packet, and beginTransfer,
 * sendBlock and endTransfer expect their caller to hold it. The log has its own lock because lines
 * are added while the transfer lock is held.
 */
#include "CameraUpgrader.h"

#include "Vedov/Time.h"

#include <cstdarg>
#include <cstring>

namespace Corvane {
namespace GenIVoz {

namespace {

// A requested name comes from the network: only a plain file name may be
// opened, inside the upgrade folder.
bool isPlainFileName(std::string const& name)
{
    // "." and ".." contain no separator, so the search below would let them through.
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

unsigned int wordAt(char const* data)
{
    // Big-endian, as TFTP sends its numbers. The casts keep bytes from 0x80 up from being
    // sign-extended: 01 FF gives 511.
    return (static_cast<unsigned int>(static_cast<unsigned char>(data[0])) << 8) |
           static_cast<unsigned char>(data[1]);
}

} // namespace

// Word 0x3204 has code 4 and high byte 0x32, so it becomes status 2 at 50 percent. Code 0 reports
// 100 whatever its high byte holds, and an unlisted code falls to status 0, as code 5 does.
SUpgradeProgress upgradeProgressOf(std::uint16_t statusWord)
{
    unsigned int const code = statusWord & 0xFF;
    SUpgradeProgress p;
    p.progress = static_cast<std::uint32_t>(statusWord >> 8);
    switch (code) {
    case 0: p.status = 3; p.progress = 100; break;
    case 1: p.status = 5; break;
    case 2: p.status = 4; break;
    case 3: p.status = 5; break;
    case 4: p.status = 2; break;
    case 5: p.status = 0; break;
    case 6: p.status = 6; break;
    case 7: p.status = 7; break;
    case 8: p.status = 8; break;
    case 9: p.status = 1; break;
    case 10: p.status = 9; break;
    default: p.status = 0; break;
    }
    return p;
}

bool isUpgradeBusy(std::uint16_t statusWord)
{
    unsigned int const code = statusWord & 0xFF;
    return code == 4 || code == 5 || code == 9;
}

CCameraUpgrader::CCameraUpgrader(std::string const& cameraIp, std::string const& serverIp)
    : m_cameraIp(cameraIp), m_serverIp(serverIp), m_block(0), m_lastLength(0), m_sending(false),
      m_file(nullptr), m_status(5), m_socket(static_cast<CTftpSocket::ITransfer*>(this))
{
    std::memset(m_packet, 0, sizeof m_packet);
    // Port 0 holds the place until onFileRequest stores the port the request came from.
    if (!m_cameraIp.empty())
        m_remote.SetAddr(m_cameraIp.c_str(), 0);
}

CCameraUpgrader::~CCameraUpgrader()
{
    // The socket lets go of the reactor first, so no acknowledgement can
    // arrive while the file goes.
    m_socket.close();
    // Taken after the close, not around it: a packet callback still running needs this lock to
    // finish.
    std::lock_guard<std::mutex> lock(m_transferLock);
    endTransfer();
}

void CCameraUpgrader::setUpgradeFile(char const* file)
{
    std::string text = file != nullptr ? file : "";
    // "fw/a.bin" gives the folder "fw/", whose trailing slash lets beginTransfer append the
    // requested name directly. A bare ".bin" is too short and counts as a folder.
    if (text.size() > 4 && text.compare(text.size() - 4, 4, ".bin") == 0) {
        m_filePath = text;
        std::string::size_type slash = text.rfind('/');
        m_fileDir = (slash == std::string::npos ? text : text.substr(0, slash)) + "/";
    } else {
        m_filePath.clear();
        m_fileDir = text + "/";
    }
}

std::string CCameraUpgrader::log()
{
    std::lock_guard<std::mutex> lock(m_logLock);
    return m_log;
}

void CCameraUpgrader::addLog(char const* format, ...)
{
    char stamp[64] = {};
    Vedov::CTime::getCurrentTime().format(stamp, "yyyy-MM-dd HH:mm:ss", 1 | 2);
    char message[226];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 225 characters and the terminating zero.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string line = stamp;
    // Pads the stamp so that messages start in the same column: 19 characters get 11 spaces.
    if (line.size() < 30)
        line.append(30 - line.size(), ' ');
    line += message;
    line += "\r\n";
    std::lock_guard<std::mutex> lock(m_logLock);
    m_log += line;
}

void CCameraUpgrader::onFileRequest(char const* data, unsigned int length, unsigned short port)
{
    if (data == nullptr || length < 2)
        return;
    char const* name = data + 2;
    std::size_t const room = length - 2;
    std::size_t const nameLength = strnlen(name, room);
    // No zero byte inside the datagram. A two-byte request has no room for a name and is refused
    // here too, since 0 equals 0.
    if (nameLength == room) {
        addLog("refused file request without a terminated name from ip = %s.\n", m_cameraIp.c_str());
        return;
    }
    std::string const fileName(name, nameLength);
    addLog("receive file request %s from ip = %s.\n", fileName.c_str(), m_cameraIp.c_str());
    unsigned int const opcode = wordAt(data);
    if (opcode != 1) {
        addLog("unknown request:%d from client\n", static_cast<int>(opcode));
        return;
    }
    if (!isPlainFileName(fileName)) {
        addLog("refused file request %s: not a file of the upgrade folder.\n", fileName.c_str());
        return;
    }
    // The refusals above return before this point, so they leave a running transfer and its port
    // untouched.
    std::lock_guard<std::mutex> lock(m_transferLock);
    m_remote.SetAddr(m_cameraIp.c_str(), port);
    beginTransfer(fileName);
}

void CCameraUpgrader::beginTransfer(std::string const& name)
{
    if (name.empty()) {
        addLog("fileName is NULL\n");
        return;
    }
    // A new request replaces a transfer that is still running.
    endTransfer();
    if (!m_socket.open(nullptr)) {
        addLog("fail to open data socket\n");
        return;
    }
    std::string const path = m_fileDir + name;
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr) {
        endTransfer();
        addLog("con't open send file %s!\n", path.c_str());
        return;
    }
    m_sending = true;
    m_block = 0;
    // Zero matches the fresh counter, so this acts as an acknowledgement and sends block 1.
    sendBlock(0);
}

void CCameraUpgrader::sendBlock(unsigned int acknowledged)
{
    // Only 16 bits of the block number travel, so both sides are masked: block 65536 goes out as 0
    // and is matched by acknowledgement 0.
    if ((m_block & 0xFFFF) != (acknowledged & 0xFFFF)) {
        // A repeated or stale acknowledgement: the block out goes again.
        if (m_socket.send(m_packet, 4u + static_cast<unsigned>(m_lastLength), &m_remote) <= 0) {
            addLog("resend block %d error!\n", static_cast<int>(acknowledged));
            endTransfer();
        }
        return;
    }
    ++m_block;
    // A closed file means the final block was already out, and this acknowledgement is for it.
    if (m_file == nullptr) {
        addLog("file send finish\n");
        endTransfer();
        return;
    }
    m_packet[0] = 0;
    m_packet[1] = 3;
    m_packet[2] = static_cast<char>((m_block >> 8) & 0xFF);
    m_packet[3] = static_cast<char>(m_block & 0xFF);
    m_lastLength = static_cast<int>(std::fread(m_packet + 4, 1, kBlockSize, m_file));
    // TFTP ends on a short block, so a file of 1024 bytes goes as two full blocks and an empty
    // third.
    if (m_lastLength == 0) {
        m_socket.send(m_packet, 4, &m_remote);
        addLog("last packet send out\n");
        std::fclose(m_file);
        m_file = nullptr;
        return;
    }
    addLog("sending block %d -> remoteAddr=%x:%u\n", static_cast<int>(m_block), m_remote.GetIp(),
           static_cast<unsigned>(m_remote.GetPort()));
    if (m_socket.send(m_packet, 4u + static_cast<unsigned>(m_lastLength), &m_remote) < 0) {
        addLog("socket send error!\n");
        endTransfer();
        return;
    }
    // A file of 1000 bytes ends here with 488 in block 2. The packet and its length stay, so the
    // block can be resent although the file is closed.
    if (m_lastLength < static_cast<int>(kBlockSize)) {
        addLog("last packet send out\n");
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void CCameraUpgrader::onDataPacket(char const* data, unsigned int length, char const* senderIp,
                                   unsigned short senderPort)
{
    if (data == nullptr || length < 2)
        return;
    std::lock_guard<std::mutex> lock(m_transferLock);
    if (!m_sending)
        return;
    // Only the camera, from the port it asked from, drives its transfer.
    if (m_cameraIp != senderIp || senderPort != m_remote.GetPort())
        return;
    unsigned int const opcode = wordAt(data);
    switch (opcode) {
    case 4:
        if (length >= 4)
            sendBlock(wordAt(data + 2));
        break;
    case 5:
        addLog("device ending send, because of error\n");
        endTransfer();
        break;
    // These known opcodes are ignored and the transfer goes on, whereas an unlisted one ends it.
    case 2:
    case 3:
    case 6:
        break;
    default:
        addLog("case others:%u\n", opcode);
        endTransfer();
        break;
    }
}

// Also runs with no file open, as beginTransfer calls it first, hence the null test. Clearing
// m_sending makes onDataPacket drop later packets.
void CCameraUpgrader::endTransfer()
{
    m_sending = false;
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_socket.close();
}

} // namespace GenIVoz
} // namespace Corvane
