#include "Panels/StripGeometry.h"

#include <gtest/gtest.h>

using namespace Strip;

TEST(StripGeometry, ContentLengthAndLayout)
{
    EXPECT_EQ(ContentLength(0), 0);
    EXPECT_EQ(ContentLength(1), 56);
    EXPECT_EQ(ContentLength(3), 160);

    // Client height 47: thumbnails centred at y 10; slots of 52 from 4.
    const Rect second = ItemRect(1, 0, 47);
    EXPECT_EQ(second.left, 56);
    EXPECT_EQ(second.top, 10);
    EXPECT_EQ(second.right, 104);
    EXPECT_EQ(second.bottom, 37);
    // Scrolled by 52, the second item takes the first one's place.
    const Rect scrolled = ItemRect(1, -52, 47);
    EXPECT_EQ(scrolled.left, 4);
    EXPECT_EQ(scrolled.right, 52);
}

TEST(StripGeometry, DropSlotAndDragThreshold)
{
    EXPECT_EQ(DropSlot(0, 0, 3), 0);
    EXPECT_EQ(DropSlot(60, 0, 3), 1);
    EXPECT_EQ(DropSlot(156, 0, 3), 2);
    EXPECT_EQ(DropSlot(157, 0, 3), -1);
    EXPECT_EQ(DropSlot(10, -52, 3), 1);

    // Item at x 100 grabbed 5 pixels in: 24 pixels of travel either way is
    // still a click, 25 starts the ghost.
    EXPECT_FALSE(DragStarts(100 + 5 + 24, 100, 5));
    EXPECT_FALSE(DragStarts(100 + 5 - 24, 100, 5));
    EXPECT_TRUE(DragStarts(100 + 5 + 25, 100, 5));
    EXPECT_TRUE(DragStarts(100 + 5 - 25, 100, 5));
}

TEST(StripGeometry, MaximumCountStaysInItsRange)
{
    EXPECT_EQ(ClampMaxCount(0), 12);
    EXPECT_EQ(ClampMaxCount(100), 100);
    EXPECT_EQ(ClampMaxCount(1000), 320);
}

TEST(StripGeometry, KeyTargets)
{
    struct Case {
        Key key;
        int current, count, target;
    } cases[] = {
        {KeyPageDown, 4, 5, -1 + 5},  // beyond the end: the last item
        {KeyPageDown, 1, 10, 4},     {KeyPageUp, 1, 10, 0}, {KeyPageUp, 7, 10, 4},    {KeyEnd, 2, 10, 9},
        {KeyHome, 5, 10, 0},         {KeyHome, 0, 10, -1},  {KeyPrevious, 0, 10, -1}, {KeyPrevious, 3, 10, 2},
        {KeyNext, 9, 10, -1},        {KeyNext, 3, 10, 4},   {KeyEnd, 0, 1, -1},  // a single item moves nowhere
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyTarget(c.key, c.current, c.count), c.target)
            << "key " << c.key << " from " << c.current << " of " << c.count;
}

TEST(StripGeometry, PageDownOnTheLastItemStaysThere)
{
    // The target is the item that is already current: selecting it again
    // changes nothing.
    EXPECT_EQ(KeyTarget(KeyPageDown, 9, 10), 9);
    EXPECT_EQ(KeyTarget(KeyEnd, 9, 10), 9);
}

TEST(StripGeometry, ScrollingToAnItem)
{
    // Visible width 300, 20 items (range 1044).
    const int range = ContentLength(20), page = 300;
    EXPECT_EQ(ScrollIntoView(ItemRect(2, 0, 47), 2, page, range, page), -1);
    EXPECT_EQ(ScrollIntoView(ItemRect(10, 0, 47), 10, page, range, page), 524);
    EXPECT_EQ(ScrollIntoView(ItemRect(19, 0, 47), 19, page, range, page), range - page);
    EXPECT_EQ(ScrollIntoView(ItemRect(0, -200, 47), 0, page, range, page), 4);

    // Auto-scroll near the right end moves one slot right, near the left end
    // one slot left, and never past the ends.
    EXPECT_EQ(AutoScroll(ItemRect(5, 0, 47), 0, page, range, page), 52);
    EXPECT_EQ(AutoScroll(ItemRect(5, -250, 47), 250, page, range, page), 198);
    EXPECT_EQ(AutoScroll(ItemRect(1, -30, 47), 30, page, range, page), 0);
    EXPECT_EQ(AutoScroll(ItemRect(19, -(range - page), 47), range - page, page, range, page), range - page);
    // Content that fits never scrolls.
    EXPECT_EQ(AutoScroll(ItemRect(2, 0, 47), 0, page, ContentLength(3), page), -1);
}

TEST(StripGeometry, ThumbnailCrop)
{
    struct Case {
        int u, v;
        Crop crop;
    } cases[] = {
        {1920, 1080, {0, 0, 1920, 1080}},                                     // same aspect: the whole picture
        {1000, 1000, {0, 219, 1000, 562}}, {4000, 100, {1911, 0, 178, 100}},  // wide: the centre columns
        {640, 480, {0, 60, 640, 360}},     {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const Crop got = CentreCrop(kThumbWidth, kThumbHeight, c.u, c.v);
        EXPECT_EQ(got.x, c.crop.x) << c.u << " x " << c.v;
        EXPECT_EQ(got.y, c.crop.y) << c.u << " x " << c.v;
        EXPECT_EQ(got.width, c.crop.width) << c.u << " x " << c.v;
        EXPECT_EQ(got.height, c.crop.height) << c.u << " x " << c.v;
    }
}

TEST(StripGeometry, ScrollBarThumb)
{
    // Track 220 (usable 200), content twice the page: a thumb half the track.
    Thumb t = ThumbFor(220, 400, 200, 0, 20);
    EXPECT_EQ(t.left, 10);
    EXPECT_EQ(t.right, 110);
    t = ThumbFor(220, 400, 200, 400, 20);
    EXPECT_EQ(t.left, 110);
    EXPECT_EQ(t.right, 210);
    // A long content keeps at least the picture's width.
    t = ThumbFor(220, 100000, 200, 0, 20);
    EXPECT_EQ(t.right - t.left, 20);

    EXPECT_EQ(PositionForThumb(10, 220, 400), 0);
    EXPECT_EQ(PositionForThumb(60, 220, 400), 100);
    EXPECT_EQ(PositionForThumb(500, 220, 400), 400);
    EXPECT_EQ(PositionForThumb(0, 220, 400), 0);
    EXPECT_EQ(PositionForThumb(50, 15, 400), 0);  // no usable track
}
