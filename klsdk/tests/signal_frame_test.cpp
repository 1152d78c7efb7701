// The frame-callback table, and the getters of frames that hold no
// descriptor or no transport buffer.

#include "klsdk/Interface/Frame.h"
#include "klsdk/FrameDesc.h"
#include "klsdk/ProcSignal.h"
#include "infrakit/tests/log_lines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>

namespace signal_frame_test {

using Corvane::GenIVoz::CFrame;
using Corvane::GenIVoz::SFrameDesc;
using Corvane::GenIVoz::TProcSignal1;

namespace {

// Pins down the callback table's return codes, slot order and detach behaviour, then the answers
// of a CFrame that lacks its descriptor or its transport buffer. The order tests attach small
// recording objects, emit, and compare the trace the calls leave, which shows the slot order
// without looking inside the table. The blocking test shares atomics between an emitting and a
// detaching thread. The frame test builds a descriptor by hand inside a memory block, so it needs
// no camera or stream.
typedef TProcSignal1<int> Signal;

// A callback that records its name into a shared trace.
struct Named {
    char name;
    std::string* trace;
    void call(int) { *trace += name; }
    // Builds a new Proc on each call. The table still matches it to the one attached, since
    // equality goes by what is bound: a second attach(a.proc(), 0) gives -2.
    Signal::Proc proc() { return Signal::Proc(&Named::call, this); }
};

std::string order(Signal& signal, std::string& trace)
{
    trace.clear();
    signal.emit(0);
    return trace;
}

}  // namespace

// A successful attach or detach returns how many callbacks are attached afterwards. Failures are
// negative: -1 not attached, -2 attached already, -3 no place, -4 an empty callback.
TEST(ProcSignal, ResultsOfAttachAndDetach)
{
    std::string trace;
    Named a{'A', &trace}, b{'B', &trace}, c{'C', &trace}, d{'D', &trace}, e{'E', &trace};
    Signal signal(4);
    EXPECT_EQ(signal.detach(a.proc(), true), -1);
    EXPECT_EQ(signal.attach(Signal::Proc(), 0), -4);
    EXPECT_EQ(signal.detach(Signal::Proc(), true), -4);
    EXPECT_EQ(signal.attach(a.proc(), 0), 1);
    EXPECT_EQ(signal.attach(a.proc(), 0), -2);
    EXPECT_EQ(signal.attach(b.proc(), 0), 2);
    EXPECT_EQ(signal.attach(c.proc(), 0), 3);
    EXPECT_EQ(signal.attach(d.proc(), 0), 4);
    EXPECT_EQ(signal.attach(e.proc(), 0), -3);
    EXPECT_EQ(signal.detach(b.proc(), true), 3);
    // B's slot is free at this point, so -3 also answers a position argument the table does not
    // accept.
    EXPECT_EQ(signal.attach(e.proc(), 7), -3);
    // The first free slot is B's.
    EXPECT_EQ(signal.attach(e.proc(), 0), 4);
    EXPECT_EQ(order(signal, trace), "AECD");
    Signal one(1);
    EXPECT_EQ(one.attach(a.proc(), 0), 1);
    EXPECT_EQ(one.detach(a.proc(), false), 0);
    EXPECT_FALSE(one.isAttached(a.proc()));
}

TEST(ProcSignal, AttachAtTheBackOrTheFront)
{
    std::string trace;
    Named a{'A', &trace}, b{'B', &trace}, c{'C', &trace}, d{'D', &trace}, x{'X', &trace};
    {
        // [A, _, B, C] + D at the back gives [A, B, C, D].
        Signal signal(4);
        signal.attach(a.proc(), 0);
        signal.attach(x.proc(), 0);
        signal.attach(b.proc(), 0);
        signal.attach(c.proc(), 0);
        signal.detach(x.proc(), true);
        EXPECT_EQ(signal.attach(d.proc(), 1), 4);
        EXPECT_EQ(order(signal, trace), "ABCD");
        EXPECT_EQ(signal.attach(x.proc(), 1), -3);
    }
    {
        // [A, B, _, C] + D at the front gives [D, A, B, C].
        Signal signal(4);
        signal.attach(a.proc(), 0);
        signal.attach(b.proc(), 0);
        signal.attach(x.proc(), 0);
        signal.attach(c.proc(), 0);
        signal.detach(x.proc(), true);
        EXPECT_EQ(signal.attach(d.proc(), 2), 4);
        EXPECT_EQ(order(signal, trace), "DABC");
        EXPECT_EQ(signal.detach(a.proc(), true), 3);
        EXPECT_EQ(order(signal, trace), "DBC");
    }
}

namespace {

// Blocks inside its call until released; detaches itself when asked to.
struct Blocking {
    Signal* signal = nullptr;
    std::atomic<bool> inside{false}, release{false}, returned{false}, selfDetach{false};
    std::atomic<int> calls{0};
    // Starts at a value no detach here should return, so a callback that did not run cannot pass
    // for a result of 0.
    std::atomic<int> selfResult{99};
    void call(int)
    {
        ++calls;
        if (selfDetach) {
            selfResult = signal->detach(proc(), true);
            return;
        }
        inside = true;
        while (!release)
            std::this_thread::yield();
        returned = true;
    }
    Signal::Proc proc() { return Signal::Proc(&Blocking::call, this); }
};

}  // namespace

TEST(ProcSignal, DetachWaitsForARunningCallbackButNotForItself)
{
    Signal signal(4);
    Blocking blocking;
    blocking.signal = &signal;
    signal.attach(blocking.proc(), 0);
    std::thread emitter([&] { signal.emit(1); });
    // The detach must meet a call already under way, or it would return at once and its wait would
    // go untested.
    while (!blocking.inside)
        std::this_thread::yield();
    std::atomic<bool> detached{false};
    std::thread detacher([&] {
        EXPECT_EQ(signal.detach(blocking.proc(), true), 0);
        // The call had returned before the detach did.
        EXPECT_TRUE(blocking.returned);
        detached = true;
    });
    // Gives a detach that fails to wait enough time to return, which the next check would catch.
    Corvane::Vedov::CThread::sleep(50);
    EXPECT_FALSE(detached);
    // Must come before the joins: both threads hang until the callback is let go.
    blocking.release = true;
    detacher.join();
    emitter.join();

    Blocking self;
    self.signal = &signal;
    self.selfDetach = true;
    signal.attach(self.proc(), 0);
    // The callback detaches itself with the wait flag set, and waiting for its own call would hang
    // here. It gets 0, as the table is then empty, and the second emit leaves calls at 1.
    signal.emit(1);
    EXPECT_EQ(self.selfResult, 0);
    signal.emit(2);
    EXPECT_EQ(self.calls, 1);
}

TEST(FrameGetters, WithoutDescriptorOrTransportBuffer)
{
    LogLines log(4);
    CFrame empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_EQ(empty.getImage(), nullptr);
    EXPECT_EQ(empty.getImageWidth(), 0u);
    EXPECT_EQ(empty.getImagePixelFormat(), 0xFFFFFFFFu);
    Corvane::Vedov::TVector<CFrame::EPayloadType> kinds;
    EXPECT_FALSE(empty.getPayLoadTypes(kinds));
    EXPECT_EQ(kinds.size(), 0u);
    EXPECT_TRUE(log.contains("Frame.cpp(Corvane::GenIVoz::CFrame::getImageWidth["));
    EXPECT_TRUE(log.contains("]),  getImageWidth: the frame is empty: reset, or never given one"));

    // A descriptor without buffer answers its own sizes and nothing else.
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The block lies over a stack array, hence the empty deleter for its bytes. The descriptor in
    // its extra space is constructed in place and needs SFrameDesc::destroy to end it.
    Corvane::Memory::CBlock block(bytes, 8, sizeof(SFrameDesc), Corvane::Memory::CBlock::Deleter(),
                                  Corvane::Memory::CBlock::Deleter(&SFrameDesc::destroy));
    SFrameDesc* desc = new (block.extraData()) SFrameDesc;
    desc->width = 4;
    desc->height = 2;
    desc->imageSize = 8;
    desc->pixelFormat = Corvane::GenIVoz::pixelTypeMono8;
    CFrame frame(block);
    // Leaves the frame as holder of the block, so the getters below show that it keeps the
    // descriptor by itself.
    block.reset();
    log.clear();
    EXPECT_EQ(frame.getImageWidth(), 4u);
    EXPECT_EQ(frame.getImageHeight(), 2u);
    EXPECT_EQ(frame.getImageSize(), 8u);
    EXPECT_FALSE(log.contains("the frame has no stream buffer"));
    EXPECT_EQ(frame.getBlockId(), 0u);
    EXPECT_EQ(frame.getChunkCount(), 0u);
    EXPECT_FALSE(frame.getPayLoadTypes(kinds));
    EXPECT_TRUE(log.contains("getPayLoadTypes: the frame has no stream buffer"));
    CFrame clone = frame.clone();
    frame.reset();
    EXPECT_EQ(clone.getImageWidth(), 4u);
    EXPECT_EQ(clone.getImage()[7], 8);
    EXPECT_NE(clone.getImage(), bytes);
}

}  // namespace signal_frame_test
