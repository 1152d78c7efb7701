// GVSP reception by the GigE stream against a plain blocking receive loop
// that takes the same packets and copies their payloads likewise, in turns
// on the same sender. The sender stays at most `window` frames ahead of the
// consumer (1: one frame in flight, the hand-over's latency counts; 8: as a
// camera streams), so nothing need be lost; lost frames are reported as a
// counter. Printed: the stream's throughput over the plain loop's, and its
// CPU per frame over the plain loop's (the process's, sender included).
// Runs beside gvcamsim (tools/gvcamsim-netns), whose camera answers the
// stream's register reads.

#include "gevkit/GigEDevice.h"
#include "gevkit/GigEStream.h"
#include "gigetest/camera_at_rate.h"
#include "gigetest/gvcamsim_peer.h"

#include "Component/ComponentHelper.h"
#include "Component/Factory.h"
#include "Netkit/Sock.h"
#include "Netkit/SockAddr.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <thread>
#include <vector>

// Measures GVSP reception in two benchmarks that find the simulated camera the same way. The first
// replaces the camera with a local sender thread and, in each iteration, runs a batch through a
// plain socket loop and then one through the library's stream, summing time and CPU per side for
// the final ratios. An atomic count of consumed frames paces the sender in both halves. The second
// lets the camera itself stream at a set rate and reports the lost frames.
extern "C" GENTL_API void initGevkitComponentLibrary();

using namespace Corvane;
using namespace Corvane::VQGenTL;
using Component::TComPtr;

