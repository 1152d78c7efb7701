/*
 * Calls the transport layer interfaces through the raw entries of their virtual tables and
 * compares the outcome with what the fake objects recorded, so a virtual function added, removed
 * or moved in an interface shows up as a wrong call or result. Further tests call methods in the
 * usual way: reserved operations must fail with one fixed code, and the fakes must fail on request
 * and hand out queued buffers. The last error is shared state, so it is set to 0 before a call
 * whose code is checked.
 */
#include "fake_transport.h"

#include "GenTL/TLInterfaces.h"
#include "klgenapi/GenUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace FakeTransport;
using Corvane::Component::TComPtr;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;
using Corvane::VQGenTL::ITLSystem;

namespace {

// The count is taken from what addRef returns, which is the count after adding, so one is
// subtracted; release then restores the old state.
int refCount(Corvane::Component::IUnknown* object)
{
    int const count = object->addRef() - 1;
    object->release();
    return count;
}

// The entry of an interface slot in the object's virtual table. g++ gives
// the destructor of slot 0 two entries (complete and deleting), so slot k
// from 1 on sits at entry k + 1.
template <class Function, class Interface>
Function slot(Interface* object, int index)
{
    // The object's first word points to its table. The entry is called as a plain function, so
    // callers pass the object itself as the first argument, where a member function expects its
    // this pointer. Index 10, for example, reads table[11].
    void** const table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Function>(table[index + 1]);
}

// Overrides nothing beyond destroy and getVersion, so slots 5 and 6 reach the interface's default
// bodies.
class BareSystem : public ITLSystem {
public:
    // Deletes the object whatever its reference count, so it must come from new and must not be
    // touched afterwards.
    void destroy() override { delete this; }
    Corvane::Vedov::CVersion getVersion() override
    {
        return Corvane::Vedov::CVersion("BareSystem", 0, 0, 1, "", "Dec 28 2015");
    }
};

}  // namespace

