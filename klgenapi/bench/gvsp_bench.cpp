// 5-megapixel frames at a packet size of 8972 sent over loop-back and
// assembled by a stream's receive thread, against a plain receive loop
// that copies every payload into one buffer at its offset. The ratio is
// the price of the stream's bookkeeping (entry lookup, bitmap, locks).
// BM_CameraAtRate takes gvcamsim's frames (tools/gvcamsim-netns) at a
// frame rate and reports the process's CPU per frame.
#include "gigetest/camera_at_rate.h"
#include "gigetest/gvcamsim_peer.h"

#include "klgenapi/GigEDevice.h"
#include "klgenapi/GigEFrameBuffer.h"
#include "klgenapi/GigEInterface.h"
#include "klgenapi/GigEStream.h"
#include "Netkit/SockPlatform.h"

#include "Vedov/Thread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::VQGenTL;
using Corvane::Component::TComPtr;
using Corvane::Netkit::CSockAddrIPv4;
using Corvane::Netkit::CSockDgram;

namespace {

unsigned int const kPacketSize = 8972;
// Each packet starts with 8 header bytes, which leaves 8964 for the payload.
unsigned int const kStep = kPacketSize - 8;
unsigned int const kFrameBytes = 5000000;
// Rounded up: 5000000 / 8964 is a little under 558, so 557 full packets are followed by one with
// the remaining 7052 bytes.
unsigned int const kPayloads = (kFrameBytes + kStep - 1) / kStep;
// Packets in flight at most: well inside the socket's receive buffer.
unsigned int const kWindow = 96;
int const kFrames = 20;

// A stream without a device behind it: the hooks that would reach a camera or deliver events are
// answered here, so the cost measured is that of receiving and assembling.
class BenchStream : public CGigeStream {
public:
    BenchStream() : CGigeStream(0) {}
    // Threads must stop while this class's overrides still exist; in the base destructor they
    // would already be gone.
    ~BenchStream() override { stopThreads(); }

protected:
    bool readDeviceRegister(unsigned int address, unsigned int* value) override
    {
        *value = address == 0x0D04 ? kPacketSize + 28 : 0;
        return true;
    }
    bool sendPacketResend(Corvane::Vedov::UInt64, unsigned int, unsigned int, bool) override { return true; }
    void pushStreamEvent(structStreamEventInfo const&) override {}
    void startStreamEvents() override {}
    bool stopStreamEvents() override { return false; }
};

// Builds one frame as 560 packets: id 0 opens it with type 1, ids 1 to 558 carry the payload with
// type 3, and id 559 closes it with type 2. The block number fills bytes 2 and 3 and the id bytes
// 5 to 7, high byte first.
std::vector<std::vector<char>> framePackets(unsigned int block)
{
    std::vector<std::vector<char>> packets;
    for (unsigned int id = 0; id <= kPayloads + 1; ++id) {
        std::vector<char> p(8, 0);
        p[2] = static_cast<char>(block >> 8);
        p[3] = static_cast<char>(block);
        p[4] = static_cast<char>(id == 0 ? 1 : id == kPayloads + 1 ? 2 : 3);
        p[5] = static_cast<char>(id >> 16);
        p[6] = static_cast<char>(id >> 8);
        p[7] = static_cast<char>(id);
        if (id == 0) {
            p.resize(8 + 36, 0);
            p[8 + 3] = 1;
        } else if (id == kPayloads + 1) {
            p.resize(8 + 8, 0);
            p[8 + 3] = 1;
        } else {
            unsigned int const bytes = id == kPayloads ? kFrameBytes - kStep * (kPayloads - 1) : kStep;
            // The lowest bit is set so that no payload byte is 0. Id 256 alone would fill its
            // packet with zeros, and streamSeconds could not tell it from cleared memory.
            p.resize(8 + bytes, static_cast<char>(id | 1));
        }
        packets.push_back(p);
    }
    return packets;
}

// Sends one frame in windows; after each window waits until the receiver
// has taken its last payload packet (progress counts them).
template <class Progress>
void sendFrame(CSockDgram& source, CSockAddrIPv4 const& to, std::vector<std::vector<char>> const& packets,
               Progress progress)
{
    // 560 packets go out as five windows of 96 and one of 80; end is one past the last packet
    // sent.
    for (std::size_t at = 0; at < packets.size(); at += kWindow) {
        std::size_t const end = std::min(packets.size(), at + kWindow);
        for (std::size_t i = at; i < end; ++i)
            source.Send(packets[i].data(), static_cast<unsigned int>(packets[i].size()), &to);
        // A lost packet would otherwise hold the loop forever; after two seconds the next window
        // is sent regardless.
        auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!progress(end) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::yield();
    }
}

struct Pair {
    CSockDgram sink, source;
    CSockAddrIPv4 to;
    Pair()
    {
        CSockAddrIPv4 const local("127.0.0.1", 0);
        sink.Open(&local);
        source.Open(&local);
        // 4 MiB requested, against at most 96 * 8972 = 861312 bytes of packets in one window.
        Corvane::Netkit::Detail::sockSetInt(sink.GetHandle(), Corvane::Netkit::Detail::kRecvBuf, 4 << 20);
        CSockAddrIPv4 bound;
        // The socket was opened on port 0, so the system chose the port, and it has to be read
        // back before source can send to it.
        sink.GetLocalAddr(&bound);
        to = CSockAddrIPv4("127.0.0.1", bound.GetPort());
    }
};

double streamSeconds()
{
    Pair pair;
    TComPtr<ITLInterface> card(CGigeInterface::CFactory().create(CTLInfo()));
    // Declared after pair and therefore destroyed first, so its threads have stopped before the
    // sink socket goes.
    BenchStream stream;
    stream.setSocketParam(kPacketSize, &pair.sink, "127.0.0.1");
    stream.setPayloadSize(kFrameBytes);
    TComPtr<ITLFrameBuffer> buffer(CGigeFrameBuffer::CFactory().create(card));
    buffer->allocDataMem(kFrameBytes);
    auto* const gige = dynamic_cast<CGigeFrameBuffer*>(buffer.get());
    stream.queueBuffer(buffer);
    stream.acquisitionStart(ITLStream::grabOneByOne);
    // Setup stays outside the measured time. Building the packets and clearing the memory fall
    // inside it, as they do in plainSeconds, so both sides carry the same extra cost.
    auto const start = std::chrono::steady_clock::now();
    for (int f = 1; f <= kFrames; ++f) {
        // Clearing makes a non-zero byte proof that this frame's packet has arrived, not the
        // previous frame's.
        std::memset(gige->getDataPointer(), 0, kFrameBytes);
        sendFrame(pair.source, pair.to, framePackets(static_cast<unsigned int>(f)), [&](std::size_t end) {
            // The last payload byte of the window's last payload packet.
            std::size_t const id = std::min<std::size_t>(end - 1, kPayloads);
            if (id == 0)
                return true;
            std::size_t const last = std::min<std::size_t>(kStep * id, kFrameBytes) - 1;
            // volatile forces a fresh read on each poll, since the stream's thread does the
            // writing.
            return reinterpret_cast<volatile unsigned char*>(gige->getDataPointer())[last] != 0;
        });
        TComPtr<ITLFrameBuffer> frame;
        // There is just one buffer, so it has to be queued again before the next frame is sent.
        if (stream.getNextBuffer(frame, 2000))
            stream.queueBuffer(frame);
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Acquisition stops before the memory is freed, because the stream writes received payload
    // into it.
    stream.acquisitionStop();
    buffer->freeDataMem();
    return seconds;
}

double plainSeconds()
{
    Pair pair;
    std::vector<unsigned char> frame(kFrameBytes);
    std::atomic<unsigned int> received(0);
    std::atomic<bool> stop(false);
    std::thread receiver([&] {
        std::vector<char> packet(kPacketSize);
        int const fd = pair.sink.GetHandle();
        while (!stop) {
            bool ready = false, exception = false;
            if (Corvane::Netkit::Detail::sockWait(fd, false, 100000, ready, exception) <= 0)
                continue;
            int const n = Corvane::Netkit::Detail::sockRecvFrom(fd, packet.data(), kPacketSize, nullptr);
            if (n <= 8)
                continue;
            unsigned int const id = (static_cast<unsigned char>(packet[5]) << 16) |
                                    (static_cast<unsigned char>(packet[6]) << 8) |
                                    static_cast<unsigned char>(packet[7]);
            if (packet[4] == 3 && id >= 1) {
                // Ids count from 1: id 1 goes to offset 0, id 2 to 8964.
                std::size_t const offset = static_cast<std::size_t>(kStep) * (id - 1);
                if (offset + static_cast<std::size_t>(n - 8) <= frame.size())
                    std::memcpy(frame.data() + offset, packet.data() + 8, static_cast<std::size_t>(n - 8));
            }
            // Counted after the copy, so once the count is reached the data is in place. Opening
            // and closing packets count too, which makes the number comparable with the packets
            // sent.
            received.fetch_add(1);
        }
    });
    unsigned int sent = 0;
    auto const start = std::chrono::steady_clock::now();
    for (int f = 1; f <= kFrames; ++f) {
        std::vector<std::vector<char>> const packets = framePackets(static_cast<unsigned int>(f));
        std::memset(frame.data(), 0, kFrameBytes);
        // received runs on across frames, so each frame waits for its own packets on top of those
        // sent before: the second starts from 560.
        unsigned int const base = sent;
        sendFrame(pair.source, pair.to, packets, [&](std::size_t end) { return received >= base + end; });
        sent += static_cast<unsigned int>(packets.size());
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The time is already taken, so the receiver's last wait is not measured. The join must come
    // before the return, as the thread uses local variables by reference.
    stop = true;
    receiver.join();
    return seconds;
}

void BM_StreamAgainstPlainReceive(benchmark::State& state)
{
    double stream = 0, plain = 0;
    for (auto _ : state) {
        stream += streamSeconds();
        plain += plainSeconds();
    }
    double const frames = static_cast<double>(kFrames) * static_cast<double>(state.iterations());
    state.counters["stream_fps"] = frames / stream;
    state.counters["plain_fps"] = frames / plain;
    // Equals plain time divided by stream time: 2 s for the stream against 1 s for the plain loop
    // gives 0.5.
    state.counters["stream_over_plain"] = (frames / stream) / (frames / plain);
}

// The camera itself streaming at a rate (gigetest/camera_at_rate.h): the
// process's CPU per frame, and the frames lost.
void BM_CameraAtRate(benchmark::State& state)
{
    if (!GvcamsimPeer::present()) {
        state.SkipWithError("runs beside gvcamsim (tools/gvcamsim-netns)");
        return;
    }
    CameraAtRate::Settings const settings = CameraAtRate::fromEnvironment();
    std::vector<CTLInfo> cards;
    Detail::listNetworkCards(cards);
    CTLInfo cardInfo;
    // Picks the card that carries the host address used with gvcamsim; without a match cardInfo
    // stays empty.
    for (CTLInfo const& c : cards) {
        std::string ip;
        c.getMetaValue("IP Address", ip);
        if (ip == GvcamsimPeer::hostIp())
            cardInfo = c;
    }
    TComPtr<ITLInterface> card(CGigeInterface::CFactory().create(cardInfo));
    std::vector<CTLInfo> found;
    if (card.get()) {
        card->discoveryDeviceList();
        card->getDeviceList(found);
    }
    if (found.empty()) {
        state.SkipWithError("no camera");
        return;
    }
    auto* const gige = new CGigeDevice(found[0], card);
    TComPtr<ITLDevice> device(gige);
    if (!device->connect()) {
        state.SkipWithError("no connection");
        return;
    }
    unsigned int payload = 0;
    gige->writeRegisterHost(CameraAtRate::widthRegister, settings.width);
    gige->writeRegisterHost(CameraAtRate::heightRegister, settings.height);
    // Read after width and height are written, so that the buffers are sized for the frames about
    // to be sent.
    gige->readRegisterHost(CameraAtRate::payloadRegister, payload);
    TComPtr<ITLStream> stream(CGigeStream::CFactory().create(0));
    if (!device->openStreamChannel(stream, 0)) {
        state.SkipWithError("no stream channel");
        return;
    }
    // Keeps a reference to the buffers while they circulate through the stream, so that their
    // memory can be freed at the end.
    std::vector<TComPtr<ITLFrameBuffer>> pool;
    CameraAtRate::queueBuffers(stream, payload, pool,
                               [&] { return TComPtr<ITLFrameBuffer>(CGigeFrameBuffer::CFactory().create(card)); });
    GvcamsimPeer::ctl(settings.pace());
    gige->writeRegisterHost(CameraAtRate::rateRegister, settings.rateBits());
    gige->writeRegisterHost(CameraAtRate::modeRegister, 0);
    // The stream listens before the camera is started, so the first frame is not missed.
    stream->acquisitionStart(ITLStream::grabOneByOne);
    gige->writeRegisterHost(CameraAtRate::startRegister, 1);
    CameraAtRate::takeFrames<TComPtr<ITLFrameBuffer>>(state, stream, settings);
    unsigned int lost = 0;
    // Read before the camera is stopped, so a frame cut off by the stop is not counted as lost.
    stream->getLostFrameCount(&lost);
    gige->writeRegisterHost(CameraAtRate::stopRegister, 1);
    stream->acquisitionStop();
    GvcamsimPeer::ctl("pace rate");
    // The channel is closed before the loop below frees the memory its stream has been filling.
    device->closeStreamChannel(stream);
    for (auto& b : pool)
        b->freeDataMem();
    state.counters["lost"] = lost;
}

BENCHMARK(BM_StreamAgainstPlainReceive)->Iterations(2)->Unit(benchmark::kMillisecond);
// One iteration, because takeFrames is handed the state and runs the whole series itself; real
// time is used since the camera's rate sets the pace.
BENCHMARK(BM_CameraAtRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
