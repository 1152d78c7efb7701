// The camera's channels beside the control channel: the message channel
// with its event thread, and the stream channels with their sockets and
// the packet-size search by test packets.

#include "gevkit/GigEDevice.h"
#include "gevkit/GigEInterface.h"
#include "gevkit/GigEStream.h"
#include "GenTL/TLLog.h"

#include "Netkit/SockAddr.h"

#include <cstring>
#include <vector>

namespace Corvane {
namespace VQGenTL {

namespace {

// Registers of the message channel and of stream channel 0; channelRegister turns the stream ones
// into those of a higher channel. The last two are flag bits that share regScps with the packet
// size in its low 16 bits.
enum : std::uint32_t {
    regMcp = 0x0B00,
    regMcda = 0x0B10,
    regScp = 0x0D00,
    regScps = 0x0D04,
    regScda = 0x0D18,
    regScsp = 0x0D1C,
    scpsFireTest = 0x80000000u,
    scpsDontFragment = 0x40000000u
};

enum : unsigned int {
    errNoMessageChannel = 0x2000000A,
    errOpenMessageChannel = 0x2000000B,
    errCloseMessageChannel = 0x2000000C,
    errStreamChannel = 0x2000000F,
    errCloseStreamChannel = 0x20000010
};

// The stream registers repeat every 0x40 bytes, so regScps of channel 2 is 0x0D04 + 0x80 = 0x0D84.
std::uint32_t channelRegister(std::uint32_t base, std::uint32_t channel) { return base + 0x40u * channel; }

}  // namespace

namespace Detail {
// The platform's side of the stream sockets.
void setReceiveBuffer(int socketHandle, int bytes);
}  // namespace Detail

// ---- stream-event thread shared by the channels ---------------------------------------

void CGigeDevice::streamChannelStarted(unsigned short channel)
{
    // Events left from the channel's last run are dropped before it counts as running, so they do
    // not turn up in the new run. The set keeps one entry for a channel, and the event thread is
    // created only if it is not running yet.
    Vedov::CMutexGuard guard(m_channelLock);
    m_streamEvents.removeMessages([channel](structStreamEventInfo const& e) { return e.channel == channel; });
    m_runningChannels.insert(channel);
    startStreamEventThread();
}

void CGigeDevice::streamChannelStopped(unsigned short channel)
{
    Vedov::CMutexGuard guard(m_channelLock);
    m_runningChannels.erase(channel);
    // The thread serves all channels, so it ends with the last one. On its way out it delivers
    // what is queued, which is why the removal below comes after the stop: the other way round the
    // last frames would lose their events.
    if (m_runningChannels.empty() && m_streamEventRunning) {
        stopStreamEventThread();
        GENTL_LOG(4, "CGigeDevice::streamChannelStopped", "destroy stream event Thread Success\n");
    }
    m_streamEvents.removeMessages([channel](structStreamEventInfo const& e) { return e.channel == channel; });
}

// ---- message channel ------------------------------------------------------------------

bool CGigeDevice::openMessageChannel(unsigned short port)
{
    if (!isConnected()) {
        GENTL_LOG(2, "CGigeDevice::openMessageChannel", "device is disconnected, open message channel(%u) fail!\n",
                  port);
        return false;
    }
    if (m_messageEventRunning) {
        GENTL_LOG(2, "CGigeDevice::openMessageChannel", "The message Channel has opened!\n");
        return false;
    }
    if (m_messageChannels == 0) {
        GENTL_FAIL(2, errNoMessageChannel, "CGigeDevice::openMessageChannel",
                   "Device can not support message channel\n");
        return false;
    }
    // The address goes before the port, because a port other than 0 is what opens the channel.
    // Both values must already be in network order, since setRegisterMulti sends them as they are.
    uint64 addresses[2] = {regMcda, regMcp};
    uint64 values[2] = {CByteOrder::instance().toNet32(m_eventProtocol->getLocalIp()),
                        CByteOrder::instance().toNet32(m_eventProtocol->getLocalPort())};
    unsigned int length = 4;
    if (!setRegisterMulti(2, addresses, values, length, nullptr, true)) {
        GENTL_FAIL(2, errOpenMessageChannel, "CGigeDevice::openMessageChannel", "Open Message Channel failed\n");
        return false;
    }
    if (!m_messageEventRunning)
        m_messageEventRunning = m_messageEventThread.createThread();
    return true;
}

bool CGigeDevice::closeMessageChannel(unsigned short port)
{
    if (!m_messageEventRunning)
        GENTL_LOG(4, "CGigeDevice::closeMessageChannel", "m_messageEventThread destroyThead Success\n");
    // Port 0 closes the channel. The camera is told first, so the thread still receives while
    // events can come; if the write fails, the thread goes on running. Without control the write
    // is left out and just the thread stops.
    if (m_control && !writeRegisterHost(regMcp, 0)) {
        GENTL_FAIL(2, errCloseMessageChannel, "CGigeDevice::closeMessageChannel", "close Message Channel(%d) failed\n",
                   port);
        return false;
    }
    if (m_messageEventRunning) {
        stopThread(m_messageEventThread, m_messageEventRunning);
        GENTL_LOG(4, "CGigeDevice::closeMessageChannel", "destroy message event Thread Success\n");
    }
    return true;
}

void CGigeDevice::messageEventThread(Vedov::CThreadLite& thread)
{
    while (thread.looping()) {
        unsigned char payload[576];
        std::memset(payload, 0, sizeof payload);
        unsigned int length = 0;
        bool extended = false;
        int events = m_eventProtocol->recvEvent(payload, &length, &extended);
        if (events <= 0)
            continue;
        if (length > sizeof payload)
            length = sizeof payload;
        // The events of one datagram are taken to be of equal size: 2 events in 32 bytes give 16
        // each, so the second starts at byte 16.
        unsigned int entrySize = length / static_cast<unsigned int>(events);
        // Extended ids push the time stamp back by 8 bytes, so an entry then needs at least 24
        // bytes instead of 16.
        unsigned int stampAt = extended ? 16 : 8;
        for (int i = 0; i < events; ++i) {
            unsigned char const* entry = payload + entrySize * static_cast<unsigned int>(i);
            // An entry too short for its time stamp is not an event.
            if (entrySize < stampAt + 8)
                break;
            // The fields are big-endian: bytes 0x90 0x01 at offset 2 give the id 0x9001.
            unsigned short id = static_cast<unsigned short>((entry[2] << 8) | entry[3]);
            unsigned short channel = static_cast<unsigned short>((entry[4] << 8) | entry[5]);
            uint64 stamp = 0;
            for (unsigned int k = 0; k < 8; ++k)
                stamp = (stamp << 8) | entry[stampAt + k];
            // The last argument points into payload, which the next round clears, so a listener
            // that needs the bytes later has to copy them.
            m_eventCallbacks.emit(entrySize, id, channel, stamp, reinterpret_cast<char const*>(entry));
        }
    }
}

// ---- stream channels ---------------------------------------------------------------------

bool CGigeDevice::openStreamChannel(Component::TComPtr<ITLStream>& stream, unsigned short channel)
{
    CTLInfo card;
    if (m_interface)
        m_interface->getInformation(card);
    std::string hostIp;
    if (!card.getMetaValue("IP Address", hostIp) || channel >= maxStreamChannels) {
        GENTL_FAIL(2, errStreamChannel, "CGigeDevice::openStreamChannel", "open stream channel(%u) failed\n", channel);
        return false;
    }
    // The camera told its number of channels at connect: a channel beyond
    // them is refused before anything is written to the camera.
    if (m_control && channel >= m_streamChannels) {
        GENTL_FAIL(2, errStreamChannel, "CGigeDevice::openStreamChannel",
                   "open stream channel(%u) failed: the camera has %u stream channel(s)\n", channel,
                   static_cast<unsigned int>(m_streamChannels));
        return false;
    }
    // A stream opened again lets go of its old socket before that closes.
    if (CGigeStream* reopened = dynamic_cast<CGigeStream*>(stream.get()))
        reopened->releaseSocket();
    // The device owns the socket, and the stream gets a plain pointer to it at the end. That is
    // why releaseSocket has to run before the reset here destroys the old one.
    std::unique_ptr<Netkit::CSockDgram>& socket = m_streamSockets[channel];
    socket.reset(new Netkit::CSockDgram());
    // Port 0 lets the system choose a free port; GetLocalAddr then tells which one, and the camera
    // is given that below.
    Netkit::CSockAddrIPv4 local(hostIp.c_str(), 0);
    Netkit::CSockAddrIPv4 bound;
    if (socket->Open(&local) != 0 || socket->GetLocalAddr(&bound) != 0) {
        GENTL_FAIL(2, errStreamChannel, "CGigeDevice::openStreamChannel", "open stream channel(%u) failed\n", channel);
        return false;
    }
    // 2 MiB of buffer let packets wait while the receiving thread is held up.
    Detail::setReceiveBuffer(socket->GetHandle(), 0x200000);
    // Destination address first, since a port other than 0 in regScp opens the channel.
    // writeRegisterHost does the turn to network order.
    if (!writeRegisterHost(channelRegister(regScda, channel), bound.GetIp()) ||
        !writeRegisterHost(channelRegister(regScp, channel), bound.GetPort())) {
        GENTL_FAIL(2, errStreamChannel, "CGigeDevice::openStreamChannel", "open stream channel(%u) failed\n", channel);
        return false;
    }
    std::uint32_t packetSize = 1472;
    if (!negotiatePacketSize(channel, &packetSize)) {
        GENTL_FAIL(2, errStreamChannel, "CGigeDevice::openStreamChannel", "negotiatePacketSize error\n");
        return false;
    }
    GENTL_LOG(4, "CGigeDevice::openStreamChannel", "negotiatePacketSize %u\n", packetSize);
    std::string cameraIp;
    m_info.getMetaValue("IP Address", cameraIp);
    CGigeStream* gige = dynamic_cast<CGigeStream*>(stream.get());
    if (!gige) {
        GENTL_FAIL(2, errStreamChannel, "CGigeDevice::openStreamChannel", "open stream channel(%u) failed\n", channel);
        return false;
    }
    gige->setDeviceObject(this, m_interface);
    gige->setSocket(socket.get(), packetSize, Vedov::CString(cameraIp.c_str()));
    return true;
}

bool CGigeDevice::closeStreamChannel(Component::TComPtr<ITLStream> const& stream)
{
    // Null, or a stream of another kind, has nothing to close here and counts as done.
    CGigeStream* gige = dynamic_cast<CGigeStream*>(stream.get());
    if (!gige)
        return true;
    unsigned short channel = gige->getChannel();
    // Frames still held may keep the stream alive after this: its receive
    // thread lets go of the socket before the socket goes.
    gige->releaseSocket();
    if (channel < maxStreamChannels && m_streamSockets[channel])
        m_streamSockets[channel]->Close();
    // Port 0 closes the channel on the camera. A failure is reported but does not fail the call,
    // as the host's socket is closed by then.
    if (m_control && channel < m_streamChannels && !writeRegisterHost(channelRegister(regScp, channel), 0))
        GENTL_FAIL(2, errCloseStreamChannel, "CGigeDevice::closeStreamChannel", "close stream channel failed\n");
    return true;
}

// Searches by halving for the largest packet that gets from the camera to the host. Sizes are UDP
// payloads, 28 bytes less than the IP packet. On entry packetSize holds the fallback, on success
// the size worked out from what the camera's register gives back.
bool CGigeDevice::negotiatePacketSize(std::uint32_t channel, std::uint32_t* packetSize)
{
    if (!packetSize || channel >= maxStreamChannels || !m_streamSockets[channel])
        return false;
    std::uint32_t upper = 1472;
    unsigned int mtu = 0;
    CGigeInterface* card = gigeInterface();
    if (card && card->getMTUValue(mtu) && mtu > 28) {
        GENTL_LOG(4, "CGigeDevice::negotiatePacketSize", "get NIC MTU Value %u\n", mtu);
        upper = mtu - 28;
    } else {
        GENTL_LOG(3, "CGigeDevice::negotiatePacketSize", "get NIC MTU Value Error Using Default Value %u\n", 1472u);
    }
    // Sizes move in steps of 4 bytes: an MTU of 9000 gives 8972, already a multiple, while 1502
    // gives 1474 and is cut to 1472.
    upper &= ~3u;
    std::uint32_t lower = 0;
    std::uint32_t best = *packetSize;
    std::uint32_t attempt = upper;

    std::uint32_t scsp = 0;
    readRegisterHost(channelRegister(regScsp, channel), scsp);
    std::string cameraIp;
    m_info.getMetaValue("IP Address", cameraIp);
    Netkit::CSockAddrIPv4 camera(cameraIp.c_str(), static_cast<unsigned short>(scsp & 0xFFFF));
    // A datagram sent out from this socket lets a host firewall that tracks UDP take the test
    // packets for answers.
    m_streamSockets[channel]->Send("0", 1, &camera);

    // The largest size goes first, so a path that carries it needs one test: lower then passes
    // upper and the loop ends. If 1472 fails, upper becomes 1468 and the next try is 734 cut to
    // 732; if that arrives, lower is 736 and 1100 follows.
    do {
        bool writeFailed = false;
        if (testPacketSize(channel, attempt, camera, writeFailed)) {
            best = attempt;
            lower = attempt + 4;
        } else if (writeFailed) {
            // The register write itself failed, so other sizes would tell nothing about the path;
            // the caller's fallback is used.
            best = *packetSize;
            break;
        } else {
            upper = attempt - 4;
        }
        attempt = ((upper + lower) / 2) & ~3u;
    } while (lower < upper);

    std::uint32_t value = (best - 56 + 28) | scpsDontFragment;
    if (!writeRegisterHost(channelRegister(regScps, channel), value)) {
        GENTL_LOG(2, "CGigeDevice::negotiatePacketSize", "set packet size register value 0x%X error\n", value);
        return false;
    }
    // The camera may settle on another size than the one asked for, so what the register holds now
    // decides the result.
    if (!readRegisterHost(channelRegister(regScps, channel), value)) {
        GENTL_LOG(2, "CGigeDevice::negotiatePacketSize", "get packet size register error\n");
        return false;
    }
    *packetSize = (value & 0xFFFF) >= 28 ? (value & 0xFFFF) - 28 : 0;
    return true;
}

bool CGigeDevice::testPacketSize(std::uint32_t channel, std::uint32_t size, Netkit::CSockAddrIPv4 const& camera,
                                 bool& writeFailed)
{
    // Keeps two failures apart: a failed write ends the search, a packet that does not arrive only
    // lowers the upper bound.
    writeFailed = false;
    // The register counts the IP and UDP headers, so 1472 is written as 1500. The fire bit has the
    // camera send a test packet of that size, and don't-fragment keeps an oversized one from
    // arriving in pieces.
    std::uint32_t value = (size + 28) | scpsFireTest | scpsDontFragment;
    if (!writeRegisterHost(channelRegister(regScps, channel), value)) {
        writeFailed = true;
        GENTL_LOG(2, "CGigeDevice::testPacketSize", "set packet size register value 0x%lX error\n",
                  static_cast<unsigned long>(value));
        return false;
    }
    Netkit::CSockDgram& socket = *m_streamSockets[channel];
    int ready = Detail::waitReadable(socket.GetHandle(), 30000);
    if (ready < 0) {
        GENTL_LOG(3, "CGigeDevice::testPacketSize", "select error\n");
        return false;
    }
    if (ready == 0) {
        GENTL_LOG(3, "CGigeDevice::testPacketSize", "select timeout\n");
        return false;
    }
    std::vector<char> buffer(size ? size : 1);
    Netkit::CSockAddrIPv4 from;
    int received = socket.Recv(buffer.data(), size, &from);
    if (received == static_cast<int>(size) && from.GetIp() == camera.GetIp()) {
        GENTL_LOG(4, "CGigeDevice::testPacketSize", "recive data ret %d, pktSize %u, remote ip 0x%x, dev ip 0x%x\n",
                  received, size, from.GetIp(), camera.GetIp());
        return true;
    }
    GENTL_LOG(2, "CGigeDevice::testPacketSize", "recive data ret %d, pktSize %u, remote ip 0x%x, dev ip 0x%x\n",
              received, size, from.GetIp(), camera.GetIp());
    GENTL_LOG(3, "CGigeDevice::testPacketSize", "test error ret=%d pktSize=%u\n", received, size);
    return false;
}

}  // namespace VQGenTL
}  // namespace Corvane
