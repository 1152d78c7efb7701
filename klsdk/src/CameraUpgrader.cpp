/*
 * Drives a camera's firmware upgrade. startUpgrade connects, answers the identifier handshake,
 * sends the upgrade command and starts the push thread. A GigE camera then asks for the file
 * itself: onFileRequest opens a TFTP transfer, and each acknowledgement reaching onDataPacket
 * makes sendBlock send the next block. For other cameras pushFile writes the file into a memory
 * window. m_status holds progress in its high byte and a code in its low byte; updateProgress
 * polls it from the camera, and connection events change the code. m_transferLock guards the
 * transfer, m_logLock the log.
 */
#include "klsdk/CameraUpgrader.h"

#include "klsdk/EventFactory.h"
#include "klsdk/InternalCamera.h"
#include "klsdk/InternalEventManager.h"
#include "klsdk/ParameterNode.h"
#include "klsdk/SdkLog.h"

#include "Vedov/Time.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace Corvane {
namespace GenIVoz {

namespace {

// A requested name comes from the network: only a plain file name may be
// opened, inside the upgrade folder.
bool isPlainFileName(std::string const& name)
{
    // "." and ".." hold no separator, so the search below would let them pass. "fw.bin" is
    // accepted; "../fw.bin" and "C:fw.bin" are not.
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

// Reads two bytes, high byte first: 0x01 0x02 gives 258. The casts to unsigned char keep a byte of
// 0x80 or more from being sign-extended. The caller must make sure both bytes are there.
unsigned int wordAt(char const* data)
{
    return (static_cast<unsigned int>(static_cast<unsigned char>(data[0])) << 8) | static_cast<unsigned char>(data[1]);
}

// The camera's upgrade interface.
std::uint64_t const kDeviceIdAddress = 0xD8;
std::uint64_t const kPasswordRegister = 0xEFFFFFE4;
std::uint64_t const kServerAddress = 0xEFFFFFEC;
std::uint64_t const kCommandRegister = 0xEFFFFFFC;
std::uint64_t const kProgressRegister = 0xEFFFFFE8;
std::uint64_t const kFinishedRegister = 0xEFFFFFC4;
// Each block of the file is written to this same address; pushFile never advances it.
std::uint64_t const kFileWindow = 0xEFFFFC80;

// The fold the cameras' handshake uses unless the settings say otherwise.
std::uint32_t const kDefaultFoldStart = 0x5A5AA5A5u;
unsigned int const kDefaultFoldRotate = 5;

// Network byte order and back: the same swap of the bytes in memory.
std::uint32_t networkOrder(std::uint32_t value)
{
    // On a little-endian machine 1 becomes 0x01000000; on a big-endian one the value is unchanged.
    unsigned char const bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    std::uint32_t swapped;
    std::memcpy(&swapped, bytes, sizeof swapped);
    return swapped;
}

// Reads a number from the environment. value is written only on success, so the caller's default
// survives a missing or bad setting. Base 0 takes "0x10" as 16 and "010" as 8.
bool numberSetting(char const* name, unsigned long long limit, unsigned long long& value)
{
    char const* text = std::getenv(name);
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // spoil a good number.
    errno = 0;
    unsigned long long const parsed = std::strtoull(text, &end, 0);
    // Text without digits and trailing characters, as in "12x", are refused. The minus sign needs
    // its own test because strtoull wraps negative numbers: "-18446744073709551615" would come out
    // as 1.
    if (errno != 0 || end == text || *end != 0 || parsed > limit || *text == '-') {
        KLSDK_LOG(Detail::logLevelWarn, "%s=\"%s\" is no number up to %llu; the default holds.\n", name, text, limit);
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

SUpgradePasswordFold upgradePasswordFoldSetting()
{
    SUpgradePasswordFold fold = {kDefaultFoldStart, kDefaultFoldRotate};
    unsigned long long value = 0;
    // The two settings are independent: a bad one leaves its own default and does not affect the
    // other.
    if (numberSetting("KLSDK_UPGRADE_FOLD_START", 0xFFFFFFFFull, value))
        fold.start = static_cast<std::uint32_t>(value);
    if (numberSetting("KLSDK_UPGRADE_FOLD_ROTATE", 31, value))
        fold.rotate = static_cast<unsigned int>(value);
    return fold;
}

// Folds the 16 bytes into 32 bits by rotating left and then XORing in the next byte. With start 1,
// rotate 5 and a first byte of 3, the accumulator goes 1, 0x20, 0x23. The order of the bytes
// therefore matters.
std::uint32_t upgradePassword(unsigned char const identifier[16], SUpgradePasswordFold const& fold)
{
    std::uint32_t accumulator = fold.start;
    unsigned int const rotate = fold.rotate & 31;
    for (int i = 0; i < 16; ++i) {
        // Without a rotation the right shift would be by 32, which is undefined for a 32-bit
        // value. The mask above keeps the count below 32.
        if (rotate != 0)
            accumulator = (accumulator << rotate) | (accumulator >> (32 - rotate));
        accumulator ^= identifier[i];
    }
    return accumulator;
}

// Connection events keep calling through this link until the upgrader has
// let go of it; the event lists do not wait for a call under way.
class CCameraUpgrader::EventLink {
public:
    explicit EventLink(CCameraUpgrader* owner) : m_owner(owner) {}
    void onConnectionEvent(SConnectArg const& arg)
    {
        // The lock is held for the whole call into the owner, so release() waits for a running
        // event, and none reaches the owner after it returns. The mutex is not recursive, so
        // release() must not be called from inside the event.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_owner != nullptr)
            m_owner->onConnectionEvent(arg);
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_owner = nullptr;
    }

private:
    std::mutex m_lock;
    CCameraUpgrader* m_owner;
};

// Splits a status word: 0x3204 gives progress 50 and code 4, which maps to status 2. Code 0 means
// finished and reports 100 whatever the high byte says. Unknown codes fall to status 0, as code 5
// does.
SUpgradeProgress upgradeProgressOf(std::uint16_t statusWord)
{
    unsigned int const code = statusWord & 0xFF;
    SUpgradeProgress p;
    p.progress = static_cast<std::uint32_t>(statusWord >> 8);
    switch (code) {
    case 0:
        p.status = 3;
        p.progress = 100;
        break;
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

// In these codes a lost connection is recorded as code 10. Code 9 is the one startUpgrade sets
// once the command is out; finished and failed codes must stay out of this list so that they are
// not overwritten.
bool isUpgradeBusy(std::uint16_t statusWord)
{
    unsigned int const code = statusWord & 0xFF;
    return code == 4 || code == 5 || code == 9;
}

CCameraUpgrader::CCameraUpgrader(Memory::TSharedPtr<CInternalCamera> const& camera, std::string const& cameraIp,
                                 std::string const& serverIp, SUpgradePasswordFold const& fold)
    : m_pushThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CCameraUpgrader::pushFile, this), "filePushThread", 64,
                   0, 0),
      m_camera(camera), m_fold(fold), m_cameraIp(cameraIp), m_serverIp(serverIp), m_block(0), m_lastLength(0),
      m_sending(false), m_file(nullptr), m_status(5), m_polling(false),
      m_socket(static_cast<CTftpSocket::ITransfer*>(this))
{
    std::memset(m_packet, 0, sizeof m_packet);
    // Port 0 only holds the place until a file request brings the port to answer to.
    if (!m_cameraIp.empty())
        m_remote.SetAddr(m_cameraIp.c_str(), 0);
}

// Without a camera startUpgrade ends with code 6 and pushFile returns at once, so such an object
// can only answer file requests.
CCameraUpgrader::CCameraUpgrader(std::string const& cameraIp, std::string const& serverIp)
    : CCameraUpgrader(Memory::TSharedPtr<CInternalCamera>(), cameraIp, serverIp, upgradePasswordFoldSetting())
{}

CCameraUpgrader::~CCameraUpgrader()
{
    if (m_link) {
        if (m_camera) {
            CInternalEventManager events(m_camera);
            events.unsubscribeConnectArgs(ConnectArgProc(&EventLink::onConnectionEvent, m_link));
        }
        // Unsubscribing does not wait for an event under way, so the link must be cut as well
        // before any member goes.
        m_link->release();
    }
    if (!m_pushThread.isThreadOver())
        m_pushThread.destroyThread();
    // The socket lets go of the reactor first, so no acknowledgement can
    // arrive while the file goes.
    m_socket.close();
    std::lock_guard<std::mutex> lock(m_transferLock);
    endTransfer();
}

void CCameraUpgrader::setUpgradeFile(char const* file)
{
    // "/up/fw.bin" sets the path and the folder "/up/". Other text is taken as a folder and clears
    // the path, after which pushFile has nothing to send, while file requests can still be served
    // from the folder.
    std::string text = file != nullptr ? file : "";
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
    // Longer messages are cut to 225 characters and the terminator.
    char message[226];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string line = stamp;
    if (line.size() < 30)
        line.append(30 - line.size(), ' ');
    line += message;
    line += "\r\n";
    // The line is put together first, so the lock covers only the append and lines from different
    // threads do not mix.
    std::lock_guard<std::mutex> lock(m_logLock);
    m_log += line;
}

void CCameraUpgrader::setCode(std::uint16_t code)
{
    std::uint16_t word = m_status.load();
    // Replaces the low byte and keeps the progress: 0x3209 with code 8 becomes 0x3208. If another
    // thread changes the word in between, the exchange reloads it and tries again. The code must
    // fit in one byte, as it is not masked.
    while (!m_status.compare_exchange_weak(word, static_cast<std::uint16_t>((word & 0xFF00) | code))) {
    }
}

void CCameraUpgrader::fail(std::uint16_t code, char const* message, bool disconnect)
{
    // The message goes in as an argument, so a percent sign in it is not read as a format.
    addLog("%s", message);
    setCode(code);
    if (disconnect)
        m_camera->disConnect();
}

bool CCameraUpgrader::startUpgrade()
{
    {
        std::lock_guard<std::mutex> lock(m_logLock);
        m_log.clear();
    }
    addLog("start upgrade...\n");
    // The camera may be null here, so fail() is told not to disconnect. The failures below come
    // after a successful connect and do disconnect.
    if (!m_camera || !m_camera->connect(CInternalCamera::accessMonitor)) {
        fail(6, "connect fail...\n", false);
        return false;
    }
    // An assistant of its own, for this upgrade alone.
    CInternalAssistant assistant(m_camera);
    unsigned char identifier[16] = {};
    unsigned int length = sizeof identifier;
    if (!assistant.readMemory(kDeviceIdAddress, identifier, length)) {
        fail(7, "read device ID fail...\n", true);
        return false;
    }
    unsigned int status = 4;
    // The camera must receive the folded identifier before the later writes; a failure here ends
    // the attempt with code 8.
    if (!assistant.writeReg(kPasswordRegister, networkOrder(upgradePassword(identifier, m_fold)), status)) {
        fail(8, "password error...\n", true);
        return false;
    }
    // Only a GigE camera fetches the file over the network and needs the server's address. It is
    // sent as text in 16 zero-filled bytes, so a 15-character address still ends in a zero.
    if (m_camera->getType() == CInternalCamera::cameraGigE) {
        unsigned char server[16] = {};
        std::memcpy(server, m_serverIp.data(), m_serverIp.size() < sizeof server ? m_serverIp.size() : sizeof server);
        length = sizeof server;
        if (!assistant.writeMemory(kServerAddress, server, length)) {
            fail(8, "set tftp server IP fail...\n", true);
            return false;
        }
    }
    status = 4;
    if (!assistant.writeReg(kCommandRegister, networkOrder(1), status)) {
        fail(8, "send upgrade command fail...\n", true);
        return false;
    }
    // Code 9 is set before the subscription and the thread start, so a connection lost from here
    // on finds a busy code and is noted.
    setCode(9);
    addLog("ready for file sending.\n");
    // The link is made once and kept for later upgrades; subscribing again would deliver each
    // event twice.
    if (!m_link) {
        m_link = std::make_shared<EventLink>(this);
        CInternalEventManager events(m_camera);
        events.subscribeConnectArgs(ConnectArgProc(&EventLink::onConnectionEvent, m_link));
    }
    // A push thread left from an earlier upgrade is ended before the same thread object is started
    // again.
    if (!m_pushThread.isThreadOver())
        m_pushThread.destroyThread();
    m_pushThread.createThread();
    m_polling = true;
    return true;
}

// Waits for the push thread only. For a GigE camera that thread returns at once, so the end of
// this wait does not mean the file was fetched.
void CCameraUpgrader::waitFilePush()
{
    while (!m_pushThread.isThreadOver())
        Vedov::CThread::sleep(1);
}

void CCameraUpgrader::updateProgress()
{
    if (!m_polling || !m_camera || !m_camera->isConnected())
        return;
    CInternalAssistant assistant(m_camera);
    std::uint64_t value = 0;
    unsigned int status = 4;
    if (!assistant.readReg(kProgressRegister, &value, status))
        return;
    // The register is in network order and the status sits in its low 16 bits. On a little-endian
    // machine a value read as 0x04320000 becomes 0x3204, that is 50 percent with code 4.
    std::uint16_t const word = static_cast<std::uint16_t>(networkOrder(static_cast<std::uint32_t>(value)) & 0xFFFF);
    m_status = word;
    addLog("progress.%u..\n", static_cast<unsigned>(word));
    // Code 0 ends the polling, so the finished register is written once per upgrade and later
    // calls return at the top.
    if ((word & 0xFF) == 0) {
        m_polling = false;
        status = 4;
        assistant.writeReg(kFinishedRegister, 1, status);
    }
}

void CCameraUpgrader::onConnectionEvent(SConnectArg const& arg)
{
    if (arg.event != 0) {
        // Only a camera whose loss was noted as code 10 is connected again. The old connection is
        // closed first.
        if ((m_status & 0xFF) == 10 && m_camera) {
            m_camera->disConnect();
            m_camera->connect(CInternalCamera::accessMonitor);
            addLog("device reconnected...\n");
        }
        return;
    }
    std::uint16_t word = m_status.load();
    while (isUpgradeBusy(word)) {
        // A failed exchange reloads the word and the loop tests it again, so a finish or failure
        // set meanwhile is kept. On success 0x3204 becomes 0x320A and the progress survives.
        if (m_status.compare_exchange_weak(word, static_cast<std::uint16_t>((word & 0xFF00) | 10))) {
            addLog("device lost connection...\n");
            return;
        }
    }
}

void CCameraUpgrader::pushFile(Vedov::CThreadLite&)
{
    // GigE cameras are served through onFileRequest instead.
    if (!m_camera || m_camera->getType() == CInternalCamera::cameraGigE)
        return;
    if (m_filePath.empty()) {
        addLog("upgrade file name is empty...\n");
        return;
    }
    std::FILE* file = std::fopen(m_filePath.c_str(), "rb");
    if (file == nullptr) {
        addLog("con't open send file %s!\n", m_filePath.c_str());
        return;
    }
    CInternalAssistant assistant(m_camera);
    unsigned char buffer[kBlockSize];
    int block = 1;
    std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    while (got > 0) {
        addLog("sending block %d\n", block++);
        unsigned int length = static_cast<unsigned int>(got);
        // Each write carries the length actually read, so the last block may be shorter. A failed
        // write sets code 8, drops the connection and ends the push.
        if (!assistant.writeMemory(kFileWindow, buffer, length)) {
            fail(8, "writeMemory fail(sending file)...\n", true);
            std::fclose(file);
            return;
        }
        got = std::fread(buffer, 1, sizeof buffer, file);
    }
    addLog("file send finish\n");
    std::fclose(file);
}

void CCameraUpgrader::onFileRequest(char const* data, unsigned int length, unsigned short port)
{
    if (data == nullptr || length < 2)
        return;
    char const* name = data + 2;
    std::size_t const room = length - 2;
    // The name need not be terminated, so the search stops at the packet's end. A packet of 10
    // bytes has room for 7 characters and the zero; 8 characters without one are refused.
    std::size_t const nameLength = strnlen(name, room);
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
    // Taken before m_remote changes, because onDataPacket compares the sender's port with it.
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
    // A new request replaces a transfer still running. The caller holds m_transferLock throughout.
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
    // The request counts as the acknowledgement of block 0, which matches m_block, so block 1 goes
    // out. m_sending is set before this because a failed send clears it.
    sendBlock(0);
}

void CCameraUpgrader::sendBlock(unsigned int acknowledged)
{
    // m_block is the block last sent. At 3, acknowledgement 3 brings block 4 and acknowledgement 2
    // repeats block 3 from m_packet. Only 16 bits travel in the packet, so block 65536 is
    // acknowledged as 0 and only the low halves are compared.
    if ((m_block & 0xFFFF) != (acknowledged & 0xFFFF)) {
        // A repeated or stale acknowledgement: the block out goes again.
        if (m_socket.send(m_packet, 4u + static_cast<unsigned>(m_lastLength), &m_remote) <= 0) {
            addLog("resend block %d error!\n", static_cast<int>(acknowledged));
            endTransfer();
        }
        return;
    }
    ++m_block;
    // The file is closed once its last block is out, so a null file here means that block was
    // acknowledged and the transfer is done.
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
    // TFTP ends a transfer with a block shorter than full size. When the file length is a multiple
    // of kBlockSize, or zero, a packet with only the 4-byte header does this.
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
    if (m_lastLength < static_cast<int>(kBlockSize)) {
        addLog("last packet send out\n");
        // m_packet and m_lastLength are kept, so the last block can still be repeated if its
        // acknowledgement does not come.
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
    // Packets that arrive after endTransfer stop here.
    if (!m_sending)
        return;
    // Only the camera, from the port it asked from, drives its transfer.
    if (m_cameraIp != senderIp || senderPort != m_remote.GetPort())
        return;
    unsigned int const opcode = wordAt(data);
    switch (opcode) {
    case 4:
        // The block number lies in bytes 2 and 3, so a shorter acknowledgement is ignored.
        if (length >= 4)
            sendBlock(wordAt(data + 2));
        break;
    case 5:
        addLog("device ending send, because of error\n");
        endTransfer();
        break;
    // These opcodes are ignored and leave the transfer running, while unknown ones end it.
    case 2:
    case 3:
    case 6: break;
    default:
        addLog("case others:%u\n", opcode);
        endTransfer();
        break;
    }
}

// Takes no lock itself, so the caller must hold m_transferLock. It may be called with no file
// open, as beginTransfer does before each new transfer.
void CCameraUpgrader::endTransfer()
{
    m_sending = false;
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_socket.close();
}

}  // namespace GenIVoz
}  // namespace Corvane