namespace {

// A frame is 100 * 1408 = 140800 image bytes. The sender, the plain loop and the stream's payload
// size all rely on these values agreeing.
enum { packetsPerFrame = 100, payloadBytes = 1408, batchFrames = 200 };

template <class Factory>
Factory* factory(char const* interfaceId)
{
    Component::IClient* client = nullptr;
    // The cast gives null when the component found is not of the requested factory type.
    return dynamic_cast<Factory*>(Component::Detail::CComponentHelper::getComponentFactory(
        interfaceId, Component::ClassID("Gevkit"), Vedov::CString(""), client));
}

// The host's card towards the simulated camera, and the first device it
// finds there (none when it finds no camera).
TComPtr<ITLDevice> findCamera(TComPtr<ITLInterface>& card)
{
    initGevkitComponentLibrary();
    CTLInfo cardInfo;
    cardInfo.addMeta("MAC", "02:00:00:00:00:01");
    cardInfo.addMeta("IP Address", GvcamsimPeer::hostIp());
    cardInfo.addMeta("Subnet Mask", "255.255.255.0");
    cardInfo.addMeta("Default Gateway", "0.0.0.0");
    // Handed back through the reference because the callers also create their frame buffers from
    // this card.
    card =
        TComPtr<ITLInterface>(factory<ITLInterface::IFactory>(ITLInterface::interfaceId())->create(cardInfo), nullptr);
    card->discoveryDeviceList();
    std::vector<CTLInfo> found;
    card->getDeviceList(found);
    if (found.empty())
        return TComPtr<ITLDevice>();
    return TComPtr<ITLDevice>(factory<ITLDevice::IFactory>(ITLDevice::interfaceId())->create(found[0], card), nullptr);
}

std::vector<unsigned char> packet(std::uint64_t block, int format, std::uint32_t id, std::size_t bytes)
{
    // An 8-byte header followed by filler. Block id and packet id are written high byte first, so
    // block 258 becomes the bytes 1 and 2; the block id has 16 bits and the packet id 24.
    std::vector<unsigned char> p(8 + bytes, 0x5A);
    p[0] = p[1] = 0;
    p[2] = static_cast<unsigned char>(block >> 8);
    p[3] = static_cast<unsigned char>(block);
    p[4] = static_cast<unsigned char>(format);
    p[5] = static_cast<unsigned char>(id >> 16);
    p[6] = static_cast<unsigned char>(id >> 8);
    p[7] = static_cast<unsigned char>(id);
    // Leader and trailer carry the payload type after the header; data packets (format 3) stay
    // pure filler.
    if (format != 3 && bytes >= 4) {
        p[8] = p[9] = 0;
        p[10] = 0;
        p[11] = 1;  // image
    }
    return p;
}

// Sends frames to the port while `taken` lets it run ahead by at most `window` frames.
void sendFrames(unsigned short port, std::string const& ip, std::uint64_t frames, std::atomic<std::uint64_t>& taken,
                std::uint64_t window, unsigned short fromPort, std::uint64_t firstBlock)
{
    Netkit::CSockDgram socket;
    // Bound to the given source port, which both halves of an iteration use in turn; each joins
    // its sender before the next one starts.
    Netkit::CSockAddrIPv4 local(ip.c_str(), fromPort), to(ip.c_str(), port);
    socket.Open(&local);
    for (std::uint64_t f = 0; f < frames; ++f) {
        // With window 8, frames 0 to 7 go out at once and frame 8 waits until taken reaches 1;
        // with window 1 every frame waits for the one before it.
        while (f >= taken + window)
            std::this_thread::yield();
        // Keeps ids within 1 to 65535 and never 0: a sum of 65534 gives 65535, and 65535 wraps to
        // 1.
        std::uint64_t block = (firstBlock + f) % 65535 + 1;
        // Leader with id 0, data with ids 1 to 100, trailer with id 101: 102 packets in all, the
        // number the plain loop checks for.
        std::vector<unsigned char> p = packet(block, 1, 0, 36);
        socket.Send(reinterpret_cast<char*>(p.data()), static_cast<unsigned int>(p.size()), &to);
        for (std::uint32_t id = 1; id <= packetsPerFrame; ++id) {
            p = packet(block, 3, id, payloadBytes);
            socket.Send(reinterpret_cast<char*>(p.data()), static_cast<unsigned int>(p.size()), &to);
        }
        p = packet(block, 2, packetsPerFrame + 1, 8);
        socket.Send(reinterpret_cast<char*>(p.data()), static_cast<unsigned int>(p.size()), &to);
    }
}

// Sums over all iterations of one side, so the final rates are totals over totals rather than
// means of single batches.
struct Phase {
    double seconds = 0;
    double cpu = 0;
    std::uint64_t frames = 0;
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Process CPU seconds (all threads).
double cpuNow() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void BM_StreamAgainstPlainReceive(benchmark::State& state)
{
    if (!GvcamsimPeer::present()) {
        state.SkipWithError("runs beside gvcamsim (tools/gvcamsim-netns)");
        return;
    }
    std::uint64_t const window = static_cast<std::uint64_t>(state.range(0));
    TComPtr<ITLInterface> card;
    TComPtr<ITLDevice> device = findCamera(card);
    if (!device) {
        state.SkipWithError("no camera");
        return;
    }
    TComPtr<ITLStream> stream(factory<ITLStream::IFactory>(ITLStream::interfaceId())->create(0), nullptr);
    if (!device->connect() || !device->openStreamChannel(stream, 0)) {
        state.SkipWithError("no stream channel");
        return;
    }
    unsigned int payload = packetsPerFrame * payloadBytes;
    stream->setPayloadSize(payload);
    std::vector<TComPtr<ITLFrameBuffer>> pool;
    // Twice the window: with window 8 there are 16 buffers, so 8 frames in flight still leave 8
    // free.
    for (std::uint64_t i = 0; i < 2 * window; ++i) {
        pool.emplace_back(factory<ITLFrameBuffer::IFactory>(ITLFrameBuffer::interfaceId())->create(card), nullptr);
        pool.back()->allocDataMem(payload);
        stream->queueBuffer(pool.back());
    }
    // The stream takes packets only from the camera's address and stream
    // port: here the sender stands in for the camera on this host, at the
    // port the camera streams from.
    Netkit::CSockDgram streamSocket;
    // Port 0 lets the system pick a free port, which GetLocalAddr then reads back for the sender
    // to aim at.
    Netkit::CSockAddrIPv4 streamLocal(GvcamsimPeer::hostIp().c_str(), 0), streamBound;
    streamSocket.Open(&streamLocal);
    streamSocket.GetLocalAddr(&streamBound);
    auto* const gige = dynamic_cast<CGigeStream*>(stream.get());
    gige->setSocket(&streamSocket, gige->packetSize(), Vedov::CString(GvcamsimPeer::hostIp().c_str()));
    std::uint32_t scsp = 0;
    dynamic_cast<CGigeDevice*>(device.get())->readRegisterHost(0x0D1C, scsp);
    unsigned short const cameraPort = static_cast<unsigned short>(scsp);
    stream->acquisitionStart(ITLStream::grabOneByOne);
    unsigned short const port = streamBound.GetPort();

    // The plain loop's socket gets as large a receive buffer as the stream asks for.
    Netkit::CSockDgram socket;
    Netkit::CSockAddrIPv4 local(GvcamsimPeer::hostIp().c_str(), 0), bound;
    socket.Open(&local);
    socket.GetLocalAddr(&bound);
    int bytes = 32 << 20;
    // The system may grant less than the 32 MiB requested; the benchmark runs on with whatever it
    // gets.
    setsockopt(socket.GetHandle(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    std::vector<unsigned char> frame(payload);
    std::vector<char> buffer(0x19000);

    Phase plain, ours;
    std::uint64_t plainLost = 0;
    for (auto _ : state) {
        {
            double const t0 = now(), c0 = cpuNow();
            std::atomic<std::uint64_t> taken(0);
            // std::thread copies its arguments, hence std::ref for the shared counter; the join
            // below has to come before taken goes out of scope.
            std::thread sender(sendFrames, bound.GetPort(), GvcamsimPeer::hostIp(), batchFrames, std::ref(taken),
                               window, cameraPort, std::uint64_t(0));
            for (std::uint64_t f = 0; f < batchFrames; ++f) {
                unsigned int got = 0;
                for (;;) {
                    Netkit::CSockAddrIPv4 from;
                    int n = socket.Recv(buffer.data(), static_cast<unsigned int>(buffer.size()), &from);
                    // Anything shorter than the 8-byte header, a failed receive included, is
                    // ignored and not counted.
                    if (n < 8)
                        continue;
                    unsigned char const* p = reinterpret_cast<unsigned char const*>(buffer.data());
                    std::uint32_t id = (std::uint32_t(p[5]) << 16) | (std::uint32_t(p[6]) << 8) | p[7];
                    ++got;
                    // The id check keeps the offset inside the frame: id 1 lands at 0, id 100 at
                    // 139392, whose 1408 bytes end exactly at 140800.
                    if ((p[4] & 0x0F) == 3 && id >= 1 && id <= packetsPerFrame)
                        std::memcpy(frame.data() + (id - 1) * payloadBytes, p + 8, static_cast<std::size_t>(n - 8));
                    if ((p[4] & 0x0F) == 2)
                        break;
                }
                // Any count other than 102 marks the frame as damaged, whether packets were
                // missing or some of another frame slipped in.
                if (got != packetsPerFrame + 2)
                    ++plainLost;
                ++taken;
            }
            taken = batchFrames + window;
            sender.join();
            plain.seconds += now() - t0;
            plain.cpu += cpuNow() - c0;
            plain.frames += batchFrames;
        }
        {
            double const t0 = now(), c0 = cpuNow();
            std::atomic<std::uint64_t> taken(0);
            // Block ids go on from batch to batch, as a camera's do.
            std::thread sender(sendFrames, port, GvcamsimPeer::hostIp(), batchFrames, std::ref(taken), window,
                               cameraPort, ours.frames);
            for (std::uint64_t f = 0; f < batchFrames; ++f) {
                TComPtr<ITLFrameBuffer> got;
                if (!stream->getNextBuffer(got, 2000)) {
                    state.SkipWithError("the stream handed out no frame");
                    break;
                }
                // Queued before taken moves on, since the increment may release the next frame at
                // once and that frame needs a buffer.
                stream->queueBuffer(got);
                ++taken;
            }
            // Lifts the limit past the last frame. After an early break the sender would otherwise
            // spin forever on taken and the join would never return.
            taken = batchFrames + window;
            sender.join();
            ours.seconds += now() - t0;
            ours.cpu += cpuNow() - c0;
            ours.frames += batchFrames;
        }
    }
    unsigned int lost = 0;
    stream->getLostFrameCount(&lost);
    stream->acquisitionStop();
    // Detaches the local socket while it still exists: streamSocket was declared after stream and
    // so is destroyed before it.
    gige->setSocket(nullptr, 0, Vedov::CString(""));
    device->closeStreamChannel(stream);
    for (auto& b : pool)
        b->freeDataMem();
    double const plainFps = plain.frames / plain.seconds, oursFps = ours.frames / ours.seconds;
    state.counters["plain_fps"] = plainFps;
    state.counters["stream_fps"] = oursFps;
    state.counters["stream_over_plain"] = oursFps / plainFps;
    state.counters["plain_cpu_ms_per_frame"] = 1000.0 * plain.cpu / plain.frames;
    state.counters["stream_cpu_ms_per_frame"] = 1000.0 * ours.cpu / ours.frames;
    // Above 1 the stream costs more CPU than the plain loop. The sender's share is in both
    // figures, which draws the ratio towards 1.
    state.counters["stream_cpu_over_plain"] = (ours.cpu / ours.frames) / (plain.cpu / plain.frames);
    state.counters["lost"] = lost;
    state.counters["plain_lost"] = static_cast<double>(plainLost);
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
    TComPtr<ITLInterface> card;
    TComPtr<ITLDevice> device = findCamera(card);
    if (!device) {
        state.SkipWithError("no camera");
        return;
    }
    if (!device->connect()) {
        state.SkipWithError("no connection");
        return;
    }
    auto* const gige = dynamic_cast<CGigeDevice*>(device.get());
    // Width and height go first because the payload size read next depends on them, and the
    // buffers are sized from it.
    gige->writeRegisterHost(CameraAtRate::widthRegister, settings.width);
    gige->writeRegisterHost(CameraAtRate::heightRegister, settings.height);
    std::uint32_t payload = 0;
    gige->readRegisterHost(CameraAtRate::payloadRegister, payload);
    TComPtr<ITLStream> stream(factory<ITLStream::IFactory>(ITLStream::interfaceId())->create(0), nullptr);
    if (!device->openStreamChannel(stream, 0)) {
        state.SkipWithError("no stream channel");
        return;
    }
    std::vector<TComPtr<ITLFrameBuffer>> pool;
    CameraAtRate::queueBuffers(stream, payload, pool, [&] {
        return TComPtr<ITLFrameBuffer>(factory<ITLFrameBuffer::IFactory>(ITLFrameBuffer::interfaceId())->create(card),
                                       nullptr);
    });
    GvcamsimPeer::ctl(settings.pace());
    gige->writeRegisterHost(CameraAtRate::rateRegister, settings.rateBits());
    gige->writeRegisterHost(CameraAtRate::modeRegister, 0);
    // The stream starts receiving before the camera is told to send, so the first frames are not
    // missed.
    stream->acquisitionStart(ITLStream::grabOneByOne);
    gige->writeRegisterHost(CameraAtRate::startRegister, 1);
    CameraAtRate::takeFrames<TComPtr<ITLFrameBuffer>>(state, stream, settings);
    unsigned int lost = 0;
    // Read before the camera is stopped, so a frame cut short by the stop is not counted as lost.
    stream->getLostFrameCount(&lost);
    gige->writeRegisterHost(CameraAtRate::stopRegister, 1);
    stream->acquisitionStop();
    // Undoes the pace set above, as the simulator outlives this benchmark.
    GvcamsimPeer::ctl("pace rate");
    device->closeStreamChannel(stream);
    for (auto& b : pool)
        b->freeDataMem();
    state.counters["lost"] = lost;
}

// Real time is used because much of the work happens off the benchmark's own thread, whose CPU
// time would miss it. One iteration covers the whole run.
BENCHMARK(BM_CameraAtRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// Each window size gets 5 iterations of 200 frames, so 1000 frames per side.
BENCHMARK(BM_StreamAgainstPlainReceive)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
