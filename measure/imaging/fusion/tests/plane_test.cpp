/*
 * Checks the storage and life-cycle rules that the fusion methods build on. Planes are handles to
 * a reference-counted buffer, so the tests follow the count through copies, views, clones and
 * reassignment, and check that operations on a view stay inside it. A small test method with
 * settable results shows how the base class moves between its states and which return codes it
 * replaces or passes on. The remaining tests cover the band size calculation, the reference
 * pointer itself and the zeroing of reused storage.
 */
#include "measure/imaging/fusion/Fusion.h"
#include "measure/imaging/fusion/FusionPlane.h"

#include <gtest/gtest.h>

#include <new>

using namespace FUSION;

TEST(Plane, CopiesAndViewsShareTheBufferAndCloneBreaksTheSharing)
{
    CPlane plane;
    plane.Create(8, 4);
    ASSERT_EQ(plane.Buffer()->refCount, 1);
    CPlane copy = plane;
    // The arguments are x, y, width and height, so the view's (0, 0) is the plane's (2, 1). It
    // counts as the third holder besides plane and copy.
    CPlane view = plane.View(2, 1, 3, 2);
    EXPECT_EQ(plane.Buffer()->refCount, 3);

    view.At(0, 0) = 7.0f;
    EXPECT_EQ(plane.At(2, 1), 7.0f);
    EXPECT_EQ(copy.At(2, 1), 7.0f);
    // A view steps from row to row by the full buffer's width of 8, not by its own width of 3. The
    // clone below is packed, so its stride equals its width.
    EXPECT_EQ(view.Stride(), 8);

    CPlane clone = view.Clone();
    EXPECT_EQ(clone.Width(), 3);
    EXPECT_EQ(clone.Height(), 2);
    EXPECT_EQ(clone.Stride(), 3);
    EXPECT_EQ(clone.At(0, 0), 7.0f);
    clone.At(0, 0) = 1.0f;
    EXPECT_EQ(plane.At(2, 1), 7.0f);

    // A whole-buffer clone is one block copy; check it copies every row.
    plane.At(7, 3) = 5.0f;
    CPlane whole = plane.Clone();
    EXPECT_EQ(whole.At(7, 3), 5.0f);
    EXPECT_EQ(whole.At(2, 1), 7.0f);
}

TEST(Plane, BufferIsFreedOnlyWhenTheLastHolderLetsGo)
{
    CPlane first;
    first.Create(4, 4);
    // A bare pointer does not count as a holder. Reading refCount through it is allowed only while
    // some plane still keeps the buffer alive.
    const CPlaneBuffer* buffer = first.Buffer();
    CPlane view = first.TopLeftQuarter();
    EXPECT_EQ(view.Width(), 2);
    EXPECT_EQ(view.Height(), 2);
    {
        CPlane other;
        other = first;
        // The holders are first, view and other. Leaving the block takes the count to 2, and the
        // reset below takes it to 1.
        EXPECT_EQ(buffer->refCount, 3);
    }
    first.Reset();
    EXPECT_EQ(buffer->refCount, 1);
    view.At(1, 1) = 3.0f;  // still alive: ASan would catch a freed buffer
    EXPECT_EQ(view.At(1, 1), 3.0f);

    // Assigning a plane to itself, or a view of itself, keeps the buffer.
    const CPlane& same = view;
    view = same;
    // The old view is the last holder, so the buffer must be held for the new view before the old
    // hold is dropped. The view's (1, 1) then becomes (0, 0), still 3.
    view = view.View(1, 1, 1, 1);
    EXPECT_EQ(view.At(0, 0), 3.0f);
}