TEST(TLInterfaces, RawSlotsReachTheOperationsInLayoutOrder)
{
    FakeDevice device;
    EXPECT_TRUE((slot<bool (*)(ITLDevice*)>(&device, 10))(&device));
    EXPECT_TRUE(device.isConnected());
    // Answers true while connected and leaves no entry in the access list compared below.
    EXPECT_TRUE((slot<bool (*)(ITLDevice*)>(&device, 12))(&device));
    // Register values travel in the camera's byte order.
    unsigned length = 4;
    EXPECT_TRUE((slot<bool (*)(ITLDevice*, uint64, uint64, unsigned&, bool)>(&device, 17))(
        &device, 0x100, KLGenApi::registerToWire(5), length, true));
    // The register is 4 bytes long but the variable has 8, so it starts at zero to leave no stray
    // bytes in the rest.
    uint64 value = 0;
    EXPECT_TRUE((slot<bool (*)(ITLDevice*, uint64, uint64*, unsigned&, bool)>(&device, 19))(&device, 0x100, &value,
                                                                                            length, true));
    EXPECT_EQ(5u, KLGenApi::registerFromWire(value));
    // Looks at the bytes in memory, because two conversions with the same wrong order would cancel
    // out: 5 must lie there as 0, 0, 0, 5, highest byte first.
    unsigned char const wire[4] = {0, 0, 0, 5};
    EXPECT_EQ(0, std::memcmp(wire, &value, 4));
    unsigned char bytes[4] = {1, 2, 3, 4};
    // Writing is slot 22 and reading slot 21. Their signatures are the same, so swapped indexes
    // would still compile; only the data and the access list tell them apart.
    EXPECT_TRUE(
        (slot<bool (*)(ITLDevice*, unsigned char*, uint64, unsigned&)>(&device, 22))(&device, bytes, 0x200, length));
    unsigned char back[4] = {};
    EXPECT_TRUE(
        (slot<bool (*)(ITLDevice*, unsigned char*, uint64, unsigned&)>(&device, 21))(&device, back, 0x200, length));
    EXPECT_EQ(3, back[2]);
    EXPECT_TRUE((slot<bool (*)(ITLDevice*)>(&device, 11))(&device));
    // The list proves which operation each slot reached and in what order. The register value
    // appears as 0x5, so the fake has turned it back from the camera's byte order.
    EXPECT_EQ((std::vector<std::string>{"connect", "setRegister 0x100=0x5", "getRegister 0x100", "writeMemory 0x200+4",
                                        "readMemory 0x200+4", "disConnect"}),
              device.accesses);

    // A slot that the device leaves to the interface's default body.
    setLastError(0);
    EXPECT_FALSE((slot<bool (*)(ITLDevice*, char const*, char const*, char const*)>(&device, 7))(
        &device, "1.2.3.4", "255.0.0.0", "0.0.0.0"));
    EXPECT_EQ(0x10030010, getLastError());

    FakeStream stream;
    EXPECT_TRUE(
        (slot<bool (*)(ITLStream*, ITLStream::EGrabStrategy)>(&stream, 5))(&stream, ITLStream::grabLatestImages));
    EXPECT_EQ(ITLStream::grabLatestImages, stream.strategy);
    EXPECT_TRUE((slot<bool (*)(ITLStream*, unsigned)>(&stream, 7))(&stream, 4096));
    // Starts at 1 so that the 0 expected below shows that the call wrote to it.
    unsigned lost = 1;
    EXPECT_TRUE((slot<bool (*)(ITLStream*, unsigned*)>(&stream, 11))(&stream, &lost));
    EXPECT_TRUE((slot<bool (*)(ITLStream*)>(&stream, 6))(&stream));
    EXPECT_EQ((std::vector<std::string>{"acquisitionStart", "setPayloadSize", "getLostFrameCount", "acquisitionStop"}),
              stream.calls);
    EXPECT_EQ(4096u, stream.payloadSize);
    EXPECT_EQ(0u, lost);

    FakeFrameBuffer frame;
    frame.width = 640;
    frame.height = 480;
    frame.chunks.push_back(SChunkDataInfo{4, 0xA5, 16, nullptr, {}});
    unsigned number = 0;
    // Slots 15 and 16 share a signature too, so the width and height differ to expose a swap.
    EXPECT_TRUE((slot<bool (*)(ITLFrameBuffer const*, unsigned&)>(&frame, 15))(&frame, number));
    EXPECT_EQ(640u, number);
    EXPECT_TRUE((slot<bool (*)(ITLFrameBuffer const*, unsigned&)>(&frame, 16))(&frame, number));
    EXPECT_EQ(480u, number);
    SChunkDataInfo chunk{};
    EXPECT_TRUE((slot<bool (*)(ITLFrameBuffer const*, unsigned, SChunkDataInfo&)>(&frame, 14))(&frame, 0, chunk));
    EXPECT_EQ(0xA5u, chunk.chunkId);

    CTLInfo cardInfo;
    cardInfo.addMeta("Description", "Fake card");
    FakeInterface card(cardInfo);
    CTLInfo camera;
    camera.addMeta("MAC", "00:11:22:33:44:55");
    card.devices.push_back(camera);
    EXPECT_TRUE((slot<bool (*)(ITLInterface*)>(&card, 5))(&card));
    EXPECT_EQ(1, card.discoveries);
    // Starts empty, so equality with cardInfo can only come from the call filling it.
    CTLInfo copied;
    (slot<void (*)(ITLInterface*, CTLInfo&)>(&card, 6))(&card, copied);
    EXPECT_TRUE(copied == cardInfo);
    std::vector<CTLInfo> list;
    (slot<void (*)(ITLInterface*, std::vector<CTLInfo>&)>(&card, 7))(&card, list);
    ASSERT_EQ(1u, list.size());
    EXPECT_TRUE(list[0] == camera);

    BareSystem* const system = new BareSystem;
    setLastError(0);
    EXPECT_FALSE((slot<bool (*)(ITLSystem*)>(system, 5))(system));
    EXPECT_EQ(0x10030010, getLastError());
    setLastError(0);
    EXPECT_FALSE((slot<bool (*)(ITLSystem*)>(system, 6))(system));
    EXPECT_EQ(0x10030010, getLastError());
    // The component base's slots: 3 adds a reference, 4 drops one.
    EXPECT_EQ(2, (slot<int (*)(Corvane::Component::IUnknown*)>(system, 3))(system));
    // The count goes from 1 to 2 and back to 1, so the object is still alive for destroy.
    EXPECT_EQ(1, (slot<int (*)(Corvane::Component::IUnknown*)>(system, 4))(system));
    system->destroy();
}

