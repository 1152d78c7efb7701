// GVSP reception by the GigE stream against a plain blocking recvfrom loop
// that takes the same packets and copies their payloads likewise. The sender
// stays a few frames ahead of the consumer, so nothing need be lost; lost
// frames are reported as a counter. Runs beside gvcamsim
// (tools/gvcamsim-netns), whose camera answers the stream's register reads.

#include "GigEDevice.h"
#include "GigEStream.h"
#include "gvcamsim_peer.h"

#include "Component/ComponentHelper.h"
#include "Component/Factory.h"
#include "Netkit/Sock.h"
#include "Netkit/SockAddr.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

extern "C" GENTL_API void initGevkitComponentLibrary();

using namespace Corvane;
using namespace Corvane::VQGenTL;
using Component::TComPtr;

namespace {

// Two frames in flight fit the socket buffer the system grants in a fresh namespace.
enum { packetsPerFrame = 100, payloadBytes = 1408, window = 1 };

template <class Factory>
Factory* factory(char const* interfaceId)
{
    Component::IClient* client = nullptr;
    return dynamic_cast<Factory*>(Component::Detail::CComponentHelper::getComponentFactory(
        interfaceId, Component::ClassID("Gevkit"), Vedov::CString(""), client));
}

std::vector<unsigned char> packet(std::uint64_t block, int format, std::uint32_t id, std::size_t bytes)
{
    std::vector<unsigned char> p(8 + bytes, 0x5A);
    p[0] = p[1] = 0;
    p[2] = static_cast<unsigned char>(block >> 8);
    p[3] = static_cast<unsigned char>(block);
    p[4] = static_cast<unsigned char>(format);
    p[5] = static_cast<unsigned char>(id >> 16);
    p[6] = static_cast<unsigned char>(id >> 8);
    p[7] = static_cast<unsigned char>(id);
    if (format != 3 && bytes >= 4) {
        p[8] = p[9] = 0;
        p[10] = 0;
        p[11] = 1;  // image
    }
    return p;
}

// Sends frames to the port while `taken` lets it run ahead by at most `window` frames.
void sendFrames(unsigned short port, std::string const& ip, std::uint64_t frames, std::atomic<std::uint64_t>& taken)
{
    Netkit::CSockDgram socket;
    Netkit::CSockAddrIPv4 local(ip.c_str(), 0), to(ip.c_str(), port);
    socket.Open(&local);
    for (std::uint64_t f = 0; f < frames; ++f) {
        while (f >= taken + window)
            std::this_thread::yield();
        std::uint64_t block = f % 65535 + 1;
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

void BM_GigEStream(benchmark::State& state)
{
    if (!GvcamsimPeer::present()) {
        state.SkipWithError("runs beside gvcamsim (tools/gvcamsim-netns)");
        return;
    }
    initGevkitComponentLibrary();
    CTLInfo cardInfo;
    cardInfo.addMeta("MAC", "02:00:00:00:00:01");
    cardInfo.addMeta("IP Address", GvcamsimPeer::hostIp());
    cardInfo.addMeta("Subnet Mask", "255.255.255.0");
    cardInfo.addMeta("Default Gateway", "0.0.0.0");
    TComPtr<ITLInterface> card(factory<ITLInterface::IFactory>(ITLInterface::interfaceId())->create(cardInfo), nullptr);
    card->discoveryDeviceList();
    std::vector<CTLInfo> found;
    card->getDeviceList(found);
    if (found.empty()) {
        state.SkipWithError("no camera");
        return;
    }
    TComPtr<ITLDevice> device(factory<ITLDevice::IFactory>(ITLDevice::interfaceId())->create(found[0], card), nullptr);
    TComPtr<ITLStream> stream(factory<ITLStream::IFactory>(ITLStream::interfaceId())->create(0), nullptr);
    if (!device->connect() || !device->openStreamChannel(stream, 0)) {
        state.SkipWithError("no stream channel");
        return;
    }
    unsigned int payload = packetsPerFrame * payloadBytes;
    stream->setPayloadSize(payload);
    std::vector<TComPtr<ITLFrameBuffer>> pool;
    for (int i = 0; i < 2 * window; ++i) {
        pool.emplace_back(factory<ITLFrameBuffer::IFactory>(ITLFrameBuffer::interfaceId())->create(card), nullptr);
        pool.back()->allocDataMem(payload);
        stream->queueBuffer(pool.back());
    }
    stream->acquisitionStart(ITLStream::grabOneByOne);
    // The port the camera was told to stream to is the stream socket's.
    std::uint32_t scp = 0;
    dynamic_cast<CGigeDevice*>(device.get())->readRegisterHost(0x0D00, scp);
    unsigned short port = static_cast<unsigned short>(scp);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const std::uint64_t batch = 200;
        std::atomic<std::uint64_t> taken(0);
        std::thread sender(sendFrames, port, GvcamsimPeer::hostIp(), batch, std::ref(taken));
        for (std::uint64_t f = 0; f < batch; ++f) {
            TComPtr<ITLFrameBuffer> got;
            if (!stream->getNextBuffer(got, 2000))
                break;
            stream->queueBuffer(got);
            ++taken;
        }
        taken = batch + window;
        sender.join();
        frames += batch;
    }
    unsigned int lost = 0;
    stream->getLostFrameCount(&lost);
    stream->acquisitionStop();
    device->closeStreamChannel(stream);
    for (auto& b : pool)
        b->freeDataMem();
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["Gbit/s"] = benchmark::Counter(static_cast<double>(frames) * payload * 8 / 1e9,
                                                  benchmark::Counter::kIsRate);
    state.counters["lost"] = lost;
}

void BM_PlainRecvfrom(benchmark::State& state)
{
    if (!GvcamsimPeer::present()) {
        state.SkipWithError("runs beside gvcamsim (tools/gvcamsim-netns)");
        return;
    }
    Netkit::CSockDgram socket;
    Netkit::CSockAddrIPv4 local(GvcamsimPeer::hostIp().c_str(), 0), bound;
    socket.Open(&local);
    socket.GetLocalAddr(&bound);
    std::vector<unsigned char> frame(packetsPerFrame * payloadBytes);
    std::vector<char> buffer(0x19000);
    std::uint64_t frames = 0, lost = 0;
    for (auto _ : state) {
        const std::uint64_t batch = 200;
        std::atomic<std::uint64_t> taken(0);
        std::thread sender(sendFrames, bound.GetPort(), GvcamsimPeer::hostIp(), batch, std::ref(taken));
        for (std::uint64_t f = 0; f < batch; ++f) {
            unsigned int got = 0;
            for (;;) {
                Netkit::CSockAddrIPv4 from;
                int n = socket.Recv(buffer.data(), static_cast<unsigned int>(buffer.size()), &from);
                if (n < 8)
                    continue;
                unsigned char const* p = reinterpret_cast<unsigned char const*>(buffer.data());
                std::uint32_t id = (std::uint32_t(p[5]) << 16) | (std::uint32_t(p[6]) << 8) | p[7];
                ++got;
                if ((p[4] & 0x0F) == 3 && id >= 1 && id <= packetsPerFrame)
                    std::memcpy(frame.data() + (id - 1) * payloadBytes, p + 8, static_cast<std::size_t>(n - 8));
                if ((p[4] & 0x0F) == 2)
                    break;
            }
            if (got != packetsPerFrame + 2)
                ++lost;
            ++taken;
        }
        taken = batch + window;
        sender.join();
        frames += batch;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["Gbit/s"] = benchmark::Counter(static_cast<double>(frames) * frame.size() * 8 / 1e9,
                                                  benchmark::Counter::kIsRate);
    state.counters["lost"] = static_cast<double>(lost);
}

BENCHMARK(BM_GigEStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainRecvfrom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
