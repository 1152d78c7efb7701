/*
 * Computes the geometry of a horizontal strip of thumbnails: item places, drop slots, key targets,
 * scrolling, cropping and the scroll thumb. Items sit in slots of kSlot pixels, shifted by an
 * offset the caller supplies. Functions that look for a slot, target or scroll position answer -1
 * for none or no move. Nothing is stored between calls.
 */
#include "Panels/StripGeometry.h"

#include <algorithm>

namespace Strip {

int ContentLength(int count) { return count > 0 ? count * kSlot + kMargin : 0; }

Rect ItemRect(int index, int offset, int clientHeight)
{
    const int y = (clientHeight - kThumbHeight) / 2;
    // The margin lies inside the slot, on its left, so neighbouring thumbnails are kMargin apart.
    return {offset + kMargin + kSlot * index, y, offset + kSlot * (index + 1), y + kThumbHeight};
}

int DropSlot(int x, int offset, int count)
{
    for (int i = 0; i < count; ++i)
        if (offset + kSlot * i <= x && x <= offset + kSlot * i + kSlot)
            return i;
    return -1;
}

bool DragStarts(int pointerX, int itemX, int grabOffset)
{
    const int travel = pointerX - itemX - grabOffset;
    return travel > kDragThreshold || travel < -kDragThreshold;
}

int ClampMaxCount(int count) { return std::min(std::max(count, kMinMaxCount), kMaxMaxCount); }

int KeyTarget(Key key, int current, int count)
{
    if (current < 0 || current >= count || count < 2)
        return -1;
    switch (key) {
    // Page keys and End answer the current index when already at the end; Home, Previous and Next
    // answer -1 there.
    case KeyPageUp: return std::max(current - 3, 0);
    case KeyPageDown: return std::min(current + 3, count - 1);
    case KeyEnd: return count - 1;
    case KeyHome: return current == 0 ? -1 : 0;
    case KeyPrevious: return current - 1 >= 0 ? current - 1 : -1;
    case KeyNext: return current + 1 < count ? current + 1 : -1;
    }
    return -1;
}

int ScrollIntoView(const Rect& item, int index, int visibleWidth, int range, int page)
{
    if (item.left >= 0 && item.right <= visibleWidth)
        return -1;
    const int start = kMargin + kSlot * index;
    // Zero is applied last, so a range shorter than the page gives 0.
    return std::max(std::min(start, range - page), 0);
}

int AutoScroll(const Rect& item, int position, int visibleWidth, int range, int page)
{
    if (range <= page)
        return -1;
    // Division truncates, so this holds until almost three slots are free on the right. It is
    // tested before the left side, so a strip too narrow for both moves forward.
    if ((visibleWidth - item.right) / kSlot <= 2)
        return std::min(position + kSlot, range - page);
    if (item.left / kSlot <= 2)
        return std::max(position - kSlot, 0);
    return -1;
}

namespace {

int Nearest(double v) { return static_cast<int>(v + 0.5); }

}  // namespace

Crop CentreCrop(int destWidth, int destHeight, int srcWidth, int srcHeight)
{
    Crop crop{0, 0, srcWidth, srcHeight};
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return crop;
    // The scale is a single-precision value; what is derived from it is not,
    // so that 27 / 0.048 stays just under 562.5 and the 1000-pixel square
    // keeps a 562-row band.
    const float scale = std::max(static_cast<float>(destWidth) / static_cast<float>(srcWidth),
                                 static_cast<float>(destHeight) / static_cast<float>(srcHeight));
    const double s = scale;
    // The larger ratio makes the picture cover the target, and the overhang is cut evenly. For 200
    // by 100 into 50 by 50 the scale is 0.5, so the crop is 100 wide at x 50 and keeps its full
    // height.
    if (Nearest(srcWidth * s) > destWidth) {
        crop.width = std::min(Nearest(destWidth / s), srcWidth);
        crop.x = std::max(static_cast<int>((srcWidth - crop.width) * 0.5), 0);
    }
    if (Nearest(srcHeight * s) > destHeight) {
        crop.height = std::min(Nearest(destHeight / s), srcHeight);
        crop.y = std::max(static_cast<int>((srcHeight - crop.height) * 0.5), 0);
    }
    return crop;
}

Thumb ThumbFor(int trackWidth, int range, int page, int position, int minThumbWidth)
{
    const int usable = trackWidth - 20;
    if (range <= 0)
        return {10, 10};
    const float width = std::max(static_cast<float>(page) * usable / range, static_cast<float>(minThumbWidth));
    // Ten pixels stay free at each end. With a track of 220, range 1000, page 200 and position
    // 500, usable is 200, the thumb is 40 wide and left is 160 * 0.5 + 10 = 90.
    const int left = std::max(static_cast<int>((usable - width) * position / range + 10), 10);
    return {left, static_cast<int>(left + width)};
}

int PositionForThumb(int thumbLeft, int trackWidth, int range)
{
    const int usable = trackWidth - 20;
    if (usable < 1)
        return 0;
    // The product is taken in 64 bits, as pixels times range can exceed an int.
    const long long position = static_cast<long long>(thumbLeft - 10) * range / usable;
    return static_cast<int>(std::min<long long>(std::max<long long>(position, 0), range));
}

}  // namespace Strip