TEST(Plane, ClearZeroesOnlyTheView)
{
    CPlane plane;
    plane.Create(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            plane.At(x, y) = 1.0f;
    // Two pixels wide and one row high: only (1, 1) and (2, 1) may become zero. Clearing on into
    // the rest of the row or the next one would show in the loop below.
    plane.View(1, 1, 2, 1).Clear();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(plane.At(x, y), (y == 1 && (x == 1 || x == 2)) ? 0.0f : 1.0f) << x << "," << y;
}

TEST(Plane, RowsColumnsAndScale)
{
    CPlane plane;
    plane.Create(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            plane.At(x, y) = static_cast<float>(10 * y + x);
    // Each pixel holds 10 * y + x, so a value names its place: 12 is column 2 of row 1.
    CPlaneLine row = plane.Row(1);
    EXPECT_EQ(row[2], 12.0f);
    CPlaneLine column = plane.Column(2);
    EXPECT_EQ(column.step, 3);
    EXPECT_EQ(column[1], 12.0f);
    // Moves the start one element along the line, here one row down, so index 0 now gives what
    // index 1 gave before.
    column.Advance();
    EXPECT_EQ(column[0], 12.0f);

    // The view leaves out column 0: 11 at (1, 1) doubles to 22, while 10 at (0, 1) stays.
    plane.View(1, 0, 2, 2).Scale(2.0f);
    EXPECT_EQ(plane.At(0, 1), 10.0f);
    EXPECT_EQ(plane.At(1, 1), 22.0f);
}

TEST(Plane, ImpossibleSizesFailAsAllocationFailures)
{
    CPlane plane;
    // 2^15 x 2^15 is 2^30 floats, or 2^32 bytes, which would wrap to 0 in a 32-bit byte count. The
    // request has to fail instead of yielding a tiny buffer.
    EXPECT_THROW(plane.Create(1 << 15, 1 << 15), std::bad_alloc);
    EXPECT_THROW(plane.Create(-4, 4), std::bad_alloc);
    EXPECT_TRUE(plane.IsEmpty());
}

namespace {

// Stands in for a method: fuses nothing, fails or succeeds on request.
class CTestFusion : public CFusion {
public:
    int32_t fuseResult = FUSION_OK;
    bool startResult = true;
    int fuseCalls = 0;
    int composeCalls = 0;

    CFusion* CreateReduced(int) override { return nullptr; }
    bool OnInit() override { return true; }
    bool OnStart() override { return startResult; }
    int32_t FuseWorkPlane() override
    {
        ++fuseCalls;
        return fuseResult;
    }
    int32_t ComposeResult(CPlane& out) override
    {
        ++composeCalls;
        // Hands out the work plane itself, sharing its buffer, so the test can see what the base
        // class had prepared.
        out = m_workPlane;
        return 7;
    }
};

}  // namespace

// Follows one object from new to ready, fused and refused, with a failed picture in between that
// changes neither state nor count.
TEST(FusionBase, LifeCycle)
{
    CRef<CTestFusion> fusion(new CTestFusion());
    EXPECT_EQ(fusion->GetState(), FUSION_STATE_NEW);
    ASSERT_TRUE(fusion->Init());
    EXPECT_EQ(fusion->GetState(), FUSION_STATE_READY);
    EXPECT_EQ(fusion->GetMinBandSize(), 16);
    EXPECT_NE(fusion->GetRule(), nullptr);
    EXPECT_FALSE(fusion->GetProgressCallback());

    CPlane out;
    out.Create(2, 2);
    // With no picture fused, asking for the result succeeds but leaves the caller's plane as it
    // is, down to the same buffer, and never reaches ComposeResult.
    const CPlaneBuffer* before = out.Buffer();
    EXPECT_EQ(fusion->GetPlaneResult(out), FUSION_OK);  // nothing fused yet
    EXPECT_EQ(out.Buffer(), before);
    EXPECT_EQ(fusion->composeCalls, 0);

    CPlane input;
    input.Create(4, 4);
    input.At(1, 1) = 9.0f;
    // Whatever code the method fails with, here 3, AddPlane turns it into FUSION_FAILED. The code
    // from composing is passed through instead, as the 7 below shows.
    fusion->fuseResult = 3;
    EXPECT_EQ(fusion->AddPlane(input), FUSION_FAILED);
    EXPECT_EQ(fusion->GetImageCount(), 0);
    EXPECT_EQ(fusion->GetState(), FUSION_STATE_READY);

    fusion->fuseResult = FUSION_OK;
    EXPECT_EQ(fusion->AddPlane(input), FUSION_OK);
    EXPECT_EQ(fusion->GetImageCount(), 1);
    EXPECT_EQ(fusion->GetState(), FUSION_STATE_FUSED);
    // The work plane is a private copy.
    EXPECT_NE(fusion->GetWorkPlane().Buffer(), input.Buffer());
    EXPECT_EQ(fusion->GetWorkPlane().At(1, 1), 9.0f);

    EXPECT_EQ(fusion->GetPlaneResult(out), 7);  // passed on unchanged
    EXPECT_EQ(out.At(1, 1), 9.0f);

    // Start asks OnStart, and a refusal there also discards the count of pictures fused so far.
    fusion->startResult = false;
    EXPECT_FALSE(fusion->Start());
    EXPECT_EQ(fusion->GetState(), FUSION_STATE_REFUSED);
    EXPECT_EQ(fusion->GetImageCount(), 0);
}

// Halves once in any case, then goes on while the size is above the limit. 1024 goes down to 16,
// 24 stops at 12, 16 still becomes 8, and 1 becomes 0 by integer division.
TEST(FusionBase, BaseSizeHalvesAtLeastOnce)
{
    const struct {
        int size, limit, expected;
    } cases[] = {
        {1024, 16, 16}, {512, 16, 16}, {16, 16, 8}, {8, 16, 4}, {2048, 16, 16}, {24, 16, 12}, {1, 16, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFusion::BaseSize(c.size, c.limit), c.expected) << c.size;
}

TEST(RefPointer, HoldsReleasesAndSurvivesReassigningWhatTheOldObjectKeptAlive)
{
    // Counts its living instances through the pointer, so the test can see exactly when each node
    // is destroyed. Releasing the old head also destroys its next member, so head = head->next
    // works only if the new node is held first.
    struct Node : CRefTarget {
        CRef<Node> next;
        int* alive;
        explicit Node(int* counter) : alive(counter) { ++*alive; }
        ~Node() override { --*alive; }
    };
    int alive = 0;
    CRef<Node> head(new Node(&alive));
    head->next = new Node(&alive);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(head->RefCount(), 1);
    head = head.Get();  // same object: nothing happens
    EXPECT_EQ(head->RefCount(), 1);
    // The old head is the only holder of the new one.
    head = head->next;
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(head->RefCount(), 1);
    head = nullptr;
    EXPECT_EQ(alive, 0);
}

TEST(Plane, ReusedStorageComesBackZeroed)
{
    // Large buffers are kept for reuse once let go; a new plane must still
    // start at zero, and a clone must hold the copied values. The larger size
    // is one the storage takes in huge pages where it can.
    const struct {
        int w, h;
    } sizes[] = {{512, 1024}, {2048, 1024}};
    for (const auto& size : sizes)
        for (int round = 0; round < 3; ++round) {
            CPlane plane;
            plane.Create(size.w, size.h);
            // Samples every seventh row and fifth column to save time; the last pixel is checked
            // separately because the steps may miss it.
            for (int y = 0; y < size.h; y += 7)
                for (int x = 0; x < size.w; x += 5)
                    ASSERT_EQ(plane.At(x, y), 0.0f) << size.w << " round " << round;
            ASSERT_EQ(plane.At(size.w - 1, size.h - 1), 0.0f);
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x)
                    plane.At(x, y) = static_cast<float>(x + y);
            CPlane clone = plane.Clone();
            // The last pixel holds (w - 1) + (h - 1), which checks that the clone reaches the end
            // of the buffer.
            ASSERT_EQ(clone.At(size.w - 1, size.h - 1), static_cast<float>(size.w + size.h - 2));
            ASSERT_EQ(clone.At(3, 2), 5.0f);
        }
    // Called after the loop, when its planes have gone out of scope and let go of their buffers.
    ReleaseCachedPlanes();
}