TEST(TLInterfaces, ReservedOperationsAreNotProvided)
{
    FakeStream stream;
    FakeFrameBuffer frame;
    FakeDevice device;
    // Lambdas without captures convert to plain function pointers, so one table can hold calls on
    // three kinds of object; each entry uses one argument and ignores the others.
    struct Reserved {
        char const* what;
        bool (*call)(FakeStream&, FakeFrameBuffer&, FakeDevice&);
    } const reserved[] = {
        {"stream rev_func1", [](FakeStream& s, FakeFrameBuffer&, FakeDevice&) { return s.rev_func1(); }},
        {"stream rev_func26", [](FakeStream& s, FakeFrameBuffer&, FakeDevice&) { return s.rev_func26(); }},
        {"frame rev_func19", [](FakeStream&, FakeFrameBuffer& f, FakeDevice&) { return f.rev_func19(); }},
        {"device rev_func6", [](FakeStream&, FakeFrameBuffer&, FakeDevice& d) { return d.rev_func6(); }},
        {"device attachState",
         [](FakeStream&, FakeFrameBuffer&, FakeDevice& d) { return d.attachState(ITLDevice::StateProc()); }},
        {"device getType",
         [](FakeStream&, FakeFrameBuffer&, FakeDevice& d) {
             // getType needs a variable to refer to; only its result and the error code are
             // checked, not what becomes of this value.
             ITLDevice::ECameraType type = ITLDevice::cameraUsb3;
             return d.getType(type);
         }},
    };
    for (Reserved const& r : reserved) {
        // Reset for each entry, or the code set by the previous one would hide an operation that
        // sets none.
        setLastError(0);
        EXPECT_FALSE(r.call(stream, frame, device)) << r.what;
        EXPECT_EQ(0x10030010, getLastError()) << r.what;
    }
    // The last slot of the stream is its rev_func1.
    setLastError(0);
    EXPECT_FALSE((slot<bool (*)(ITLStream*)>(&stream, 37))(&stream));
    EXPECT_EQ(0x10030010, getLastError());
}

TEST(FakeTransport, FailsOnRequestAndHandsOutQueuedBuffers)
{
    FakeDevice device;
    // Covers one access only: the first read fails with 0x20000001 and the same read then
    // succeeds.
    device.failNext = 1;
    unsigned value = 0;
    setLastError(0);
    EXPECT_FALSE(readRegister(device, 0x10, value));
    EXPECT_EQ(0x20000001, getLastError());
    EXPECT_TRUE(readRegister(device, 0x10, value));
    device.failingAddresses.push_back(0x20);
    EXPECT_FALSE(writeRegister(device, 0x20, 1));
    // Two reads and the refused write make three, so failed accesses are recorded as well.
    EXPECT_EQ(3u, device.accesses.size());

    FakeStream stream;
    TComPtr<ITLFrameBuffer> buffer(new FakeFrameBuffer);
    EXPECT_TRUE(stream.queueBuffer(buffer));
    TComPtr<ITLFrameBuffer> next;
    EXPECT_TRUE(stream.getNextBuffer(next, 100));
    EXPECT_EQ(buffer.get(), next.get());
    // The single queued buffer has been handed out, so a second request fails.
    EXPECT_FALSE(stream.getNextBuffer(next, 100));
    // Two is what buffer and next account for by themselves, with no reference left over in the
    // stream.
    EXPECT_EQ(2, refCount(buffer.get()));
}
